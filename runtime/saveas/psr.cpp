// The runtime's own report file: the data with its presentation (title,
// headings, column widths and alignment, fonts) in the format that
// docs/psr-format.md defines. Only the runtime reads it (psr_reader.h), so it
// holds everything exactly: every value keeps its type, every text every byte,
// with no limit on rows, columns or lengths. A date off the calendar
// (is_calendar_date) is written as the text of its ISO form, as every save
// type writes it.
#include "runtime/saveas/psr.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <ostream>
#include <string>

#include "runtime/saveas/refusals.h"
#include "runtime/saveas/text_output.h"
#include "runtime/saveas/writers.h"

namespace kova::saveas {

namespace psr {

namespace {

constexpr std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}

constexpr auto kCrcTable = make_crc_table();

}  // namespace

// A dozen lines of a well-known algorithm; not worth a library dependency.
std::uint32_t crc32(std::uint32_t crc, std::string_view bytes) {
  crc = ~crc;
  for (unsigned char b : bytes) crc = kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace psr

namespace {

// The file's bytes, handed on in blocks and summed as they go.
class Sink {
 public:
  explicit Sink(std::ostream& out) : sink_(out, [this](std::string_view block) { crc_ = psr::crc32(crc_, block); }) {}

  void put(std::string_view s) { sink_.put(s); }
  void put(char c) { sink_.put(c); }
  template <class N>
  void put_number(N v) {
    char tmp[40];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
    if (r.ec != std::errc()) throw SaveError("no room for the digits of a number");
    sink_.put(std::string_view(tmp, static_cast<std::size_t>(r.ptr - tmp)));
  }
  // A text field: its byte length, a colon, its bytes.
  void put_text(std::string_view s) {
    put_number(s.size());
    put(':');
    put(s);
  }
  void end_line() {
    sink_.put('\n');
    sink_.end_record();
  }
  void flush() { sink_.flush(); }
  std::uint32_t crc() {
    flush();
    return crc_;
  }

 private:
  std::uint32_t crc_ = 0;
  text::Sink sink_;
};

void put_date(Sink& s, const Date& d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "A%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
  s.put(buf);
}

void put_cell(Sink& s, CellView v) {
  if (v.is_null()) {
    s.put('N');
  } else if (v.is_integer()) {
    s.put('I');
    s.put_number(v.integer());
  } else if (v.is_decimal()) {
    s.put('D');
    s.put_number(v.decimal());  // the shortest text that reads back to the same double
  } else if (v.is_date() && is_calendar_date(v.date())) {
    put_date(s, v.date());
  } else {
    s.put('T');
    s.put_text(v.as_text());
  }
}

}  // namespace

void write_psr(std::ostream& out, const Table& table, const Options& options) {
  for (std::size_t r = 0; r < table.rows.size(); ++r) text::check_row_width(table.rows[r], r + 1, table, "PSR");
  Sink s(out);
  s.put(psr::kMagic), s.put(' '), s.put_number(psr::kVersion), s.end_line();
  s.put("title "), s.put_text(table.title), s.end_line();
  s.put("headings "), s.put(options.headings ? '1' : '0'), s.end_line();
  for (std::size_t i = 0; i < std::size(psr::kFonts); ++i) {
    const psr::Font& f = psr::kFonts[i];
    s.put("font "), s.put(psr::kFontRoles[i]), s.put(' '), s.put_text(f.face);
    s.put(' '), s.put_number(f.points), s.put(' '), s.put_number(f.weight), s.end_line();
  }
  s.put("columns "), s.put_number(table.columns.size()), s.end_line();
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    const Column& col = table.columns[c];
    s.put("column "), s.put_text(col.name), s.put(' '), s.put_text(col.heading);
    s.put(' '), s.put(psr::kTypeNames[int(col.type)]), s.put(' '), s.put_number(col.width);
    s.put(' '), s.put_number(col.decimals), s.put(' '), s.put(psr::kAlignmentNames[int(col.alignment)]);
    s.end_line();
  }
  s.put("rows "), s.put_number(table.rows.size()), s.end_line();
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    s.put("row");
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      s.put(' ');
      put_cell(s, table.rows[r][c]);
    }
    s.end_line();
  }
  s.put("end ");
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", unsigned(s.crc()));
  s.put(crc), s.end_line();
  s.flush();
}

}  // namespace kova::saveas
