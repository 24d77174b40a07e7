// Data windows: generated and stored definitions, retrieval with bound arguments, saving.
#include "runtime/datawindow/datawindow.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <optional>

#include "runtime/data/text_case.h"
#include "runtime/sql/lexer.h"

namespace kova::datawindow {

namespace {

// The first table after FROM, which names a generated definition: a name
// that starts with a letter or _, qualified by dots.
std::string first_table(const std::string& query) {
  using sql::lexer::TokenKind;
  auto tokens = sql::lexer::tokenize(query);
  // A FROM without a single space token and a word after it is passed over, so the search goes on
  // to a later one. The test adds to i rather than subtracting from the size, which would wrap on
  // a short token list.
  for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
    if (!tokens[i].is_word("FROM") || !tokens[i + 1].is(TokenKind::Space) || !tokens[i + 2].is(TokenKind::Word))
      continue;
    char first = tokens[i + 2].text[0];
    if (!(std::isalpha(static_cast<unsigned char>(first)) || first == '_')) continue;
    std::string name;
    // Words and dots are joined until another token comes: "FROM dbo.orders o" gives "dbo.orders",
    // the space before the alias ending it.
    for (std::size_t j = i + 2; j < tokens.size() && (tokens[j].is(TokenKind::Word) || tokens[j].is_symbol(".")); ++j)
      name += tokens[j].text;
    return name;
  }
  return {};
}

// A retrieval argument in the type its declaration asks for.
Value as_argument(const Value& v, ArgumentType type) {
  // Null goes first: as_text would turn it into the empty text, which is a different bind.
  if (v.is_null()) return v;
  if (type == ArgumentType::String) return v.is_text() ? v : Value(v.as_text());
  if (v.is_number() || !v.is_text()) return v;
  const std::string& s = v.text();
  long long whole = 0;
  // The whole text must be digits to bind as an integer: "12" gives 12, while "12.5" stops at the
  // point and goes on to as_double. Text that is no number ends there as 0.
  auto r = std::from_chars(s.data(), s.data() + s.size(), whole);
  if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return Value(whole);
  return Value(v.as_double());
}

// The type of a column that the engine could not tell (an expression such
// as a decode): what its values are, text when they are mixed or all null.
ColumnType type_from_data(const ResultStore& rows, std::size_t c) {
  auto kinds = rows.kinds(c);
  if (kinds.text) return ColumnType::Text;
  // Dates and numbers in one column share no type but text, whereas integers among decimals still
  // count as decimal below.
  if (kinds.date) return kinds.integer || kinds.decimal ? ColumnType::Text : ColumnType::Date;
  if (kinds.decimal) return ColumnType::Decimal;
  return kinds.integer ? ColumnType::Integer : ColumnType::Text;
}

// Replaces the type and alignment that set_columns took from the engine. It needs the complete
// rows, since one later text value changes the answer for the column.
void settle_type(Table& table, std::size_t c) {
  ColumnType t = type_from_data(table.rows, c);
  table.columns[c].type = t;
  table.columns[c].alignment = t == ColumnType::Text ? Alignment::Left : Alignment::Right;
  // Mixed values: the writers get one kind per column.
  if (t == ColumnType::Text) table.rows.make_text(c);
}

}  // namespace

// ---- catalogue ---------------------------------------------------------------

void Catalogue::add(Definition object) {
  std::string key = folded_case(object.name);
  auto it = by_name_.find(key);
  if (it != by_name_.end()) {
    // Replaced in place, so the positions held in by_name_ stay right and the object keeps its
    // rank in objects().
    objects_[it->second] = std::move(object);
    return;
  }
  // The size before the append is the position the new object gets. Positions, unlike pointers,
  // survive the vector's growth.
  by_name_[key] = objects_.size();
  objects_.push_back(std::move(object));
}

// The pointer leads into objects_, and an add may move its elements; keep a copy of the
// definition, as set_data_object does, rather than the pointer.
const Definition* Catalogue::find(const std::string& name) const {
  auto it = by_name_.find(folded_case(name));
  return it == by_name_.end() ? nullptr : &objects_[it->second];
}

