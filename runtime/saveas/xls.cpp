// Excel 97-2003 workbook: BIFF8 records in the "Workbook" stream of a
// compound file (cfb.h).
//
// How cells are stored:
// - Text goes to the shared string table (SST, CONTINUE, EXTSST), each
//   distinct text once, in 8-bit form when every character is below U+0100
//   and in UTF-16 otherwise. Null and the empty text write no cell; a row
//   of nulls stays an empty row, which at a sheet's end readers do not count.
// - Integers are RK cells within 30 bits and NUMBER cells beyond; one that a
//   double cannot hold exactly (beyond 2^53) is written as the text of its
//   digits, so that no digit changes. Decimals are NUMBER cells; NaN and
//   infinity fail the save.
// - Dates are numbers of the 1900 date system with the format yyyy-mm-dd,
//   or yyyy-mm-dd hh:mm:ss when the value has a time of day. Dates before
//   1900-03-01 (whose serial numbers readers disagree on), after 9999-12-31,
//   or not on the calendar are written as ISO text instead.
// - A worksheet holds 65,536 rows. Further rows continue on further
//   worksheets named like the first with "2", "3"... appended, each of which
//   starts with the heading row again when headings are on. More than 256
//   columns, or a text longer than a cell's 32,767 characters, fails the save.
// - Each column is as wide as its widest cell (column_widths.h), at most 255
//   characters (COLINFO).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "runtime/saveas/cfb.h"
#include "runtime/saveas/codepoints.h"
#include "runtime/saveas/column_widths.h"
#include "runtime/saveas/date_serial.h"
#include "runtime/saveas/headings.h"
#include "runtime/saveas/le_buffer.h"
#include "runtime/saveas/refusals.h"
#include "runtime/saveas/sheet_names.h"
#include "runtime/saveas/writers.h"

namespace kova::saveas {

namespace {

constexpr std::size_t kMaxRows = 65536;
constexpr std::size_t kMaxColumns = 256;
constexpr std::size_t kMaxTextUnits = 32767;
constexpr std::size_t kMaxRecordBody = 8224;
constexpr std::size_t kMaxColumnWidth = 255;  // characters
constexpr std::size_t kRowsPerBlock = 32;

// Record types.
enum : unsigned {
  kBof = 0x0809,
  kEof = 0x000A,
  kInterfaceHdr = 0x00E1,
  kMms = 0x00C1,
  kInterfaceEnd = 0x00E2,
  kCodePage = 0x0042,
  kWindow1 = 0x003D,
  kDate1904 = 0x0022,
  kFont = 0x0031,
  kFormat = 0x041E,
  kXf = 0x00E0,
  kStyle = 0x0293,
  kBoundSheet = 0x0085,
  kSst = 0x00FC,
  kContinue = 0x003C,
  kExtSst = 0x00FF,
  kIndex = 0x020B,
  kDefColWidth = 0x0055,
  kColInfo = 0x007D,
  kDimensions = 0x0200,
  kRow = 0x0208,
  kDbCell = 0x00D7,
  kWindow2 = 0x023E,
  kLabelSst = 0x00FD,
  kRk = 0x027E,
  kNumber = 0x0203,
};

// Cell formats: XF 0-14 are the style records every workbook carries,
// 15 the default cell format, then the two date formats.
constexpr unsigned kXfGeneral = 15, kXfDate = 16, kXfDateTime = 17;
constexpr unsigned kFmtDate = 164, kFmtDateTime = 165;  // first custom format numbers

// --- records ---------------------------------------------------------------

std::size_t begin_record(LeBuffer& b, unsigned type) {
  b.u16(type);
  b.u16(0);
  return b.size();
}

void end_record(LeBuffer& b, std::size_t body) {
  std::size_t length = b.size() - body;
  if (length > kMaxRecordBody) throw SaveError("internal error: BIFF record too long");
  b.put_u16(body - 2, unsigned(length));
}

template <class F>
void record(LeBuffer& b, unsigned type, F&& body) {
  std::size_t at = begin_record(b, type);
  body();
  end_record(b, at);
}

void empty_record(LeBuffer& b, unsigned type) {
  b.u16(type);
  b.u16(0);
}

void bof(LeBuffer& b, unsigned substream) {
  record(b, kBof, [&] {
    b.u16(0x0600);  // BIFF8
    b.u16(substream);
    b.u16(0x0DBB);  // build and year of the format's first release
    b.u16(0x07CC);
    b.u32(0);
    b.u32(0x00000006);  // lowest version that reads the file: BIFF8
  });
}

bool fits_8bit(std::u16string_view units) {
  return std::all_of(units.begin(), units.end(), [](char16_t c) { return c < 0x100; });
}

// The characters of an XLUnicodeString after its length: the high-byte flag,
// then one or two bytes a character.
void unicode_chars(LeBuffer& b, std::u16string_view units) {
  bool wide = !fits_8bit(units);
  b.u8(wide ? 1 : 0);
  for (char16_t c : units) wide ? b.u16(c) : b.u8(unsigned(c));
}

// --- shared string table -----------------------------------------------------

// Each distinct text once, found again through an open-addressing table:
// results often hold millions of texts, and a node per text costs more than
// writing the cells.
class SharedStrings {
 public:
  // Room for as many distinct texts as expected, so that the table never
  // has to grow for a result of distinct texts. The slots come zeroed from
  // calloc, whose untouched pages cost nothing when the texts repeat.
  explicit SharedStrings(std::size_t expected) {
    std::size_t n = 1024;
    while (n < expected * 2) n *= 2;
    allocate(n);
    entries_.reserve(expected);
  }
  static std::size_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }

