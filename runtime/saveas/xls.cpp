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
//
// How it is written: the stream starts with the workbook globals, whose
// string table holds every text, and each worksheet starts with records that
// point at its cells, so a first pass goes through the cells writing nothing
// (CountingStream) to learn the texts and the layout, and a second writes the
// stream straight into the compound file, a large sheet's cell table in runs
// of row blocks made side by side (BlockRun). Nothing held grows with the
// file but the string table, whose entries name the cell a text is in, and
// each text cell's index in it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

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
constexpr std::size_t kChunk = 1 << 16;  // bytes of the stream handed on at once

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

// --- the stream ----------------------------------------------------------------

// The workbook stream as it is written: records are built in a buffer that
// is handed on between records (a record's length is filled in within the
// buffer), to the compound file, or nowhere while the layout is learned,
// when only the position counts.
class Stream : public LeBuffer {
 public:
  explicit Stream(CompoundFileWriter* file) : file_(file) { bytes.reserve(kChunk + 4 + kMaxRecordBody); }
  // A stream that keeps what it hands on in *kept, its first byte at position `at`.
  Stream(std::string* kept, std::uint64_t at) : Stream(nullptr) {
    kept_ = kept;
    handed_on_ = at;
  }
  std::uint64_t position() const { return handed_on_ + size(); }
  bool counting() const { return !file_; }
  // Bytes that a counting stream need not build.
  void count(std::size_t n) { handed_on_ += n; }
  // Between records only.
  void make_room() {
    if (size() >= kChunk) hand_on();
  }
  void hand_on() {
    if (file_) file_->write(bytes);
    if (kept_) kept_->append(bytes);
    handed_on_ += size();
    bytes.clear();
  }
  // Bytes another stream made, next.
  void put_made(std::string_view made) {
    hand_on();
    if (file_) file_->write(made);
    handed_on_ += made.size();
  }

 private:
  CompoundFileWriter* file_;
  std::string* kept_ = nullptr;
  std::uint64_t handed_on_ = 0;
};

struct CountingStream : Stream {
  CountingStream() : Stream(nullptr) {}
};

// The size of what write puts in a stream.
template <class F>
std::uint64_t size_of(F&& write) {
  CountingStream s;
  write(s);
  return s.position();
}

// --- records ---------------------------------------------------------------

std::size_t begin_record(Stream& b, unsigned type) {
  b.make_room();
  b.u16(type);
  b.u16(0);
  return b.size();
}

void end_record(Stream& b, std::size_t body) {
  std::size_t length = b.size() - body;
  if (length > kMaxRecordBody) throw SaveError("internal error: BIFF record too long");
  b.put_u16(body - 2, unsigned(length));
}

template <class F>
void record(Stream& b, unsigned type, F&& body) {
  std::size_t at = begin_record(b, type);
  body();
  end_record(b, at);
}

void empty_record(Stream& b, unsigned type) {
  b.make_room();
  b.u16(type);
  b.u16(0);
}

