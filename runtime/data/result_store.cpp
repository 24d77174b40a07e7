// The column store of results: appending cells of each kind, a column's
// change of form when a cell does not fit it, and the views' conversions.
#include "runtime/data/result_store.h"

#include <stdexcept>
#include <variant>

namespace kova {

// ---- packed integers ---------------------------------------------------------

void PackedIntegers::push_zeros(std::size_t n, SpareBuffers* spares) {
  bytes_.resize_zeroed(bytes_.size() + n * width_, spares);
  count_ += n;
}

void PackedIntegers::clear() {
  bytes_.clear();
  count_ = 0;
  width_ = 1;
}

void PackedIntegers::widen(unsigned width, SpareBuffers* spares) {
  // In place, from the last number back, so that none is overwritten before it is read.
  bytes_.resize_zeroed(count_ * width, spares);
  const unsigned narrow = width_;
  for (std::size_t i = count_; i-- > 0;) {
    width_ = narrow;
    std::int64_t v = (*this)[i];
    width_ = width;
    put(bytes_.data() + i * width, v);
  }
  width_ = width;
}

// ---- a column ----------------------------------------------------------------

void StoredColumn::set_bit(ByteBuffer& bits, std::size_t r, SpareBuffers* spares) {
  bits.resize_zeroed((r >> 3) + 1, spares);
  bits.data()[r >> 3] |= static_cast<unsigned char>(1u << (r & 7));
}

void StoredColumn::set_bits(ByteBuffer& bits, std::size_t n, SpareBuffers* spares) {
  if (!n) return;
  bits.resize_zeroed((n + 7) >> 3, spares);
  std::memset(bits.data(), 0xFF, n >> 3);
  for (std::size_t r = n & ~std::size_t{7}; r < n; ++r) bits.data()[r >> 3] |= static_cast<unsigned char>(1u << (r & 7));
}

bool StoredColumn::pack_date(const Date& d, std::int64_t& packed) {
  // Any year; the other fields as far as their bits go, which holds every
  // day of the calendar and most that are not.
  if (d.month < 0 || d.month > 15 || d.day < 0 || d.day > 31 || d.hour < 0 || d.hour > 31 || d.minute < 0 ||
      d.minute > 63 || d.second < 0 || d.second > 63)
    return false;
  packed = std::int64_t{d.year} * (std::int64_t{1} << 26) | std::int64_t{d.month} << 22 | std::int64_t{d.day} << 17 |
           std::int64_t{d.hour} << 12 | std::int64_t{d.minute} << 6 | std::int64_t{d.second};
  return true;
}

Date StoredColumn::unpack_date(std::int64_t p) {
  Date d;
  d.year = static_cast<int>(p >> 26);
  d.month = static_cast<int>(p >> 22 & 15);
  d.day = static_cast<int>(p >> 17 & 31);
  d.hour = static_cast<int>(p >> 12 & 31);
  d.minute = static_cast<int>(p >> 6 & 63);
  d.second = static_cast<int>(p & 63);
  return d;
}

Value StoredColumn::to_value(std::size_t r) const {
  if (form_ == Form::Values) return values_[r];
  switch (kind(r)) {
    case Kind::Integer:
      return Value(static_cast<long long>(integer_at(r)));
    case Kind::Decimal:
      return Value(decimal_at(r));
    case Kind::Text:
      return Value(std::string(text_at(r)));
    case Kind::Date:
      return Value(date_at(r));
    default:
      return {};
  }
}

void StoredColumn::become(Form form, SpareBuffers* spares) {
  form_ = form;
  if (form == Form::Number)
    reals_.resize_zeroed(size_ * sizeof(double), spares);
  else
    ints_.push_zeros(size_, spares);
  set_bits(nulls_, size_, spares);
}

void StoredColumn::become_number(SpareBuffers* spares) {
  for (std::size_t r = 0; r < size_; ++r)
    if (!exact_as_double(ints_[r])) return become_values();
  reals_.clear();
  reals_.reserve_more(size_ * sizeof(double), spares);
  for (std::size_t r = 0; r < size_; ++r) push_real(static_cast<double>(ints_[r]), spares);
  set_bits(wholes_, size_, spares);
  ints_.clear();
  form_ = Form::Number;
}

void StoredColumn::become_values() {
  std::vector<Value> cells;
  cells.reserve(size_ + 1);
  for (std::size_t r = 0; r < size_; ++r) cells.push_back(to_value(r));
  values_ = std::move(cells);
  ints_.clear();
  reals_.clear();
  texts_.clear();
  nulls_.clear();
  wholes_.clear();
  form_ = Form::Values;
}

void StoredColumn::push_value(Value v) {
  if (form_ != Form::Values) become_values();
  values_.push_back(std::move(v));
  ++size_;
}

Value CellView::to_value() const { return value_ ? *value_ : column_->to_value(row_); }
bool operator==(const CellView& a, const Value& b) { return a.to_value() == b; }
bool operator==(const CellView& a, const CellView& b) { return a.to_value() == b.to_value(); }

void StoredColumn::push_null(SpareBuffers* spares) {
  switch (form_) {
    case Form::Empty:
      break;
    case Form::Values:
      values_.emplace_back();
      break;
    case Form::Number:
      push_real(0, spares);
      set_bit(nulls_, size_, spares);
      break;
    case Form::Text:
      ints_.push(static_cast<std::int64_t>(texts_.size()), spares);
      set_bit(nulls_, size_, spares);
      break;
    default:
      ints_.push(0, spares);
      set_bit(nulls_, size_, spares);
  }
  ++size_;
}

void StoredColumn::push_nulls(std::size_t n, SpareBuffers* spares) {
  if (form_ == Form::Empty)
    size_ += n;
  else
    for (std::size_t i = 0; i < n; ++i) push_null(spares);
}

void StoredColumn::add_integer(std::int64_t v, SpareBuffers* spares) {
  if (form_ == Form::Empty) become(Form::Integer, spares);
  if (form_ == Form::Number && !exact_as_double(v)) become_values();
  switch (form_) {
    case Form::Integer:
      ints_.push(v, spares);
      break;
    case Form::Number:
      push_real(static_cast<double>(v), spares);
      set_bit(wholes_, size_, spares);
      break;
    default:
      return push_value(Value(static_cast<long long>(v)));
  }
  ++size_;
}

void StoredColumn::add_decimal(double v, SpareBuffers* spares) {
  if (form_ == Form::Empty) become(Form::Number, spares);
  if (form_ == Form::Integer) become_number(spares);
  if (form_ != Form::Number) return push_value(Value(v));
  push_decimal(v, spares);
}

void StoredColumn::add_text(std::string_view v, SpareBuffers* spares) {
  if (form_ == Form::Empty) become(Form::Text, spares);
  if (form_ != Form::Text) return push_value(Value(std::string(v)));
  push_text(v, spares);
}

void StoredColumn::push_date(const Date& v, SpareBuffers* spares) {
  std::int64_t packed = 0;
  bool packs = pack_date(v, packed);
  if (form_ == Form::Empty && packs) become(Form::Date, spares);
  if (form_ != Form::Date || !packs) return push_value(Value(v));
  ints_.push(packed, spares);
  ++size_;
}

void StoredColumn::push(const Value& v, SpareBuffers* spares) {
  struct Put {
    StoredColumn& c;
    SpareBuffers* s;
    void operator()(Null) const { c.push_null(s); }
    void operator()(std::int64_t i) const { c.push_integer(i, s); }
    void operator()(double d) const { c.push_decimal(d, s); }
    void operator()(const std::string& t) const { c.push_text(t, s); }
    void operator()(const Date& d) const { c.push_date(d, s); }
  };
  std::visit(Put{*this, spares}, v.storage());
}

void StoredColumn::clear(SpareBuffers* spares) {
  spares->give(std::move(ints_.buffer()));
  ints_.clear();
  for (ByteBuffer* b : {&reals_, &texts_, &nulls_, &wholes_}) {
    spares->give(std::move(*b));
    *b = ByteBuffer();
  }
  values_ = {};
  form_ = Form::Empty;
  size_ = 0;
}

std::size_t StoredColumn::memory_bytes() const {
  std::size_t n = ints_.capacity_bytes() + reals_.capacity() + texts_.capacity() + nulls_.capacity() +
                  wholes_.capacity() + values_.capacity() * sizeof(Value);
  for (const auto& v : values_)
    if (v.is_text() && v.text().capacity() > 15) n += v.text().capacity() + 1;
  return n;
}

// ---- views -------------------------------------------------------------------

void CellView::wrong_kind() { throw std::bad_variant_access(); }

std::string CellView::as_text() const {
  if (value_) return value_->as_text();
  if (is_null()) return {};
  if (is_integer()) return std::to_string(integer());
  if (is_decimal()) return format_decimal(decimal());
  if (is_date()) return date().iso();
  return std::string(text());
}

double CellView::as_double() const {
  if (value_) return value_->as_double();
  if (is_integer()) return static_cast<double>(integer());
  if (is_decimal()) return decimal();
  if (is_text()) return text_as_double(text());
  return 0;
}

std::int64_t CellView::as_integer() const {
  if (value_) return value_->as_integer();
  if (is_integer()) return integer();
  if (is_decimal()) return decimal_as_integer(decimal());
  if (is_text()) return text_as_integer(text());
  return 0;
}

CellView RowView::at(std::size_t c) const {
  if (c >= size()) throw std::out_of_range("RowView::at: no cell " + std::to_string(c));
  return (*this)[c];
}

Row RowView::to_row() const {
  Row row;
  row.reserve(size());
  for (std::size_t c = 0; c < size(); ++c) row.push_back((*this)[c].to_value());
  return row;
}

// ---- the store ---------------------------------------------------------------

ResultStore::ResultStore(std::initializer_list<Row> rows) {
  for (const Row& row : rows) push_back(row);
}

ResultStore::ResultStore(const std::vector<Row>& rows) {
  for (const Row& row : rows) push_back(row);
}

ResultStore& ResultStore::operator=(std::initializer_list<Row> rows) {
  clear();
  for (const Row& row : rows) push_back(row);
  release_spare();
  return *this;
}

RowView ResultStore::at(std::size_t r) const {
  if (r >= rows_) throw std::out_of_range("ResultStore::at: no row " + std::to_string(r));
  return (*this)[r];
}

void ResultStore::push_back(const Row& row) {
  for (const Value& v : row) put(v);
  end_row();
}

void ResultStore::add_column() {
  // A column the rows so far did not have: null in each, and those rows
  // keep their width.
  if (rows_ && row_widths_.empty()) row_widths_.assign(rows_, static_cast<std::uint32_t>(width_));
  if (width_ == columns_.size()) columns_.emplace_back();
  columns_[width_].push_nulls(rows_, &spares_);
  ++width_;
}

void ResultStore::end_row() {
  if (next_ < width_) {
    for (std::size_t c = next_; c < width_; ++c) columns_[c].push_null(&spares_);
    if (row_widths_.empty()) row_widths_.assign(rows_, static_cast<std::uint32_t>(width_));
  }
  if (!row_widths_.empty()) row_widths_.push_back(static_cast<std::uint32_t>(next_));
  ++rows_;
  next_ = 0;
}

void ResultStore::clear() {
  for (auto& column : columns_) column.clear(&spares_);
  columns_.clear();
  width_ = rows_ = next_ = 0;
  row_widths_.clear();
}

void ResultStore::rebuild_column(std::size_t c, const std::vector<Value>& cells) {
  StoredColumn& column = columns_[c];
  column.clear(&spares_);
  for (const Value& v : cells) column.push(v, &spares_);
}

void ResultStore::set(std::size_t r, std::size_t c, const Value& v) {
  if (r >= rows_ || c >= width(r)) throw std::out_of_range("ResultStore::set: no such cell");
  std::vector<Value> cells;
  cells.reserve(rows_);
  for (std::size_t i = 0; i < rows_; ++i) cells.push_back(columns_[c].to_value(i));
  cells[r] = v;
  rebuild_column(c, cells);
}

ResultStore::Kinds ResultStore::kinds(std::size_t c) const {
  Kinds k;
  if (c >= width_) return k;
  const StoredColumn& column = columns_[c];
  for (std::size_t r = 0; r < rows_; ++r) {
    CellView v(column, r);
    k.integer |= v.is_integer();
    k.decimal |= v.is_decimal();
    k.text |= v.is_text();
    k.date |= v.is_date();
  }
  return k;
}

void ResultStore::make_text(std::size_t c) {
  if (c >= width_) return;
  const StoredColumn& column = columns_[c];
  if (column.form() == StoredColumn::Form::Text || column.form() == StoredColumn::Form::Empty) return;
  std::vector<Value> cells;
  cells.reserve(rows_);
  for (std::size_t r = 0; r < rows_; ++r) {
    CellView v(column, r);
    cells.push_back(v.is_null() ? Value() : Value(v.as_text()));
  }
  rebuild_column(c, cells);
}

std::size_t ResultStore::memory_bytes() const {
  std::size_t n = row_widths_.capacity() * sizeof(std::uint32_t) + spares_.bytes();
  for (const auto& column : columns_) n += column.memory_bytes();
  return n;
}

std::vector<Row> ResultStore::to_rows() const {
  std::vector<Row> rows;
  rows.reserve(rows_);
  for (auto row : *this) rows.push_back(row.to_row());
  return rows;
}

bool ResultStore::operator==(const ResultStore& other) const {
  if (rows_ != other.rows_) return false;
  for (std::size_t r = 0; r < rows_; ++r) {
    if (width(r) != other.width(r)) return false;
    for (std::size_t c = 0; c < width(r); ++c)
      if (!(cell(r, c) == other.cell(r, c))) return false;
  }
  return true;
}

}  // namespace kova