  // The index of the text in the table. The text must stay alive until
  // write(); add_owned keeps its own copy.
  std::uint32_t add(std::string_view text) { return add(text, hash_of(text)); }
  std::uint32_t add(std::string_view text, std::size_t hash) {
    ++references_;
    Slot& slot = slots_.get()[find(text, hash)];
    if (slot.entry) return slot.entry - 1;
    entries_.push_back(measure(text));
    slot = {std::uint32_t(entries_.size()), std::uint32_t(hash)};
    if (entries_.size() * 2 > slot_count_) grow();
    return std::uint32_t(entries_.size() - 1);
  }
  std::uint32_t add_owned(std::string text) {
    const Slot& slot = slots_.get()[find(text, hash_of(text))];
    if (slot.entry) {
      ++references_;
      return slot.entry - 1;
    }
    return add(owned_.emplace_back(std::move(text)));
  }

  // Asks for the text's slot ahead of add(): with many distinct texts the
  // lookups are cache misses, and a row's worth in flight hides most of them.
  void prefetch(std::size_t hash) const {
#if defined(__GNUC__)
    __builtin_prefetch(slots_.get() + (hash & (slot_count_ - 1)));
#else
    (void)hash;
#endif
  }

  // SST with its CONTINUE records, then EXTSST. The globals come first in
  // the stream, so positions in b are stream positions.
  void write(LeBuffer& b) const;

 private:
  struct Entry {
    std::string_view text;
    std::uint32_t units;
    bool ascii, wide;
  };
  struct Slot {
    std::uint32_t entry = 0;  // index + 1; 0 when free
    std::uint32_t hash = 0;   // low bits of the text's hash: enough to place it while the table is below 2^32
  };
  struct Bucket {
    std::uint32_t stream_pos;
    unsigned record_offset;
  };

  static Entry measure(std::string_view text) {
    bool ascii = is_ascii(text), wide = false;
    std::size_t units = text.size();
    if (!ascii) {
      std::u16string utf16 = to_utf16(text);
      units = utf16.size();
      wide = !fits_8bit(utf16);
    }
    if (units > kMaxTextUnits)
      throw SaveError("text of " + std::to_string(units) + " characters is longer than a cell's " +
                      std::to_string(kMaxTextUnits));
    return {text, std::uint32_t(units), ascii, wide};
  }

  std::size_t find(std::string_view text, std::size_t hash) const {
    std::size_t mask = slot_count_ - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_.get()[i];
      if (!s.entry || (s.hash == std::uint32_t(hash) && entries_[s.entry - 1].text == text)) return i;
    }
  }
  void allocate(std::size_t n) {
    slots_.reset(static_cast<Slot*>(std::calloc(n, sizeof(Slot))));
    if (!slots_) throw std::bad_alloc();
    slot_count_ = n;
  }
  void grow() {
    auto old = std::move(slots_);
    std::size_t old_count = slot_count_;
    allocate(old_count * 2);
    std::size_t mask = slot_count_ - 1;
    for (std::size_t k = 0; k < old_count; ++k) {
      const Slot& s = old.get()[k];
      if (!s.entry) continue;
      std::size_t i = s.hash & mask;
      while (slots_.get()[i].entry) i = (i + 1) & mask;
      slots_.get()[i] = s;
    }
  }

