#pragma once
// The rows of a result in memory, stored by column so that a cell costs about
// what its text costs: whole numbers in the narrowest width that holds the
// column, decimals as doubles, dates packed, texts in one block per column,
// nulls in a bitmap. A column whose cells really are of mixed kinds (an
// expression of the embedded engine can be) keeps them as Values. The rows
// are read through cheap views with the read methods of Value.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/data/byte_buffer.h"
#include "runtime/data/value.h"

namespace kova {

// Whole numbers in the narrowest of 1, 2, 4 or 8 bytes that holds every one so far.
class PackedIntegers {
 public:
  std::size_t size() const { return count_; }
  std::int64_t operator[](std::size_t i) const {
    const unsigned char* p = bytes_.data() + i * width_;
    switch (width_) {
      case 1:
        return load<std::int8_t>(p);
      case 2:
        return load<std::int16_t>(p);
      case 4:
        return load<std::int32_t>(p);
      default:
        return load<std::int64_t>(p);
    }
  }
  void push(std::int64_t v, SpareBuffers* spares) {
    if (width_for(v) > width_) widen(width_for(v), spares);
    bytes_.reserve_more(width_, spares);
    put(bytes_.data() + bytes_.size(), v);
    bytes_.advance(width_);
    ++count_;
  }
  void push_zeros(std::size_t n, SpareBuffers* spares);
  void clear();
  ByteBuffer& buffer() { return bytes_; }
  std::size_t capacity_bytes() const { return bytes_.capacity(); }

 private:
  template <class T>
  static std::int64_t load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static unsigned width_for(std::int64_t v) {
    if (v >= INT8_MIN && v <= INT8_MAX) return 1;
    if (v >= INT16_MIN && v <= INT16_MAX) return 2;
    if (v >= INT32_MIN && v <= INT32_MAX) return 4;
    return 8;
  }
  void put(unsigned char* p, std::int64_t v) const {
    switch (width_) {
      case 1:
        return store<std::int8_t>(p, v);
      case 2:
        return store<std::int16_t>(p, v);
      case 4:
        return store<std::int32_t>(p, v);
      default:
        return store<std::int64_t>(p, v);
    }
  }
  template <class T>
  static void store(unsigned char* p, std::int64_t v) {
    const auto n = static_cast<T>(v);
    std::memcpy(p, &n, sizeof n);
  }
  void widen(unsigned width, SpareBuffers* spares);

  ByteBuffer bytes_;
  std::size_t count_ = 0;
  unsigned width_ = 1;
};

// One column of a ResultStore. The read methods are for cells of the typed
// forms; a cell of a column of Values is read as that Value.
class StoredColumn {
 public:
  enum class Form : std::uint8_t { Empty, Integer, Number, Text, Date, Values };

  Form form() const { return form_; }
  std::size_t size() const { return size_; }

  // What a cell of a typed form is, in the order of Value's kinds.
  enum class Kind : std::uint8_t { Null, Integer, Decimal, Text, Date };
  Kind kind(std::size_t r) const {
    if (bit(nulls_, r)) return Kind::Null;
    switch (form_) {
      case Form::Integer:
        return Kind::Integer;
      case Form::Number:
        return bit(wholes_, r) ? Kind::Integer : Kind::Decimal;
      case Form::Text:
        return Kind::Text;
      case Form::Date:
        return Kind::Date;
      default:
        return Kind::Null;
    }
  }
  // A cell of that kind.
  std::int64_t integer_at(std::size_t r) const {
    return form_ == Form::Integer ? ints_[r] : static_cast<std::int64_t>(real(r));
  }
  double decimal_at(std::size_t r) const { return real(r); }
  std::string_view text_at(std::size_t r) const {
    std::size_t from = r ? static_cast<std::size_t>(ints_[r - 1]) : 0;
    return {reinterpret_cast<const char*>(texts_.data()) + from, static_cast<std::size_t>(ints_[r]) - from};
  }
  Date date_at(std::size_t r) const { return unpack_date(ints_[r]); }
  const Value& value(std::size_t r) const { return values_[r]; }
  // Any cell as a Value, of any form.
  Value to_value(std::size_t r) const;

  void push_null(SpareBuffers* spares);
  void push_nulls(std::size_t n, SpareBuffers* spares);
  // The usual case, a cell of the column's own form, is inline, as are the
  // reads of a cell: they run once a cell, and out of line they would be a
  // call into this library for each.
  void push_integer(std::int64_t v, SpareBuffers* spares) {
    if (form_ != Form::Integer) return add_integer(v, spares);
    ints_.push(v, spares);
    ++size_;
  }
  void push_decimal(double v, SpareBuffers* spares) {
    if (form_ != Form::Number) return add_decimal(v, spares);
    push_real(v, spares);
    ++size_;
  }
  void push_text(std::string_view v, SpareBuffers* spares) {
    if (form_ != Form::Text) return add_text(v, spares);
    texts_.append(v.data(), v.size(), spares);
    ints_.push(static_cast<std::int64_t>(texts_.size()), spares);
    ++size_;
  }
  void push_date(const Date& v, SpareBuffers* spares);
  void push(const Value& v, SpareBuffers* spares);

