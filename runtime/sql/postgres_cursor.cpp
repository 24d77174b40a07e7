// The server's rows streamed to a cursor; read ahead only when the session
// needs the connection for another statement before the last row.
#include "runtime/sql/postgres_cursor.h"

#include <cctype>
#include <deque>
#include <optional>
#include <functional>

#include "runtime/sql/postgres_copy.h"
#include "runtime/sql/postgres_values.h"

namespace kova::sql::postgres {

namespace {

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Reads a statement's answers to their end. A server that ends the session
// says why before it goes, so the connection knows it is lost only after.
// The rows of a copy still coming are read and dropped.
void finish_answers(PGconn* conn) {
  if (conn)
    while (Result rest{PQgetResult(conn), PQclear}) {
      if (PQresultStatus(rest.get()) != PGRES_COPY_OUT) continue;
      char* line = nullptr;
      int length;
      while ((length = PQgetCopyData(conn, &line, 0)) > 0) PQfreemem(line);
      if (length == -2) return;  // the connection failed: no answer is coming
    }
}

// How the rows come: each as a result of one row, or each as a line of a copy.
enum class Rows { Results, CopyLines };

class StreamedCursor : public BackendCursor, public Streaming {
 public:
  // `described` gives the columns; `first` is the first answer to the statement.
  StreamedCursor(std::shared_ptr<Connection> connection, const PGresult* described, Result first, Rows rows)
      : connection_(std::move(connection)), rows_(rows), current_(std::move(first)) {
    for (int i = 0; i < PQnfields(described); ++i) {
      columns_.push_back(column_of(described, i));
      kinds_.push_back(cell_kind(PQftype(described, i)));
    }
    connection_->started(this);
    if (rows_ == Rows::CopyLines)
      current_.reset();
    else if (PQresultStatus(current_.get()) == PGRES_TUPLES_OK)
      end(false);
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
      if (!put_row(cells)) return misfit_row(error);
      into.end_row();
    }
    return kSuccess;
  }