  std::unique_ptr<Slot, decltype(&std::free)> slots_{nullptr, &std::free};
  std::size_t slot_count_ = 0;
  std::vector<Entry> entries_;
  std::deque<std::string> owned_;
  std::uint32_t references_ = 0;
};

// Writes one string of the table, continuing in CONTINUE records where the
// record is full: the 3-byte string header never splits, a continued run of
// characters starts with its own high-byte flag, and a surrogate pair stays
// in one record.
class SstWriter {
 public:
  explicit SstWriter(LeBuffer& b) : b_(b) { body_ = begin_record(b_, kSst); }
  void finish() { end_record(b_, body_); }
  std::size_t room() const { return kMaxRecordBody - (b_.size() - body_); }
  void next_record() {
    end_record(b_, body_);
    body_ = begin_record(b_, kContinue);
  }
  // Where the next string starts: its stream position and its offset in the
  // record counted from the record header.
  std::pair<std::uint32_t, unsigned> start_string(std::size_t units, bool wide) {
    if (room() < 3 + (units ? (wide ? 2 : 1) : 0)) next_record();
    std::pair<std::uint32_t, unsigned> at{std::uint32_t(b_.size()), unsigned(b_.size() - body_ + 4)};
    b_.u16(unsigned(units));
    b_.u8(wide ? 1 : 0);
    return at;
  }
  void characters(std::u16string_view units, bool wide) {
    std::size_t unit = wide ? 2 : 1, pos = 0;
    while (pos < units.size()) {
      std::size_t n = std::min(units.size() - pos, room() / unit);
      if (n && pos + n < units.size() && units[pos + n - 1] >= 0xD800 && units[pos + n - 1] < 0xDC00) --n;
      if (!n) {
        next_record();
        b_.u8(wide ? 1 : 0);
        continue;
      }
      for (std::size_t i = pos; i < pos + n; ++i) wide ? b_.u16(units[i]) : b_.u8(unsigned(units[i]));
      pos += n;
    }
  }
  void ascii(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t n = std::min(text.size() - pos, room());
      if (!n) {
        next_record();
        b_.u8(0);
        continue;
      }
      b_.append(text.substr(pos, n));
      pos += n;
    }
  }

 private:
  LeBuffer& b_;
  std::size_t body_;
};

void SharedStrings::write(LeBuffer& b) const {
  std::size_t per_bucket = std::max<std::size_t>(8, (entries_.size() + 127) / 128);
  std::size_t bytes = 0;
  for (const Entry& e : entries_) bytes += 3 + e.units * (e.wide ? 2 : 1);
  b.bytes.reserve(b.size() + bytes + bytes / (kMaxRecordBody - 8) * 5 + 8 + 4);
  std::vector<Bucket> buckets;
  SstWriter sst(b);
  b.u32(references_);
  b.u32(std::uint32_t(entries_.size()));
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    auto [pos, offset] = sst.start_string(e.units, e.wide);
    if (i % per_bucket == 0) buckets.push_back({pos, offset});
    if (e.ascii)
      sst.ascii(e.text);
    else
      sst.characters(to_utf16(e.text), e.wide);
  }
  sst.finish();
  if (2 + buckets.size() * 8 > kMaxRecordBody || per_bucket > 0xFFFF)
    throw SaveError("too many distinct texts for one workbook");
  record(b, kExtSst, [&] {
    b.u16(unsigned(per_bucket));
    for (const auto& k : buckets) {
      b.u32(k.stream_pos);
      b.u16(k.record_offset);
      b.u16(0);
    }
  });
}

// --- cells -------------------------------------------------------------------

bool writes_cell(const Value& v) { return !v.is_null() && !(v.is_text() && v.text().empty()); }

