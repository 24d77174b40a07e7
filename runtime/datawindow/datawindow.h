#pragma once
// Data windows: a result set bound to a query, filled by Retrieve and written
// by SaveAs in one of the save types. A definition is generated from a query
// (syntax_from_sql) or is a stored object of a module's catalogue.
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runtime/data/table.h"
#include "runtime/saveas/saveas.h"
#include "runtime/sql/sql.h"

namespace kova::datawindow {

enum class ArgumentType { String, Number };

// A retrieval argument; the query names it as a host variable (":TYear").
struct Argument {
  std::string name;
  ArgumentType type = ArgumentType::String;
};

// A result column as the definition declares it. Engines differ in the
// names they report (Oracle upper-cases aliases), so declared names win.
struct ResultColumn {
  std::string name;  // may be empty (a decoded value without an alias) or repeated
  std::string heading;
};

// A data-window definition: what Create installs and what a stored object holds.
struct Definition {
  std::string name;          // the stored object's name, or the table a generated query reads
  std::string presentation;  // "Style(Type=Grid)"
  std::string sql;
  std::vector<Argument> arguments;    // in declaration order, the order Retrieve fills them
  std::vector<ResultColumn> columns;  // one per query column, in order
  bool empty() const { return sql.empty(); }
};

// The stored objects of a module; names are matched without regard to letter case.
class Catalogue {
 public:
  void add(Definition object);
  const Definition* find(const std::string& name) const;
  const std::vector<Definition>& objects() const { return objects_; }

 private:
  std::vector<Definition> objects_;
  std::map<std::string, std::size_t> by_name_;
};

// The default heading: the words of the table and of the column, each with a
// capital first letter ("Kova2k Master Blkcd" for Kova2k_Master.BLKCD).
std::string default_heading(const std::string& table, const std::string& column);

// A grid definition with one column per column of the query, described on
// the session. On failure the definition is empty and *error holds the
// engine's messages; on success *error is empty. The query's host variables
// become its string arguments, in order of first use.
Definition syntax_from_sql(sql::Transaction& session, const std::string& query, const std::string& presentation,
                           std::string& error);

class DataWindow {
 public:
  // library: where data-object names are looked up (the module's catalogue).
  explicit DataWindow(const Catalogue* library = nullptr) : library_(library) {}

  // Installs a definition and drops the rows; 1, or -1 for an empty definition.
  int create(const Definition& definition);
  // Installs the stored object of that name; -1 when the library has none
  // (the data window is then without a definition and Retrieve fails).
  int set_data_object(const std::string& name);
  const Definition& definition() const { return definition_; }

  int set_trans_object(sql::Transaction& session);

  // Binds the declared arguments in declaration order (missing ones are null,
  // extra ones ignored), reads every row; the row count, or -1 with the
  // session's error (error_text() says why in every case).
  long retrieve(const std::vector<Value>& arguments = {});
  // The same, after_batch called with the table so far after each batch of
  // rows the cursor gives: it may wait, which holds the retrieval back (an
  // export waits there for memory that the save of the table before frees).
  long retrieve(const std::vector<Value>& arguments, const std::function<void(const Table&)>& after_batch);
  // The rows handed to `into` as they come, for a save that writes them as
  // they come (saveas::write_streamed): begun with the columns once the
  // query is open, then each row's cells; the data window keeps none, and
  // is left without rows. For a session whose rows stream
  // (Transaction::streams_cells): elsewhere a column whose type only its
  // data tells would keep the type the engine described. The row count, or
  // -1 with the session's error; what `into` throws ends the retrieval and
  // comes out of this call.
  long retrieve_streamed(const std::vector<Value>& arguments, saveas::RowWriter& into);

  // Writes the rows to path (a native path) in the save type; 1 or -1.
  // sync_folder false leaves the folder's sync to the caller (saveas::Options).
  int save_as(const std::string& path, saveas::SaveType type, bool headings, bool sync_folder = true);

  const Table& table() const { return table_; }
  // The rows retrieved, handed to the caller (to be written while this data
  // window retrieves the next ones); the data window is left without rows.
  Table take_table() { return std::exchange(table_, Table{}); }
  long row_count() const { return static_cast<long>(table_.rows.size()); }
  const std::string& error_text() const { return error_; }

 private:
  long fail(const std::string& why);
  // The checks and the open cursor of a retrieval, its columns set; none
  // after a failure, which fail() has told.
  std::optional<sql::Cursor> open_retrieval(const std::vector<Value>& arguments, std::vector<bool>& known);
  std::vector<Value> binds_for(const std::vector<Value>& arguments);
  void set_columns(const std::vector<sql::ColumnInfo>& described, std::vector<bool>& known);

  const Catalogue* library_;
  sql::Transaction* session_ = nullptr;
  std::string data_object_;
  Definition definition_;
  Table table_;
  std::string error_;
};

}  // namespace kova::datawindow
