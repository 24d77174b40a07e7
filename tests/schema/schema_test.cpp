// The main and legacy schemas and the demo district, on real SQLite files
// and on the test server.
#include "schema/schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "runtime/data/names.h"
#include "runtime/data/text_case.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;
using kova::Value;
using kova::sql::Transaction;
namespace schema = kova::schema;

namespace {

// A folder of this test run's databases, removed when the program ends.
const fs::path& scratch() {
  // As a static inside the function, the folder is made on the first call, so a run that needs no
  // file creates none.
  static const kova::testing::ScratchFolder folder("kova-schema-test");
  return folder.path();
}

// Only joins the names. The file is new because each caller passes a name that no other test uses
// (one.db, two.db, legacy.db), and a new test must do the same.
fs::path fresh_path(const std::string& name) { return scratch() / name; }

// ASSERT macros return from the function they stand in, so this helper has to be void, and a
// failed connect ends the helper rather than the test that called it.
void connect(Transaction& session, const fs::path& file) {
  ASSERT_EQ(session.connect({"sqlite:" + file.string(), "", "", true}), kova::sql::kSuccess) << session.error_text;
}

// Runs a one-number query. n starts at -1, which no COUNT can give, so a query that fails without
// writing n cannot pass for a true zero in the tests that expect 0 rows.
long long count(Transaction& session, const std::string& sql, const std::vector<Value>& binds = {}) {
  long long n = -1;
  EXPECT_EQ(session.select_into(sql, binds, n), kova::sql::kSuccess) << sql << ": " << session.error_text;
  return n;
}

// The distinct values of one column, null first and the rest in order, joined by commas.
std::string distinct(Transaction& session, const std::string& column, const std::string& from) {
  // Engines disagree on where ORDER BY puts a null: SQLite places it first, PostgreSQL last. The
  // loop therefore only notes that a null was seen, and the return line puts it in front for both.
  auto cursor = session.open_cursor("SELECT DISTINCT " + column + " FROM " + from + " ORDER BY 1");
  std::string out;
  bool has_null = false;
  for (kova::Row row; cursor.fetch(row) == kova::sql::kSuccess;) {
    if (row[0].is_null())
      has_null = true;
    else
      out += (out.empty() ? "" : ",") + row[0].as_text();
  }
  // Null, 1 and 2 give "null,1,2", a null alone gives "null" without a comma, and a query without
  // rows gives an empty text.
  return has_null ? "null" + (out.empty() ? "" : "," + out) : out;
}

// Every value of every table, tables in name order, rows in stored order.
std::string content(Transaction& session) {
  // Table names are collected in full before any table is read. They come from sqlite_master, so
  // this dump works on the embedded engine only; sorted_content() goes by main_tables() and serves
  // both engines.
  std::vector<std::string> tables;
  auto names = session.open_cursor("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  for (kova::Row row; names.fetch(row) == kova::sql::kSuccess;) tables.push_back(row[0].text());
  std::string out;
  for (const auto& t : tables) {
    // The bracketed name is written even for a table without rows, so a table that is missing and
    // one that is empty give different dumps.
    out += "[" + t + "]\n";
    // A SELECT without ORDER BY promises no order. With rowid the dump is repeatable, and rows
    // inserted in another order show up as a difference too.
    auto rows = session.open_cursor("SELECT * FROM " + t + " ORDER BY rowid");
    for (kova::Row row; rows.fetch(row) == kova::sql::kSuccess;) {
      // The mark keeps a null apart from an empty text, and the bar after each value keeps
      // neighbours apart: "a" then "" gives "a||", while "" then "a" gives "|a|".
      for (const auto& v : row) out += (v.is_null() ? "<null>" : v.as_text()) + "|";
      out += "\n";
    }
  }
  return out;
}

// Every value of every main table, rows sorted: engines keep rows in orders of their own.
std::string sorted_content(Transaction& session) {
  std::string out;
  for (const auto& t : schema::main_tables()) {
    std::vector<std::string> rows;
    auto cursor = session.open_cursor("SELECT * FROM " + t.name);
    // Without this check a failed query would look like an empty table, and if it failed on both
    // engines the two dumps would still match.
    EXPECT_TRUE(cursor.is_open()) << t.name << ": " << session.error_text;
    for (kova::Row row; cursor.fetch(row) == kova::sql::kSuccess;) {
      std::string line;
      for (const auto& v : row) line += (v.is_null() ? "<null>" : v.as_text()) + "|";
      rows.push_back(std::move(line));
    }
    // Sorting the finished lines here compares bytes, so neither engine's collation has a say.
    // Equal rows stay as repeated lines, which means a row stored twice on one side only is still
    // noticed.
    std::sort(rows.begin(), rows.end());
    out += "[" + t.name + "]\n";
    for (const auto& r : rows) out += r + "\n";
  }
  return out;
}

// Expands patterns such as MEDINSTR{1..4} into single names and puts them all in one SELECT. One
// unknown column is enough to stop the statement from opening.
void expect_columns(Transaction& session, const std::string& table, const std::string& patterns) {
  std::string list;
  for (const auto& c : kova::expand_name_patterns(patterns)) list += (list.empty() ? "" : ", ") + c;
  // The condition is false for every row, so the engine has to resolve the table and all the
  // column names but returns no data. The check works on empty tables as well.
  auto cursor = session.open_cursor("SELECT " + list + " FROM " + table + " WHERE 1 = 0");
  EXPECT_TRUE(cursor.is_open()) << table << ": " << session.error_text;
}

// A lambda fills the fields so that the object itself can be const. The years stay at their
// defaults, and the tests below index years[0] and years[1], so they rely on at least two. The
// number of schools is compared with the rows of each year, and the password is read back.
const schema::DemoOptions kOptions = [] {
  schema::DemoOptions o;
  o.schools = 24;
  o.admin_password = "Dem0 pw";
  return o;
}();

// A fresh database of the engine, with a session on it.
struct EngineDatabase {
  explicit EngineDatabase(const std::string& engine) : database(engine) {
    // A constructor cannot use ASSERT, which needs a function returning void. A failed connect is
    // recorded and the test goes on to fail at its first statement.
    EXPECT_EQ(session.connect({database.url(), "", "", true}), kova::sql::kSuccess) << session.error_text;
  }
  // The order of these two members matters: members are destroyed in reverse, so the session ends
  // before the database under it is taken away.
  kova::testing::TestDatabase database;
  Transaction session;
};

// The demo district of each engine, made once for all its tests.
class DemoDatabase : public ::testing::TestWithParam<std::string> {
 protected:
  // The skip stands first, so an engine that is not available gets no entry in the map. Otherwise
  // the first test of an engine builds its demo and the later ones reuse it. Tests of this class
  // must therefore only read, as a change would reach every test that runs after it.
  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE(GetParam());
    // Indexing adds a null entry for an engine not seen yet. It has to be taken by reference so
    // that the new database is stored in the map and found by the next test.
    auto& demo = demos()[GetParam()];
    if (!demo) {
      demo = std::make_unique<EngineDatabase>(GetParam());
      std::string error;
      ASSERT_EQ(schema::create_demo(demo->session, kOptions, &error), 1) << error;
    }
    // A borrowed pointer: the map owns the database through a unique_ptr, so its address holds
    // when another engine is added, until the suite's teardown clears the map.
    session_ = &demo->session;
  }
  // Runs once, after the last test of the suite, and so closes the sessions and drops the
  // databases while the program is still running, not among the static objects destroyed at its
  // end.
  static void TearDownTestSuite() { demos().clear(); }
  Transaction& db() { return *session_; }

 private:
  // Static because GoogleTest makes a new fixture object for each test; a plain member would build
  // the demo again every time.
  static std::map<std::string, std::unique_ptr<EngineDatabase>>& demos() {
    static std::map<std::string, std::unique_ptr<EngineDatabase>> d;
    return d;
  }
  Transaction* session_ = nullptr;
};

// The engine's name becomes the end of each test's name. GoogleTest accepts only letters, digits
// and underscores there, so a new engine needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(Engines, DemoDatabase, ::testing::ValuesIn(kova::testing::test_engines()),
                         [](const auto& info) { return info.param; });