std::string default_heading(const std::string& table, const std::string& column) {
  std::string out;
  bool start = true;
  for (char ch : table + "_" + column) {
    if (ch == '_' || ch == '.' || ch == ' ') {
      // A run of separators gives one blank and leading ones give none, so an empty table name
      // with "NET_TOTAL" yields "Net Total".
      if (!out.empty() && out.back() != ' ') out += ' ';
      start = true;
      continue;
    }
    // toupper and tolower are undefined for negative values, which a plain char can hold for bytes
    // of UTF-8 text.
    unsigned char c = static_cast<unsigned char>(ch);
    out += static_cast<char>(start ? std::toupper(c) : std::tolower(c));
    start = false;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

Definition syntax_from_sql(sql::Transaction& session, const std::string& query, const std::string& presentation,
                           std::string& error) {
  error.clear();
  std::vector<sql::ColumnInfo> described;
  if (session.describe(query, described) != sql::kSuccess) {
    error = session.error_text.empty() ? "The query could not be described." : session.error_text;
    return {};
  }
  if (described.empty()) {
    error = "The statement returns no columns.";
    return {};
  }
  Definition d;
  d.name = first_table(query);
  d.presentation = presentation;
  d.sql = query;
  for (const auto& name : sql::lexer::host_variables(query)) d.arguments.push_back({name, ArgumentType::String});
  for (const auto& c : described) d.columns.push_back({c.name, default_heading(d.name, c.name)});
  return d;
}

// ---- data window -------------------------------------------------------------

long DataWindow::fail(const std::string& why) {
  // The rows themselves are left alone here; a retrieval that fails halfway clears them before it
  // calls this, and a failed save keeps them.
  error_ = why;
  // The buffers a failed retrieval kept for its rows go back.
  table_.rows.release_spare();
  return -1;
}

int DataWindow::create(const Definition& definition) {
  if (definition.empty()) return static_cast<int>(fail("The definition is empty."));
  definition_ = definition;
  // open_retrieval words its error by this name, so one left from an earlier set_data_object would
  // be blamed wrongly.
  data_object_.clear();
  table_ = Table{};
  error_.clear();
  return 1;
}

int DataWindow::set_data_object(const std::string& name) {
  // Kept even when the lookup fails, so that a later retrieval can say which object was missing.
  data_object_ = name;
  table_ = Table{};
  const Definition* object = library_ ? library_->find(name) : nullptr;
  if (!object) {
    definition_ = Definition{};
    return static_cast<int>(fail("There is no data object " + name + "."));
  }
  definition_ = *object;
  error_.clear();
  return 1;
}

int DataWindow::set_trans_object(sql::Transaction& session) {
  // Just the address is kept: the session must outlive the retrievals made through this data
  // window.
  session_ = &session;
  return 1;
}

// One bind per host variable of the query: a named one takes the declared
// argument of that name, a "?" the argument at its position.
std::vector<Value> DataWindow::binds_for(const std::vector<Value>& given) {
  const auto& declared = definition_.arguments;
  auto argument = [&](std::size_t i) {
    return i < given.size() && i < declared.size() ? as_argument(given[i], declared[i].type) : Value();
  };
  std::vector<Value> binds;
  auto variables = sql::lexer::host_variables(definition_.sql);
  for (std::size_t v = 0; v < variables.size(); ++v) {
    // v counts all the host variables, so a "?" that comes second takes the second argument even
    // when the first variable is a named one.
    if (variables[v] == "?") {
      binds.push_back(argument(v));
      continue;
    }
    auto it = std::find_if(declared.begin(), declared.end(),
                           [&](const Argument& a) { return same_ignoring_case(a.name, variables[v]); });
    // The position is that of the declaration, not of the use: with TYear and TMonth declared in
    // that order, a query that uses :TMonth first gets the second given value as its first bind.
    binds.push_back(it == declared.end() ? Value() : argument(static_cast<std::size_t>(it - declared.begin())));
  }
  return binds;
}

void DataWindow::set_columns(const std::vector<sql::ColumnInfo>& described, std::vector<bool>& known) {
  table_.title = definition_.name;
  table_.columns.clear();
  known.clear();
  for (std::size_t i = 0; i < described.size(); ++i) {
    const auto& info = described[i];
    Column c;
    // False throughout for a definition without declared columns; the engine's names then stand.
    bool declared = i < definition_.columns.size();
    c.name = declared ? definition_.columns[i].name : info.name;
    c.heading = declared && !definition_.columns[i].heading.empty() ? definition_.columns[i].heading
                                                                    : default_heading(definition_.name, c.name);
    c.type = info.type;
    c.width = info.width;
    c.decimals = info.decimals;
    c.alignment = info.type == ColumnType::Text ? Alignment::Left : Alignment::Right;
    table_.columns.push_back(std::move(c));
    known.push_back(info.type_known);
  }
}

long DataWindow::retrieve(const std::vector<Value>& arguments) { return retrieve(arguments, {}); }

std::optional<sql::Cursor> DataWindow::open_retrieval(const std::vector<Value>& arguments, std::vector<bool>& known) {
  // Cleared ahead of the checks, so a retrieval that cannot start leaves no rows of the previous
  // one behind.
  table_.rows.clear();
  if (definition_.empty()) {
    fail(data_object_.empty() ? "The data window has no definition." : "There is no data object " + data_object_ + ".");
    return std::nullopt;
  }
  if (!session_) {
    fail("The data window has no transaction object.");
    return std::nullopt;
  }
  // Checked before the cursor opens, because binds_for would bind null for an undeclared name and
  // the query would run with it.
  for (const auto& name : sql::lexer::host_variables(definition_.sql)) {
    bool declared = name == "?" || std::any_of(definition_.arguments.begin(), definition_.arguments.end(),
                                               [&](const Argument& a) { return same_ignoring_case(a.name, name); });
    if (!declared) {
      fail("The query uses :" + name + ", which is not a retrieval argument.");
      return std::nullopt;
    }
  }
  sql::Cursor cursor = session_->open_cursor(definition_.sql, binds_for(arguments));
  if (!cursor.is_open()) {
    fail(session_->error_text);
    return std::nullopt;
  }
  // set_columns pairs declared and described columns by position, so differing counts would put
  // names on the wrong data.
  if (!definition_.columns.empty() && cursor.columns().size() != definition_.columns.size()) {
    fail("The query returns " + std::to_string(cursor.columns().size()) + " columns; " + definition_.name +
         " declares " + std::to_string(definition_.columns.size()) + ".");
    return std::nullopt;
  }
  set_columns(cursor.columns(), known);
  return cursor;
}

long DataWindow::retrieve(const std::vector<Value>& arguments, const std::function<void(const Table&)>& after_batch) {
  std::vector<bool> known;
  std::optional<sql::Cursor> cursor = open_retrieval(arguments, known);
  if (!cursor) return -1;
  // Batches keep the engine's cursor and the store's appends each in a
  // tight loop; the store's buffers are those of the last result.
  constexpr std::size_t kBatchRows = 4096;
  long rc;
  // Any code but kSuccess ends the loop; kError is told apart from the plain end of the rows
  // below.
  while ((rc = cursor->fetch_rows(table_.rows, kBatchRows)) == sql::kSuccess)
    if (after_batch) after_batch(table_);
  table_.rows.release_spare();
  if (rc == sql::kError) {
    // A partial result is dropped, though after_batch may already have seen its batches.
    table_.rows.clear();
    return fail(session_->error_text);
  }
  // Done after the last batch, so after_batch sees such columns still with the type the engine
  // described.
  for (std::size_t c = 0; c < known.size(); ++c)
    if (!known[c]) settle_type(table_, c);
  error_.clear();
  session_->set_result(sql::kSuccess);
  return row_count();
}

long DataWindow::retrieve_streamed(const std::vector<Value>& arguments, saveas::RowWriter& into) {
  std::vector<bool> known;
  std::optional<sql::Cursor> cursor = open_retrieval(arguments, known);
  if (!cursor) return -1;
  // Here table_ has its title and columns but no rows; the writer must know the columns before the
  // first cell arrives.
  into.begin(table_);
  std::size_t rows = 0;
  if (cursor->fetch_cells(into, std::numeric_limits<std::size_t>::max(), rows) == sql::kError)
    return fail(session_->error_text);
  error_.clear();
  session_->set_result(sql::kSuccess);
  // The count comes from the fetch, as row_count() would give 0 with no rows kept.
  return static_cast<long>(rows);
}

int DataWindow::save_as(const std::string& path, saveas::SaveType type, bool headings, bool sync_folder) {
  // A definition is required, rows are not: an empty result goes to the writer too.
  if (definition_.empty()) return static_cast<int>(fail("The data window has no definition."));
  saveas::Options options;
  options.headings = headings;
  options.sync_folder = sync_folder;
  std::string why;
  if (saveas::save_as(path, type, table_, options, &why) != 1) return static_cast<int>(fail(why));
  error_.clear();
  return 1;
}

}  // namespace kova::datawindow
