// A placeable Windows Metafile that draws the grid: the 22-byte placeable
// header, the metafile header, then records that set an anisotropic mapping
// of 96 logical units to the inch, draw the lines between rows and columns
// (MOVETO/LINETO) and every heading and cell as text (EXTTEXTOUT) in Arial,
// 10 point, the headings bold. Each column is as wide as its widest text,
// measured with the advance widths of Arial (Liberation Sans, which readers
// substitute for it, has the same), plus a margin.
//
// Size: logical coordinates are 16-bit, so the picture is at most 32767 units
// (341 inches) in each direction. A long result is laid out in bands of rows
// side by side, each led by the heading row, as many as make the picture
// about square: scaled down to a page, that stays legible longest. A result
// wider than the limit, or with more rows than the bands that fit side by
// side can hold, fails the save with a message that says how many rows would
// fit; nothing is left out.
//
// Text: the text records hold 8-bit bytes; the fonts are created with
// ANSI_CHARSET, i.e. Windows-1252, which LibreOffice and libwmf both decode.
// No other character set: libwmf copies the bytes of a text as they are,
// whatever its font's character set says, so a reader of its drawing could
// not tell another code page from this one.
// A character outside Windows-1252, or a control character (a text record
// draws one line), fails the save with its row and column named.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/saveas/codepoints.h"
#include "runtime/saveas/headings.h"
#include "runtime/saveas/refusals.h"
#include "runtime/saveas/text_output.h"
#include "runtime/saveas/writers.h"

namespace kova::saveas {

namespace {

constexpr int kUnitsPerInch = 96;
constexpr int kMaxCoordinate = 32767;
constexpr int kFontHeight = 13;  // em height: 10 point at 96 units to the inch
constexpr int kRowHeight = 20;
constexpr int kBaseline = 15;    // from the top of a row
constexpr int kCellPadding = 5;  // each side of a text
constexpr int kMinColumnWidth = 2 * kCellPadding + 10;
constexpr int kMargin = 10;   // around the picture
constexpr int kBandGap = 20;  // between bands of rows

// Arial's advance widths of the printable ASCII characters, in thousandths of
// the em. Anything else counts as the widest letter; bold text as 10% wider.
constexpr std::array<std::uint16_t, 95> kAdvance = {
    278,  278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // space to /
    556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 0 to ?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // @ to O
    667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // P to _
    333,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // ` to o
    556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,       // p to ~
};
constexpr int kWidestAdvance = 1015;

// The advance of printable ASCII text, or -1 when the text has any other byte.
long ascii_advance(std::string_view text) {
  long sum = 0;
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7F) return -1;
    sum += kAdvance[c - 0x20];
  }
  return sum;
}

long cp1252_advance(std::string_view cp1252) {
  long sum = 0;
  for (unsigned char c : cp1252) sum += (c >= 0x20 && c < 0x7F) ? kAdvance[c - 0x20] : kWidestAdvance;
  return sum;
}

int text_width(long advance, bool bold) {
  if (bold) advance += advance / 10;
  return int((advance * kFontHeight + 999) / 1000);
}

enum Function : std::uint16_t {
  META_EOF = 0x0000,
  META_SETBKMODE = 0x0102,
  META_SETMAPMODE = 0x0103,
  META_SETTEXTALIGN = 0x012E,
  META_SELECTOBJECT = 0x012D,
  META_DELETEOBJECT = 0x01F0,
  META_SETTEXTCOLOR = 0x0209,
  META_SETWINDOWORG = 0x020B,
  META_SETWINDOWEXT = 0x020C,
  META_LINETO = 0x0213,
  META_MOVETO = 0x0214,
  META_CREATEPENINDIRECT = 0x02FA,
  META_CREATEFONTINDIRECT = 0x02FB,
  META_EXTTEXTOUT = 0x0A32,
};

constexpr std::uint16_t MM_ANISOTROPIC = 8;
constexpr std::uint16_t TRANSPARENT = 1;
constexpr std::uint16_t TA_BASELINE = 24, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6;

// Objects in the order they are created, which is their index.
enum Object : std::uint16_t { kPen, kDataFont, kHeadingFont, kObjectCount };