// The columns that the stored queries, the built tables, the legacy import,
// the new-school rows and the password change read or write.
const std::pair<const char*, const char*> kColumnsRead[] = {
    {"Kova2k_District", "DistCd DistName InitYear PrLimit StName UprLimit"},
    {"Kova2k_Block", "BlkCd BlkName Blk_Trib InitYear Chk_Bit"},
    {"Kova2k_Village", "VilCode VilName InitYear Chk_Bit Bcd Vcd"},
    {"Kova2k_Cluster", "Cl_Code Cl_Name InitYear Chk_Bit Bcd Ccd"},
    {"Kova2k_School", "SchCode SchName InitYear Chk_Bit VilCode Scd"},
    {"Kova2k_Habitation", "InitYear"},
    {"Kova2k_Panchayat", "InitYear"},
    {"Kova2k_Municipality", "InitYear"},
    {"Kova2k_Constituency", "InitYear"},
    {"Kova2k_City", "InitYear"},
    {"Kova2k_ENRBYSUBJECTGRP", "Ac_Year SchCode"},
    {"Kova2k_TCHCASTEMEDIUM", "Ac_Year SchCode"},
    {"Kova2k_TCHCATMEDIUM", "Ac_Year SchCode"},
    {"Kova2k_Master",
     "BLKCD VILCODE SchCode Ac_Year SchName RurUrb CLCODE SCHCAT SchType SCHMGT EDUBLKCD HABITCD ACONSTCD "
     "MUNICIPALCD CITY SchStatus PNCHCD PINCODE PANCHYAT DISTHQ DISTCRC YEARESTD LOWCLASS HIGHCLASS PPSECTION "
     "PPSTUDENT PPTEACHER ANGANWADI_YN ANGANWADI_STU ANGANWADI_TCH SCHRESI RESITYPE SHIFTSCH WORKDAYS NOINSPECT "
     "VISITSCRC VISITSBRC NMEETCRC NMEETBRC CONTI_R CONTI_E TLM_R TLM_E FUNDS_E FUNDS_R OSRC_E OSRC_R MEDINSTR{1..4} "
     "SCHMNTCGRANT_R SCHMNTCGRANT_E TLE_R TLE_E POSTALADDR STDCODE1 PHONE1 MOBILE1 STDCODE2 PHONE2 MOBILE2 EMAIL "
     "WEBSITE TCHSANCT TCHPOSN PARAPOSN NTSANCT NTPOSN PARASANCT_ELE TCHSANCT_SEC TCHPOSN_SEC PARASANCT_SEC "
     "PARAPOSN_SEC TCHSANCT_HSEC TCHPOSN_HSEC PARASANCT_HSEC PARAPOSN_HSEC NTSANCT_SEC NTPOSN_SEC NTSANCT_HSEC "
     "NTPOSN_HSEC GEN{1..5} "
     "BLDSTATUS TOILETT TOILETT_FUNC TOILETB TOILETB_FUNC TOILETG TOILETG_FUNC TOILETC TOILETC_FUNC ELECTRICYN "
     "BOUNDWALL BOOKBANK PGROUND WATER WATER_FUNC_YN MEDCHECK RAMPSYN LAND4CLS_YN HMROOM_YN CAL_YN NUMBBOARD "
     "ANANDCLASS TOTCOMP TOTCOMP_FUNC CLROOMS CLGOOD CLMAJOR CLMINOR CL{GOOD,MINOR,MAJOR}_{PPU,KUC,TNT} OTHROOM "
     "OTGOOD OTMAJOR OTMINOR OT{GOOD,MINOR,MAJOR}_{PPU,KUC,TNT} CLSUNDERCONST FURNTCH FURNSTU EQP{1..10} "
     // the rest of a new school's row
     "BLDTYPE VERANDAH NUMALMIRAH NUMBOX NUMBKINLIB BLDPUCCA BLDPPUCCA BLDKUCCHA BLDTENT CLSPUCCA CLSPPUCCA "
     "CLSKUCCHA CLSTENT ROOMSPUCCA ROOMSPPUCCA ROOMSKUCCHA ROOMSTENT"},
    {"Kova2k_SchCat", "SchCat_Id SchCat_Desc"},
    {"Kova2k_SchMgt", "SchMgt_Id SchMgt_Desc"},
    {"Kova2k_Resitype", "ResiType_Id ResiType_Desc"},
    {"Kova2k_BldStatus", "BldStatus_Id BldStatus_Desc"},
    {"Kova2k_TchCaste", "TchCaste_Id TchCaste_Desc"},
    {"Kova2k_TchCat", "TchCat_Id TchCat_Desc"},
    {"Kova2k_TchAQual", "TchAQual_Id TchAQual_Desc"},
    {"Kova2k_TchPQual", "TchPQual_Id TchPQual_Desc"},
    {"Kova2k_TchClsTaught", "TchClsTaught_Id TchClsTaught_Desc"},
    {"Kova2k_TchSubTaught", "TchSubTaught_Id TchSubTaught_Desc"},
    {"Kova2k_Teacher",
     "SchCode Ac_Year SLNO TchCode TchName SEX DOB CASTE CATEGORY YOJ QUALACAD QUALPROF CLSTAUGHT MAINTAUGHT "
     "MAINTAUGHT1 MATHUPTO ENGUPTO TRNBRC TRNCRC TRNDIET TRNOTHER NONTCHASS WORKINGSINCE POST_STATUS "
     "DISABILITY_TYPE DEPUTATION_YN SCIENCEUPTO CWSNTRAINED_YN UDV{1..10}"},
    {"Kova2k_MDM",
     "SchCode Ac_Year SUPPLIER_NAME MDM_MAINTAINER TAGGED_YN KITSHED FUEL_USED WATER_YN MEALSINSCH NPEGEL_YN "
     "KGBV_MODEL UTENSILS_YN MDMVAR{1..5} KITDEVGRANT_YN"},
    {"Kova2k_RTEInfo",
     "schcode ac_year workdays_pr workdays_upr schhrschild_pr schhrschild_upr schhrstch_pr schhrstch_upr cce_yn "
     "pcr_maintained pcr_shared wsec25p_applied wsec25p_enrolled aidrecd stuadmitted smc_yn smcmem_m smcmem_f "
     "smsparents_m smsparents_f smcnomlocal_m smcnomlocal_f smcmeetings smcsdp_yn smschildrec_yn smcbankac_yn "
     "smcbank smcbankbranch smcacno ifsccode spltrg_{cy,py}_{enrolled,provided}_{b,g} spltrg_by spltrg_place "
     "spltrg_type spltrg_totev spltrg_evtrnd spltrg_material_yn txtbkrecd_yn txtbkmnth txtbkyear acstartmnth"},
    {"Kova2k_NewAdmGrd1", "schcode ac_year age{4..8}_{b,g} tot_{b,g} samesch_{b,g} othersch_{b,g} ecce_{b,g}"},
    {"Kova2k_TxtBkTleSports", "schcode ac_year itemid c{1..12}"},
    {"Kova2k_Population", "bvhcode ac_year codeid {tot,sc,st,obc,gen}{610,1113}{b,g} chkbit min{610,1113}{b,g}"},
    {"Kova2k_PopDropByAge", "BVHCODE AC_YEAR CODEID ENTITYID AGEID {GEN,SC,ST,OBC,MIN,V1,V2,V3}{B,G}"},
    {"Kova2k_Enrolment09", "SCHCODE AC_YEAR ITEMIDGROUP CasteId CPP_B CPP_G C{1..12}_{B,G}"},
    {"Kova2k_Attendance09", "SchCode Ac_Year ItemIdGroup CasteId C{1..12}_{B,G}"},
    {"Kova2k_Disability09", "SchCode Ac_Year DISABILITY_TYPE C{1..12}_{B,G}"},
    {"Kova2k_Repeaters", "SchCode Ac_Year ItemIdGroup ItemId C{1..12}_{B,G}"},
    {"Kova2k_EnrolAge2",
     "SchCode Ac_Year {CURNEW,CURTC,PRVNEW,PRVTC}_{1..12}{B,G} C{1..8}{B,G}{FAIL,READ} C{1..4}{B,G}ABS C5BABS "
     "A5GABS C{6..8}{B,G}ABS"},
    {"Kova2k_Examination09", "SchCode Ac_Year ITEMID C{5,8,10,12}{B,G}_{GEN,SC,ST,OBC,MIN}"},
    {"Kova2k_EnrMedInstr", "SchCode Ac_Year MEDSEQ MEDINSTR C{1..12}{B,G}"},
    {"Kova2k_EnrCasteMedium",
     "SCHCODE AC_YEAR MEDIUM SCHMGT SCHCAT RURURB CLCODE SCHTYPE C{1..12}_SEC CPP{G,C,T,O,M}{B,G} "
     "C{1..12}{G,C,T,O}{B,G} C{1..12}_TOT{B,G} CPP_TOT{B,G} C{1..12}M{B,G} V{1..3}C{1..12}{B,G} V{1..3}CPP{B,G} "
     "CHKBIT"},
    {"Kova2k_SuppVar", "AC_YEAR VARID VARGROUP VARSEQ VARDESC VARTYPE VARLEN VARVALUE VARVALIDATION VISIBLE_YN"},
    {"Kova2k_SuppVarEntry", "SchCode Ac_Year VarId VarValue"},
    {"Kova2k_EnrAgeByCaste", "SchCode Ac_Year CasteId AgeId C{1..12}{B,G}"},
    {"Kova2k_Incentives09", "SchCode Ac_Year GRADEPRUPR INCENT_TYPE {GEN,SC,ST,OBC,MIN}_{B,G}"},
    {"KOVA2K_ENROLAGE", "SCHCODE AC_YEAR C{1..8}{B,G}_{L5,5,6,7,8,9,10,11,12,13,14,M14}"},
    {"KOVA2K_ENRCENTXAM",
     "SCHCODE AC_YEAR C{1..8}_SEC C{1..8}{G,C,T,O}{B,G} {TEXT,STATION,UNIFORM,ATTEND,OTH1,OTH2,OTH3,OTH4,OTH5}_"
     "{A,C,T,O}{B,G} {ENROL,APPEAR,TPASSED,PASSM60}{5,7}{B,G}"},
    {"KOVA2K_DISABILITY", "SCHCODE AC_YEAR C{1..8}{BLIND,DEAF,ORTHO,MENTAL,OTH}{B,G} C{1..8}{B,G}MED{1..4}"},
    {"KOVA2K_INCENTIVES",
     "SCHCODE AC_YEAR {P,UP}{TEXT,STATION,UNIFORM,ATTEND,OTH1,OTH2,OTH3,OTH4,OTH5}_{A,C,T,O}{B,G} CHKBIT"},
    {"Kova2k_Auth", "ALevel AValue"},
};

