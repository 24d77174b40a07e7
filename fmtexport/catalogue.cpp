// The stored queries as data: shared column lists (the school header, the
// class series), join and filter sets and label tables are combined into
// one Oracle statement per object. Three objects are mended where the
// stored ones returned plainly wrong rows; each says so ("Mended").
#include "fmtexport/catalogue.h"

#include <algorithm>
#include <optional>

#include "runtime/data/names.h"
#include "runtime/data/text_case.h"

namespace kova::fmtexport {

namespace {

using datawindow::Argument;
using datawindow::ArgumentType;
using Conditions = std::vector<std::string>;

// ---- names ---------------------------------------------------------------

// Short for the many series below.
std::vector<std::string> names(const std::string& patterns) { return expand_name_patterns(patterns); }

// The pattern once per item, with % standing for the item: for series whose
// varying part sits in the middle of the name.
std::string each(const std::string& items, const std::string& pattern) {
  // Only `items` is expanded here; braces in the pattern stay as they are until plain() expands
  // them. each("G C", "C{1..8}%{B,G}") returns "C{1..8}G{B,G} C{1..8}C{B,G}", so all columns of
  // one item come before those of the next, an order that one brace pattern over both parts need
  // not give.
  std::string out;
  for (const auto& item : names(items)) {
    std::string one = pattern;
    // The search resumes behind the inserted item, so a % inside an item is left alone and the
    // loop ends.
    for (auto p = one.find('%'); p != std::string::npos; p = one.find('%', p + item.size())) one.replace(p, 1, item);
    out += (out.empty() ? "" : " ") + one;
  }
  return out;
}

// ---- label tables ----------------------------------------------------------

struct Label {
  int code;
  // Points at a string literal, so the label owns nothing and can be copied freely.
  const char* text;
};

// A decoded code: where null_as is set, a missing code counts as that code;
// a code not in the table gives null.
struct Labels {
  // With 9 set, decode() wraps the column as Nvl( column, 9 ), and a null then takes the label of
  // code 9. Left empty, a null stays null.
  std::optional<int> null_as;
  // Written into the Decode in this order. Decode takes the first match, so an earlier entry would
  // win over a later one with the same code.
  std::vector<Label> codes;
};

// Works on a copy, so the shared table keeps its own codes, and the null rule of `rest` carries
// over. with_first({0, "Sections"}, kCaste) gives 0 Sections, 1 General, 2 SC and so on.
Labels with_first(Label first, const Labels& rest) {
  Labels l = rest;
  l.codes.insert(l.codes.begin(), first);
  return l;
}

const Labels kRuralUrban{9, {{1, "Rural"}, {2, "Urban"}, {9, "No Response"}}};
const Labels kSchoolType{9, {{1, "Boys Only"}, {2, "Girls Only"}, {3, "Co-Educational"}, {9, "No Response"}}};
// A null status is read as 1 and so is listed as Closed.
const Labels kSchoolStatus{1, {{0, "Operational"}, {1, "Closed"}}};
const Labels kYesNo{9, {{1, "Yes"}, {2, "No"}, {9, "No Response"}}};
// No null rule: a row without a caste gets a null description. Code 0 has no label here; the
// queries whose rows use 0 add their own with with_first().
const Labels kCaste{{}, {{1, "General"}, {2, "SC"}, {3, "ST"}, {4, "OBC"}, {5, "Muslim Minority"}}};
const Labels kFurniture{9, {{1, "For All"}, {2, "For Some"}, {3, "For None"}, {9, "No Response"}}};

const Labels kGender{9, {{1, "Male"}, {2, "Female"}, {9, "No Response"}}};
// A stored 9 reads "No Response", but a null post status stays null because no null rule is set.
const Labels kPostStatus{{}, {{1, "Regular"}, {2, "Contract"}, {3, "Ad-hoc"}, {9, "No Response"}}};
const Labels kTeacherDisability{
    9, {{1, "Not Applicable"}, {2, "Ortho"}, {3, "Visual"}, {4, "Others"}, {9, "No Response"}}};
// The yes/no labels without the null rule of table Y.
const Labels kYesNoAsStored{{}, kYesNo.codes};

// A null counts as 0, "Not Applicable", while "No Response" is kept for a stored 9.
const Labels kMdmMaintainer{0,
                            {{0, "Not Applicable"},
                             {1, "From nearby school"},
                             {2, "NGO"},
                             {3, "Self Help Group"},
                             {4, "PTA/MTA"},
                             {5, "Others"},
                             {9, "No Response"}}};
const Labels kKitchenShed{
    {}, {{1, "Available"}, {2, "Not Available"}, {3, "Under Construction"}, {4, "Excess Class room"}}};
const Labels kFuel{9, {{1, "Gas"}, {2, "Fire wood"}, {3, "Coal"}, {4, "other"}, {9, "No Response"}}};
const Labels kMeals{{},
                    {{1, "Not provided"},
                     {2, "Provided & prepared in school premises"},
                     {3, "Provided but not prepared in school premises"}}};
const Labels kKgbvModel{9,
                        {{1, "KGBV - Model 1"}, {2, "KGBV - Model 2"}, {3, "KGBV - Model 3"}, {4, "Not Applicable"}}};

const Labels kAreaLevel{{}, {{0, "District Level"}, {1, "Block Level"}, {2, "Village Level"}, {3, "Habitation Level"}}};
const Labels kDataKind{{}, {{1, "Population Data"}, {2, "Dropout Data"}, {3, "Never Enrolled Data"}}};

const Labels kAttendanceGroup{{}, {{1, "Average Attendance"}, {2, "Attendance Out of Total"}}};
const Labels kDisability{{},
                         {{1, "Visual Imparement"},
                          {2, "Hearing Imparement"},
                          {3, "Speach Problem"},
                          {4, "Physically Handicapped"},
                          {5, "Menatlly Retarted"},
                          {6, "Multiple Type"},
                          {7, "Other Type"}}};
// Group 0 holds section counts rather than pupils, which is why enrolment_by_caste() also needs a
// caste label for 0.
const Labels kEnrolmentGroup{{}, {{0, "Sections"}, {1, "Enrolment by Caste"}, {2, "Enrolment out of Total"}}};
const Labels kRepeaterGroup{
    {}, {{1, "Repeaters by Caste"}, {2, "Repeaters out of Total"}, {3, "Repeaters by Reason (out of Total)"}}};
// The next three tables all read the same ItemId column of the repeaters; repeaters() picks
// between them by the row's group.
const Labels kRepeatReason{{}, {{1, "Fail"}, {2, "Readmission"}, {3, "Long Absentee"}}};
const Labels kRepeaterCaste{{}, {{1, "General"}, {2, "SC"}, {3, "ST"}, {4, "OBC"}}};
const Labels kRepeaterMinority{{}, {{5, "Muslim Minority"}}};
const Labels kExamItem{{},
                       {{1, "Enrolment at the end of previous academic session"},
                        {2, "Total Students appeared"},
                        {3, "Total Students passed"},
                        {4, "Total Students Passed with >= 60%"}}};
const Labels kMedium{
    {}, {{1, "Assamese"}, {2, "Bengali"},   {3, "Gujarati"}, {4, "Hindi"},    {5, "Kannada"}, {6, "Kashmiri"},
         {7, "Konkani"},  {8, "Malayalam"}, {9, "Manipuri"}, {10, "Marathi"}, {11, "Nepali"}, {12, "Oriya"},
         {13, "Punjabi"}, {14, "Sanskrit"}, {15, "Sindhi"},  {16, "Tamil"},   {17, "Telugu"}, {18, "Urdu"},
         {19, "English"}, {20, "Bodo"},     {21, "Mising"},  {22, "Dogri"},   {23, "Khasi"},  {24, "Garo"},
         {25, "Mizo"},    {26, "Bhutia"},   {27, "Lepcha"},  {28, "Limboo"},  {29, "French"}, {98, "None"},
         {99, "Others"}}};
const Labels kVarGroup{{}, {{1, "School Particulars"}, {2, "Building, Equipment"}, {3, "Teachers"}}};
const Labels kVarType{{}, {{1, "Numeric"}, {2, "Character"}}};
const Labels kVisible{{}, {{1, "Yes"}, {2, "No"}}};
const Labels kGrade{{}, {{5, "Primary"}, {8, "Upper Primary"}}};

// Makes an SQL string literal, doubling each single quote so that it cannot end the literal early:
// it's becomes 'it''s'. The labels above contain no quote, but a new one may.
std::string literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Builds the select-list expression for a coded column. RurUrb of the master with kRuralUrban
// becomes Decode( Nvl( Kova2k_Master.RurUrb, 9 ), 1, 'Rural', 2, 'Urban', 9, 'No Response' ). No
// default follows the pairs, so a code without a label gives null.
std::string decode(const std::string& expression, const Labels& labels) {
  // Without a null rule the bare column is compared. Decode then finds no pair for a null, as the
  // tables list no null code.
  std::string code = labels.null_as ? "Nvl( " + expression + ", " + std::to_string(*labels.null_as) + " )" : expression;
  std::string out = "Decode( " + code;
  for (const auto& l : labels.codes) out += ", " + std::to_string(l.code) + ", " + literal(l.text);
  return out + " )";
}

// ---- tables and columns ------------------------------------------------------

const std::string kMaster = "Kova2k_Master";
const std::string kBlock = "Kova2k_Block";
const std::string kVillage = "Kova2k_Village";
const std::string kSchCat = "Kova2k_SchCat";
const std::string kSchMgt = "Kova2k_SchMgt";
const std::string kSuppVar = "Kova2k_SuppVar";
const std::string kSuppVarEntry = "Kova2k_SuppVarEntry";

// Columns are qualified throughout because the joined tables share names such as SchCode and
// Ac_Year, which would be ambiguous on their own.
std::string at(const std::string& table, const std::string& column) { return table + "." + column; }

// One column of the result, from which definition_of() makes both the select-list item and the
// heading.
struct Col {
  std::string alias;       // the column's name in the result; empty for none
  std::string table;       // the table it comes from (and its heading's first words)
  std::string expression;  // the select-list expression
  std::string source;      // the table column, for the heading of an unnamed column
};

// A select list built in the order of the result's columns.
class Columns {
 public:
  // The name serves as both column and alias, in the spelling of the pattern. SQL ignores the
  // case, but the result's column name and heading are built from that spelling, so changing it
  // changes what the definition carries.
  Columns& plain(const std::string& table, const std::string& patterns) {
    for (const auto& n : names(patterns)) list.push_back({n, table, at(table, n), n});
    return *this;
  }
  // For columns whose result name differs from the stored one: renamed("TotClsRoom", kMaster,
  // "CLROOMS") selects Kova2k_Master.CLROOMS TotClsRoom.
  Columns& renamed(const std::string& alias, const std::string& table, const std::string& column) {
    list.push_back({alias, table, at(table, column), column});
    return *this;
  }
  // Aliases and columns in pairs: "SuppVar{1..5}" from "GEN{1..5}".
  Columns& renamed_series(const std::string& aliases, const std::string& table, const std::string& columns) {
    // The lists are paired by position, SuppVar1 with GEN1 and so on. `columns` must expand to at
    // least as many names as `aliases`, since the loop runs over the aliases and does not check
    // the other list.
    auto a = names(aliases), c = names(columns);
    for (std::size_t i = 0; i < a.size(); ++i) renamed(a[i], table, c[i]);
    return *this;
  }
  // The alias may equal the column name, in which case the label takes the code's place in the
  // result. An empty alias leaves the select item unnamed, and the heading then uses the column
  // name kept as the source.
  Columns& decoded(const std::string& alias, const std::string& table, const std::string& column,
                   const Labels& labels) {
    list.push_back({alias, table, decode(at(table, column), labels), column});
    return *this;
  }
  // The expression is used as it stands, so it must qualify its own columns. There is no single
  // source column, so the alias fills that place; `table` only feeds the heading.
  Columns& computed(const std::string& alias, const std::string& table, const std::string& expression) {
    list.push_back({alias, table, expression, alias});
    return *this;
  }
  // A column and the description that the code table holds for it.
  Columns& described(const std::string& table, const std::string& column, const std::string& code_table) {
    // described(t, "CASTE", "TchCaste") adds the stored code and then
    // Kova2k_TchCaste.TchCaste_Desc. Nothing here joins the code table: the query has to name it
    // in its From and tie it to the code in its conditions.
    plain(table, column);
    return plain("Kova2k_" + code_table, code_table + "_Desc");
  }
  // Copies the other list's columns to the end. `more` must be a different object, because a
  // vector cannot insert a range of its own elements. Like the other builders it returns this
  // object by reference, so a chain begun on a temporary has to be copied or used within the same
  // statement.
  Columns& then(const Columns& more) {
    list.insert(list.end(), more.list.begin(), more.list.end());
    return *this;
  }
  // The order here is the order of the select list and of the definition's columns, so moving a
  // call in a chain moves a column in the result.
  std::vector<Col> list;
};

// Two spellings because the tables differ: C1_B in some, C1B in others. Using the wrong one names
// columns that the table does not have.
const char* const kClassSeries = "C{1..12}_{B,G}";
const char* const kCompactClassSeries = "C{1..12}{B,G}";

// The 18 columns every school record starts with; `described` adds the
// category and management descriptions (which need the code joins), and
// `before_status` goes between CITY and SchStatus.
Columns school_header(bool described, const Columns& before_status = {}) {
  // Built call by call, since the optional parts fall in the middle of the list.
  Columns c;
  c.plain(kMaster, "BLKCD").plain(kBlock, "BlkName").plain(kMaster, "VILCODE").plain(kVillage, "VilName");
  c.plain(kMaster, "SchCode Ac_Year SchName").decoded("RurUrb", kMaster, "RurUrb", kRuralUrban);
  c.plain(kMaster, "CLCODE");
  if (described)
    c.described(kMaster, "SCHCAT", "SchCat");
  else
    c.plain(kMaster, "SCHCAT");
  c.decoded("SchType", kMaster, "SchType", kSchoolType);
  if (described)
    c.described(kMaster, "SCHMGT", "SchMgt");
  else
    c.plain(kMaster, "SCHMGT");
  // With the default empty argument nothing is added here. The master query passes PNCHCD, which
  // therefore comes just before SchStatus.
  c.plain(kMaster, "EDUBLKCD HABITCD ACONSTCD MUNICIPALCD CITY").then(before_status);
  return c.decoded("SchStatus", kMaster, "SchStatus", kSchoolStatus);
}

// For queries without the code joins. The described form below also selects from Kova2k_SchCat and
// Kova2k_SchMgt, so a query using it must join both.
Columns header() { return school_header(false); }
Columns described_header() { return school_header(true); }

// ---- joins and filters -------------------------------------------------------

const Conditions kLocationJoins = {"SubStr( Kova2k_Master.SchCode, 1, 2 ) = Kova2k_Block.BlkCd",
                                   "SubStr( Kova2k_Master.SchCode, 1, 5 ) = Kova2k_Village.VilCode"};
// Inner joins: a school whose category or management code is null or not in the code table is
// missing from the result. Queries with the plain header leave these joins out and keep such
// schools.
const Conditions kCodeJoins = {"Kova2k_Master.SchCat = Kova2k_SchCat.SchCat_Id",
                               "Kova2k_Master.SchMgt = Kova2k_SchMgt.SchMgt_Id"};

// A null :TBlkCd becomes '%', which matches any code that is not null, so all blocks are listed.
// With '01' only codes beginning with 01 match. A query using this filter must declare TBlkCd
// among its arguments.
std::string block_filter(const std::string& code) { return "SubStr( " + code + ", 1, 2 ) Like Nvl( :TBlkCd, '%' )"; }
// Has no wildcard for a missing argument: comparing with a null is never true, so a null :TYear
// returns no rows.
std::string year_filter(const std::string& year) { return year + " = :TYear"; }

// Filters on the master's columns; detail rows follow through detail_join(), which ties them to
// the same school and year.
const Conditions kStandardFilter = {year_filter("Kova2k_Master.Ac_Year"), block_filter("Kova2k_Master.SchCode")};

// The year belongs to the join because the master has a row per school and year. On the school
// alone, a detail row would be paired with the master rows of other years too.
Conditions detail_join(const std::string& table) {
  return {"Kova2k_Master.SchCode = " + at(table, "SchCode"), "Kova2k_Master.Ac_Year = " + at(table, "Ac_Year")};
}

// Puts the condition lists one after another in the given order. Nothing is dropped, so a
// condition passed twice appears twice in the statement.
Conditions all(std::initializer_list<Conditions> parts) {
  Conditions out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string list_of(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
  return out;
}

// ---- the objects -------------------------------------------------------------

const std::vector<Argument> kYearBlock = {{"TYear", ArgumentType::String}, {"TBlkCd", ArgumentType::String}};
// For queries without a block filter; those that use block_filter() take kYearBlock instead.
const std::vector<Argument> kYearOnly = {{"TYear", ArgumentType::String}};

// The parts of one statement, before definition_of() turns them into SQL text.
struct Query {
  std::string entry;
  std::vector<Argument> arguments;
  // Follows From word for word: usually a comma-separated list of tables, but a full join clause
  // works as well.
  std::string from;
  // Joined with And without added parentheses, so a condition that contains Or must bring its own.
  Conditions where;
  // Keys separated by a comma and one space, the form order_by() splits on. They are qualified so
  // that they sort by the stored column, even where a decoded column has the same alias.
  std::string order;  // empty: the database's order
  Columns columns;
};

// The location joins, the detail join with `detail` and the standard filter;
// the code joins too when `code_joins`.
Query standard(const std::string& entry, const std::string& detail, bool code_joins, const std::string& order,
               const Columns& columns, const Conditions& more = {}, const std::vector<std::string>& more_tables = {}) {
  // `detail` must have SchCode and Ac_Year columns for the join. Any table in `more_tables` needs
  // its join in `more`; without one, every row would be combined with every row of that table.
  std::vector<std::string> tables = {kMaster, kBlock, kVillage};
  // Has to agree with the header in `columns`: true with described_header(), false with header().
  if (code_joins) tables.insert(tables.end(), {kSchCat, kSchMgt});
  tables.push_back(detail);
  tables.insert(tables.end(), more_tables.begin(), more_tables.end());
  Conditions where =
      all({kLocationJoins, detail_join(detail), code_joins ? kCodeJoins : Conditions{}, kStandardFilter, more});
  return {entry, kYearBlock, list_of(tables), where, order, columns};
}

// A table of the school and year and the master's school name: joined on
// the school and the year, filtered on its own columns.
Query school_table(const std::string& entry, const std::string& table, const std::string& columns) {
  // Takes only the name from the master and joins neither block nor village, so a school whose
  // code matches no block or village row still appears.
  Columns c;
  c.plain(table, columns).plain(kMaster, "schname");
  Conditions where = all({detail_join(table), {year_filter(at(table, "Ac_Year")), block_filter(at(table, "SchCode"))}});
  return {entry, kYearBlock, list_of({table, kMaster}), where, "", c};
}

Query master() {
  // Passes PNCHCD into the header so that it lands before SchStatus instead of after the header.
  Columns c = school_header(true, Columns().plain(kMaster, "PNCHCD"));
  c.plain(kMaster, "PINCODE PANCHYAT DISTHQ DISTCRC YEARESTD LOWCLASS HIGHCLASS")
      .decoded("PPrim_YN", kMaster, "PPSECTION", kYesNo)
      .plain(kMaster, "PPSTUDENT PPTEACHER")
      .decoded("ANGANWADI_YN", kMaster, "ANGANWADI_YN", kYesNo)
      .plain(kMaster, "ANGANWADI_STU ANGANWADI_TCH")
      .decoded("SCHRESI", kMaster, "SCHRESI", kYesNo)
      .plain(kMaster, "RESITYPE")
      .plain("Kova2k_Resitype", "ResiType_Desc")
      .decoded("SHIFTSCH", kMaster, "SHIFTSCH", kYesNo)
      .plain(kMaster, "WORKDAYS NOINSPECT VISITSCRC VISITSBRC NMEETCRC NMEETBRC")
      .plain(kMaster, "CONTI_R CONTI_E TLM_R TLM_E FUNDS_E FUNDS_R OSRC_E OSRC_R MEDINSTR{1..4}")
      .plain(kMaster, "SCHMNTCGRANT_R SCHMNTCGRANT_E TLE_R TLE_E POSTALADDR")
      .plain(kMaster, "STDCODE1 PHONE1 MOBILE1 STDCODE2 PHONE2 MOBILE2 EMAIL WEBSITE")
      .plain(kMaster, "TCHSANCT TCHPOSN PARAPOSN NTSANCT NTPOSN PARASANCT_ELE")
      .plain(kMaster, "TCHSANCT_SEC TCHPOSN_SEC PARASANCT_SEC PARAPOSN_SEC")
      .plain(kMaster, "TCHSANCT_HSEC TCHPOSN_HSEC PARASANCT_HSEC PARAPOSN_HSEC")
      .plain(kMaster, "NTSANCT_SEC NTPOSN_SEC NTSANCT_HSEC NTPOSN_HSEC")
      .renamed_series("SuppVar{1..5}", kMaster, "GEN{1..5}");
  // Written out rather than built by standard(), which expects a detail table to join; all data
  // here is on the master row. The residence type is an inner join, so its code table needs a row
  // for each code in use.
  return {"Master",
          kYearBlock,
          list_of({kMaster, kBlock, kVillage, kSchCat, kSchMgt, "Kova2k_Resitype"}),
          all({kLocationJoins, kCodeJoins, {"Kova2k_Master.ResiType = Kova2k_Resitype.ResiType_Id"}, kStandardFilter}),
          "Kova2k_Master.SchCode",
          c};
}

Query building_and_equipment() {
  // The columns are added in stages because the yes/no series need a loop, and the loops must run
  // at the point where their columns belong in the result.
  Columns c = described_header();
  c.plain(kMaster, "PNCHCD PANCHYAT")
      .described(kMaster, "BLDSTATUS", "BldStatus")
      .renamed("ToiletTot", kMaster, "TOILETT")
      .renamed("ToiletFunc", kMaster, "TOILETT_FUNC")
      .renamed("ToiletBoys", kMaster, "TOILETB")
      .plain(kMaster, "TOILETB_FUNC")
      .renamed("ToiletGirl", kMaster, "TOILETG")
      .plain(kMaster, "TOILETG_FUNC")
      .renamed("ToiletComm", kMaster, "TOILETC")
      .plain(kMaster, "TOILETC_FUNC")
      .decoded("ELECTRICYN", kMaster, "ELECTRICYN", kYesNo)
      .plain(kMaster, "BOUNDWALL");
  // Each name is both source column and alias, so the label replaces the code under the stored
  // name.
  for (const auto& yes_no : names("BOOKBANK PGROUND")) c.decoded(yes_no, kMaster, yes_no, kYesNo);
  // WATER keeps its stored code, and therefore stands between the two yes/no loops rather than in
  // either of them.
  c.plain(kMaster, "WATER");
  for (const auto& yes_no : names("WATER_FUNC_YN MEDCHECK RAMPSYN LAND4CLS_YN HMROOM_YN CAL_YN"))
    c.decoded(yes_no, kMaster, yes_no, kYesNo);
  // Good, major, minor is the order of the plain room counts, while the suffixed series run good,
  // minor, major. Making them alike would reorder the result's columns.
  c.plain(kMaster, "NUMBBOARD ANANDCLASS TOTCOMP TOTCOMP_FUNC")
      .renamed("TotClsRoom", kMaster, "CLROOMS")
      .plain(kMaster,
             "CLGOOD CLMAJOR CLMINOR CL{GOOD,MINOR,MAJOR}_PPU CL{GOOD,MINOR,MAJOR}_KUC CL{GOOD,MINOR,MAJOR}_TNT")
      .renamed("TotOthRoom", kMaster, "OTHROOM")
      .plain(kMaster,
             "OTGOOD OTMAJOR OTMINOR OT{GOOD,MINOR,MAJOR}_PPU OT{GOOD,MINOR,MAJOR}_KUC OT{GOOD,MINOR,MAJOR}_TNT")
      .plain(kMaster, "CLSUNDERCONST")
      .decoded("FURN4TCH", kMaster, "FURNTCH", kFurniture)
      .decoded("FURN4STU", kMaster, "FURNSTU", kFurniture)
      .renamed_series("EqSupVar{1..10}", kMaster, "EQP{1..10}");
  return {
      "Bldeqp09",
      kYearBlock,
      list_of({kMaster, kBlock, kVillage, kSchCat, kSchMgt, "Kova2k_BldStatus"}),
      all({kLocationJoins, kCodeJoins, {"Kova2k_Master.BldStatus = Kova2k_BldStatus.BldStatus_Id"}, kStandardFilter}),
      "Kova2k_Master.SchCode",
      c};
}

Query teacher() {
  const std::string t = "Kova2k_Teacher";
  Columns c = described_header();
  // Code and name are trimmed of blanks at both ends. The birth date is turned into text with a
  // four-digit year, so 5 March 1980 reads 05-03-1980. The disability is given twice, as stored
  // code and as label, and the two yes/no columns built with kYesNoAsStored leave a null as null.
  c.plain(t, "SLNO")
      .computed("TchCode", t, "Trim( Kova2k_Teacher.TchCode )")
      .computed("TchName", t, "Trim( Kova2k_Teacher.TchName )")
      .decoded("Gender", t, "SEX", kGender)
      .computed("DOB_DDMMYY", t, "To_Char( Kova2k_Teacher.DOB, 'dd-mm-yyyy' )")
      .described(t, "CASTE", "TchCaste")
      .described(t, "CATEGORY", "TchCat")
      .plain(t, "YOJ")
      .described(t, "QUALACAD", "TchAQual")
      .described(t, "QUALPROF", "TchPQual")
      .described(t, "CLSTAUGHT", "TchClsTaught")
      .described(t, "MAINTAUGHT", "TchSubTaught")
      .plain(t, "MAINTAUGHT1 MATHUPTO ENGUPTO TRNBRC TRNCRC TRNDIET TRNOTHER NONTCHASS WORKINGSINCE")
      .decoded("POST_STATUS", t, "POST_STATUS", kPostStatus)
      .plain(t, "DISABILITY_TYPE")
      .decoded("DISTYPE", t, "DISABILITY_TYPE", kTeacherDisability)
      .decoded("DEPUTATION_YN", t, "DEPUTATION_YN", kYesNoAsStored)
      .plain(t, "SCIENCEUPTO")
      .decoded("CWSNTRAINED_YN", t, "CWSNTRAINED_YN", kYesNoAsStored)
      .plain(t, "UDV{1..10}");
  // One join for each described() column above; a new described column needs an entry here and its
  // table in the list below. They are inner joins, so a teacher is listed only if all six codes
  // are found in their tables.
  const Conditions code_tables = {
      "Kova2k_Teacher.Caste = Kova2k_TchCaste.TchCaste_Id",
      "Kova2k_Teacher.Category = Kova2k_TchCat.TchCat_Id",
      "Kova2k_Teacher.QualAcad = Kova2k_TchAQual.TchAQual_Id",
      "Kova2k_Teacher.QualProf = Kova2k_TchPQual.TchPQual_Id",
      "Kova2k_Teacher.ClsTaught = Kova2k_TchClsTaught.TchClsTaught_Id",
      "Kova2k_Teacher.MainTaught = Kova2k_TchSubTaught.TchSubTaught_Id",
  };
  // Adding SlNo to the order keeps a school's teachers in their numbered sequence.
  return standard("Teacher", t, true, "Kova2k_Master.SchCode, Kova2k_Teacher.SlNo", c, code_tables,
                  {"Kova2k_TchCaste", "Kova2k_TchCat", "Kova2k_TchAQual", "Kova2k_TchPQual", "Kova2k_TchClsTaught",
                   "Kova2k_TchSubTaught"});
}

Query mid_day_meal() {
  const std::string t = "Kova2k_MDM";
  Columns c = described_header();
  // KitShed and MEALSINSCH use tables without a null rule and stay null when nothing is stored,
  // unlike the yes/no columns beside them, which then read "No Response".
  c.plain(t, "SUPPLIER_NAME")
      .decoded("MDM_MAINTAINER", t, "MDM_MAINTAINER", kMdmMaintainer)
      .decoded("TAGGED_YN", t, "TAGGED_YN", kYesNo)
      .decoded("KitShed", t, "KITSHED", kKitchenShed)
      .decoded("FUEL_USED", t, "FUEL_USED", kFuel)
      .decoded("Water4MDM", t, "WATER_YN", kYesNo)
      .decoded("MEALSINSCH", t, "MEALSINSCH", kMeals)
      .decoded("NPEGEL_YN", t, "NPEGEL_YN", kYesNo)
      .decoded("KGBV_MODEL", t, "KGBV_MODEL", kKgbvModel)
      .decoded("UTENSILS_YN", t, "UTENSILS_YN", kYesNo)
      .plain(t, "MDMVAR{1..5}")
      .decoded("KITDEVGRANT_YN", t, "KITDEVGRANT_YN", kYesNo);
  return standard("MDM", t, true, "Kova2k_Master.SchCode", c);
}

Query population() {
  const std::string t = "Kova2k_Population";
  // Reads a single table without the master, so there are no school columns. The block filter
  // works on the first two characters of BVHCODE instead of a school code.
  return {"Population",
          kYearBlock,
          t,
          {year_filter(at(t, "Ac_Year")), block_filter(at(t, "BVHCODE"))},
          "",
          Columns().plain(t, "bvhcode ac_year codeid {tot,sc,st,obc,gen}{610,1113}{b,g} chkbit min{610,1113}{b,g}")};
}

Query population_and_dropouts() {
  const std::string t = "Kova2k_PopDropByAge";
  // The two decoded columns have no name of their own.
  Columns c;
  // CODEID and ENTITYID are decoded with an empty alias: the select items carry no name, and their
  // headings are made from the stored column names.
  c.plain(t, "BVHCODE AC_YEAR")
      .decoded("", t, "CODEID", kAreaLevel)
      .decoded("", t, "ENTITYID", kDataKind)
      .plain(t, "AGEID {GEN,SC,ST,OBC,MIN,V1,V2,V3}{B,G}");
  // Takes the year alone and has no block filter, so rows of all blocks are returned.
  return {"PopDropByAge", kYearOnly, t, {year_filter(at(t, "AC_YEAR"))}, "", c};
}

Query enrolment_total() {
  // A view, not a table: it must have been created with enrolment_total_view_statement() before
  // this query can run. It holds one row per school and year, for item group 1 only.
  const std::string v = "Kova2k_V_Enrolment09_Total";
  return standard("Enrolment09_Total", v, false, "Kova2k_Master.SchCode, Kova2k_V_Enrolment09_Total.ItemIdGroup",
                  header().plain(v, kClassSeries));
}

Query attendance() {
  const std::string t = "Kova2k_Attendance09";
  Columns c = header();
  // The stored group and caste codes are kept next to their labels.
  c.plain(t, "ItemIdGroup")
      .decoded("IdGroup", t, "ItemIdGroup", kAttendanceGroup)
      .plain(t, "CasteId")
      .decoded("CasteDesc", t, "CasteId", kCaste)
      .plain(t, kClassSeries);
  return standard("Attendance09", t, false,
                  "Kova2k_Master.SchCode, Kova2k_Attendance09.ItemIdGroup, Kova2k_Attendance09.CasteId", c);
}

Query disability() {
  const std::string t = "Kova2k_Disability09";
  return standard("Disability09", t, false, "Kova2k_Master.SchCode",
                  header().decoded("DISABILITY_TYPE", t, "DISABILITY_TYPE", kDisability).plain(t, kClassSeries));
}

// Joins the block and village on the master's own code columns, not on
// parts of the school code.
Query enrolment_by_caste() {
  const std::string t = "Kova2k_Enrolment09";
  Columns c = header();
  // The label takes over the name ItemIdGroup, but the order key below is qualified and still
  // sorts by the stored code. The groups come as Sections, by Caste, out of Total (0, 1, 2);
  // sorted by label, Sections would be last.
  c.decoded("ItemIdGroup", t, "ItemIdGroup", kEnrolmentGroup)
      .plain(t, "CasteId")
      .plain(t, kClassSeries)
      .decoded("CasteDesc", t, "CasteId", with_first({0, "Sections"}, kCaste));
  // Put together by hand because standard() brings in the joins on parts of the school code.
  // Otherwise it has the same detail join and filter.
  return {"enrolment09_bycaste",
          kYearBlock,
          list_of({kMaster, t, kBlock, kVillage}),
          all({{"Kova2k_Master.BLKCD = Kova2k_Block.BlkCd", "Kova2k_Master.VILCODE = Kova2k_Village.VilCode"},
               detail_join(t),
               kStandardFilter}),
          "Kova2k_Master.SchCode, Kova2k_Enrolment09.ItemIdGroup, Kova2k_Enrolment09.CasteId",
          c};
}

Query repeaters() {
  const std::string t = "Kova2k_Repeaters";
  // Used three times in the nested Decode below, each time with a different label table.
  const std::string item = at(t, "ItemId");
  // The item is a reason in group 3, a caste in group 1 and the minority in the others.
  std::string caste = "Decode( " + at(t, "ItemIdGroup") + ", 3, " + decode(item, kRepeatReason) + ", 1, " +
                      decode(item, kRepeaterCaste) + ", " + decode(item, kRepeaterMinority) + " )";
  // Example for CasteDesc: item 2 gives Readmission in group 3 and SC in group 1. In group 2, item
  // 5 gives Muslim Minority, and any other item gives null.
  Columns c = header();
  c.plain(t, "ItemIdGroup")
      .decoded("GroupDesc", t, "ItemIdGroup", kRepeaterGroup)
      .plain(t, "ItemId")
      .computed("CasteDesc", t, caste)
      .plain(t, kClassSeries);
  return standard("Repeaters09", t, false,
                  "Kova2k_Master.SchCode, Kova2k_Repeaters.ItemIdGroup, Kova2k_Repeaters.ItemId", c);
}

Query new_admissions() {
  const std::string t = "Kova2k_EnrolAge2";
  // Classes 1 to 8 are listed series by series, CURNEW first. Classes 9 to 12 go through each()
  // and are listed class by class: the four series of class 9, then those of class 10, and so on.
  return standard("NewAdd", t, false, "Kova2k_Master.SchCode",
                  header()
                      .plain(t, "CURNEW_{1..8}{B,G} CURTC_{1..8}{B,G} PRVNEW_{1..8}{B,G} PRVTC_{1..8}{B,G}")
                      .plain(t, each("{9..12}", "{CURNEW,CURTC,PRVNEW,PRVTC}_%{B,G}")));
}

Query examination() {
  const std::string t = "Kova2k_Examination09";
  Columns c = described_header();
  // The category is the end of the name, so each() puts it there: C5B_GEN and the other GEN
  // columns come before those of SC. Classes 5 and 8 are finished for all five categories before
  // 10 and 12 begin.
  c.plain(t, "ITEMID")
      .decoded("IDDesc", t, "ITEMID", kExamItem)
      .plain(t, each("GEN SC ST OBC MIN", "C{5,8}{B,G}_%"))
      .plain(t, each("GEN SC ST OBC MIN", "C{10,12}{B,G}_%"));
  return standard("Examination09", t, true, "Kova2k_Master.SchCode, Kova2k_Examination09.ItemId", c);
}

Query medium_of_instruction() {
  const std::string t = "Kova2k_EnrMedInstr";
  Columns c = described_header();
  // MEDSEQ is selected as stored, while the medium's code is replaced by its label; both stored
  // values are sort keys.
  c.plain(t, "MEDSEQ").decoded("MedInstr", t, "MEDINSTR", kMedium).plain(t, kCompactClassSeries);
  return standard("enrmedinstr", t, true,
                  "Kova2k_Master.SchCode, Kova2k_EnrMedInstr.MEDSEQ, Kova2k_EnrMedInstr.MEDINSTR", c);
}

const std::string kCasteMedium = "Kova2k_EnrCasteMedium";
// These columns come from the detail table, not the master, and are given as stored codes without
// labels.
const char* const kCasteMediumHead = "SCHCODE AC_YEAR MEDIUM SCHMGT SCHCAT RURURB CLCODE SCHTYPE";

// Every master school of the year, with its caste-medium rows of that year
// (an outer join: a school without rows gives one row of empty details).
// ANSI join syntax, which Oracle accepts too.
// Mended: the stored query joined on the school alone, so a year's file held
// the school's rows of every other year too; the year now joins inside the
// outer join, which keeps the schools without rows for the year.
Query enrolment_caste_medium() {
  Columns c;
  // In the row of a school without details, all but SCHNAME are null, including SCHCODE, because
  // the name is the one column taken from the master.
  c.plain(kCasteMedium, kCasteMediumHead)
      .plain(kCasteMedium, "C{1..8}_SEC CPP{G,C,T,O,M}{B,G}")
      .plain(kCasteMedium, each("G C T O", "C{1..8}%{B,G}"))
      .plain(kCasteMedium, "C{1..8}_TOT{B,G} CPP_TOTB CPP_TOTG C{1..8}M{B,G}")
      .plain(kMaster, "SCHNAME");
  // The year filter must stay on the master's column. A condition on the detail table in the Where
  // would reject the rows of nulls and turn the outer join into an inner one.
  return {
      "EnrCasteMedium",
      kYearOnly,
      "Kova2k_Master Left Outer Join Kova2k_EnrCasteMedium On Kova2k_Master.SchCode = Kova2k_EnrCasteMedium.SchCode "
      "And Kova2k_Master.Ac_Year = Kova2k_EnrCasteMedium.Ac_Year",
      {year_filter("Kova2k_Master.Ac_Year")},
      "",
      c};
}

// With the years joined as well only schools with rows for the year remain,
// so this join is an inner one.
Query enrolment_caste_medium_secondary() {
  Columns c;
  // The V columns of classes 1 to 8 are given per V series, and those of classes 9 to 12 class by
  // class through each().
  c.plain(kCasteMedium, kCasteMediumHead)
      .plain(kCasteMedium, "C{9..12}_SEC C{9..12}{G,C,T,O}{B,G} C{9..12}_TOT{B,G} C{9..12}M{B,G}")
      .plain(kCasteMedium, "V{1..3}C{1..8}{B,G} V{1..3}CPP{B,G}")
      .plain(kCasteMedium, each("{9..12}", "V{1..3}C%{B,G}"))
      .plain(kCasteMedium, "CHKBIT")
      .plain(kMaster, "SCHNAME");
  return {"EnrCasteMedium_1",
          kYearOnly,
          list_of({kCasteMedium, kMaster}),
          {"Kova2k_EnrCasteMedium.SchCode = Kova2k_Master.SchCode",
           "Kova2k_EnrCasteMedium.AC_YEAR = Kova2k_Master.AC_YEAR", year_filter("Kova2k_Master.Ac_Year")},
          "",
          c};
}

// The variable's own columns, as suppvar lists them after VARID.
Columns variable_columns(const std::string& own_value_table) {
  // VARVALUE is taken from the table passed in, the other columns from Kova2k_SuppVar. Callers
  // must have both tables in their From.
  Columns c;
  c.decoded("VARGROUP", kSuppVar, "VARGROUP", kVarGroup)
      .plain(kSuppVar, "VARSEQ VARDESC")
      .decoded("VARTYPE", kSuppVar, "VARTYPE", kVarType)
      .plain(kSuppVar, "VARLEN")
      .plain(own_value_table, "VARVALUE")
      .plain(kSuppVar, "VARVALIDATION")
      .decoded("VISIBLE_YN", kSuppVar, "VISIBLE_YN", kVisible);
  return c;
}

// A null counts as 2, not visible, so a variable is listed only when it is explicitly marked 1.
const char* const kVisibleVariable = "Nvl( Kova2k_SuppVar.VISIBLE_YN, 2 ) = 1";

Query supplementary_variables() {
  // Filters on the variable table's own year, since the master is not part of this query.
  return {"suppvar",
          kYearOnly,
          kSuppVar,
          {kVisibleVariable, year_filter(at(kSuppVar, "AC_YEAR"))},
          "Kova2k_SuppVar.VARID",
          Columns().plain(kSuppVar, "VARID").then(variable_columns(kSuppVar))};
}

// The school's values of the variables numbered above `low` up to `high`.
Query supplementary_entries(int low, int high) {
  Columns c = described_header();
  // Two columns are named VARVALUE: first the school's value from the entry table, then the
  // variable's own from Kova2k_SuppVar. Their headings are made from different tables.
  c.plain(kSuppVarEntry, "VARID VARVALUE").then(variable_columns(kSuppVar));
  // The lower bound is exclusive, hence the + 1 in the name: (50, 100) gives suppvarentry51to100
  // and selects VarId > 50 and <= 100. Neighbouring ranges share a bound without sharing a
  // variable, so variable 50 is only in the first.
  std::string entry = "suppvarentry" + std::to_string(low + 1) + "to" + std::to_string(high);
  // The variable is joined on its number and the year, because Kova2k_SuppVar holds variables by
  // year. Joined on the number alone, an entry would repeat for each year the variable exists.
  return {entry,
          kYearBlock,
          list_of({kMaster, kSuppVar, kSuppVarEntry, kBlock, kVillage, kSchCat, kSchMgt}),
          all({kLocationJoins,
               kCodeJoins,
               detail_join(kSuppVarEntry),
               {"Kova2k_SuppVar.VarId = Kova2k_SuppVarEntry.VarId", "Kova2k_Master.Ac_Year = Kova2k_SuppVar.Ac_Year",
                kVisibleVariable},
               kStandardFilter,
               {"Kova2k_SuppVarEntry.VarId > " + std::to_string(low),
                "Kova2k_SuppVarEntry.VarId <= " + std::to_string(high)}}),
          "Kova2k_Master.SchCode, Kova2k_SuppVarEntry.VarId",
          c};
}

// Mended, with incentives() below: the run lists the castes (and incentive
// types) with a null read as 0, but the stored queries compared the column
// itself, so rows of a null caste or type were in no file. They are retrieved
// with the same null-as-0 rule as the list and go into the files of 0.
const char* const kCasteAsListed = "Nvl( Kova2k_EnrAgeByCaste.CasteId, 0 ) Like Nvl( :TCasteId, '%' )";
// Compared with =, so a null :TIncentType selects nothing. The caste condition above has a
// wildcard instead, and a null :TCasteId there selects all castes.
const char* const kIncentiveAsListed = "Nvl( Kova2k_Incentives09.Incent_Type, 0 ) = :TIncentType";

Query age_by_caste() {
  const std::string t = "Kova2k_EnrAgeByCaste";
  Columns c = header();
  // Adds a label for caste 0, which means all categories here; the enrolment query gives the same
  // code the label Sections.
  c.plain(t, "CasteId")
      .decoded("CasteDesc", t, "CasteId", with_first({0, "All Categories"}, kCaste))
      .plain(t, "AgeId")
      .plain(t, kCompactClassSeries);
  Query q =
      standard("EnrAgeByCaste", t, false,
               "Kova2k_Master.SchCode, Kova2k_EnrAgeByCaste.CasteId, Kova2k_EnrAgeByCaste.AgeId", c, {kCasteAsListed});
  // Changes this query's own copy of the arguments, so kYearBlock stays as it is for the others.
  // TCasteId becomes the third argument, after the year and the block.
  q.arguments.push_back({"TCasteId", ArgumentType::Number});
  return q;
}

Query incentives() {
  const std::string t = "Kova2k_Incentives09";
  Columns c = described_header();
  // The grade code 5 or 8 is replaced by its label, while INCENT_TYPE stays a code. The order
  // below uses the stored grade, so Primary comes before Upper Primary.
  c.decoded("Grade", t, "GRADEPRUPR", kGrade).plain(t, "INCENT_TYPE {GEN,SC,ST,OBC,MIN}_{B,G}");
  Query q = standard("incentives09", t, true,
                     "Kova2k_Master.SchCode, Kova2k_Incentives09.GRADEPRUPR, Kova2k_Incentives09.INCENT_TYPE", c,
                     {kIncentiveAsListed});
  // Declares the argument that kIncentiveAsListed refers to; the condition and this line belong
  // together.
  q.arguments.push_back({"TIncentType", ArgumentType::Number});
  return q;
}

// The order here is the order in which definitions are added to the catalogue. Entry names must
// differ by more than upper and lower case, because definition_of() makes the definition's name
// from the lower-cased entry.
std::vector<Query> queries() {
  return {
      master(),
      building_and_equipment(),
      teacher(),
      enrolment_total(),
      attendance(),
      disability(),
      enrolment_by_caste(),
      repeaters(),
      new_admissions(),
      mid_day_meal(),
      examination(),
      medium_of_instruction(),
      population(),
      enrolment_caste_medium(),
      enrolment_caste_medium_secondary(),
      population_and_dropouts(),
      // Mended: the stored query joined the master on the school alone, so a
      // school was listed once for every year it has in the master table.
      school_table("RTEInfo", "Kova2k_RTEInfo",
                   "schcode ac_year workdays_pr workdays_upr schhrschild_pr schhrschild_upr schhrstch_pr "
                   "schhrstch_upr cce_yn pcr_maintained pcr_shared wsec25p_applied wsec25p_enrolled aidrecd "
                   "stuadmitted smc_yn smcmem_m smcmem_f smsparents_m smsparents_f smcnomlocal_m smcnomlocal_f "
                   "smcmeetings smcsdp_yn smschildrec_yn smcbankac_yn smcbank smcbankbranch smcacno ifsccode "
                   "spltrg_{cy,py}_{enrolled,provided}_{b,g} spltrg_by spltrg_place spltrg_type spltrg_totev "
                   "spltrg_evtrnd spltrg_material_yn txtbkrecd_yn txtbkmnth txtbkyear acstartmnth"),
      school_table("NewAdmGrd1", "Kova2k_NewAdmGrd1",
                   "schcode ac_year age{4..8}_{b,g} {tot,samesch,othersch,ecce}_{b,g}"),
      school_table("TxtBkTleSports", "Kova2k_TxtBkTleSports", "schcode ac_year itemid c{1..12}"),
      supplementary_variables(),
      supplementary_entries(0, 50),
      supplementary_entries(50, 100),
      supplementary_entries(100, 150),
      supplementary_entries(150, 200),
      age_by_caste(),
      incentives(),
  };
}

// Oracle sorts a null after the values of an ascending key, and so does the
// server; the embedded engine would put it first. Each key says so, and
// every engine writes the rows in Oracle's order.
std::string order_by(const std::string& keys) {
  // "A.x, B.y" becomes "A.x Nulls Last, B.y Nulls Last". The split looks for a comma and a space
  // and knows nothing of parentheses, so a key that is a function call with several arguments
  // would be cut apart.
  std::string out;
  for (std::size_t start = 0; start < keys.size();) {
    // For the last key find() returns npos, which min() brings down to the length of the text. The
    // next start then lies beyond the end and stops the loop.
    const std::size_t end = std::min(keys.find(", ", start), keys.size());
    out += (out.empty() ? "" : ", ") + keys.substr(start, end - start) + " Nulls Last";
    start = end + 2;
  }
  return out;
}

// Turns a query into its definition. The entry Bldeqp09 is named d2_kova2k_bldeqp09, and its SQL
// is put together as Select, From, Where and Order By.
datawindow::Definition definition_of(const Query& q) {
  datawindow::Definition d;
  d.name = "d2_kova2k_" + lower_case(q.entry);
  d.presentation = "Style(Type=Grid)";
  d.arguments = q.arguments;
  std::vector<std::string> select;
  // Select item and column are added in the same pass, so the column at each position describes
  // the select item at that position.
  for (const Col& c : q.columns.list) {
    select.push_back(c.alias.empty() ? c.expression : c.expression + " " + c.alias);
    d.columns.push_back({c.alias, datawindow::default_heading(c.table, c.alias.empty() ? c.source : c.alias)});
  }
  d.sql = "Select " + list_of(select) + " From " + q.from;
  std::string where;
  // The first condition brings the word Where with it, so a query without conditions gets no Where
  // at all.
  for (const auto& w : q.where) where += (where.empty() ? " Where " : " And ") + w;
  d.sql += where;
  if (!q.order.empty()) d.sql += " Order By " + order_by(q.order);
  return d;
}

datawindow::Catalogue build_catalogue() {
  datawindow::Catalogue c;
  for (const auto& q : queries()) c.add(definition_of(q));
  return c;
}

// Pieces 4 to 15 of the view: one per class, the last ending in three spaces.
std::string class_sums(int n) {
  // For n = 3 this gives "Nvl( Sum( C3_B), 0 ) C3_B, Nvl( Sum( C3_G), 0 ) C3_G," and two spaces.
  // The closing comma means that another select item has to follow, even after class 12. Nvl gives
  // 0 where a group has no value to sum.
  std::string c = "C" + std::to_string(n);
  return "Nvl( Sum( " + c + "_B), 0 ) " + c + "_B, Nvl( Sum( " + c + "_G), 0 ) " + c + "_G," + (n == 12 ? "   " : "  ");
}

std::vector<std::string> build_view_pieces() {
  // Three opening pieces, twelve for the classes and eleven in `rest` make 26. They are parts of
  // one statement, and some end in the middle of an expression, so their order is fixed.
  std::vector<std::string> p = {
      "Create Or Replace View Kova2k_V_Enrolment09_Total As ",
      "SELECT SCHCODE, AC_YEAR,  ITEMIDGROUP,   ",
      "Nvl( Sum( CPP_B), 0 ) CPP_B, Nvl( Sum( CPP_G), 0 ) CPP_G,  ",
  };
  for (int n = 1; n <= 12; ++n) p.push_back(class_sums(n));
  // Nvl surrounds each class sum separately because adding a null gives null: sums of 10, null and
  // 5 give 15 instead of nothing. The 1 to 8 totals are split after a plus sign over two pieces
  // each. Only castes 1 to 4 of item group 1 are summed, so rows of caste 5 are not in these
  // figures.
  const std::vector<std::string> rest = {
      "( Nvl( Sum( C1_B), 0 ) + Nvl( Sum( C2_B), 0 ) + Nvl( Sum( C3_B), 0 ) + Nvl( Sum( C4_B), 0 ) + Nvl( Sum( C5_B), "
      "0 ) ) Tot1To5B, ",
      "( Nvl( Sum( C1_G), 0 ) + Nvl( Sum( C2_G), 0 ) + Nvl( Sum( C3_G), 0 ) + Nvl( Sum( C4_G), 0 ) + Nvl( Sum( C5_G), "
      "0 ) ) Tot1To5G, ",
      "( Nvl( Sum( C6_B), 0 ) + Nvl( Sum( C7_B), 0 ) + Nvl( Sum( C8_B), 0 ) ) Tot6To8B, ",
      "( Nvl( Sum( C6_G), 0 ) + Nvl( Sum( C7_G), 0 ) + Nvl( Sum( C8_G), 0 ) ) Tot6To8G, ",
      "( Nvl( Sum( C1_B), 0 ) + Nvl( Sum( C2_B), 0 ) + Nvl( Sum( C3_B), 0 ) + Nvl( Sum( C4_B), 0 ) + Nvl( Sum( C5_B), "
      "0 ) ) + ",
      "( Nvl( Sum( C6_B), 0 ) + Nvl( Sum( C7_B), 0 ) + Nvl( Sum( C8_B), 0 ) ) Tot1To8B, ",
      "( Nvl( Sum( C1_G), 0 ) + Nvl( Sum( C2_G), 0 ) + Nvl( Sum( C3_G), 0 ) + Nvl( Sum( C4_G), 0 ) + Nvl( Sum( C5_G), "
      "0 ) ) + ",
      "( Nvl( Sum( C6_G), 0 ) + Nvl( Sum( C7_G), 0 ) + Nvl( Sum( C8_G), 0 ) ) Tot1To8G ",
      "FROM KOVA2K_ENROLMENT09    ",
      "Where ITEMIDGROUP = 1 And CasteId in (1,2,3,4) ",
      "Group By SCHCODE, AC_YEAR, ITEMIDGROUP ",
  };
  p.insert(p.end(), rest.begin(), rest.end());
  return p;
}

}  // namespace

const datawindow::Catalogue& catalogue() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference. The build reads the constants above and must not be started from another file's
  // static initialisation, which may run before they exist.
  static const datawindow::Catalogue c = build_catalogue();
  return c;
}

// Also built once, on first use; the returned pieces can be joined in sequence to give the whole
// statement.
const std::vector<std::string>& enrolment_total_view_pieces() {
  static const std::vector<std::string> pieces = build_view_pieces();
  return pieces;
}

std::string enrolment_total_view_statement() {
  std::string s;
  // No separator is added, so the blanks at the ends of the pieces keep the words apart. Trimming
  // a piece could run FROM or Where into the text before it.
  for (const auto& p : enrolment_total_view_pieces()) s += p;
  return s;
}

}  // namespace kova::fmtexport
