// Reading a report file back into a table, and showing it as text.
#include "runtime/saveas/psr_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "runtime/data/characters.h"
#include "runtime/saveas/psr.h"

namespace kova::saveas {

namespace {

struct Damaged {
  std::string what;
};

// "end " and eight hex digits of the checksum close every file.
constexpr std::size_t kTrailerLength = 4 + 8 + 1;

class Parser {
 public:
  Parser(std::string_view in, std::size_t pos, std::size_t end) : in_(in), pos_(pos), end_(end) {}

  PsrReport report() {
    PsrReport r;
    keyword("title");
    r.table.title = text();
    end_line();
    keyword("headings");
    r.presentation.headings = integer<int>(0, 1) == 1;
    end_line();
    PsrFont* fonts[] = {&r.presentation.title_font, &r.presentation.heading_font, &r.presentation.data_font};
    for (std::size_t i = 0; i < std::size(fonts); ++i) {
      PsrFont* f = fonts[i];
      keyword("font");
      keyword(psr::kFontRoles[i]);
      f->face = text();
      space();
      f->points = integer<int>(1, 1000);
      space();
      f->weight = integer<int>(1, 1000);
      end_line();
    }
    keyword("columns");
    r.table.columns.resize(count(16));
    end_line();
    for (Column& c : r.table.columns) column(c);
    keyword("rows");
    std::size_t rows = count(4 + 2 * r.table.columns.size());
    end_line();
    for (std::size_t i = 0; i < rows; ++i) r.table.rows.push_back(row(r.table.columns.size()));
    if (pos_ != end_) fail("more data after the last row");
    return r;
  }

 private:
  [[noreturn]] void fail(const std::string& what) { throw Damaged{what + " at byte " + std::to_string(pos_)}; }
  char peek() { return pos_ < end_ ? in_[pos_] : '\0'; }
  void literal(char c) {
    if (peek() != c || pos_ >= end_)
      fail(std::string("expected '") + (c == '\n' ? std::string("\\n") : std::string(1, c)) + "'");
    ++pos_;
  }
  void space() { literal(' '); }
  void end_line() { literal('\n'); }
  // The word, then a space.
  void keyword(std::string_view word) {
    if (in_.substr(pos_, std::min(word.size(), end_ - pos_)) != word) fail("expected \"" + std::string(word) + "\"");
    pos_ += word.size();
    space();
  }
  std::string_view token() {
    std::size_t start = pos_;
    while (pos_ < end_ && in_[pos_] != ' ' && in_[pos_] != '\n') ++pos_;
    return in_.substr(start, pos_ - start);
  }
  template <class N>
  N number() {
    std::string_view t = token();
    N v{};
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) fail("bad number");
    return v;
  }
  template <class N>
  N integer(N lowest, N highest) {
    N v = number<N>();
    if (v < lowest || v > highest) fail("number out of range");
    return v;
  }
  // A count of things each at least min_bytes long: more than the rest of
  // the file can hold means damage, not a reason to allocate.
  std::size_t count(std::size_t min_bytes) {
    auto n = number<std::size_t>();
    if (n > (end_ - pos_) / std::max<std::size_t>(min_bytes, 1)) fail("count larger than the file");
    return n;
  }
  std::string text() {
    std::size_t start = pos_;
    while (pos_ < end_ && in_[pos_] >= '0' && in_[pos_] <= '9') ++pos_;
    std::size_t n = 0;
    auto r = std::from_chars(in_.data() + start, in_.data() + pos_, n);
    if (pos_ == start || r.ec != std::errc()) fail("bad text length");
    literal(':');
    if (n > end_ - pos_) fail("text longer than the file");
    std::string s(in_.substr(pos_, n));
    pos_ += n;
    return s;
  }
  template <class E, std::size_t N>
  E name(const std::string_view (&names)[N]) {
    std::string_view t = token();
    for (std::size_t i = 0; i < N; ++i)
      if (t == names[i]) return E(i);
    fail("unknown name \"" + std::string(t) + "\"");
  }
  void column(Column& c) {
    keyword("column");
    c.name = text();
    space();
    c.heading = text();
    space();
    c.type = name<ColumnType>(psr::kTypeNames);
    space();
    c.width = integer<int>(0, 1 << 30);
    space();
    c.decimals = integer<int>(0, 1 << 30);
    space();
    c.alignment = name<Alignment>(psr::kAlignmentNames);
    end_line();
  }
  // YYYY-MM-DDTHH:MM:SS, every field its full width of digits.
  Date date() {
    static constexpr std::string_view kPattern = "0000-00-00T00:00:00";
    std::string_view t = in_.substr(pos_, std::min(kPattern.size(), end_ - pos_));
    bool ok = t.size() == kPattern.size();
    for (std::size_t i = 0; ok && i < t.size(); ++i)
      ok = kPattern[i] == '0' ? t[i] >= '0' && t[i] <= '9' : t[i] == kPattern[i];
    if (!ok) fail("bad date");
    auto field = [&](std::size_t at, std::size_t digits) {
      int v = 0;
      for (std::size_t i = at; i < at + digits; ++i) v = v * 10 + (t[i] - '0');
      return v;
    };
    pos_ += t.size();
    return Date{field(0, 4), field(5, 2), field(8, 2), field(11, 2), field(14, 2), field(17, 2)};
  }
  Value cell() {
    char tag = peek();
    ++pos_;
    switch (tag) {
      case 'N':
        return Value();
      case 'I':
        return Value(number<long long>());
      case 'D':
        return Value(number<double>());
      case 'T':
        return Value(text());
      case 'A':
        return Value(date());
      default:
        --pos_;
        fail("unknown cell");
    }
  }
  Row row(std::size_t cells) {
    if (in_.substr(pos_, std::min<std::size_t>(3, end_ - pos_)) != "row") fail("expected \"row\"");
    pos_ += 3;
    Row r;
    r.reserve(cells);
    for (std::size_t i = 0; i < cells; ++i) {
      space();
      r.push_back(cell());
    }
    end_line();
    return r;
  }