// The first query of the district is planned on statistics of the rows loaded.
TEST_P(DemoDatabase, LeavesThePlannerStatisticsOfTheLoadedTables) {
  // The two catalogues count different things: pg_stats has a row for each analysed column,
  // sqlite_stat1 a row for each index or table. For that reason the test asks only for more than
  // zero. PostgreSQL stores unquoted names in lower case and SQLite as they were written, hence
  // Lower() on one side and lower_case() on the bound name.
  const bool server = db().dialect() == "postgresql";
  const std::string query = server ? "Select Count(*) From pg_stats Where tablename = :name"
                                   : "Select Count(*) From sqlite_stat1 Where Lower(tbl) = :name";
  for (const char* table : {"Kova2k_Master", "Kova2k_Enrolment09", "Kova2k_School", "Kova2k_Teacher"}) {
    long rows = 0;
    ASSERT_EQ(db().select_into(query, {kova::lower_case(table)}, rows), kova::sql::kSuccess)
        << db().error_text;
    EXPECT_GT(rows, 0) << table;
  }
  // What the session itself reports has to agree with the catalogue rows just counted.
  EXPECT_FALSE(db().lacks_statistics());
}

TEST_P(DemoDatabase, HasEveryColumnThatIsReadOrWritten) {
  // Each table is checked with EXPECT, so one missing column does not hide problems in the tables
  // after it.
  for (const auto& [table, columns] : kColumnsRead) expect_columns(db(), table, columns);
}

