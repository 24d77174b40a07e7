/*
 * Builds a hand-made district through an open transaction: the main schema first, then blocks and
 * villages, code tables, school rows for two years, and the detail rows that hang on those
 * schools. Every row goes through one insert helper that binds its values, and the whole set is
 * committed at the end. The rows are joined by shared school, village and year constants, so
 * changing a code or a count changes what the tests can expect of a query.
 */
#pragma once
// A small district on the real schema whose rows are chosen by hand, so that
// the tests can say exactly which rows each stored query returns.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/sql/sql.h"
#include "schema/schema.h"

namespace kova::testing {

using Cells = std::vector<std::pair<std::string, Value>>;

// Inserts one row, naming only the columns given.
inline void put(sql::Transaction& t, const std::string& table, const Cells& cells) {
  // Both lists grow in step with the bound values, so position i names the same cell in each:
  // BlkCd and BlkName give "BlkCd, BlkName" and ":v0, :v1". Column and table names are pasted into
  // the statement as they are; only the values are bound.
  std::string names, marks;
  std::vector<Value> values;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    names += (i ? ", " : "") + cells[i].first;
    marks += (i ? ", :v" : ":v") + std::to_string(i);
    values.push_back(cells[i].second);
  }
  // A fatal assertion returns from this function only, so a caller carries on with its next row
  // after a failed insert.
  ASSERT_EQ(t.execute("Insert Into " + table + " (" + names + ") Values (" + marks + ")", values), sql::kSuccess)
      << table << ": " << t.error_text;
}

// Schools (codes: block, village, number):
//   S1 01001000101  block 01, every code set, in both years;
//   S2 01001000102  block 01, null area, type and status codes;
//   S3 02001000201  block 02, a category without a description row, an unlisted area code.
// Block 03 comes with the second year.
inline const char* const kS1 = "01001000101";
inline const char* const kS2 = "01001000102";
inline const char* const kS3 = "02001000201";
inline const char* const kYear = "2009-10";
inline const char* const kNextYear = "2010-11";