  // The same into a sink: each line read straight into it, nothing kept.
  long fetch_cells(CellSink& into, std::size_t limit, std::size_t& rows, Error& error) override {
    SinkCells cells{into};
    for (std::size_t n = 0; n < limit; ++n) {
      if (!ahead_.empty()) {
        for (const Value& v : ahead_.front()) put_value(into, v);
        ahead_.pop_front();
      } else {
        const long rc = advance(error);
        if (rc != kSuccess) return rc;
        if (!put_row(cells)) return misfit_row(error);
      }
      into.end_row();
      ++rows;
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

  bool has_row() const {
    return rows_ == Rows::CopyLines ? line_ != nullptr : current_ && next_row_ < PQntuples(current_.get());
  }

  // The next row ready to be put (kSuccess), else the end or the failure.
  long advance(Error& error) {
    while (!has_row()) {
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
    if (rc != kSuccess) return rc;
    row.resize(columns_.size());
    RowCells cells{row};
    return put_row(cells) ? kSuccess : misfit_row(error);
  }

  // A line of the copy with more or fewer fields than the query has columns.
  long misfit_row(Error& error) {
    failure_ = "The server sent a row of " + std::to_string(line_fields_) +
               " fields for a query of " + std::to_string(columns_.size()) + " columns.";
    line_.reset();
    end(true);
    error.text = failure_;
    return kError;
  }

  void receive() {
    if (rows_ == Rows::CopyLines)
      receive_line();
    else
      receive_result();
  }

  // The next line of the copy, or its end.
  void receive_line() {
    PGconn* conn = connection_->raw();
    line_.reset();
    char* line = nullptr;
    const int length = conn ? PQgetCopyData(conn, &line, 0) : -2;
    if (length > 0) {
      line_.reset(line);
      line_length_ = length;
      return;
    }
    // After the last line, the statement's own outcome.
    Result r(length == -1 ? PQgetResult(conn) : nullptr, PQclear);
    if (r && PQresultStatus(r.get()) == PGRES_COMMAND_OK) return end(false);
    failure_ = error_of(conn, r.get());
    end(true);
  }

  // The next answer of the server: a row, the end of the rows, or a failure.
  void receive_result() {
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

  struct SinkCells {
    CellSink& sink;
    void null() { sink.null(); }
    void integer(std::int64_t v) { sink.integer(v); }
    void decimal(double v) { sink.decimal(v); }
    void text(std::string_view v) { sink.text(v); }
    void date(const Date& v) { sink.date(v); }
  };

  // The row advance() made ready, each cell to its place; then the next.
  // False for a line of the copy that does not fit the columns.
  template <class Cells>
  bool put_row(Cells& cells) {
    if (rows_ == Rows::CopyLines) {
      line_fields_ = read_copy_row(line_.get(), line_length_, kinds_, cells);
      if (line_fields_ != kinds_.size()) return false;
      line_.reset();
      return true;
    }
    const PGresult* r = current_.get();
    const int at = next_row_++;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      const int column = static_cast<int>(c);
      if (PQgetisnull(r, at, column))
        cells.null();
      else
        put_cell(cells, kinds_[c], PQgetvalue(r, at, column), PQgetlength(r, at, column));
    }
    return true;
  }

  struct FreeLine {
    void operator()(char* line) const { PQfreemem(line); }
  };

  std::shared_ptr<Connection> connection_;
  const Rows rows_;
  std::vector<ColumnInfo> columns_;
  std::vector<CellKind> kinds_;
  Result current_;
  int next_row_ = 0;
  std::unique_ptr<char, FreeLine> line_;
  int line_length_ = 0;
  std::size_t line_fields_ = 0;  // the fields of the last line read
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
  const PGresult* described = first.get();
  return std::make_unique<StreamedCursor>(connection, described, std::move(first), Rows::Results);
}

namespace {

// The answer to a statement that returns no rows, or null with error set.
Result command(PGconn* conn, PGresult* answer, ExecStatusType expected, Error& error) {
  Result r(answer, PQclear);
  if (PQresultStatus(r.get()) == expected) return r;
  error.text = error_of(conn, r.get());
  finish_answers(conn);
  return Result(nullptr, PQclear);
}

// Each parameter's value as a literal the server quoted, cast to the type
// the server inferred for its place ('12'::integer, NULL::text).
std::optional<std::vector<std::string>> literals_of(PGconn* conn, const PGresult* described,
                                                    const std::vector<const char*>& parameters, Error& error) {
  const int count = PQnparams(described);
  if (count == 0) return std::vector<std::string>();
  std::string select = "SELECT ";
  for (int k = 0; k < count; ++k)
    select += (k ? ", quote_nullable($" : "quote_nullable($") + std::to_string(k + 1) + "::text) || '::' || format_type(" +
              std::to_string(PQparamtype(described, k)) + ", NULL)";
  Result r = command(conn,
                     PQexecParams(conn, select.c_str(), count, nullptr, parameters.data(), nullptr, nullptr, 0),
                     PGRES_TUPLES_OK, error);
  if (!r) return std::nullopt;
  std::vector<std::string> literals;
  for (int k = 0; k < count; ++k) literals.emplace_back(PQgetvalue(r.get(), 0, k));
  return literals;
}

}  // namespace

std::unique_ptr<BackendCursor> open_copied(const std::shared_ptr<Connection>& connection, const std::string& text,
                                           const std::vector<const char*>& parameters, const WithLiterals& with_literals,
                                           Error& error) {
  PGconn* conn = connection->ready();
  if (!conn) {
    error.text = error_of(conn, nullptr);
    return nullptr;
  }
  if (!command(conn, PQprepare(conn, "", text.c_str(), static_cast<int>(parameters.size()), nullptr),
               PGRES_COMMAND_OK, error))
    return nullptr;
  Result described = command(conn, PQdescribePrepared(conn, ""), PGRES_COMMAND_OK, error);
  if (!described) return nullptr;
  auto literals = literals_of(conn, described.get(), parameters, error);
  if (!literals) return nullptr;
  // On a line of its own, so that a comment at the query's end ends there.
  std::string query = with_literals(*literals);
  while (!query.empty() && (query.back() == ';' || std::isspace(static_cast<unsigned char>(query.back()))))
    query.pop_back();
  const std::string copy = "COPY (" + query + "\n) TO STDOUT";
  Result first = command(conn, PQexec(conn, copy.c_str()), PGRES_COPY_OUT, error);
  if (!first) return nullptr;
  return std::make_unique<StreamedCursor>(connection, described.get(), std::move(first), Rows::CopyLines);
}

}  // namespace kova::sql::postgres