// Each yearly table has rows in every year and block that pass the location
// and code joins of the stored queries.
TEST_P(DemoDatabase, EveryYearlyTableHasRowsThroughTheJoins) {
  // These all carry SchCode and Ac_Year, on which the query below joins them to the master table.
  // Tables keyed in another way, such as Kova2k_Population with its BVHCODE, would fail in that
  // join and are counted by year alone further down.
  const char* const tables[] = {
      "Kova2k_Teacher",         "Kova2k_MDM",
      "Kova2k_RTEInfo",         "Kova2k_NewAdmGrd1",
      "Kova2k_TxtBkTleSports",  "Kova2k_Enrolment09",
      "Kova2k_Attendance09",    "Kova2k_Disability09",
      "Kova2k_Repeaters",       "Kova2k_EnrolAge2",
      "Kova2k_Examination09",   "Kova2k_EnrMedInstr",
      "Kova2k_EnrCasteMedium",  "Kova2k_SuppVarEntry",
      "Kova2k_EnrAgeByCaste",   "Kova2k_Incentives09",
      "Kova2k_ENRBYSUBJECTGRP", "Kova2k_TCHCASTEMEDIUM",
      "Kova2k_TCHCATMEDIUM",
  };
  // A school code holds its location: in 0100101 the first two characters, 01, are the block and
  // the first five, 01001, the village. The joins are inner ones, so a school whose category or
  // management is null or has no description drops out. A count above zero thus means at least one
  // complete match for that year, block and table. Block 04 would not do here, as it has no
  // schools in the first year.
  for (const auto& year : kOptions.years)
    for (const char* block : {"01", "03"})
      for (const char* t : tables)
        EXPECT_GT(count(db(),
                        std::string("SELECT COUNT(*) FROM Kova2k_Master m, Kova2k_Block b, Kova2k_Village v, "
                                    "Kova2k_SchCat c, Kova2k_SchMgt g, ") +
                            t +
                            " d WHERE substr(m.SchCode, 1, 2) = b.BlkCd AND substr(m.SchCode, 1, 5) = v.VilCode "
                            "AND m.SchCat = c.SchCat_Id AND m.SchMgt = g.SchMgt_Id AND d.SchCode = m.SchCode "
                            "AND d.Ac_Year = m.Ac_Year AND m.Ac_Year = ? AND substr(m.SchCode, 1, 2) = ?",
                        {year, block}),
                  0)
            << t << " " << year << " " << block;
  for (const auto& year : kOptions.years)
    for (const char* t : {"Kova2k_Population", "Kova2k_PopDropByAge", "Kova2k_SuppVar"})
      EXPECT_GT(count(db(), std::string("SELECT COUNT(*) FROM ") + t + " WHERE Ac_Year = ?", {year}), 0) << t;
  // The place tables have no row per year but a year of first use, InitYear. Asking for the
  // earliest year shows that each has entries from the start, not only ones added later.
  for (const char* t : {"Kova2k_Habitation", "Kova2k_Panchayat", "Kova2k_Municipality", "Kova2k_Constituency",
                        "Kova2k_City", "Kova2k_Cluster", "Kova2k_School"})
    EXPECT_GT(count(db(), std::string("SELECT COUNT(*) FROM ") + t + " WHERE InitYear <= ?", {kOptions.years[0]}), 0)
        << t;
}