  // Every buffer to the pool, the column empty.
  void clear(SpareBuffers* spares);
  std::size_t memory_bytes() const;

  static bool pack_date(const Date& d, std::int64_t& packed);
  static Date unpack_date(std::int64_t packed);

 private:
  static bool bit(const ByteBuffer& bits, std::size_t r) {
    return (r >> 3) < bits.size() && (bits.data()[r >> 3] >> (r & 7) & 1);
  }
  static void set_bit(ByteBuffer& bits, std::size_t r, SpareBuffers* spares);
  static void set_bits(ByteBuffer& bits, std::size_t n, SpareBuffers* spares);
  double real(std::size_t r) const {
    double d;
    std::memcpy(&d, reals_.data() + r * sizeof d, sizeof d);
    return d;
  }
  void push_real(double d, SpareBuffers* spares) { reals_.append(&d, sizeof d, spares); }
  void add_integer(std::int64_t v, SpareBuffers* spares);
  void add_decimal(double v, SpareBuffers* spares);
  void add_text(std::string_view v, SpareBuffers* spares);
  // From all nulls to a typed form, the nulls so far kept.
  void become(Form form, SpareBuffers* spares);
  void become_number(SpareBuffers* spares);
  void become_values();
  void push_value(Value v);

  Form form_ = Form::Empty;
  std::size_t size_ = 0;
  PackedIntegers ints_;  // Integer: the numbers; Text: where each text ends; Date: packed dates
  ByteBuffer reals_;     // Number: doubles
  ByteBuffer texts_;     // Text: the texts one after the other
  ByteBuffer nulls_;     // a set bit for a null cell; short when the last cells are not null
  ByteBuffer wholes_;    // Number: a set bit for a cell that was a whole number
  std::vector<Value> values_;
};

// A cell: of a store, or a Value read as one.
class CellView {
 public:
  using Kind = StoredColumn::Kind;
  CellView(const Value& v) : value_(&v), kind_(kind_of(v)) {}  // NOLINT: a Value reads as a cell
  CellView(const StoredColumn& column, std::size_t row) : row_(row) {
    if (column.form() == StoredColumn::Form::Values) {
      value_ = &column.value(row);
      kind_ = kind_of(*value_);
    } else {
      column_ = &column;
      kind_ = column.kind(row);
    }
  }

  bool is_null() const { return kind_ == Kind::Null; }
  bool is_integer() const { return kind_ == Kind::Integer; }
  bool is_decimal() const { return kind_ == Kind::Decimal; }
  bool is_number() const { return is_integer() || is_decimal(); }
  bool is_text() const { return kind_ == Kind::Text; }
  bool is_date() const { return kind_ == Kind::Date; }

  // As Value's, each throws std::bad_variant_access for a cell of another kind.
  std::int64_t integer() const { return need(Kind::Integer), value_ ? value_->integer() : column_->integer_at(row_); }
  double decimal() const { return need(Kind::Decimal), value_ ? value_->decimal() : column_->decimal_at(row_); }
  std::string_view text() const {
    return need(Kind::Text), value_ ? std::string_view(value_->text()) : column_->text_at(row_);
  }
  Date date() const { return need(Kind::Date), value_ ? value_->date() : column_->date_at(row_); }

  // The conversions of Value, the same.
  std::string as_text() const;
  double as_double() const;
  std::int64_t as_integer() const;
  Value to_value() const;
  // f of the cell as Null, std::int64_t, double, std::string_view or Date.
  template <class F>
  decltype(auto) visit(F&& f) const {
    if (is_null()) return f(Null{});
    if (is_integer()) return f(integer());
    if (is_decimal()) return f(decimal());
    if (is_text()) return f(text());
    return f(date());
  }

  friend bool operator==(const CellView& a, const Value& b);
  friend bool operator==(const CellView& a, const CellView& b);

 private:
  static Kind kind_of(const Value& v) { return static_cast<Kind>(v.storage().index()); }
  // The throw out of line, so that the reads stay small enough to inline.
  void need(Kind k) const {
    if (kind_ != k) [[unlikely]]
      wrong_kind();
  }
  [[noreturn]] static void wrong_kind();