// The records as they are drawn, handed on to out in blocks. Without out
// they are only counted: the header, which comes first, holds the size of
// the whole file and of its largest record, so the picture is drawn twice,
// counted and then written.
class Metafile {
 public:
  explicit Metafile(std::ostream* out) : out_(out) { bytes_.reserve(kBlock + 4096); }
  void record(Function f, std::initializer_list<std::uint16_t> params) {
    begin(f, params.size());
    for (auto p : params) word(p);
  }
  void begin(Function f, std::size_t param_words) {
    hand_on_when_full();
    std::uint32_t size = std::uint32_t(3 + param_words);
    max_record_ = std::max(max_record_, size);
    word(std::uint16_t(size)), word(std::uint16_t(size >> 16)), word(f);
  }
  void word(std::uint16_t w) {
    const char b[2] = {char(w & 0xFF), char(w >> 8)};
    bytes_.append(b, 2);
  }
  std::uint64_t size() const { return handed_on_ + bytes_.size(); }
  std::uint32_t max_record() const { return max_record_; }
  // Records drawn elsewhere, when only counting: their bytes and the words
  // of the largest.
  void count(std::uint64_t bytes, std::uint32_t largest_words) {
    handed_on_ += bytes;
    if (bytes) max_record_ = std::max(max_record_, largest_words);
  }
  // A text at (x, y), with no options and so no rectangle; written in one
  // piece, as most records of a picture are these.
  void text_out(int x, int y, std::string_view s) {
    hand_on_when_full();
    std::uint32_t size = std::uint32_t(text_record_bytes(s.size()) / 2);
    max_record_ = std::max(max_record_, size);
    std::size_t at = bytes_.size();
    bytes_.resize(at + 2 * size);
    char* p = bytes_.data() + at;
    for (std::uint32_t w : {size & 0xFFFF, size >> 16, std::uint32_t(META_EXTTEXTOUT), std::uint32_t(std::uint16_t(y)),
                            std::uint32_t(std::uint16_t(x)), std::uint32_t(s.size()), 0u}) {
      *p++ = char(w & 0xFF);
      *p++ = char(w >> 8);
    }
    std::memcpy(p, s.data(), s.size());
    if (s.size() % 2) p[s.size()] = 0;  // the padding byte
  }
  static std::size_t text_record_bytes(std::size_t text_bytes) { return 2 * (3 + 4 + (text_bytes + 1) / 2); }
  void font(bool bold) {
    static constexpr char kFace[32] = "Arial";
    begin(META_CREATEFONTINDIRECT, 9 + 16);
    word(std::uint16_t(-kFontHeight));  // negative: the em height, not the cell height
    word(0), word(0), word(0);          // width, escapement, orientation
    word(bold ? 700 : 400);
    bytes_.append({0, 0, 0, 0});     // italic, underline, strike out, ANSI_CHARSET
    bytes_.append({0, 0, 0, 0x22});  // precision, clipping, quality, variable pitch swiss
    bytes_.append(kFace, sizeof kFace);
  }

  // The placeable header and metafile header, before any record, for
  // records of records_size bytes in all, the largest of max_record words.
  void header(int width, int height, std::uint64_t records_size, std::uint32_t max_record) {
    std::string head;
    auto put16 = [&](std::uint16_t w) { head.push_back(char(w & 0xFF)), head.push_back(char(w >> 8)); };
    auto put32 = [&](std::uint32_t d) { put16(std::uint16_t(d)), put16(std::uint16_t(d >> 16)); };
    put32(0x9AC6CDD7u);
    put16(0);  // handle
    put16(0), put16(0), put16(std::uint16_t(width)), put16(std::uint16_t(height));
    put16(kUnitsPerInch);
    put32(0);
    std::uint16_t checksum = 0;
    for (std::size_t i = 0; i < head.size(); i += 2)
      checksum ^= std::uint16_t((unsigned char)head[i] | ((unsigned char)head[i + 1] << 8));
    put16(checksum);
    std::uint32_t total_words = std::uint32_t(9 + records_size / 2);
    put16(1), put16(9), put16(0x0300);  // in memory, header words, version 3
    put32(total_words);
    put16(kObjectCount);
    put32(max_record);
    put16(0);
    out_->write(head.data(), std::streamsize(head.size()));
  }
  void finish() {
    hand_on();
    if (out_ && !*out_) throw SaveError("writing the file failed");
  }

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  void hand_on_when_full() {
    if (bytes_.size() >= kBlock) hand_on();
  }
  void hand_on() {
    if (out_) out_->write(bytes_.data(), std::streamsize(bytes_.size()));
    handed_on_ += bytes_.size();
    bytes_.clear();
  }