TEST_P(DemoDatabase, HoldsTheCasesTheExportMustHandle) {
  // The year is spliced into two of the statements because every entry is a complete query that
  // count() runs without binds.
  const std::string& first = kOptions.years[0];
  // Null needs a case of its own: for a null SchCat, NOT IN yields null instead of true, so the
  // query for categories without a description does not count those schools. The caste-medium
  // cases differ in the same careful way: one wants rows in some other year and none in this one,
  // the other wants no rows at all.
  const std::pair<const char*, std::string> cases[] = {
      {"a school without a category", "SELECT COUNT(*) FROM Kova2k_Master WHERE SchCat IS NULL"},
      {"a category without a description",
       "SELECT COUNT(*) FROM Kova2k_Master WHERE SchCat NOT IN (SELECT SchCat_Id FROM Kova2k_SchCat)"},
      {"a management without a description",
       "SELECT COUNT(*) FROM Kova2k_Master WHERE SchMgt NOT IN (SELECT SchMgt_Id FROM Kova2k_SchMgt)"},
      {"null codes that decode as 9",
       "SELECT COUNT(*) FROM Kova2k_Master WHERE RurUrb IS NULL AND SchType IS NULL AND PPSECTION IS NULL "
       "AND FURNTCH IS NULL"},
      {"a school without a status", "SELECT COUNT(*) FROM Kova2k_Master WHERE SchStatus IS NULL"},
      {"a teacher without a sex", "SELECT COUNT(*) FROM Kova2k_Teacher WHERE SEX IS NULL"},
      {"age rows of an unknown caste", "SELECT COUNT(*) FROM Kova2k_EnrAgeByCaste WHERE CasteId IS NULL"},
      {"a school of the year whose caste-medium rows are of another year only",
       "SELECT COUNT(*) FROM Kova2k_Master m WHERE m.Ac_Year = '" + first +
           "' AND NOT EXISTS (SELECT 1 FROM Kova2k_EnrCasteMedium e WHERE e.SchCode = m.SchCode AND e.Ac_Year = "
           "m.Ac_Year) AND EXISTS (SELECT 1 FROM Kova2k_EnrCasteMedium e WHERE e.SchCode = m.SchCode)"},
      {"a school without caste-medium rows",
       "SELECT COUNT(*) FROM Kova2k_Master m WHERE NOT EXISTS (SELECT 1 FROM Kova2k_EnrCasteMedium e WHERE "
       "e.SchCode = m.SchCode)"},
      {"a medium of instruction without a label", "SELECT COUNT(*) FROM Kova2k_EnrMedInstr WHERE MEDINSTR = 30"},
      {"a school that closed after the first year",
       "SELECT COUNT(*) FROM Kova2k_Master m WHERE m.Ac_Year = '" + first +
           "' AND NOT EXISTS (SELECT 1 FROM Kova2k_Master n WHERE n.SchCode = m.SchCode AND n.Ac_Year <> m.Ac_Year)"},
  };
  for (const auto& [what, sql] : cases) EXPECT_GT(count(db(), sql), 0) << what;

  struct Distinct {
    // Any SQL expression will do, since distinct() pastes it into the statement. It is sorted by
    // its own type, so numbers come in numeric order.
    const char* column;
    // Goes straight after FROM, so it may bring an alias and a WHERE clause along.
    const char* from;
    // The exact text distinct() must return: a value too many fails just as a missing one does.
    const char* values;
  };
  // COALESCE turns the null caste into 0, so that entry shows a 0 where the table has nulls. In
  // the CASE entry the upper ends belong to the lower range: VarId 50 gives 0, 51 gives 1, 150
  // gives 2 and 151 gives 3.
  const Distinct values[] = {
      {"COALESCE(CasteId, 0)", "Kova2k_EnrAgeByCaste", "0,1,2,3,4,5"},
      {"INCENT_TYPE", "Kova2k_Incentives09", "1,2,3"},
      {"ITEMIDGROUP", "Kova2k_Enrolment09", "0,1,2"},
      {"CasteId", "Kova2k_Enrolment09 WHERE ITEMIDGROUP = 1", "1,2,3,4"},
      {"ItemIdGroup", "Kova2k_Repeaters", "1,2,3"},
      {"VISIBLE_YN", "Kova2k_SuppVar", "null,1,2"},
      // visible variables with values in each of the four ranges 1-50 ... 151-200
      {"CASE WHEN VarId <= 50 THEN 0 WHEN VarId <= 100 THEN 1 WHEN VarId <= 150 THEN 2 ELSE 3 END",
       "Kova2k_SuppVar s WHERE VISIBLE_YN = 1 AND EXISTS (SELECT 1 FROM Kova2k_SuppVarEntry e "
       "WHERE e.VarId = s.VarId AND e.Ac_Year = s.Ac_Year)",
       "0,1,2,3"},
      {"CODEID", "Kova2k_PopDropByAge", "0,1,2,3"},
  };
  for (const auto& v : values) EXPECT_EQ(distinct(db(), v.column, v.from), v.values) << v.column << " " << v.from;
}

TEST_P(DemoDatabase, BlockListDiffersBetweenYears) {
  // InitYear <= ? takes in every block begun up to that year. Three blocks for the first year and
  // four for the second mean that one joins in between, so a query that ignored the year would
  // give the same count twice and fail.
  const char* sql = "SELECT COUNT(*) FROM Kova2k_Block WHERE InitYear <= ?";
  EXPECT_EQ(count(db(), sql, {kOptions.years[0]}), 3);
  EXPECT_EQ(count(db(), sql, {kOptions.years[1]}), 4);
  // The late block must have no schools before it exists, otherwise their rows would join to a
  // block that the list of that year leaves out.
  EXPECT_EQ(count(db(), "SELECT COUNT(*) FROM Kova2k_Master WHERE Ac_Year = ? AND BlkCd = '04'", {kOptions.years[0]}),
            0);
  // The number of schools holds for each year separately. Since one school has rows in the first
  // year only, others have to make up the number later.
  for (const auto& year : kOptions.years)
    EXPECT_EQ(count(db(), "SELECT COUNT(*) FROM Kova2k_Master WHERE Ac_Year = ?", {year}), kOptions.schools);
}

TEST_P(DemoDatabase, NamesCarryQuotesSeparatorsLineBreaksAndAccents) {
  // The pieces are bound, not spliced, so the quotes need no escaping. None of them contains % or
  // _, so LIKE looks for exactly these characters.
  for (const char* piece : {"'", "\"", ",", ";", "\r\n", "Ś", "ü"}) {
    // Joining category and management makes sure that the awkward name belongs to a school with
    // both descriptions, one that such joins return, and not just to a row they would drop.
    EXPECT_GT(count(db(),
                    "SELECT COUNT(*) FROM Kova2k_Master m, Kova2k_SchCat c, Kova2k_SchMgt g WHERE "
                    "m.SchCat = c.SchCat_Id AND m.SchMgt = g.SchMgt_Id AND m.SchName LIKE '%' || ? || '%'",
                    {piece}),
              0)
        << "school name with " << piece;
    EXPECT_GT(count(db(), "SELECT COUNT(*) FROM Kova2k_Teacher WHERE TchName LIKE '%' || ? || '%'", {piece}), 0)
        << "teacher name with " << piece;
  }
  // Full equality, unlike the LIKE checks above, shows that a whole name with accents or quotes
  // comes back character for character.
  EXPECT_GT(count(db(), "SELECT COUNT(*) FROM Kova2k_Master WHERE SchName = ?", {"Śrī Rāma Vidyālaya"}), 0);
  EXPECT_GT(count(db(), "SELECT COUNT(*) FROM Kova2k_Teacher WHERE TchName = ?", {"O'Brien, \"Jr\""}), 0);
  // Some name must differ from its trimmed form, which shows that spaces at the ends survive
  // loading.
  EXPECT_GT(count(db(), "SELECT COUNT(*) FROM Kova2k_Teacher WHERE TchName <> trim(TchName)"), 0);
}

TEST_P(DemoDatabase, ValuesComeBackWithTheirDeclaredTypes) {
  kova::Row row;
  // Depends on the demo giving school 0100101 a teacher with serial number 1 in the first year;
  // without that row the result is not kSuccess and the types cannot be checked.
  ASSERT_EQ(db().select_into("SELECT DOB, SLNO, TchName, YOJ FROM Kova2k_Teacher WHERE SchCode = ? AND SlNo = 1 "
                             "AND Ac_Year = ?",
                             {"0100101", kOptions.years[0]}, row),
            kova::sql::kSuccess)
      << db().error_text;
  EXPECT_TRUE(row[0].is_date());
  EXPECT_TRUE(row[1].is_integer());
  EXPECT_TRUE(row[2].is_text());
  // Types are read from the open cursor before any fetch, so they describe the columns and not the
  // values of some row. BlkCd has to be text, as a number would lose the leading zero of 01.
  auto cursor = db().open_cursor("SELECT CONTI_R, BlkCd, MEDINSTR1, SchCat FROM Kova2k_Master");
  ASSERT_TRUE(cursor.is_open());
  const auto& columns = cursor.columns();
  EXPECT_EQ(columns[0].type, kova::ColumnType::Decimal);
  EXPECT_EQ(columns[0].decimals, 2);
  EXPECT_EQ(columns[1].type, kova::ColumnType::Text);
  EXPECT_EQ(columns[2].type, kova::ColumnType::Text);
  EXPECT_EQ(columns[3].type, kova::ColumnType::Integer);
}

