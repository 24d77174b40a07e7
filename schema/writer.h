#pragma once
// Shared by the table catalogues and the demo generators.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/data/names.h"
#include "runtime/data/text_case.h"
#include "schema/schema.h"

namespace kova::schema {

// Sets *error and gives -1, the failure result of the schema functions.
int fail(std::string* error, const std::string& text);
// Makes the server's owner of the district's tables the owner of these, and
// grants the district's groups their rights on them; 1 or -1.
int give_to_district_owner(sql::Transaction& session, const std::vector<TableDef>& tables, std::string* error);
int grant_district_rights(sql::Transaction& session, const std::vector<TableDef>& tables, std::string* error);

constexpr SqlType text(int characters) { return {SqlType::Text, characters, 0}; }
constexpr SqlType number(int digits, int decimals = 0) { return {SqlType::Number, digits, decimals}; }
constexpr SqlType date() { return {SqlType::Date, 0, 0}; }

// Declares a table column group by column group: add(number(5), "C{1..12}_{B,G}").
class TableBuilder {
 public:
  explicit TableBuilder(std::string name, const std::string& key = {}) {
    def_.name = std::move(name);
    def_.key = expand_name_patterns(key);
  }
  TableBuilder& add(SqlType type, const std::string& patterns) {
    for (auto& n : expand_name_patterns(patterns)) def_.columns.push_back({std::move(n), type});
    return *this;
  }
  operator TableDef() const { return def_; }

 private:
  TableDef def_;
};

// A well-mixed 64-bit number from a seed (splitmix64), so generated data is
// the same on every run and platform.
constexpr std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}
constexpr std::uint64_t mix(std::uint64_t a, std::uint64_t b) { return mix(mix(a) ^ b); }

// Inserts rows of one table with every value bound. Columns a row leaves out
// are null, or with a seed take small numbers drawn from it (texts and dates
// stay null). Rows go by the engine's bulk load where it has one, else
// several to a statement, since the session prepares each statement anew;
// flush() sends the rest.
class TableWriter {
 public:
  using Given = std::initializer_list<std::pair<const char*, Value>>;

  TableWriter(sql::Transaction& session, const TableDef& table);
  bool insert(Given given) { return write(given, false, 0); }
  bool insert(Given given, std::uint64_t seed) { return write(given, true, seed); }
  // A whole row in the table's column order.
  bool insert_row(const std::vector<Value>& row);
  bool flush();
  // Empty while every insert has succeeded.
  const std::string& error() const { return error_; }

 private:
  bool write(Given given, bool fill, std::uint64_t seed);
  bool add(std::vector<Value>& row);
  std::string insert_sql(std::size_t rows) const;
  Value filler(const SqlType& type, std::uint64_t h) const;

  sql::Transaction& session_;
  const TableDef& table_;
  std::size_t rows_per_statement_;
  std::string batch_sql_;                               // the statement of a full batch
  std::vector<Value> pending_;                          // values of the rows not yet sent
  std::unordered_map<std::string, std::size_t> index_;  // upper-case name -> position
  std::string error_;
};

}  // namespace kova::schema