inline void fill_small_district(sql::Transaction& t) {
  std::string error;
  ASSERT_EQ(schema::create_main_schema(t, &error), 1) << error;
  put(t, "Kova2k_Block", {{"BlkCd", "01"}, {"BlkName", "North"}, {"InitYear", kYear}});
  put(t, "Kova2k_Block", {{"BlkCd", "02"}, {"BlkName", "South"}, {"InitYear", kYear}});
  put(t, "Kova2k_Block", {{"BlkCd", "03"}, {"BlkName", "East"}, {"InitYear", kNextYear}});
  put(t, "Kova2k_Village", {{"VilCode", "01001"}, {"VilName", "Rampur"}, {"InitYear", kYear}});
  put(t, "Kova2k_Village", {{"VilCode", "02001"}, {"VilName", "Sonapur"}, {"InitYear", kYear}});
  // The table name also forms its columns: SchCat gives SchCat_Id 1 and SchCat_Desc "SchCat one".
  // Only code 1 is described, so any other code finds no row here.
  for (const char* table : {"SchCat", "SchMgt", "ResiType", "BldStatus", "TchCaste", "TchCat", "TchAQual", "TchPQual",
                            "TchClsTaught", "TchSubTaught"})
    put(t, std::string("Kova2k_") + table,
        {{std::string(table) + "_Id", 1}, {std::string(table) + "_Desc", std::string(table) + " one"}});

  // Block and village are cut from the front of the school code, 2 and 5 characters: 02001000201
  // gives 02 and 02001, which match the rows put above.
  auto master = [&](const char* code, const char* year, Value rururb, Value schtype, Value status, int category) {
    put(t, "Kova2k_Master",
        {{"SchCode", code},
         {"Ac_Year", year},
         {"SchName", std::string("School ") + code},
         {"BLKCD", std::string(code, 2)},
         {"VILCODE", std::string(code, 5)},
         {"RurUrb", rururb},
         {"SchType", schtype},
         {"SchStatus", status},
         {"SchCat", category},
         {"SchMgt", 1},
         {"ResiType", 1},
         {"BldStatus", 1},
         {"PPSECTION", 2},
         {"GEN1", "g1"}});
  };
  master(kS1, kYear, 1, 3, 0, 1);
  master(kS2, kYear, Value(), Value(), Value(), 1);
  master(kS3, kYear, 5, 1, 1, 77);
  // The same school with other area and type codes, so a query that mixes up the years shows it.
  master(kS1, kNextYear, 2, 2, 0, 1);

  // The view sums castes 1 to 4 of item group 1.
  for (auto [code, caste, boys] : {std::tuple{kS1, 1, 3}, {kS1, 2, 4}, {kS1, 5, 100}, {kS3, 1, 6}})
    put(t, "Kova2k_Enrolment09",
        {{"SchCode", code}, {"Ac_Year", kYear}, {"ITEMIDGROUP", 1}, {"CasteId", caste}, {"C1_B", boys}, {"C1_G", 1}});
  // Put out of order on purpose of group and item: sorted, they would read 1/2, 1/5, 2/5, 3/1.
  for (auto [group, item] : {std::pair{3, 1}, {1, 2}, {2, 5}, {1, 5}})
    put(t, "Kova2k_Repeaters", {{"SchCode", kS1}, {"Ac_Year", kYear}, {"ItemIdGroup", group}, {"ItemId", item}});
  put(t, "Kova2k_EnrCasteMedium", {{"SchCode", kS1}, {"Ac_Year", kYear}, {"MEDIUM", 1}, {"C1_SEC", 2}});
  put(t, "Kova2k_EnrCasteMedium", {{"SchCode", kS1}, {"Ac_Year", kNextYear}, {"MEDIUM", 2}, {"C1_SEC", 3}});
  put(t, "Kova2k_RTEInfo", {{"SchCode", kS1}, {"Ac_Year", kYear}, {"workdays_pr", 200}});
  // The three rows differ only in caste, and null is stored apart from 0.
  for (auto caste : {Value(0), Value(2), Value()})
    put(t, "Kova2k_EnrAgeByCaste",
        {{"SchCode", kS1}, {"Ac_Year", kYear}, {"CasteId", caste}, {"AgeId", 6}, {"C1B", 9}});
  // The blanks around the code and name are part of the data, as are the nulls.
  put(t, "Kova2k_Teacher",
      {{"SchCode", kS1},
       {"Ac_Year", kYear},
       {"SLNO", 1},
       {"TCHCODE", "  T01 "},
       {"TCHNAME", " Asha Rao "},
       {"SEX", Value()},
       {"DOB", Date{1970, 3, 5}},
       {"CASTE", 1},
       {"CATEGORY", 1},
       {"QUALACAD", 1},
       {"QUALPROF", 1},
       {"CLSTAUGHT", 1},
       {"MAINTAUGHT", 1},
       {"DEPUTATION_YN", Value()},
       {"CWSNTRAINED_YN", 2}});
  put(t, "Kova2k_MDM", {{"SchCode", kS1}, {"Ac_Year", kYear}, {"MEALSINSCH", 2}});
  // Keyed by village, the first five characters of S1's code, not by school.
  put(t, "Kova2k_PopDropByAge",
      {{"BVHCODE", "01001"}, {"AC_YEAR", kYear}, {"CODEID", 2}, {"ENTITYID", 3}, {"AGEID", 6}});
  // Ids 50 and 51 fall on either side of the split between the entry ranges 1to50 and 51to100; 120
  // falls in 101to150.
  for (auto [id, visible] : {std::pair{50, Value(1)}, {51, Value()}, {120, Value(1)}}) {
    put(t, "Kova2k_SuppVar",
        {{"AC_YEAR", kYear},
         {"VARID", id},
         {"VARGROUP", 2},
         {"VARTYPE", 1},
         {"VISIBLE_YN", visible},
         {"VARVALUE", "own"}});
    put(t, "Kova2k_SuppVarEntry",
        {{"SchCode", kS1}, {"Ac_Year", kYear}, {"VarId", id}, {"VarValue", "v" + std::to_string(id)}});
  }
  put(t, "Kova2k_Incentives09",
      {{"SchCode", kS1}, {"Ac_Year", kYear}, {"GRADEPRUPR", 5}, {"INCENT_TYPE", 2}, {"GEN_B", 4}});
  ASSERT_EQ(t.commit(), sql::kSuccess) << t.error_text;
}

}  // namespace kova::testing