  std::ostream* out_;
  std::string bytes_;
  std::uint64_t handed_on_ = 0;
  std::uint32_t max_record_ = 0;
};

// The text of a cell as its record stores it: a view of the cell's own text
// when that is printable ASCII, else the bytes built in *scratch. Refuses a
// text the record cannot hold, naming the cell.
class CellTexts {
 public:
  template <class Cell>
  std::string_view of(const Cell& v, std::size_t row, const std::string& column) {
    if (v.is_null()) return {};
    if (v.is_text()) {
      std::string_view text = v.text();
      if (ascii_advance(text) >= 0) return text;
      encode(text, row, column);
    } else if (v.is_integer()) {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, v.integer());
      if (r.ec != std::errc()) throw SaveError("no room for the digits of a number");
      scratch_.assign(buf, r.ptr);
    } else {
      scratch_ = v.as_text();
    }
    return scratch_;
  }

 private:
  void encode(std::string_view text, std::size_t row, const std::string& column) {
    scratch_.clear();
    std::string why;
    struct Refused {};
    try {
      for_each_code_point(text, [&](char32_t ch) {
        int b = ch < 0x20 || ch == 0x7F ? -1 : cp1252_byte(ch);
        if (b < 0) {
          why = ch < 0x80 ? "a text record draws one line, the text has the control character " + code_point_name(ch)
                          : shown_character(ch) + " is not in code page 1252";
          throw Refused{};
        }
        scratch_.push_back(char(b));
      });
    } catch (const Refused&) {
    } catch (const SaveError& e) {
      why = e.what();
    }
    if (why.empty()) return;
    throw SaveError(at_cell(column, row, why));
  }

  std::string scratch_;
};

// What the grid's texts need, measured before any is stored, so that a
// picture past its size fails before the work of drawing it: each column's
// width and the bytes of its data rows' text records.
struct GridMeasure {
  std::vector<std::string> headings;  // empty texts without headings
  std::vector<int> widths;
  std::vector<std::size_t> data_bytes;
  std::vector<long> widest_data;  // advance; a width grows with it
  std::size_t longest_data = 0;   // bytes of the longest data text
};

// A text's advance and its length in bytes.
struct Extent {
  long advance = 0;
  std::size_t bytes = 0;
};

std::size_t decimal_digits(std::uint64_t n) {
  std::size_t digits = 1;
  for (; n >= 10000; n /= 10000) digits += 4;
  if (n >= 100) digits += 2, n /= 100;
  return digits + (n >= 10);
}

// The extent of a cell's text, without building it where that is cheap.
template <class Cell>
Extent extent_of(CellTexts& texts, const Cell& v, std::size_t row, const std::string& column) {
  if (v.is_integer()) {
    // Digits and a minus sign, as std::to_chars writes them; a digit's advance is one.
    const std::int64_t i = v.integer();
    const bool minus = i < 0;
    const std::size_t digits = decimal_digits(minus ? 0 - std::uint64_t(i) : std::uint64_t(i));
    return {long(digits) * kAdvance['0' - 0x20] + (minus ? kAdvance['-' - 0x20] : 0), digits + minus};
  }
  if (v.is_text()) {
    const std::string_view text = v.text();
    if (long advance = ascii_advance(text); advance >= 0) return {advance, text.size()};
  }
  std::string_view text = texts.of(v, row, column);
  return {cp1252_advance(text), text.size()};
}

// The cells in the order the records store them, column by column, so that
// of several texts that cannot be drawn the message names the first.
[[noreturn]] void refuse_first_in_column_order(const Table& table, const GridMeasure& g, const SaveError& found) {
  CellTexts texts;
  const auto names = heading_texts(table);
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    texts.of(Value(g.headings[c]), 0, names[c]);
    for (std::size_t r = 0; r < table.rows.size(); ++r) texts.of(table.rows[r][c], r + 1, names[c]);
  }
  throw found;
}