class CellWriter {
 public:
  CellWriter(LeBuffer& b, SharedStrings& strings) : b_(b), strings_(strings) {}

  // text_hash: SharedStrings::hash_of the cell's text, when it is one.
  void cell(unsigned row, unsigned col, const Value& v, std::size_t text_hash) {
    struct Visit {
      CellWriter& w;
      unsigned r, c;
      std::size_t hash;
      void operator()(Null) const {}
      void operator()(std::int64_t i) const { w.integer(r, c, i); }
      void operator()(double d) const {
        if (!std::isfinite(d)) throw SaveError("not a finite number");
        w.number(r, c, kXfGeneral, d);
      }
      void operator()(const std::string& s) const {
        if (!s.empty()) w.text(r, c, w.strings_.add(s, hash));
      }
      void operator()(const Date& d) const {
        if (auto serial = workbook_date_serial(d))
          w.number(r, c, d.has_time() ? kXfDateTime : kXfDate, *serial);
        else
          w.text(r, c, w.strings_.add_owned(d.iso()));
      }
    };
    std::visit(Visit{*this, row, col, text_hash}, v.storage());
  }

 private:
  // A whole cell record in one append: the cell table is most of the file.
  template <std::size_t N>
  struct Record {
    char bytes[4 + N];
    Record(unsigned type, unsigned row, unsigned col, unsigned xf) {
      put16(0, type);
      put16(2, N);
      put16(4, row);
      put16(6, col);
      put16(8, xf);
    }
    void put16(std::size_t at, unsigned v) { store_u16(bytes + at, v); }
    void put32(std::size_t at, std::uint32_t v) { store_u32(bytes + at, v); }
  };
  template <std::size_t N>
  void append(const Record<N>& r) {
    b_.bytes.append(r.bytes, sizeof r.bytes);
  }

  void text(unsigned row, unsigned col, std::uint32_t index) {
    Record<10> r(kLabelSst, row, col, kXfGeneral);
    r.put32(10, index);
    append(r);
  }
  void number(unsigned row, unsigned col, unsigned xf, double v) {
    Record<14> r(kNumber, row, col, xf);
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    r.put32(10, std::uint32_t(bits));
    r.put32(14, std::uint32_t(bits >> 32));
    append(r);
  }
  void integer(unsigned row, unsigned col, std::int64_t v) {
    constexpr std::int64_t kRkLimit = std::int64_t(1) << 29;
    if (v >= -kRkLimit && v < kRkLimit) {
      Record<10> r(kRk, row, col, kXfGeneral);
      r.put32(10, std::uint32_t(v) << 2 | 0x2);  // integer flag, not divided by 100
      append(r);
    } else if (exact_as_double(v)) {
      number(row, col, kXfGeneral, double(v));
    } else {
      text(row, col, strings_.add_owned(std::to_string(v)));
    }
  }

  LeBuffer& b_;
  SharedStrings& strings_;
};

// --- worksheets --------------------------------------------------------------

struct Extent {
  unsigned first = ~0u, last = 0;  // last is one past
  bool empty() const { return first > last; }
  void add(unsigned i) {
    first = std::min(first, i);
    last = std::max(last, i + 1);
  }
};

// One worksheet substream in three pieces. The INDEX record in head points
// at DBCELL records and DEFCOLWIDTH by stream position, known only when the
// sheet's place in the stream is: pointers holds where those fields are,
// with positions relative to the sheet's start until relocate().
struct Sheet {
  std::u16string name;
  LeBuffer head, cells, tail;
  std::vector<std::size_t> pointers;

  std::size_t size() const { return head.size() + cells.size() + tail.size(); }
  void relocate(std::uint32_t start) {
    for (auto at : pointers) head.put_u32(at, head.get_u32(at) + start);
  }
};

std::string cell_error(const Table& t, const Row* row, std::size_t col, const std::string& why) {
  const bool data = row >= t.rows.data() && row < t.rows.data() + t.rows.size();
  return at_cell(heading_texts(t)[col], data ? std::size_t(row - t.rows.data() + 1) : 0, why);
}

