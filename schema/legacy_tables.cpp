// The legacy single-user database of the earlier release: what the legacy
// import reads of it, and a small district to read.
#include "schema/writer.h"

namespace kova::schema {

namespace {

// Seven characters hold a school year written like "1996-97".
constexpr SqlType kYear = text(7);
constexpr SqlType kName = text(100);

// The order of the add calls is a contract with kLegacyDistrict, whose rows carry no column names:
// moving or inserting a column here means changing that table's rows as well.
std::vector<TableDef> build_legacy_tables() {
  return {
      TableBuilder("district")
          .add(kName, "distname")
          .add(kYear, "ac_year")
          .add(number(2), "primary_limit")
          .add(kName, "st_name"),
      TableBuilder("dblock", "dblkcode")
          .add(kName, "dblkname")
          .add(text(2), "dblkcode")
          .add(text(1), "dblktribal")
          .add(kYear, "ac_year"),
      TableBuilder("dvillage", "vvilcode")
          .add(kName, "vvilname")
          .add(text(5), "vvilcode")
          .add(text(2), "blkcd")
          .add(kYear, "ac_year"),
      TableBuilder("dcluster", "cl_code").add(text(6), "cl_code").add(kName, "cl_name").add(kYear, "ac_year"),
      TableBuilder("dschool", "schoolcode")
          .add(text(11), "schoolcode")
          .add(kName, "gschoolnam")
          .add(text(5), "gvillage")
          .add(text(2), "blkcd")
          .add(kYear, "ac_year"),
  };
}

struct LegacyRow {
  const char* table;
  // For example, {"Rampur", "01001", "01", "1996-97"} under "dvillage" fills vvilname, vvilcode,
  // blkcd and ac_year in turn.
  std::vector<Value> values;  // in the table's column order
};

// Block "3", village "3001" and "3" and schools "300101" and "30011" are
// shorter than the codes the main database cuts into parts.
const LegacyRow kLegacyDistrict[] = {
    {"district", {"Kalyanpur District", "1996-97", 5, "Demo State"}},
    {"dblock", {"Kalyanpur", "01", "N", "1996-97"}},
    {"dblock", {"Śāntinagar", "02", "Y", "1996-97"}},
    {"dblock", {"D'Souza Nagar", "3", "N", "1997-98"}},
    {"dvillage", {"Rampur", "01001", "01", "1996-97"}},
    {"dvillage", {"Sonapur", "01002", "01", "1996-97"}},
    {"dvillage", {"Kālīghāṭ", "02001", "02", "1996-97"}},
    {"dvillage", {"Chandpur", "3001", "3", "1997-98"}},
    {"dvillage", {"Devgarh", "3", "3", "1997-98"}},
    {"dcluster", {"0101", "CRC Rampur", "1996-97"}},
    {"dcluster", {"0201", "CRC Kālīghāṭ", "1996-97"}},
    {"dcluster", {"31", "CRC Chandpur", "1997-98"}},
    {"dschool", {"0100101", "Govt. Primary School Rampur", "01001", "01", "1996-97"}},
    {"dschool", {"0100102", "St. Anne's \"Convent\" School", "01001", "01", "1996-97"}},
    {"dschool", {"0100201", "Śrī Rāma Vidyālaya", "01002", "01", "1996-97"}},
    {"dschool", {"0200101", "Müller, O'Brien; Memorial School", "02001", "02", "1996-97"}},
    {"dschool", {"300101", "Govt. Middle School Chandpur", "3001", "3", "1997-98"}},
    {"dschool", {"30011", "Chandpur Girls' School", "3001", "3", "1997-98"}},
};

}  // namespace

const std::vector<TableDef>& legacy_tables() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference; later calls return the same list.
  static const std::vector<TableDef> tables = build_legacy_tables();
  return tables;
}

// Returns 1 only once the commit has succeeded. The tables must exist before the rows go in, and
// the rows before the statistics are gathered.
int create_legacy_demo(sql::Transaction& session, std::string* error) {
  if (create_legacy_schema(session, error) != 1) return -1;
  for (const auto& table : legacy_tables()) {
    TableWriter writer(session, table);
    // The whole list is scanned again for each table, so rows go in by the order of
    // legacy_tables(), not by their own. A row whose table name matches none of them is never
    // inserted.
    for (const auto& row : kLegacyDistrict)
      if (same_ignoring_case(row.table, table.name)) writer.insert_row(row.values);
    // The outcome of the inserts is checked here, once per table, and a failure ends the load
    // before the next table.
    if (!writer.flush()) {
      session.rollback();
      return fail(error, writer.error());
    }
  }
  std::vector<std::string> loaded;
  for (const auto& table : legacy_tables()) loaded.push_back(table.name);
  // This runs before the commit, so that a failure here can still roll back.
  if (session.refresh_statistics(loaded) != sql::kSuccess) {
    // The text is copied first because the rollback works on the same session and could replace
    // it.
    std::string why = session.error_text;
    session.rollback();
    return fail(error, "Cannot gather the legacy district's statistics: " + why);
  }
  if (session.commit() != sql::kSuccess) return fail(error, "Cannot commit the legacy district: " + session.error_text);
  return 1;
}

}  // namespace kova::schema