GridMeasure measure_grid(const Table& table, bool headings) {
  const std::size_t ncols = table.columns.size();
  GridMeasure g{std::vector<std::string>(ncols), std::vector<int>(ncols, kMinColumnWidth),
                std::vector<std::size_t>(ncols, 0), std::vector<long>(ncols, 0)};
  const std::vector<std::string> column_names = heading_texts(table);
  if (headings) g.headings = column_names;
  CellTexts texts;
  try {
    // Row by row, as the table holds the cells.
    for (std::size_t c = 0; c < ncols; ++c) {
      const Extent e = extent_of(texts, Value(g.headings[c]), 0, column_names[c]);
      g.widths[c] = std::max(g.widths[c], text_width(e.advance, true) + 2 * kCellPadding);
    }
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      for (std::size_t c = 0; c < ncols; ++c) {
        const Extent e = extent_of(texts, table.rows[r][c], r + 1, column_names[c]);
        g.widest_data[c] = std::max(g.widest_data[c], e.advance);
        g.longest_data = std::max(g.longest_data, e.bytes);
        if (e.bytes) g.data_bytes[c] += Metafile::text_record_bytes(e.bytes);
      }
    }
    for (std::size_t c = 0; c < ncols; ++c)
      g.widths[c] = std::max(g.widths[c], text_width(g.widest_data[c], false) + 2 * kCellPadding);
  } catch (const SaveError& e) {
    refuse_first_in_column_order(table, g, e);
  }
  return g;
}

std::uint16_t text_align(Alignment a) {
  switch (a) {
    case Alignment::Right:
      return TA_BASELINE | TA_RIGHT;
    case Alignment::Center:
      return TA_BASELINE | TA_CENTER;
    default:
      return TA_BASELINE | TA_LEFT;
  }
}

struct Layout {
  std::vector<int> column_x;  // left edge of each column within a band, and the right edge last
  int band_width = 0;
  std::size_t rows_per_band = 0;
  std::size_t bands = 1;
  int width = 0, height = 0;
};

Layout lay_out(const Table& table, const std::vector<int>& widths, bool headings) {
  Layout l;
  l.column_x.push_back(0);
  for (int w : widths) l.column_x.push_back(l.column_x.back() + w);
  l.band_width = l.column_x.back();
  if (2 * kMargin + l.band_width > kMaxCoordinate)
    throw SaveError("WMF cannot draw the result: its columns are " + std::to_string(l.band_width) +
                    " units wide, a picture at most " + std::to_string(kMaxCoordinate - 2 * kMargin));
  int heading_height = headings ? kRowHeight : 0;
  const std::size_t max_rows_per_band = std::size_t((kMaxCoordinate - 2 * kMargin - heading_height) / kRowHeight);
  const std::size_t max_bands = std::size_t((kMaxCoordinate - 2 * kMargin + kBandGap) / (l.band_width + kBandGap));
  const std::size_t rows = table.rows.size();
  if (rows > max_bands * max_rows_per_band)
    throw SaveError("WMF cannot draw the result: a picture of its width holds at most " +
                    std::to_string(max_bands * max_rows_per_band) + " rows, the result has " + std::to_string(rows));
  // As many bands as make the picture about square, which keeps it legible
  // longest when it is scaled down to fit a page.
  auto square = std::size_t(std::lround(std::sqrt(double(rows) * kRowHeight / (l.band_width + kBandGap))));
  std::size_t bands = std::clamp<std::size_t>(square, 1, max_bands);
  bands = std::max(bands, (rows + max_rows_per_band - 1) / max_rows_per_band);
  l.rows_per_band = std::max<std::size_t>(1, (rows + bands - 1) / bands);
  l.bands = std::max<std::size_t>(1, (rows + l.rows_per_band - 1) / l.rows_per_band);
  std::size_t tallest = std::min(rows, l.rows_per_band);
  l.width = 2 * kMargin + int(l.bands) * (l.band_width + kBandGap) - kBandGap;
  l.height = 2 * kMargin + heading_height + int(tallest) * kRowHeight;
  return l;
}

void draw_lines(Metafile& m, const Layout& l, std::size_t rows, bool headings) {
  for (std::size_t b = 0; b < l.bands; ++b) {
    std::size_t first = b * l.rows_per_band;
    std::size_t in_band = std::min(l.rows_per_band, rows - std::min(rows, first));
    int x0 = kMargin + int(b) * (l.band_width + kBandGap);
    int lines = int(in_band) + (headings ? 1 : 0);
    int bottom = kMargin + lines * kRowHeight;
    for (int i = 0; i <= lines; ++i) {
      int y = kMargin + i * kRowHeight;
      m.record(META_MOVETO, {std::uint16_t(y), std::uint16_t(x0)});
      m.record(META_LINETO, {std::uint16_t(y), std::uint16_t(x0 + l.band_width)});
    }
    for (int x : l.column_x) {
      m.record(META_MOVETO, {std::uint16_t(kMargin), std::uint16_t(x0 + x)});
      m.record(META_LINETO, {std::uint16_t(bottom), std::uint16_t(x0 + x)});
    }
  }
}