// The cell table: row blocks of up to 32 rows, each the ROW records, the
// cells of those rows, then a DBCELL pointing back at them.
class CellTable {
 public:
  CellTable(Sheet& sheet, const Table& t, const std::vector<const Row*>& rows, SharedStrings& strings)
      : widths(t.columns.size()),
        b_(sheet.cells),
        t_(t),
        rows_(rows),
        strings_(strings),
        writer_(b_, strings),
        hashes_(kRowsPerBlock * t.columns.size()) {
    b_.bytes.reserve(rows.size() * (20 + 14 * t.columns.size()) + rows.size() / kRowsPerBlock * 72);
  }

  // A block without cells has no ROW records, but one between blocks with
  // cells keeps its place in INDEX with an empty DBCELL.
  void write() {
    std::size_t trailing_empty = 0;
    for (std::size_t block = 0; block < rows_.size(); block += kRowsPerBlock) {
      std::size_t first_row_record = b_.size();
      row_records(block, std::min(rows_.size(), block + kRowsPerBlock));
      if (filled_.empty()) {
        if (!dbcells.empty()) {
          empty_dbcell();
          ++trailing_empty;
        }
        continue;
      }
      trailing_empty = 0;
      cells(block);
      dbcell(first_row_record);
    }
    for (; trailing_empty; --trailing_empty) {
      b_.bytes.resize(dbcells.back());
      dbcells.pop_back();
    }
  }

  std::vector<std::size_t> dbcells;  // positions in sheet.cells
  Extent row_extent, col_extent;
  ColumnWidths widths;

 private:
  // A ROW record for each row of the block that has cells. The texts'
  // hashes are taken here too and their slots asked for, so that writing
  // the cells finds them cached.
  void row_records(std::size_t block, std::size_t end) {
    filled_.clear();
    std::size_t ncols = t_.columns.size();
    for (std::size_t r = block; r < end; ++r) {
      Extent cols;
      for (std::size_t c = 0; c < ncols; ++c) {
        const Value& v = (*rows_[r])[c];
        if (!writes_cell(v)) continue;
        cols.add(unsigned(c));
        if (v.is_text()) strings_.prefetch(hashes_[(r - block) * ncols + c] = SharedStrings::hash_of(v.text()));
      }
      if (cols.empty()) continue;
      filled_.push_back(r);
      row_extent.add(unsigned(r));
      col_extent.add(cols.first);
      col_extent.add(cols.last - 1);
      record(b_, kRow, [&] {
        b_.u16(unsigned(r));
        b_.u16(cols.first);
        b_.u16(cols.last);
        b_.u16(0x00FF);  // default height in twips
        b_.u32(0);
        b_.u16(0x0100);  // reserved bit that must be set
        b_.u16(kXfGeneral);
      });
    }
  }

  void cells(std::size_t block) {
    first_cells_.clear();
    std::size_t ncols = t_.columns.size();
    for (std::size_t r : filled_) {
      first_cells_.push_back(b_.size());
      for (std::size_t c = 0; c < ncols; ++c) {
        try {
          const Value& v = (*rows_[r])[c];
          writer_.cell(unsigned(r), unsigned(c), v, hashes_[(r - block) * ncols + c]);
          widths.add(c, v);
        } catch (const SaveError& e) {
          throw SaveError(cell_error(t_, rows_[r], c, e.what()));
        }
      }
    }
  }

  void dbcell(std::size_t first_row_record) {
    dbcells.push_back(b_.size());
    record(b_, kDbCell, [&] {
      b_.u32(std::uint32_t(b_.size() - 4 - first_row_record));
      std::size_t from = first_row_record + 20;  // the end of the first ROW record
      for (std::size_t at : first_cells_) {
        b_.u16(unsigned(at - from));
        from = at;
      }
    });
  }

  void empty_dbcell() {
    dbcells.push_back(b_.size());
    record(b_, kDbCell, [&] { b_.u32(0); });
  }

  LeBuffer& b_;
  const Table& t_;
  const std::vector<const Row*>& rows_;
  SharedStrings& strings_;
  CellWriter writer_;
  std::vector<std::size_t> hashes_, filled_, first_cells_;
};