  std::string_view in_;
  std::size_t pos_, end_;
};

bool fail_with(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// The first line: the magic and a version this runtime reads. Sets *body to
// where the next line starts.
bool check_header(std::string_view in, std::size_t* body, std::string* error) {
  const std::string magic = std::string(psr::kMagic) + " ";
  if (in.substr(0, magic.size()) != magic) {
    bool cut = in.size() < magic.size() && magic.compare(0, in.size(), in) == 0;
    return fail_with(error, cut ? "the PSR file is truncated" : "not a PSR file");
  }
  std::size_t eol = in.find('\n', magic.size());
  if (eol == std::string_view::npos) return fail_with(error, "the PSR file is truncated");
  std::string_view version = in.substr(magic.size(), eol - magic.size());
  int v = 0;
  auto r = std::from_chars(version.data(), version.data() + version.size(), v);
  if (version.empty() || r.ec != std::errc() || r.ptr != version.data() + version.size())
    return fail_with(error, "not a PSR file");
  if (v != psr::kVersion)
    return fail_with(error, "PSR version " + std::string(version) + " is not supported; this runtime reads version " +
                                std::to_string(psr::kVersion));
  *body = eol + 1;
  return true;
}

// The closing line and its checksum over every byte before the digits.
bool check_trailer(std::string_view in, std::size_t body, std::string* error) {
  if (in.size() < body + kTrailerLength || in[in.size() - kTrailerLength - 1] != '\n' ||
      in.substr(in.size() - kTrailerLength, 4) != "end " || in.back() != '\n')
    return fail_with(error, "the PSR file is truncated: it does not end with its closing line");
  std::string_view digits = in.substr(in.size() - 9, 8);
  std::uint32_t stored = 0;
  for (char c : digits) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) return fail_with(error, "the PSR file is damaged: its checksum is not eight hex digits");
    stored = stored << 4 | std::uint32_t(v);
  }
  if (psr::crc32(0, in.substr(0, in.size() - 9)) != stored)
    return fail_with(error, "the PSR file is damaged: its checksum does not match");
  return true;
}

}  // namespace

std::optional<PsrReport> parse_psr(std::string_view bytes, std::string* error) {
  std::size_t body = 0;
  if (!check_header(bytes, &body, error) || !check_trailer(bytes, body, error)) return std::nullopt;
  try {
    return Parser(bytes, body, bytes.size() - kTrailerLength).report();
  } catch (const Damaged& d) {
    fail_with(error, "the PSR file is damaged: " + d.what);
    return std::nullopt;
  }
}

std::optional<PsrReport> read_psr(const std::string& path, std::string* error) {
  std::string bytes;
  bool read = false;
  try {
    std::ifstream in(path, std::ios::binary);
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    read = in && !in.bad();
  } catch (const std::exception&) {  // a folder, for one, fails while it is read
  }
  if (!read) {
    fail_with(error, "cannot read " + path);
    return std::nullopt;
  }
  return parse_psr(bytes, error);
}

namespace {

std::string shown(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c != 0x7F) {
      out.push_back(char(c));
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

void put_padded(std::string& out, const std::string& text, std::size_t width, Alignment a) {
  std::size_t gap = width - character_count(text);
  std::size_t before = a == Alignment::Right ? gap : a == Alignment::Center ? gap / 2 : 0;
  out.append(before, ' ');
  out += text;
  out.append(gap - before, ' ');
}

}  // namespace

std::string render_text_grid(const Table& table, bool headings) {
  const std::size_t ncols = table.columns.size();
  std::vector<std::vector<std::string>> lines;
  if (headings) {
    lines.emplace_back();
    for (const Column& c : table.columns) lines.back().push_back(shown(c.heading.empty() ? c.name : c.heading));
  }
  for (RowView row : table.rows) {
    lines.emplace_back();
    for (std::size_t c = 0; c < ncols; ++c) lines.back().push_back(c < row.size() ? shown(row[c].as_text()) : "");
  }
  std::vector<std::size_t> widths(ncols, 0);
  for (const auto& line : lines)
    for (std::size_t c = 0; c < ncols; ++c) widths[c] = std::max(widths[c], character_count(line[c]));

  std::string rule = "+";
  for (std::size_t w : widths) rule += std::string(w + 2, '-') + "+";
  rule += "\n";
  std::string out;
  if (!table.title.empty()) out += shown(table.title) + "\n";
  if (ncols == 0) return out;
  out += rule;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += "|";
    for (std::size_t c = 0; c < ncols; ++c) {
      out += " ";
      put_padded(out, lines[i][c], widths[c], table.columns[c].alignment);
      out += " |";
    }
    out += "\n";
    if (headings && i == 0) out += rule;
  }
  if (lines.size() > (headings ? 1u : 0u)) out += rule;
  return out;
}

}  // namespace kova::saveas