void bof(Stream& b, unsigned substream) {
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

// Where a text of the string table is: a heading, or a cell of the table,
// whose own text it is or, for a number or date written as text, the text
// of its value (text_of_value).
struct TextRef {
  static constexpr std::uint32_t kHeading = 0xFFFFFFFF;
  std::uint32_t row;  // of the table, or kHeading
  std::uint8_t column;
  bool of_value;
};

template <class Cell>
std::string text_of_value(const Cell& v) {
  return v.is_integer() ? std::to_string(v.integer()) : v.date().iso();
}

// Each distinct text once, found again through an open-addressing table:
// results often hold millions of texts, and a node per text costs more than
// writing the cells. An entry names where its text is rather than copying it.
class SharedStrings {
 public:
  // The slots grow with the distinct texts, which are often few: a table
  // sized for every text cell would have its pages touched all over by a
  // few thousand texts. The entries' room is only reserved, its untouched
  // pages cost nothing.
  SharedStrings(const Table& t, const std::vector<Value>& headings, std::size_t expected)
      : table_(t), headings_(headings) {
    allocate(1024);
    entries_.reserve(expected);
  }
  static std::size_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }

  // The index of text, which is at ref. The first pass over the cells adds
  // the texts; after freeze() each is found as it was added.
  std::uint32_t index(std::string_view text, std::size_t hash, TextRef ref) {
    Slot& slot = slots_.get()[find(text, hash)];
    if (!frozen_) ++references_;
    if (slot.entry) return slot.entry - 1;
    if (frozen_) throw SaveError("internal error: a text that the first pass did not see");
    entries_.push_back(measure(text, ref));
    slot = {std::uint32_t(entries_.size()), std::uint32_t(hash)};
    if (entries_.size() * 2 > slot_count_) grow();
    return std::uint32_t(entries_.size() - 1);
  }
  // The index of the text just looked up again, as index() gives it.
  std::uint32_t again(std::uint32_t i) {
    if (!frozen_) ++references_;
    return i;
  }
  void freeze() { frozen_ = true; }
  // The characters the text of index i shows, for the width of its column:
  // counted once for each distinct text.
  std::size_t characters(std::uint32_t i) const { return entries_[i].characters; }

  // Asks for the text's slot ahead of index(): with many distinct texts the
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
  void write(Stream& b) const;

 private:
  struct Entry {
    std::uint32_t row;
    std::uint8_t column;
    bool of_value : 1, ascii : 1, wide : 1;
    std::uint16_t characters;  // code points, at most kMaxTextUnits
  };
  struct Slot {
    std::uint32_t entry = 0;  // index + 1; 0 when free
    std::uint32_t hash = 0;   // low bits of the text's hash: enough to place it while the table is below 2^32
  };
  struct Bucket {
    std::uint32_t stream_pos;
    unsigned record_offset;
  };

  static Entry measure(std::string_view text, TextRef ref) {
    bool ascii = is_ascii(text), wide = false;
    std::size_t units = text.size(), characters = text.size();
    if (!ascii) {
      std::u16string utf16 = to_utf16(text);
      units = utf16.size();
      wide = !fits_8bit(utf16);
      characters = std::size_t(std::count_if(utf16.begin(), utf16.end(), [](char16_t u) { return u < 0xDC00 || u > 0xDFFF; }));
    }
    if (units > kMaxTextUnits)
      throw SaveError("text of " + std::to_string(units) + " characters is longer than a cell's " +
                      std::to_string(kMaxTextUnits));
    return {ref.row, ref.column, ref.of_value, ascii, wide, std::uint16_t(characters)};
  }

  // The entry's text; a text of a value is built in scratch.
  std::string_view text_of(const Entry& e, std::string& scratch) const {
    if (e.row == TextRef::kHeading) return headings_[e.column].text();
    const auto& v = table_.rows[e.row][e.column];
    if (!e.of_value) return v.text();
    scratch = text_of_value(v);
    return scratch;
  }

  std::size_t find(std::string_view text, std::size_t hash) {
    std::size_t mask = slot_count_ - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_.get()[i];
      if (!s.entry || (s.hash == std::uint32_t(hash) && text_of(entries_[s.entry - 1], scratch_) == text)) return i;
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

  const Table& table_;
  const std::vector<Value>& headings_;
  std::unique_ptr<Slot, decltype(&std::free)> slots_{nullptr, &std::free};
  std::size_t slot_count_ = 0;
  std::vector<Entry> entries_;
  std::string scratch_;
  std::uint32_t references_ = 0;
  bool frozen_ = false;
};

// Writes one string of the table, continuing in CONTINUE records where the
// record is full: the 3-byte string header never splits, a continued run of
// characters starts with its own high-byte flag, and a surrogate pair stays
// in one record.
class SstWriter {
 public:
  explicit SstWriter(Stream& b) : b_(b) { body_ = begin_record(b_, kSst); }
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
    std::pair<std::uint32_t, unsigned> at{std::uint32_t(b_.position()), unsigned(b_.size() - body_ + 4)};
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
  Stream& b_;
  std::size_t body_;
};

void SharedStrings::write(Stream& b) const {
  std::size_t per_bucket = std::max<std::size_t>(8, (entries_.size() + 127) / 128);
  std::vector<Bucket> buckets;
  SstWriter sst(b);
  b.u32(references_);
  b.u32(std::uint32_t(entries_.size()));
  std::string scratch;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    std::string_view text = text_of(e, scratch);
    std::u16string utf16 = e.ascii ? std::u16string() : to_utf16(text);
    auto [pos, offset] = sst.start_string(e.ascii ? text.size() : utf16.size(), e.wide);
    if (i % per_bucket == 0) buckets.push_back({pos, offset});
    if (e.ascii)
      sst.ascii(text);
    else
      sst.characters(utf16, e.wide);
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

template <class Cell>
bool writes_cell(const Cell& v) {
  return !v.is_null() && !(v.is_text() && v.text().empty());
}

// The record a cell takes: decided once per cell, so the pass that plans
// the sheet counts what the pass that writes it writes.
struct CellRecord {
  enum Kind { None, Rk, Number, Text } kind = None;
  unsigned xf = kXfGeneral;
  double number = 0;
  std::uint32_t rk = 0;
  bool of_value = false;  // Text: the text of a number or date, not the cell's own
  static constexpr std::size_t kSize[] = {0, 4 + 10, 4 + 14, 4 + 10};
  std::size_t size() const { return kSize[kind]; }
};

// Inlined: it runs for every cell, twice.
template <class Cell>
[[gnu::always_inline]] inline CellRecord record_of(const Cell& v) {
  constexpr std::int64_t kRkLimit = std::int64_t(1) << 29;
  if (v.is_integer()) {
    const std::int64_t i = v.integer();
    if (i >= -kRkLimit && i < kRkLimit)
      return {.kind = CellRecord::Rk, .rk = std::uint32_t(i) << 2 | 0x2};  // integer flag, not divided by 100
    if (exact_as_double(i)) return {.kind = CellRecord::Number, .number = double(i)};
    return {.kind = CellRecord::Text, .of_value = true};
  }
  if (v.is_decimal()) {
    if (!std::isfinite(v.decimal())) throw SaveError("not a finite number");
    return {.kind = CellRecord::Number, .number = v.decimal()};
  }
  if (v.is_text()) return {.kind = v.text().empty() ? CellRecord::None : CellRecord::Text};
  if (v.is_date()) {
    const Date& d = v.date();
    if (auto serial = workbook_date_serial(d))
      return {.kind = CellRecord::Number, .xf = d.has_time() ? kXfDateTime : kXfDate, .number = *serial};
    return {.kind = CellRecord::Text, .of_value = true};
  }
  return {};
}

// Cell records into the stream; a text cell with its string table index.
class CellWriter {
 public:
  explicit CellWriter(Stream& b) : b_(b) {}

  [[gnu::always_inline]] void write(unsigned row, unsigned col, const CellRecord& cell, std::uint32_t text_index) {
    switch (cell.kind) {
      case CellRecord::None:
        return;
      case CellRecord::Rk: {
        Record<10> r(kRk, row, col, kXfGeneral);
        r.put32(10, cell.rk);
        return append(r);
      }
      case CellRecord::Number: {
        Record<14> r(kNumber, row, col, cell.xf);
        std::uint64_t bits;
        std::memcpy(&bits, &cell.number, 8);
        r.put32(10, std::uint32_t(bits));
        r.put32(14, std::uint32_t(bits >> 32));
        return append(r);
      }
      case CellRecord::Text: {
        Record<10> r(kLabelSst, row, col, kXfGeneral);
        r.put32(10, text_index);
        return append(r);
      }
    }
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
    b_.make_room();
    b_.bytes.append(r.bytes, sizeof r.bytes);
  }

  Stream& b_;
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

// The rows of one worksheet: the heading row when headings are on, then its
// share of the table's rows.
struct SheetRows {
  bool heading;
  std::size_t first, end;  // of the table's rows
  std::size_t size() const { return (heading ? 1 : 0) + end - first; }
};

// A row of a worksheet that has cells, and the columns they span.
struct FilledRow {
  std::size_t row;
  Extent cols;
};

// Where a run of row blocks starts in the cell table, and what the blocks
// before it left: the writing pass makes such runs side by side.
struct BlockRun {
  std::size_t block = 0;  // its first row of the sheet
  std::size_t next_filled = 0, next_text = 0;  // of the plan's filled rows and text indexes
  std::size_t empty_blocks = 0;  // blocks without cells since the last DBCELL
  std::size_t dbcells = 0;       // DBCELL records before it
  std::uint64_t position = 0;    // from the cell table's start
};
constexpr std::size_t kBlocksPerRun = 64;

// What the first pass learns of a worksheet, which the records before its
// cells say, and what the second needs of each cell.
struct SheetPlan {
  std::u16string name;
  SheetRows rows;
  std::vector<std::uint32_t> dbcells;  // positions from the cell table's start
  Extent row_extent, col_extent;
  ColumnWidths widths;
  std::vector<std::uint32_t> text_indexes;  // of each text cell's string, in the order of the cells
  std::vector<FilledRow> filled_rows;
  std::vector<BlockRun> runs;  // every kBlocksPerRun blocks
  std::uint64_t head_size = 0, cells_size = 0, tail_size = 0;
  std::uint64_t size() const { return head_size + cells_size + tail_size; }
};

// The two passes over a sheet's cells: the first checks every cell, adds
// its text to the string table and keeps the text's index, and counts the
// bytes and learns the layout and the column widths; the second writes the
// records, each text with the index the first kept.
enum class Pass { Plan, Write };

// The cell table: row blocks of up to 32 rows, each the ROW records, the
// cells of those rows, then a DBCELL pointing back at them.
class CellTable {
 public:
  // Planning, the plan's widths grow with each cell, and it gets the index of
  // each text cell and the rows with cells in order; writing, they are what
  // planning left.
  CellTable(Pass pass, Stream& b, const Table& t, const std::vector<Value>& headings, SheetRows rows,
            SharedStrings& strings, SheetPlan& plan)
      : pass_(pass),
        b_(b),
        t_(t),
        headings_(headings),
        rows_(rows),
        strings_(strings),
        writer_(b),
        widths_(plan.widths),
        text_indexes_(plan.text_indexes),
        filled_rows_(plan.filled_rows),
        runs_(plan.runs),
        hashes_(kRowsPerBlock * t.columns.size()),
        repeats_(hashes_.size()),
        last_texts_(t.columns.size()),
        last_indexes_(t.columns.size()) {}

  // A block without cells has no ROW records, but one between blocks with
  // cells keeps its place in INDEX with an empty DBCELL.
  void write() { write({}, rows_.size()); }

  // The blocks from `from` to the sheet's row `end`. Planning notes where
  // each run of blocks starts.
  void write(const BlockRun& from, std::size_t end_row) {
    start_ = b_.position() - from.position;
    next_filled_ = from.next_filled;
    next_text_ = from.next_text;
    std::size_t empty_blocks = from.empty_blocks;
    for (std::size_t block = from.block; block < end_row; block += kRowsPerBlock) {
      if (pass_ == Pass::Plan && block % (kRowsPerBlock * kBlocksPerRun) == 0)
        runs_.push_back({block, filled_rows_.size(), text_indexes_.size(), empty_blocks, dbcells.size(),
                         b_.position() - start_});
      const std::size_t end = std::min(rows_.size(), block + kRowsPerBlock);
      if (pass_ == Pass::Plan)
        survey(block, end);
      else
        planned_rows(end);
      if (filled_.empty()) {
        empty_blocks += from.dbcells + dbcells.size() > 0;
        continue;
      }
      for (; empty_blocks; --empty_blocks) empty_dbcell();
      std::uint64_t first_row_record = b_.position();
      row_records();
      if (pass_ == Pass::Plan)
        count_cells(block);
      else
        write_cells();
      dbcell(first_row_record);
    }
  }

  std::vector<std::uint32_t> dbcells;  // positions from the table's start
  Extent row_extent, col_extent;

 private:
  // Calls f(cell, where its text is) for a cell of the sheet's row r.
  template <class F>
  void visit(std::size_t r, std::size_t c, F&& f) const {
    if (rows_.heading && r == 0) return f(headings_[c], TextRef{TextRef::kHeading, std::uint8_t(c), false});
    const std::size_t row = rows_.first + r - (rows_.heading ? 1 : 0);
    f(t_.rows[row][c], TextRef{std::uint32_t(row), std::uint8_t(c), false});
  }

  // The rows of the block that have cells, with their columns, and the
  // bytes of each row's cells. A cell that is not a text is done with here,
  // its width taken too. A text is left for count_cells, which finds its
  // index in the string table, its hash taken and its slot asked for here
  // so that the lookup finds it cached; a text the same as the one above it
  // in its column needs neither (results repeat a text down a column). A
  // cell that fails the save takes its place among the texts, so that the
  // first cell that fails is the one the message names.
  void survey(std::size_t block, std::size_t end) {
    filled_.clear();
    row_bytes_.clear();
    texts_.clear();
    std::size_t ncols = t_.columns.size();
    for (std::size_t r = block; r < end; ++r) {
      Extent cols;
      std::size_t bytes = 0;
      for (std::size_t c = 0; c < ncols; ++c)
        visit(r, c, [&](const auto& v, TextRef) {
          if (!writes_cell(v)) return;
          cols.add(unsigned(c));
          const std::size_t k = (r - block) * ncols + c;
          if (v.is_text()) {
            const std::string_view text = v.text();
            repeats_[k] = last_texts_[c].data() && text == last_texts_[c];
            if (!repeats_[k]) strings_.prefetch(hashes_[k] = SharedStrings::hash_of(text));
            last_texts_[c] = text;
            bytes += CellRecord::kSize[CellRecord::Text];
            texts_.push_back({std::uint32_t(r), std::uint16_t(c), PendingText::Own});
            return;
          }
          try {
            const CellRecord cell = record_of(v);
            bytes += cell.size();
            widths_.add_characters(c, v.is_integer() ? integer_characters(v.integer()) : shown_characters(v));
            if (cell.kind == CellRecord::Text) texts_.push_back({std::uint32_t(r), std::uint16_t(c), PendingText::OfValue});
          } catch (const SaveError& e) {
            if (failure_.empty()) failure_ = e.what();
            texts_.push_back({std::uint32_t(r), std::uint16_t(c), PendingText::Failure});
          }
        });
      if (cols.empty()) continue;
      filled_.push_back({r, cols});
      filled_rows_.push_back({r, cols});
      row_bytes_.push_back(bytes);
      row_extent.add(unsigned(r));
      col_extent.add(cols.first);
      col_extent.add(cols.last - 1);
    }
  }

  // The rows with cells before `end` that survey() found.
  void planned_rows(std::size_t end) {
    filled_.clear();
    for (; next_filled_ < filled_rows_.size() && filled_rows_[next_filled_].row < end; ++next_filled_)
      filled_.push_back(filled_rows_[next_filled_]);
  }

  void row_records() {
    for (const auto& [r, cols] : filled_)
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

  // The cells' bytes as survey() counted them, and the texts' indexes.
  void count_cells(std::size_t block) {
    first_cells_.clear();
    std::size_t ncols = t_.columns.size();
    auto text = texts_.begin();
    for (std::size_t f = 0; f < filled_.size(); ++f) {
      const std::size_t r = filled_[f].row;
      first_cells_.push_back(b_.position());
      b_.count(row_bytes_[f]);
      for (; text != texts_.end() && text->row == r; ++text) {
        const std::size_t c = text->column;
        visit(r, c, [&](const auto& v, TextRef ref) {
          try {
            if (text->what == PendingText::Failure) throw SaveError(failure_);
            const std::size_t k = (r - block) * ncols + c;
            const bool of_value = text->what == PendingText::OfValue;
            const std::uint32_t index = text_index(v, of_value, k, c, ref);
            text_indexes_.push_back(index);
            // A repeated text is as wide as it was above; a cell's own
            // text as wide as its entry says.
            if (!of_value && !repeats_[k]) widths_.add_characters(c, strings_.characters(index));
          } catch (const SaveError& e) {
            throw SaveError(at_cell(headings_[c].text(), ref.row == TextRef::kHeading ? 0 : ref.row + 1, e.what()));
          }
        });
      }
    }
  }

  // The same text cells in the same order as survey() saw them.
  template <class Cell>
  std::uint32_t text_index(const Cell& v, bool of_value, std::size_t k, std::size_t c, TextRef ref) {
    if (of_value) {
      const std::string s = text_of_value(v);
      ref.of_value = true;
      return strings_.index(s, SharedStrings::hash_of(s), ref);
    }
    return last_indexes_[c] = repeats_[k] ? strings_.again(last_indexes_[c]) : strings_.index(v.text(), hashes_[k], ref);
  }

  void write_cells() {
    first_cells_.clear();
    for (const auto& filled : filled_) {
      const std::size_t r = filled.row;
      first_cells_.push_back(b_.position());
      for (std::size_t c = filled.cols.first; c < filled.cols.last; ++c)
        visit(r, c, [&](const auto& v, TextRef) {
          if (!writes_cell(v)) return;
          const CellRecord cell = record_of(v);
          if (cell.kind != CellRecord::Text) return writer_.write(unsigned(r), unsigned(c), cell, 0);
          if (next_text_ == text_indexes_.size()) throw SaveError("internal error: a text cell that planning did not see");
          writer_.write(unsigned(r), unsigned(c), cell, text_indexes_[next_text_++]);
        });
    }
  }

  void dbcell(std::uint64_t first_row_record) {
    dbcells.push_back(std::uint32_t(b_.position() - start_));
    record(b_, kDbCell, [&] {
      b_.u32(std::uint32_t(b_.position() - 4 - first_row_record));
      std::uint64_t from = first_row_record + 20;  // the end of the first ROW record
      for (std::uint64_t at : first_cells_) {
        b_.u16(unsigned(at - from));
        from = at;
      }
    });
  }

  void empty_dbcell() {
    dbcells.push_back(std::uint32_t(b_.position() - start_));
    record(b_, kDbCell, [&] { b_.u32(0); });
  }

  const Pass pass_;
  Stream& b_;
  const Table& t_;
  const std::vector<Value>& headings_;
  SheetRows rows_;
  SharedStrings& strings_;
  CellWriter writer_;
  ColumnWidths& widths_;
  std::vector<std::uint32_t>& text_indexes_;
  std::size_t next_text_ = 0;  // writing: the next of text_indexes_
  std::vector<FilledRow>& filled_rows_;
  std::vector<BlockRun>& runs_;
  std::size_t next_filled_ = 0;  // writing: the next of filled_rows_
  std::uint64_t start_ = 0;
  std::vector<std::size_t> hashes_;
  std::vector<char> repeats_;
  std::vector<std::string_view> last_texts_;  // of each column, as survey() goes
  std::vector<std::uint32_t> last_indexes_;   // of each column, as the cells are counted
  std::vector<FilledRow> filled_;
  std::vector<std::uint64_t> first_cells_;
  // Planning, of the block: each filled row's cell bytes, and the cells
  // whose text count_cells looks up, in order (or which fail the save).
  struct PendingText {
    enum What : std::uint8_t { Own, OfValue, Failure };
    std::uint32_t row;
    std::uint16_t column;
    What what;
  };
  std::vector<std::size_t> row_bytes_;
  std::vector<PendingText> texts_;
  std::string failure_;
};

// BOF, INDEX, column widths and DIMENSIONS; the cell table starts at
// cells_start.
void write_sheet_head(Stream& b, const SheetPlan& p, std::uint64_t cells_start) {
  const Extent& rows = p.row_extent;
  const Extent& cols = p.col_extent;
  bof(b, 0x0010);
  // DEFCOLWIDTH follows INDEX.
  const std::uint64_t defcolwidth = b.position() + 4 + 16 + 4 * p.dbcells.size();
  record(b, kIndex, [&] {
    b.u32(0);
    b.u32(rows.empty() ? 0 : rows.first);
    b.u32(rows.empty() ? 0 : rows.last);
    b.u32(std::uint32_t(defcolwidth));
    for (std::uint32_t at : p.dbcells) b.u32(std::uint32_t(cells_start + at));
  });
  record(b, kDefColWidth, [&] { b.u16(8); });
  for (std::size_t c = 0; c < p.widths.size(); ++c)
    record(b, kColInfo, [&] {
      b.u16(unsigned(c));
      b.u16(unsigned(c));
      b.u16(unsigned(p.widths.width(c, kMaxColumnWidth) * 256));  // in 1/256 of a character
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
}

void write_sheet_tail(Stream& b, bool first) {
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

// The first pass over a sheet's cells: every cell checked and its text
// added to the string table, the layout learned.
SheetPlan plan_sheet(const Table& t, const std::vector<Value>& headings, SheetRows rows, SharedStrings& strings,
                     std::u16string name, bool first) {
  SheetPlan p{std::move(name), rows, {}, {}, {}, ColumnWidths(t.columns.size()), {}, {}, {}};
  CountingStream counter;
  CellTable cells(Pass::Plan, counter, t, headings, rows, strings, p);
  cells.write();
  p.dbcells = std::move(cells.dbcells);
  p.row_extent = cells.row_extent;
  p.col_extent = cells.col_extent;
  p.cells_size = counter.position();
  p.head_size = size_of([&](Stream& s) { write_sheet_head(s, p, 0); });
  p.tail_size = size_of([&](Stream& s) { write_sheet_tail(s, first); });
  return p;
}

// A run of blocks made in memory: its bytes and its DBCELL positions.
struct MadeRun {
  std::string bytes;
  std::vector<std::uint32_t> dbcells;
};

// The bytes of the run, into `room`, which has room for them.
MadeRun make_run(const Table& t, const std::vector<Value>& headings, SheetPlan& p, SharedStrings& strings,
                 std::size_t run, std::string room) {
  MadeRun made{std::move(room), {}};
  made.bytes.clear();
  Stream s(&made.bytes, p.runs[run].position);
  CellTable cells(Pass::Write, s, t, headings, p.rows, strings, p);
  cells.write(p.runs[run], run + 1 < p.runs.size() ? p.runs[run + 1].block : p.rows.size());
  s.hand_on();
  made.dbcells = std::move(cells.dbcells);
  return made;
}

// The cell table of a sheet of many blocks, its runs of blocks made side by
// side on other threads (two ahead, so that what is held stays a few MiB)
// and written here in order; its DBCELL positions into *dbcells.
void write_runs(Stream& b, const Table& t, const std::vector<Value>& headings, SheetPlan& p, SharedStrings& strings,
                std::vector<std::uint32_t>& dbcells) {
  constexpr std::size_t kAhead = 2;
  std::deque<std::future<MadeRun>> ahead;
  // The runs' buffers, made here and used again: a run's size is known, so
  // each is sized once for the largest run so far and never grows.
  std::vector<std::string> spare;
  std::size_t next = 0;
  auto start = [&] {
    const std::uint64_t end = next + 1 < p.runs.size() ? p.runs[next + 1].position : p.cells_size;
    std::string room;
    if (!spare.empty()) {
      room = std::move(spare.back());
      spare.pop_back();
    }
    room.reserve(std::size_t(end - p.runs[next].position));
    ahead.push_back(std::async(std::launch::async, [&, run = next, room = std::move(room)]() mutable {
      return make_run(t, headings, p, strings, run, std::move(room));
    }));
    ++next;
  };
  while (next < p.runs.size() && ahead.size() < kAhead) start();
  while (!ahead.empty()) {
    MadeRun made = ahead.front().get();
    ahead.pop_front();
    b.put_made(made.bytes);
    dbcells.insert(dbcells.end(), made.dbcells.begin(), made.dbcells.end());
    spare.push_back(std::move(made.bytes));
    if (next < p.runs.size()) start();
  }
}

// The second pass: the sheet as planned, which the bytes are checked against.
// A sheet of more than one run of blocks is made on other threads where the
// machine has the cores: its writing was a third of the workbook's save.
void write_sheet(Stream& b, const Table& t, const std::vector<Value>& headings, SheetPlan& p,
                 SharedStrings& strings, bool first) {
  const std::uint64_t start = b.position();
  write_sheet_head(b, p, start + p.head_size);
  std::vector<std::uint32_t> dbcells;
  if (p.runs.size() > 1 && std::thread::hardware_concurrency() >= 4) {
    write_runs(b, t, headings, p, strings, dbcells);
  } else {
    CellTable cells(Pass::Write, b, t, headings, p.rows, strings, p);
    cells.write();
    dbcells = std::move(cells.dbcells);
  }
  if (b.position() != start + p.head_size + p.cells_size || dbcells != p.dbcells)
    throw SaveError("internal error: a worksheet unlike its plan");
  write_sheet_tail(b, first);
}

// --- workbook globals ---------------------------------------------------------

void font(Stream& b) {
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

void number_format(Stream& b, unsigned id, std::u16string_view code) {
  record(b, kFormat, [&] {
    b.u16(id);
    b.u16(unsigned(code.size()));
    unicode_chars(b, code);
  });
}

void xf(Stream& b, unsigned format, bool style, unsigned used_attributes) {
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
void formatting(Stream& b) {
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

// A BOUNDSHEET record per sheet, with its stream position.
void sheet_list(Stream& b, const std::vector<SheetPlan>& sheets, const std::vector<std::uint32_t>& positions) {
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    record(b, kBoundSheet, [&] {
      b.u32(positions[s]);
      b.u8(0);  // visible
      b.u8(0);  // worksheet
      b.u8(unsigned(sheets[s].name.size()));
      unicode_chars(b, sheets[s].name);
    });
  }
}

void write_globals(Stream& b, const std::vector<SheetPlan>& sheets, const std::vector<std::uint32_t>& positions,
                   const SharedStrings& strings) {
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
  sheet_list(b, sheets, positions);
  strings.write(b);
  empty_record(b, kEof);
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
  // Past 2^32 rows the workbook is past its 4 GB in any case.
  if (table.rows.size() >= TextRef::kHeading) throw SaveError("workbook larger than 4 GB");
  const std::vector<Value> headings = heading_row(table);
  std::size_t per_sheet = kMaxRows - (options.headings ? 1 : 0);
  std::size_t sheet_count = std::max<std::size_t>(1, (table.rows.size() + per_sheet - 1) / per_sheet);
  auto names = sheet_names(table.title, sheet_count);

  SharedStrings strings(table, headings, expected_texts(table));
  std::vector<SheetPlan> sheets;
  for (std::size_t s = 0; s < sheet_count; ++s) {
    std::size_t first = s * per_sheet, end = std::min(table.rows.size(), first + per_sheet);
    sheets.push_back(plan_sheet(table, headings, {options.headings, first, end}, strings, names[s], s == 0));
  }
  strings.freeze();

  std::vector<std::uint32_t> positions(sheet_count);
  std::uint64_t position = size_of([&](Stream& s) { write_globals(s, sheets, positions, strings); });
  for (std::size_t s = 0; s < sheet_count; ++s) {
    if (position > 0xFFFFFFFFu) throw SaveError("workbook larger than 4 GB");
    positions[s] = std::uint32_t(position);
    position += sheets[s].size();
  }

  CompoundFileWriter file(out, u"Workbook", position);
  Stream stream(&file);
  write_globals(stream, sheets, positions, strings);
  for (std::size_t s = 0; s < sheet_count; ++s) {
    write_sheet(stream, table, headings, sheets[s], strings, s == 0);
    // The sheet is written: what its cells needed is done with.
    sheets[s].text_indexes = {};
    sheets[s].filled_rows = {};
  }
  stream.hand_on();
  file.finish();
}

}  // namespace kova::saveas