TEST_P(DemoDatabase, AdministratorPasswordIsTheOptionsOne) {
  std::string password;
  ASSERT_EQ(db().select_into("SELECT AValue FROM Kova2k_Auth WHERE ALevel = 1", {}, password), kova::sql::kSuccess);
  // Equality covers the space inside the password as well, so it must be stored just as the
  // options give it.
  EXPECT_EQ(password, kOptions.admin_password);
}

// Builds the demo twice with the same options and compares full dumps. Anything in the generator
// that depends on the clock, on unseeded random numbers or on an unstable order would show as a
// difference.
TEST(Demo, IsTheSameOnEveryRun) {
  schema::DemoOptions options;
  options.schools = 15;
  options.years = {"2011-12", "2012-13", "2013-14"};
  std::string first, second;
  for (auto* out : {&first, &second}) {
    Transaction session;
    // Comparing the pointer tells the first round from the second. Each needs a file of its own,
    // because create_demo refuses a database that already has the tables.
    connect(session, fresh_path(out == &first ? "one.db" : "two.db"));
    std::string error;
    ASSERT_EQ(schema::create_demo(session, options, &error), 1) << error;
    *out = content(session);
  }
  // Two empty dumps would be equal as well, so a minimum size shows first that there was something
  // to compare.
  EXPECT_GT(first.size(), 100000u);
  EXPECT_EQ(first, second);
}

// The server holds what the embedded engine holds, every bound value of its column's type.
TEST(Demo, IsTheSameOnTheServer) {
  KOVA_SKIP_WITHOUT_ENGINE("postgresql");
  schema::DemoOptions options;
  options.schools = 12;
  std::string contents[2];
  for (int i = 0; i < 2; ++i) {
    // Declared inside the loop, so the first engine's database is gone before the second is made;
    // only its text is kept for the comparison.
    EngineDatabase demo(i == 0 ? "sqlite" : "postgresql");
    std::string error;
    ASSERT_EQ(schema::create_demo(demo.session, options, &error), 1) << error;
    contents[i] = sorted_content(demo.session);
  }
  EXPECT_GT(contents[0].size(), 50000u);
  // The dumps are built from as_text(), so the engines must agree on how each number and date
  // reads, not only on its value.
  EXPECT_EQ(contents[0], contents[1]);
}

class MainSchema : public ::testing::TestWithParam<std::string> {
 protected:
  // Nothing is shared here, unlike DemoDatabase: these tests write, or need an empty database, so
  // each makes its own.
  void SetUp() override { KOVA_SKIP_WITHOUT_ENGINE(GetParam()); }
};
INSTANTIATE_TEST_SUITE_P(Engines, MainSchema, ::testing::ValuesIn(kova::testing::test_engines()),
                         [](const auto& info) { return info.param; });

TEST_P(MainSchema, RefusesADatabaseThatHasTheTablesAndImpossibleOptions) {
  const std::string tables = GetParam() == "sqlite"
                                 ? "SELECT COUNT(*) FROM sqlite_master"
                                 : "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'public'";
  EngineDatabase twice(GetParam());
  std::string error;
  ASSERT_EQ(schema::create_main_schema(twice.session, &error), 1) << error;
  // The tables are already there, so the demo must stop with an error that names one of them. The
  // name is compared in lower case because the engines spell it differently.
  EXPECT_EQ(schema::create_demo(twice.session, {}, &error), -1);
  EXPECT_NE(kova::lower_case(error).find("kova2k_district"), std::string::npos) << error;

  EngineDatabase empty(GetParam());
  schema::DemoOptions none;
  none.schools = 0;
  EXPECT_EQ(schema::create_demo(empty.session, none, &error), -1);
  EXPECT_NE(error.find("school"), std::string::npos) << error;
  // Refusing zero schools must leave the database as it was, without a half-made schema.
  EXPECT_EQ(count(empty.session, tables), 0);
}