void write_sheet_head(Sheet& sheet, const std::vector<std::size_t>& dbcells, const Extent& rows, const Extent& cols,
                      const ColumnWidths& widths) {
  LeBuffer& b = sheet.head;
  bof(b, 0x0010);
  std::size_t index_body = begin_record(b, kIndex);
  b.u32(0);
  b.u32(rows.empty() ? 0 : rows.first);
  b.u32(rows.empty() ? 0 : rows.last);
  std::size_t defcolwidth_slot = b.size();
  b.u32(0);
  std::vector<std::size_t> dbcell_slots;
  for (std::size_t i = 0; i < dbcells.size(); ++i) {
    dbcell_slots.push_back(b.size());
    b.u32(0);
  }
  end_record(b, index_body);
  b.put_u32(defcolwidth_slot, std::uint32_t(b.size()));
  record(b, kDefColWidth, [&] { b.u16(8); });
  for (std::size_t c = 0; c < widths.size(); ++c)
    record(b, kColInfo, [&] {
      b.u16(unsigned(c));
      b.u16(unsigned(c));
      b.u16(unsigned(widths.width(c, kMaxColumnWidth) * 256));  // in 1/256 of a character
      b.u16(kXfGeneral);
      b.u16(0);
      b.u16(0);
    });
  record(b, kDimensions, [&] {
    b.u32(rows.empty() ? 0 : rows.first);
    b.u32(rows.empty() ? 0 : rows.last);
    b.u16(cols.empty() ? 0 : cols.first);
    b.u16(cols.empty() ? 0 : cols.last);
    b.u16(0);
  });
  sheet.pointers.push_back(defcolwidth_slot);
  for (std::size_t i = 0; i < dbcells.size(); ++i) {
    b.put_u32(dbcell_slots[i], std::uint32_t(b.size() + dbcells[i]));
    sheet.pointers.push_back(dbcell_slots[i]);
  }
}

void write_sheet_tail(Sheet& sheet, bool first) {
  LeBuffer& b = sheet.tail;
  record(b, kWindow2, [&] {
    // Gridlines, headers, zeros, outline symbols, default header colour;
    // the first sheet is also selected and shown.
    b.u16(first ? 0x06B6 : 0x00B6);
    b.u16(0);     // top row
    b.u16(0);     // left column
    b.u16(0x40);  // header colour: automatic
    b.u16(0);
    b.u16(0);  // zoom in page break preview: default
    b.u16(0);  // zoom in normal view: default
    b.u32(0);
  });
  empty_record(b, kEof);
}

void build_sheet(Sheet& sheet, const Table& t, const std::vector<const Row*>& rows, SharedStrings& strings,
                 bool first) {
  CellTable cells(sheet, t, rows, strings);
  cells.write();
  write_sheet_head(sheet, cells.dbcells, cells.row_extent, cells.col_extent, cells.widths);
  write_sheet_tail(sheet, first);
}

// --- workbook globals ---------------------------------------------------------