  const StoredColumn* column_ = nullptr;
  const Value* value_ = nullptr;
  std::size_t row_ = 0;
  Kind kind_ = Kind::Null;
};

class ResultStore;

// Positions from 0 of what hands out a view for each (a row's cells, a store's rows).
template <class Owner, class View>
class PositionIterator {
 public:
  using value_type = View;
  using difference_type = std::ptrdiff_t;
  PositionIterator() = default;
  PositionIterator(const Owner* owner, std::size_t at) : owner_(owner), at_(at) {}
  View operator*() const { return (*owner_)[at_]; }
  PositionIterator& operator++() {
    ++at_;
    return *this;
  }
  PositionIterator operator++(int) {
    PositionIterator was = *this;
    ++at_;
    return was;
  }
  bool operator==(const PositionIterator& other) const { return at_ == other.at_; }

 private:
  const Owner* owner_ = nullptr;
  std::size_t at_ = 0;
};

class RowView {
 public:
  using iterator = PositionIterator<RowView, CellView>;

  RowView(const ResultStore& store, std::size_t row) : store_(&store), row_(row) {}
  RowView(const Row& cells) : cells_(&cells) {}  // NOLINT: a Row reads as a row
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  CellView operator[](std::size_t c) const;
  CellView at(std::size_t c) const;
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }
  Row to_row() const;
  // The store the row is of (none for a Row read as one), and its index there.
  const ResultStore* store() const { return store_; }
  std::size_t index() const { return row_; }

 private:
  const ResultStore* store_ = nullptr;
  const Row* cells_ = nullptr;
  std::size_t row_ = 0;
};

class ResultStore {
 public:
  using iterator = PositionIterator<ResultStore, RowView>;

  ResultStore() = default;
  ResultStore(std::initializer_list<Row> rows);  // NOLINT: tables are written as their rows
  ResultStore(const std::vector<Row>& rows);     // NOLINT
  ResultStore& operator=(std::initializer_list<Row> rows);

  std::size_t size() const { return rows_; }
  bool empty() const { return rows_ == 0; }
  RowView operator[](std::size_t r) const { return {*this, r}; }
  RowView at(std::size_t r) const;
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, rows_}; }

  // The cells of a row: its width, and a cell that it has.
  std::size_t width(std::size_t r) const { return row_widths_.empty() ? width_ : row_widths_[r]; }
  CellView cell(std::size_t r, std::size_t c) const { return {columns_[c], r}; }
  // A column itself, for a reader that goes through many rows of it.
  const StoredColumn& column(std::size_t c) const { return columns_[c]; }

  void push_back(const Row& row);
  // A new last row, its cells put one after the other, closed by end_row.
  // A row with fewer or more cells than the others is kept as it came.
  void put_null() { next_column().push_null(&spares_); }
  void put_integer(std::int64_t v) { next_column().push_integer(v, &spares_); }
  void put_decimal(double v) { next_column().push_decimal(v, &spares_); }
  void put_text(std::string_view v) { next_column().push_text(v, &spares_); }
  void put_date(const Date& v) { next_column().push_date(v, &spares_); }
  void put(const Value& v) { next_column().push(v, &spares_); }
  void end_row();

  // Empties the store; its buffers are kept for the next rows, until
  // release_spare lets go of those the rows since did not take.
  void clear();
  void release_spare() { spares_.release(); }

  // A cell changed in place: for builders and tests, it rewrites the column.
  void set(std::size_t r, std::size_t c, const Value& v);

  // What kinds the non-null cells of a column are of.
  struct Kinds {
    bool integer = false, decimal = false, text = false, date = false;
  };
  Kinds kinds(std::size_t c) const;
  // Every cell of the column that is neither null nor a text becomes its text.
  void make_text(std::size_t c);

  std::size_t memory_bytes() const;
  std::vector<Row> to_rows() const;
  bool operator==(const ResultStore& other) const;

 private:
  StoredColumn& next_column() {
    if (next_ == width_) add_column();
    return columns_[next_++];
  }
  void add_column();
  void rebuild_column(std::size_t c, const std::vector<Value>& cells);

  std::vector<StoredColumn> columns_;
  std::size_t width_ = 0;  // the columns of the widest row
  std::size_t rows_ = 0;
  std::size_t next_ = 0;                   // cells put so far in the row being added
  std::vector<std::uint32_t> row_widths_;  // one per row, once a row is narrower than the widest
  SpareBuffers spares_;
};

inline std::size_t RowView::size() const { return store_ ? store_->width(row_) : cells_->size(); }
inline CellView RowView::operator[](std::size_t c) const {
  return store_ ? store_->cell(row_, c) : CellView((*cells_)[c]);
}

}  // namespace kova