// The roles the account window grants exist once a server has the schema,
// and RESOURCE may create tables in the new database.
TEST_P(MainSchema, ServerGetsTheRolesTheAccountWindowGrants) {
  if (GetParam() == "sqlite") GTEST_SKIP() << "the embedded engine has no roles";
  EngineDatabase first(GetParam());
  std::string error;
  ASSERT_EQ(schema::create_main_schema(first.session, &error), 1) << error;
  // Roles belong to the whole server and not to one database, so they may be left from an earlier
  // run. The test asks only that all four exist and that none can log on.
  EXPECT_EQ(count(first.session,
                  "SELECT COUNT(*) FROM pg_roles WHERE rolname IN "
                  "('connect', 'resource', 'dba', 'district_owner') AND NOT rolcanlogin"),
            4);
  // The district's tables belong to a role that logs on as no one; DBA may
  // grant it (the account window's DROP ANY TABLE).
  EXPECT_EQ(count(first.session,
                  "SELECT COUNT(*) FROM pg_tables WHERE schemaname = 'public' AND tablename LIKE "
                  "'kova2k\\_%' AND tableowner <> 'district_owner'"),
            0);
  // The count before this is also zero when there are no tables at all. Finding kova2k_auth shows
  // that it had something to look at.
  EXPECT_EQ(count(first.session, "SELECT COUNT(*) FROM pg_tables WHERE tablename = 'kova2k_auth'"), 1);
  EXPECT_EQ(count(first.session,
                  "SELECT COUNT(*) FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.roleid "
                  "JOIN pg_roles u ON u.oid = m.member WHERE r.rolname = 'district_owner' "
                  "AND u.rolname = 'dba' AND m.admin_option"),
            1);
  // Each right on the district's tables is a group of this database, which
  // DBA may grant on; nothing reads or writes every database of the server.
  const std::string db = first.database.server_database();
  // This table is made after the set-up and by the owning role, so the rights checked on it below
  // can come only from defaults for future tables, not from grants on the tables that existed.
  ASSERT_EQ(first.session.execute("Set Role district_owner"), kova::sql::kSuccess) << first.session.error_text;
  ASSERT_EQ(first.session.execute("Create Table kova2k_later (x Numeric(1))"), kova::sql::kSuccess);
  // Back to the role that connected, so that the remaining checks do not run as district_owner.
  ASSERT_EQ(first.session.execute("Reset Role"), kova::sql::kSuccess);
  const char* rights[] = {"SELECT", "INSERT", "UPDATE", "DELETE"};
  for (const char* right : rights) {
    SCOPED_TRACE(right);
    // The database's name is part of the group's name because groups, like all roles, are shared
    // by the server; without it two districts would share one group and its rights.
    const std::string group = db + "_" + kova::lower_case(right);
    EXPECT_EQ(count(first.session,
                    "SELECT COUNT(*) FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.roleid "
                    "JOIN pg_roles u ON u.oid = m.member WHERE r.rolname = :g AND u.rolname = 'dba' "
                    "AND m.admin_option AND NOT r.rolcanlogin",
                    {group}),
              1);
    // Tries each group against all four rights on three tables. The SELECT has no FROM, so it
    // counts 1 when the privilege holds and 0 when it does not: the select group must get 1 for
    // SELECT and 0 for the other three.
    for (const char* table : {"kova2k_auth", "kova2k_master", "kova2k_later"})
      for (const char* other : rights)
        EXPECT_EQ(count(first.session, "SELECT COUNT(*) WHERE has_table_privilege(:g, :t, :r)", {group, table, other}),
                  std::string(other) == right ? 1 : 0)
            << table << " " << other;
  }
  // PostgreSQL's predefined roles begin with pg_, and some of them reach into every database. The
  // backslash makes the underscore a plain character instead of a wildcard.
  EXPECT_EQ(count(first.session,
                  "SELECT COUNT(*) FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.roleid "
                  "JOIN pg_roles u ON u.oid = m.member WHERE r.rolname LIKE 'pg\\_%' AND u.rolname = 'dba'"),
            0);
  // Only CONNECT logs on to the district's database.
  const std::string logs_on =
      "SELECT COUNT(*) FROM pg_database d, aclexplode(d.datacl) a WHERE d.datname = current_database() "
      "AND a.privilege_type = 'CONNECT' AND a.grantee = ";
  // Grantee 0 stands for PUBLIC. An access list that was left at its default is null and gives no
  // rows here, although PUBLIC may then connect. The next check, which needs one row for the
  // connect role, rules that case out.
  EXPECT_EQ(count(first.session, logs_on + "0"), 0);
  EXPECT_EQ(count(first.session, logs_on + "'connect'::regrole"), 1);
  // The district's administrator may run the set-up again: what is in place stays.
  EXPECT_EQ(schema::create_server_roles(first.session, &error), 1) << error;
  // A second database of the same cluster finds the roles and gives RESOURCE its rights there too.
  EngineDatabase second(GetParam());
  // The first database still exists, so this run meets roles that are already there and must not
  // fail on them. Rights on a schema belong to one database, so RESOURCE needs them granted again
  // here.
  ASSERT_EQ(schema::create_main_schema(second.session, &error), 1) << error;
  EXPECT_EQ(count(second.session,
                  "SELECT COUNT(*) FROM pg_namespace WHERE nspname = 'public' AND "
                  "has_schema_privilege('resource', oid, 'CREATE')"),
            1);
}

// Where a value goes: the statement (":k" a key of its own, ":v" the value),
// the read back, and the column the embedded engine's error names.
struct Place {
  // Written as Table.Column, the way the embedded engine's constraint names begin, so that it can
  // be searched for in the error text.
  const char* column;
  // The inserts name :k first and the update names :v first; the test looks at this order to line
  // up its binds.
  const char* statement;
  const char* read_back;
};
const Place kBcd = {"Kova2k_Village.Bcd", "Insert Into Kova2k_Village (VilCode, Bcd) Values (:k, :v)",
                    "Select Bcd From Kova2k_Village Where VilCode = :k"};
const Place kVilName = {"Kova2k_Village.VilName", "Insert Into Kova2k_Village (VilCode, VilName) Values (:k, :v)",
                        "Select VilName From Kova2k_Village Where VilCode = :k"};
const Place kPrLimit = {"Kova2k_District.PrLimit", "Insert Into Kova2k_District (DistCd, PrLimit) Values (:k, :v)",
                        "Select PrLimit From Kova2k_District Where DistCd = :k"};
// The year is fixed in the statement, so the school code alone tells these rows apart, and the
// read back needs no year.
const Place kDistHq = {"Kova2k_Master.DISTHQ",
                       "Insert Into Kova2k_Master (SchCode, Ac_Year, DISTHQ) Values (:k, '2009-10', :v)",
                       "Select DISTHQ From Kova2k_Master Where SchCode = :k"};
// The district row 'd' holds 5 before each update.
const Place kPrLimitUpdate = {"Kova2k_District.PrLimit", "Update Kova2k_District Set PrLimit = :v Where DistCd = :k",
                              "Select PrLimit From Kova2k_District Where DistCd = :k"};