void font(LeBuffer& b) {
  record(b, kFont, [&] {
    b.u16(200);     // 10 points
    b.u16(0);       // not italic, not struck out
    b.u16(0x7FFF);  // automatic colour
    b.u16(400);     // normal weight
    b.u16(0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    b.u8(5);
    unicode_chars(b, u"Arial");
  });
}

void number_format(LeBuffer& b, unsigned id, std::u16string_view code) {
  record(b, kFormat, [&] {
    b.u16(id);
    b.u16(unsigned(code.size()));
    unicode_chars(b, code);
  });
}

void xf(LeBuffer& b, unsigned format, bool style, unsigned used_attributes) {
  record(b, kXf, [&] {
    b.u16(0);  // font 0
    b.u16(format);
    b.u16(style ? 0xFFF5 : 0x0001);  // locked; a style has no parent, a cell the Normal style
    b.u8(0x20);                      // aligned to the bottom
    b.u8(0);
    b.u8(0);
    b.u8(used_attributes);
    b.u32(0);  // no borders
    b.u32(0);
    b.u16(0x20C0);  // automatic pattern colours
  });
}

// Fonts, number formats, the XF records and the Normal style.
void formatting(LeBuffer& b) {
  for (int i = 0; i < 4; ++i) font(b);
  number_format(b, kFmtDate, u"yyyy-mm-dd");
  number_format(b, kFmtDateTime, u"yyyy-mm-dd hh:mm:ss");
  xf(b, 0, true, 0);
  for (int i = 1; i < 15; ++i) xf(b, 0, true, 0xF4);
  xf(b, 0, false, 0);
  xf(b, kFmtDate, false, 0x04);  // number format differs from the parent style
  xf(b, kFmtDateTime, false, 0x04);
  record(b, kStyle, [&] {
    b.u16(0x8000);  // built-in style on XF 0
    b.u8(0);        // Normal
    b.u8(0xFF);
  });
}

// A BOUNDSHEET record per sheet; returns where each one's stream position
// goes, to be filled in once the globals' size is known.
std::vector<std::size_t> sheet_list(LeBuffer& b, const std::vector<Sheet>& sheets) {
  std::vector<std::size_t> position_slots;
  for (const auto& s : sheets) {
    record(b, kBoundSheet, [&] {
      position_slots.push_back(b.size());
      b.u32(0);
      b.u8(0);  // visible
      b.u8(0);  // worksheet
      b.u8(unsigned(s.name.size()));
      unicode_chars(b, s.name);
    });
  }
  return position_slots;
}

std::vector<std::size_t> write_globals(LeBuffer& b, const std::vector<Sheet>& sheets, const SharedStrings& strings) {
  bof(b, 0x0005);
  record(b, kInterfaceHdr, [&] { b.u16(1200); });
  record(b, kMms, [&] { b.u16(0); });
  empty_record(b, kInterfaceEnd);
  record(b, kCodePage, [&] { b.u16(1200); });  // strings are UTF-16
  record(b, kWindow1, [&] {
    for (unsigned v : {0u, 0u, 0x3A5Cu, 0x23BEu, 0x0038u, 0u, 0u, 1u, 600u}) b.u16(v);
  });
  record(b, kDate1904, [&] { b.u16(0); });
  formatting(b);
  auto position_slots = sheet_list(b, sheets);
  strings.write(b);
  empty_record(b, kEof);
  return position_slots;
}

// How many texts the table may hold, from the declared column types: a guess
// that costs no pass over the cells (the string table grows past it).
std::size_t expected_texts(const Table& t) {
  std::size_t text_columns = 0;
  for (const auto& c : t.columns) text_columns += c.type == ColumnType::Text;
  return text_columns * t.rows.size() + t.columns.size();
}

std::vector<Value> heading_row(const Table& t) {
  auto names = heading_texts(t);
  return std::vector<Value>(names.begin(), names.end());
}

}  // namespace

void write_xls(std::ostream& out, const Table& table, const Options& options) {
  if (table.columns.size() > kMaxColumns)
    throw SaveError("an Excel worksheet holds at most " + std::to_string(kMaxColumns) + " columns, the result has " +
                    std::to_string(table.columns.size()));
  const Row heading = heading_row(table);
  std::size_t per_sheet = kMaxRows - (options.headings ? 1 : 0);
  std::size_t sheet_count = std::max<std::size_t>(1, (table.rows.size() + per_sheet - 1) / per_sheet);
  auto names = sheet_names(table.title, sheet_count);

  SharedStrings strings(expected_texts(table));
  std::vector<Sheet> sheets(sheet_count);
  for (std::size_t s = 0; s < sheet_count; ++s) {
    std::vector<const Row*> rows;
    if (options.headings) rows.push_back(&heading);
    std::size_t first = s * per_sheet, last = std::min(table.rows.size(), first + per_sheet);
    for (std::size_t r = first; r < last; ++r) rows.push_back(&table.rows[r]);
    sheets[s].name = names[s];
    build_sheet(sheets[s], table, rows, strings, s == 0);
  }

  LeBuffer globals;
  auto slots = write_globals(globals, sheets, strings);
  std::uint64_t position = globals.size();
  for (std::size_t s = 0; s < sheet_count; ++s) {
    if (position > 0xFFFFFFFFu) throw SaveError("workbook larger than 4 GB");
    globals.put_u32(slots[s], std::uint32_t(position));
    sheets[s].relocate(std::uint32_t(position));
    position += sheets[s].size();
  }

  std::vector<std::string_view> parts{globals.bytes};
  for (const auto& s : sheets) {
    parts.push_back(s.head.bytes);
    parts.push_back(s.cells.bytes);
    parts.push_back(s.tail.bytes);
  }
  write_compound_file(out, u"Workbook", parts);
}

}  // namespace kova::saveas
