// The server's rows streamed to a cursor; read ahead only when the session
// needs the connection for another statement before the last row.
#include "runtime/sql/postgres_cursor.h"

#include <deque>
#include <functional>

#include "runtime/sql/postgres_values.h"

namespace kova::sql::postgres {

namespace {

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Reads a statement's answers to their end. A server that ends the session
// says why before it goes, so the connection knows it is lost only after.
void finish_answers(PGconn* conn) {
  if (conn)
    while (Result rest{PQgetResult(conn), PQclear}) {
    }
}

class StreamedCursor : public BackendCursor, public Streaming {
 public:
  StreamedCursor(std::shared_ptr<Connection> connection, Result first)
      : connection_(std::move(connection)), current_(std::move(first)) {
    for (int i = 0; i < PQnfields(current_.get()); ++i) {
      columns_.push_back(column_of(current_.get(), i));
      kinds_.push_back(cell_kind(PQftype(current_.get(), i)));
    }
    connection_->started(this);
    if (PQresultStatus(current_.get()) == PGRES_TUPLES_OK) end(false);
  }
  ~StreamedCursor() override {
    // Closed before its last row: the rest is read and dropped, so the
    // connection can take the next statement.
    while (state_ == State::Streaming) receive();
    connection_->finished(this);
  }

  const std::vector<ColumnInfo>& columns() const override { return columns_; }

  long fetch(Row& row, Error& error) override {
    if (ahead_.empty()) return next(row, error);
    row = std::move(ahead_.front());
    ahead_.pop_front();
    return kSuccess;
  }

  // Straight from the server's text into the store: no Value, no string per cell.
  long fetch_rows(ResultStore& into, std::size_t limit, Error& error) override {
    StoreCells cells{into};
    for (std::size_t n = 0; n < limit; ++n) {
      if (!ahead_.empty()) {
        into.push_back(ahead_.front());
        ahead_.pop_front();
        continue;
      }
      const long rc = advance(error);
      if (rc != kSuccess) return rc;
      put_row(cells, next_row_++);
      into.end_row();
    }
    return kSuccess;
  }

  void on_statement_end(std::function<void(bool failed)> ended) override {
    if (state_ == State::Streaming)
      ended_ = std::move(ended);
    else
      ended(state_ == State::Failed);
  }

  // Another statement needs the connection: the rows still to come are kept
  // here, and a failure among them comes after the rows before it.
  void read_ahead() override {
    Row row;
    Error ignored;
    while (state_ == State::Streaming && next(row, ignored) == kSuccess) ahead_.push_back(std::move(row));
  }

  void abandon() override {
    current_.reset();
    state_ = State::Failed;
    failure_ = error_of(nullptr, nullptr);
    ended_ = nullptr;
  }

 private:
  enum class State { Streaming, Ended, Failed };

  // The next row in current_ at next_row_ (kSuccess), else the end or the failure.
  long advance(Error& error) {
    while (!current_ || next_row_ >= PQntuples(current_.get())) {
      if (state_ == State::Failed) {
        error.text = failure_;
        return kError;
      }
      if (state_ == State::Ended) return kNotFound;
      receive();
    }
    return kSuccess;
  }

  long next(Row& row, Error& error) {
    const long rc = advance(error);
    if (rc == kSuccess) fill(row, next_row_++);
    return rc;
  }

  // The next answer of the server: a row, the end of the rows, or a failure.
  void receive() {
    PGconn* conn = connection_->raw();
    current_.reset();
    next_row_ = 0;
    Result r(conn ? PQgetResult(conn) : nullptr, PQclear);
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
      current_ = std::move(r);
      if (status == PGRES_TUPLES_OK) end(false);
      return;
    }
    finish_answers(conn);
    failure_ = error_of(conn, r.get());
    end(true);
  }

  // The statement is over: the connection is free once its last answer is read.
  void end(bool failed) {
    finish_answers(connection_->raw());
    state_ = failed ? State::Failed : State::Ended;
    connection_->finished(this);
    if (auto ended = std::move(ended_)) {
      ended_ = nullptr;
      ended(failed);
    }
  }

  // A row's cells, each to its place.
  struct RowCells {
    Row& row;
    std::size_t at = 0;
    void null() { row[at++] = Value(); }
    void integer(std::int64_t v) { row[at++] = Value(static_cast<long long>(v)); }
    void decimal(double v) { row[at++] = Value(v); }
    void text(std::string_view v) { row[at++] = Value(std::string(v)); }
    void date(const Date& v) { row[at++] = Value(v); }
  };

  struct StoreCells {
    ResultStore& store;
    void null() { store.put_null(); }
    void integer(std::int64_t v) { store.put_integer(v); }
    void decimal(double v) { store.put_decimal(v); }
    void text(std::string_view v) { store.put_text(v); }
    void date(const Date& v) { store.put_date(v); }
  };

  void fill(Row& row, int at) {
    row.resize(columns_.size());
    RowCells cells{row};
    put_row(cells, at);
  }

  template <class Cells>
  void put_row(Cells& cells, int at) {
    const PGresult* r = current_.get();
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      const int column = static_cast<int>(c);
      if (PQgetisnull(r, at, column))
        cells.null();
      else
        put_cell(cells, kinds_[c], PQgetvalue(r, at, column), PQgetlength(r, at, column));
    }
  }

  std::shared_ptr<Connection> connection_;
  std::vector<ColumnInfo> columns_;
  std::vector<CellKind> kinds_;
  Result current_;
  int next_row_ = 0;
  std::deque<Row> ahead_;
  State state_ = State::Streaming;
  std::string failure_;
  std::function<void(bool)> ended_;
};

}  // namespace

std::unique_ptr<BackendCursor> open_streamed(const std::shared_ptr<Connection>& connection, const std::string& text,
                                             const std::vector<const char*>& parameters, Error& error) {
  PGconn* conn = connection->ready();
  if (!conn || !PQsendQueryParams(conn, text.c_str(), static_cast<int>(parameters.size()), nullptr, parameters.data(),
                                  nullptr, nullptr, 0)) {
    error.text = error_of(conn, nullptr);
    return nullptr;
  }
  // Without single-row mode the first answer is the whole result: still right, only larger.
  PQsetSingleRowMode(conn);
  Result first(PQgetResult(conn), PQclear);
  const ExecStatusType status = first ? PQresultStatus(first.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
    finish_answers(conn);
    error.text = error_of(conn, first.get());
    return nullptr;
  }
  return std::make_unique<StreamedCursor>(connection, std::move(first));
}

}  // namespace kova::sql::postgres
