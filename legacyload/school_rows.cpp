// The rows of default values the legacy import creates for every school in the six data tables.
#include "legacyload/school_rows.h"

#include <map>

#include "runtime/data/names.h"

namespace kova::legacyload {

namespace {

// The master's columns in the order of the statement.
const char* const kMasterColumns =
    "SCHCODE AC_YEAR SCHNAME RURURB BLKCD VILCODE PINCODE CLCODE PANCHYAT DISTHQ DISTCRC YEARESTD SCHCAT SCHTYPE "
    "SCHMGT LOWCLASS HIGHCLASS PPSECTION PPSTUDENT PPTEACHER SCHRESI RESITYPE SHIFTSCH WORKDAYS NOINSPECT "
    "VISITSCRC VISITSBRC NMEETCRC NMEETBRC CONTI_R CONTI_E TLM_R TLM_E FUNDS_R FUNDS_E OSRC_R OSRC_E TCHSANCT "
    "TCHPOSN PARAPOSN NTSANCT NTPOSN MEDINSTR1 MEDINSTR2 MEDINSTR3 MEDINSTR4 BLDTYPE BLDSTATUS CLROOMS CLGOOD "
    "CLMAJOR CLMINOR OTHROOM VERANDAH TOILETC TOILETG ELECTRICYN BOUNDWALL BOOKBANK PGROUND NUMBBOARD NUMALMIRAH "
    "NUMBOX NUMBKINLIB WATER MEDCHECK RAMPSYN TOTCOMP BLDPUCCA BLDPPUCCA BLDKUCCHA BLDTENT CLSPUCCA CLSPPUCCA "
    "CLSKUCCHA CLSTENT ROOMSPUCCA ROOMSPPUCCA ROOMSKUCCHA ROOMSTENT ANANDCLASS";

// What the master's columns get; every column not named here gets 0.
const std::pair<const char*, const char*> kMasterValues[] = {
    {":tschcd", "SCHCODE"},
    {":tyear", "AC_YEAR"},
    {":tschnm", "SCHNAME"},
    {"Substr(:tschcd, 1, 2)", "BLKCD"},
    {"Substr(:tschcd, 1, 5)", "VILCODE"},
    {"9",
     "RURURB SCHCAT SCHTYPE SCHMGT PPSECTION SCHRESI RESITYPE SHIFTSCH BLDTYPE BLDSTATUS TOILETC TOILETG "
     "ELECTRICYN BOUNDWALL BOOKBANK PGROUND WATER MEDCHECK RAMPSYN"},
    {"'99'", "MEDINSTR{1..4}"},
    {"Null", "PINCODE CLCODE PANCHYAT YEARESTD LOWCLASS HIGHCLASS WORKDAYS"},
};

// Nine items, four letters and two endings: 72 names, from TEXT_AB on. It holds no blank, so a
// letter put in front, as P and UP are below, belongs to the whole pattern and gives names such as
// PTEXT_AB.
const char* const kIncentiveItems = "{TEXT,STATION,UNIFORM,ATTEND,OTH1,OTH2,OTH3,OTH4,OTH5}_{A,C,T,O}{B,G}";

// The other five tables: SCHCODE and AC_YEAR, then these columns, all 0.
struct ZeroTable {
  const char* table;
  const char* error_title;
  // A std::string, not a pointer, because some entries are put together from pieces with +.
  std::string columns;
};

// The order here is the order in which the inserts run after the master's. The first pattern gives
// 8 classes by 2 by 12 ages, 192 columns such as C1B_L5; with the two keys its statement names
// 194.
const ZeroTable kZeroTables[] = {
    {"KOVA2K_ENROLAGE", "Error in Insert in EnrolAge", "C{1..8}{B,G}_{L5,5,6,7,8,9,10,11,12,13,14,M14}"},
    // The girls' absentees of class 5 are A5GABS in this table.
    {"KOVA2K_ENROLAGE2", "Error in Insert in EnrolAge2",
     "{CURNEW,CURTC,PRVNEW,PRVTC}_{1..8}{B,G} C{1..8}{B,G}FAIL C{1..4}{B,G}ABS C5BABS A5GABS C{6..8}{B,G}ABS "
     "C{1..8}{B,G}READ"},
    {"KOVA2K_ENRCENTXAM", "Error in Insert in Enrcentxam",
     std::string("C{1..8}_SEC C{1..8}G{B,G} C{1..8}C{B,G} C{1..8}T{B,G} C{1..8}O{B,G} ") + kIncentiveItems +
         " {ENROL,APPEAR,TPASSED,PASSM60}{5,7}{B,G}"},
    {"KOVA2K_DISABILITY", "Error in Insert in Disability",
     "C{1..8}{BLIND,DEAF,ORTHO,MENTAL,OTH}{B,G} C{1..8}{B,G}MED1 C{1..8}{B,G}MED2 C{1..8}{B,G}MED3 "
     "C{1..8}{B,G}MED4"},
    {"KOVA2K_INCENTIVES", "Error in Insert in Incentives",
     std::string("P") + kIncentiveItems + " UP" + kIncentiveItems + " CHKBIT"},
};

// A comma goes before each part but the first: A and B give "A, B", and an empty list gives an
// empty text.
std::string joined(const std::vector<std::string>& parts) {
  std::string s;
  for (const auto& p : parts) s += (s.empty() ? "" : ", ") + p;
  return s;
}

// Columns and values are matched by position, so both lists must have the same length and order.
// Values go in as SQL text: a literal brings its own quotes, as '99' does, and a name with a colon
// is bound later.
std::string insert_statement(const std::string& table, const std::vector<std::string>& columns,
                             const std::vector<std::string>& values) {
  return "Insert Into " + table + " (" + joined(columns) + ") Values (" + joined(values) + ")";
}

// The value table is turned round into a map from column to value, then read in the order of
// kMasterColumns: MEDINSTR2 finds '99', CLROOMS finds nothing and gets 0. A column listed under
// two values would take the later one, and a name that is not in kMasterColumns has no effect on
// the statement.
SchoolRowInsert master_insert() {
  std::map<std::string, std::string> value_of;
  for (const auto& [value, columns] : kMasterValues)
    for (const auto& c : expand_name_patterns(columns)) value_of[c] = value;
  std::vector<std::string> columns = expand_name_patterns(kMasterColumns), values;
  for (const auto& c : columns) values.push_back(value_of.count(c) ? value_of[c] : "0");
  return {"KOVA2K_MASTER", "Error in Insert in Master", insert_statement("KOVA2K_MASTER", columns, values)};
}

// Puts the two keys first and pushes a "0" with each further column, which keeps the lists in
// step.
SchoolRowInsert zero_insert(const ZeroTable& t) {
  std::vector<std::string> columns = {"SCHCODE", "AC_YEAR"}, values = {":tschcd", ":tyear"};
  for (const auto& c : expand_name_patterns(t.columns)) {
    columns.push_back(c);
    values.push_back("0");
  }
  return {t.table, t.error_title, insert_statement(t.table, columns, values)};
}

}  // namespace

const std::vector<SchoolRowInsert>& school_row_inserts() {
  // Built on the first call and kept for the life of the program, so the patterns are not expanded
  // again for each school and the returned reference stays valid.
  static const std::vector<SchoolRowInsert> inserts = [] {
    std::vector<SchoolRowInsert> all = {master_insert()};
    for (const auto& t : kZeroTables) all.push_back(zero_insert(t));
    return all;
  }();
  return inserts;
}

}  // namespace kova::legacyload