// What Oracle refuses, each engine refuses: a text longer than its column
// (counted in characters), a value that is not a number, a number with more
// digits before the point than its column has once rounded to its scale.
TEST_P(MainSchema, RefusesWhatOracleRefuses) {
  // The limits follow from rounding. PrLimit takes two whole digits: 99.4 rounds to 99 and fits,
  // 99.5 rounds to 100 and does not. DISTHQ takes four digits before the point and one after:
  // 9999.94 becomes 9999.9, but 9999.95 becomes 10000.0, a digit too many. The text "1e3" counts
  // as the number 1000.
  struct Case {
    // A reference, not a copy, because the test recognises the update case by the address of its
    // Place.
    const Place& place;
    Value value;
    bool refused;
    const char* stored = nullptr;  // what a taken value reads back as, where the engines agree
  } cases[] = {
      {kBcd, "ABCDEF", true},
      {kBcd, "ABC", true},
      {kBcd, 123, true},
      {kBcd, "AB", false, "AB"},
      {kBcd, "Śā", false, "Śā"},
      {kBcd, 12, false, "12"},
      {kVilName, std::string(51, 'x'), true},
      {kVilName, "Kālīghāṭ, Śāntinagar and Dakṣiṇa Rāmpur Vill", false, "Kālīghāṭ, Śāntinagar and Dakṣiṇa Rāmpur Vill"},
      {kPrLimit, "abc", true},
      {kPrLimit, "", true},
      {kPrLimit, "12abc", true},
      {kPrLimit, Value(kova::Date{2009, 4, 1}), true},
      {kPrLimit, 100, true},
      {kPrLimit, -100, true},
      {kPrLimit, 99.5, true},
      {kPrLimit, "1e3", true},
      {kPrLimit, 99, false, "99"},
      {kPrLimit, -99, false, "-99"},
      {kPrLimit, " 12 ", false, "12"},
      {kPrLimit, "-7", false, "-7"},
      {kPrLimit, 99.4, false},  // Oracle and the server store 99, the embedded engine 99.4
      {kPrLimit, Value(), false},
      {kDistHq, 12345, true},
      {kDistHq, 9999.96, true},
      {kDistHq, 9999.95, true},
      {kDistHq, -9999.95, true},
      {kDistHq, 9999.94, false},
      {kDistHq, 1234.5, false, "1234.5"},
      {kPrLimitUpdate, "xyz", true, "5"},
      {kPrLimitUpdate, 100, true, "5"},
      {kPrLimitUpdate, 42, false, "42"},
  };
  // One database serves all the cases, so each has to keep out of the way of the rows before it.
  EngineDatabase db(GetParam());
  std::string error;
  ASSERT_EQ(schema::create_main_schema(db.session, &error), 1) << error;
  int n = 0;
  for (const auto& c : cases) {
    const bool update = &c.place == &kPrLimitUpdate;
    // Inserts get k1, k2 and so on. With a repeated key, a refusal could come from the primary key
    // and not from the value under test.
    const std::string key = update ? "d" : "k" + std::to_string(++n);
    if (update) {
      // An earlier update may have stored its own value, so the row is made anew with 5. A refused
      // update can then be told by the 5 that is still there.
      ASSERT_EQ(db.session.execute("Delete From Kova2k_District Where DistCd = 'd'"), kova::sql::kSuccess);
      ASSERT_EQ(db.session.execute("Insert Into Kova2k_District (DistCd, PrLimit) Values ('d', 5)"),
                kova::sql::kSuccess);
    }
    SCOPED_TRACE(std::string(c.place.statement) + " with " +
                 (c.value.is_null() ? "null" : "'" + c.value.as_text() + "'"));
    const std::string statement = c.place.statement;
    // Binds are passed by position in the order the names appear in the statement: key then value
    // for an insert, value then key for the update.
    const std::vector<Value> binds = statement.find(":v") < statement.find(":k") ? std::vector<Value>{c.value, key}
                                                                                 : std::vector<Value>{key, c.value};
    long rc = db.session.execute(statement, binds);
    EXPECT_EQ(rc, c.refused ? kova::sql::kError : kova::sql::kSuccess) << db.session.error_text;
    // Only the embedded engine relies on named checks, whose names hold the table and column. The
    // server words its errors itself.
    if (c.refused && GetParam() == "sqlite") {
      EXPECT_NE(db.session.error_text.find(c.place.column), std::string::npos) << db.session.error_text;
    }
    Value stored;
    long found = db.session.select_into(c.place.read_back, {key}, stored);
    // After a refused insert there must be no row at all. After a refused update the row remains,
    // and the comparison with the stored value covers it.
    if (c.refused && !update) {
      EXPECT_EQ(found, kova::sql::kNotFound) << "a refused row is not stored";
    }
    if (c.stored) {
      EXPECT_EQ(stored.as_text(), c.stored);
    }
  }
}

// Each bound lies half a unit of the last place above the largest value: NUMBER(5) holds up to
// 99999, and 99999.5 would round to six digits, so the comparison is strict. The same check
// refuses words, since SQLite sorts text above all numbers and "abc" fails the upper bound. A null
// passes, as a CHECK fails only when its condition is false.
TEST(Schema, RendersTheTypesOfEachEngine) {
  const schema::TableDef table{"T",
                               {{"Code", {schema::SqlType::Text, 5}},
                                {"N", {schema::SqlType::Number, 5}},
                                {"Money", {schema::SqlType::Number, 10, 2}},
                                {"Born", {schema::SqlType::Date}}},
                               {"Code"}};
  // The embedded engine checks the values as the others' types do.
  EXPECT_EQ(
      schema::render_create_table(table, "sqlite"),
      "CREATE TABLE T (Code VARCHAR2(5) CONSTRAINT \"T.Code holds at most 5 characters\" CHECK (length(Code) <= 5), "
      "N NUMBER(5) CONSTRAINT \"T.N holds only numbers of at most 5 digits before the point\" "
      "CHECK (N > -99999.5 AND N < 99999.5), "
      "Money NUMBER(10,2) CONSTRAINT \"T.Money holds only numbers of at most 8 digits before the point\" "
      "CHECK (Money > -99999999.995 AND Money < 99999999.995), "
      "Born DATE, PRIMARY KEY (Code))");
  // No checks are written for the server, because VARCHAR(n) and NUMERIC(p,s) refuse such values
  // themselves.
  EXPECT_EQ(schema::render_create_table(table, "postgresql"),
            "CREATE TABLE T (Code VARCHAR(5), N NUMERIC(5), Money NUMERIC(10,2), Born DATE, PRIMARY KEY (Code))");
}

TEST(LegacyDemo, HasTheImportedColumnsAndShortCodes) {
  Transaction session;
  connect(session, fresh_path("legacy.db"));
  std::string error;
  ASSERT_EQ(schema::create_legacy_demo(session, &error), 1) << error;
  const std::pair<const char*, const char*> columns[] = {
      {"district", "distname ac_year primary_limit st_name"},
      {"dblock", "dblkname dblkcode dblktribal ac_year"},
      {"dvillage", "vvilname vvilcode blkcd ac_year"},
      {"dcluster", "cl_code cl_name ac_year"},
      {"dschool", "schoolcode gschoolnam gvillage blkcd ac_year"},
  };
  for (const auto& [table, names] : columns) {
    // Column names are checked first and rows after that, as an empty table would pass the first
    // check alone.
    expect_columns(session, table, names);
    EXPECT_GT(count(session, std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  }
  // Full codes have five characters for a village and seven for a school, as in 01001 and 0100101.
  // The legacy tables must hold shorter ones, so that the demo includes codes that do not match
  // the main schema's as they stand.
  EXPECT_GT(count(session, "SELECT COUNT(*) FROM dvillage WHERE length(vvilcode) < 5"), 0);
  EXPECT_GT(count(session, "SELECT COUNT(*) FROM dschool WHERE length(schoolcode) < 7"), 0);
  // Stricter than the line before: at least one school code must lack two or more characters, not
  // just one.
  EXPECT_GT(count(session, "SELECT COUNT(*) FROM dschool WHERE length(schoolcode) < 6"), 0);
}

}  // namespace