// Where a column's texts start within a band.
int text_x(const Layout& l, std::size_t c, Alignment align) {
  const int left = l.column_x[c], right = l.column_x[c + 1];
  return align == Alignment::Right    ? right - kCellPadding
         : align == Alignment::Center ? (left + right) / 2
                                      : left + kCellPadding;
}

// The records after the headers. data_column(m, c) draws the data texts of
// column c.
template <class DataColumn>
void draw(Metafile& m, const Table& table, const GridMeasure& g, const Layout& l, bool headings,
          DataColumn&& data_column) {
  m.record(META_SETMAPMODE, {MM_ANISOTROPIC});
  m.record(META_SETWINDOWORG, {0, 0});
  m.record(META_SETWINDOWEXT, {std::uint16_t(l.height), std::uint16_t(l.width)});
  m.record(META_SETBKMODE, {TRANSPARENT});
  m.record(META_SETTEXTCOLOR, {0, 0});
  m.record(META_CREATEPENINDIRECT, {0, 1, 0, 0xA0A0, 0x00A0});  // solid, 1 unit, grey
  m.font(false);
  m.font(true);
  m.record(META_SELECTOBJECT, {kPen});
  draw_lines(m, l, table.rows.size(), headings);

  // The texts go column by column.
  CellTexts texts;
  const std::vector<std::string> column_names = heading_texts(table);
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    const Alignment align = table.columns[c].alignment;
    m.record(META_SETTEXTALIGN, {text_align(align)});
    m.record(META_SELECTOBJECT, {kHeadingFont});
    // The heading's bytes in the record's code page, as a cell's are (a
    // heading of UTF-8 bytes would be drawn as other letters).
    if (const std::string heading(texts.of(Value(g.headings[c]), 0, column_names[c])); !heading.empty()) {
      // The heading row leads every band.
      for (std::size_t b = 0; b < l.bands; ++b)
        m.text_out(kMargin + int(b) * (l.band_width + kBandGap) + text_x(l, c, align), kMargin + kBaseline, heading);
    }
    if (!table.rows.empty()) m.record(META_SELECTOBJECT, {kDataFont});
    data_column(m, c);
  }
  for (std::uint16_t o = 0; o < kObjectCount; ++o) m.record(META_DELETEOBJECT, {o});
  m.record(META_EOF, {});
}

}  // namespace

void write_wmf(std::ostream& out, const Table& table, const Options& options) {
  for (std::size_t r = 0; r < table.rows.size(); ++r) text::check_row_width(table.rows[r], r + 1, table, "WMF");
  const GridMeasure g = measure_grid(table, options.headings);
  const Layout l = lay_out(table, g.widths, options.headings);
  const int heading_height = options.headings ? kRowHeight : 0;

  Metafile counted(nullptr);
  const std::uint32_t longest = std::uint32_t(Metafile::text_record_bytes(g.longest_data) / 2);
  draw(counted, table, g, l, options.headings, [&](Metafile& into, std::size_t c) { into.count(g.data_bytes[c], longest); });

  Metafile m(&out);
  m.header(l.width, l.height, counted.size(), counted.max_record());
  CellTexts texts;
  const std::vector<std::string> column_names = heading_texts(table);
  draw(m, table, g, l, options.headings, [&](Metafile& into, std::size_t c) {
    const int x = text_x(l, c, table.columns[c].alignment);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      std::string_view text = texts.of(table.rows[r][c], r + 1, column_names[c]);
      if (text.empty()) continue;
      const int band_x = kMargin + int(r / l.rows_per_band) * (l.band_width + kBandGap);
      const int y = kMargin + heading_height + int(r % l.rows_per_band) * kRowHeight + kBaseline;
      into.text_out(band_x + x, y, text);
    }
  });
  m.finish();
  if (m.size() != counted.size()) throw SaveError("internal error: a picture unlike its measure");
}

}  // namespace kova::saveas
