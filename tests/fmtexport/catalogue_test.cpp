// The stored export queries on each engine: joins, filters, labels and columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "fmtexport/catalogue.h"
#include "runtime/data/names.h"
#include "tests/fmtexport/export_session.h"
#include "tests/fmtexport/fixture.h"
#include "tests/support/support.h"

namespace kova::fmtexport {
namespace {

using testing::kNextYear;
using testing::kS1;
using testing::kS2;
using testing::kS3;
using testing::kYear;

// One test body, every engine.
class StoredQueries : public ::testing::TestWithParam<std::string> {
 protected:
  // The view selects from Kova2k_Enrolment09, so it is made after the district is filled. A failed
  // ASSERT here keeps the test body from running on a half-made database.
  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE(GetParam());
    db_ = std::make_unique<testing::TestDatabase>(GetParam());
    ASSERT_EQ(tran_.connect({db_->url(), "", "", true}), sql::kSuccess) << tran_.error_text;
    testing::fill_small_district(tran_);
    ASSERT_EQ(tran_.execute_immediate(enrolment_total_view_statement()), sql::kSuccess) << tran_.error_text;
  }

  // Each call loads the one shared window again, so a table returned earlier must be read before
  // the next call. The transaction is given anew after every change of object, ahead of the
  // retrieve. A count of 0 rows passes, and only a negative result is a failure.
  const Table& retrieve(const std::string& entry, const std::vector<Value>& arguments) {
    dw_.set_data_object("D2_Kova2k_" + entry);
    dw_.set_trans_object(tran_);
    EXPECT_GE(dw_.retrieve(arguments), 0) << entry << ": " << dw_.error_text();
    return dw_.table();
  }

  // The cells of one column, by its name.
  std::vector<Value> column(const Table& t, const std::string& name) {
    // Names are compared exactly, letter case included: RTEInfo has "schcode" where EnrCasteMedium
    // has "SCHCODE". An unknown name adds a failure besides giving an empty list, so a misspelt
    // column cannot pass where a test expects no rows.
    std::vector<Value> out;
    for (std::size_t c = 0; c < t.columns.size(); ++c)
      if (t.columns[c].name == name) {
        // The values are copied out, so the list stays usable after the next retrieve. Only the
        // first column of the name is read, which matters for objects that have a name twice.
        for (const auto& row : t.rows) out.push_back(row[c].to_value());
        return out;
      }
    ADD_FAILURE() << "no column " << name;
    return out;
  }

  // Members are destroyed in reverse order, so the database declared first outlives the connection
  // and the window that use it.
  std::unique_ptr<testing::TestDatabase> db_;
  sql::Transaction tran_;
  datawindow::DataWindow dw_{&catalogue()};
};

// The engine's name becomes the end of the test's name, so it has to be unique and made of
// letters, digits or underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Engines, StoredQueries, ::testing::ValuesIn(testing::test_engines()),
                         [](const auto& info) { return info.param; });

using Values = std::vector<Value>;
// As an argument this stands for no choice of block, and as an expected value it stands for a cell
// that is null.
const Value null;

// This needs no engine, as it compares text only. Every blank counts, the doubled ones at the ends
// of the pieces included.
TEST(ViewStatement, IsTheConcatenationOfItsLiterals) {
  const std::vector<std::string> expected = {
      "Create Or Replace View Kova2k_V_Enrolment09_Total As ",
      "SELECT SCHCODE, AC_YEAR,  ITEMIDGROUP,   ",
      "Nvl( Sum( CPP_B), 0 ) CPP_B, Nvl( Sum( CPP_G), 0 ) CPP_G,  ",
      "Nvl( Sum( C1_B), 0 ) C1_B, Nvl( Sum( C1_G), 0 ) C1_G,  ",
      "Nvl( Sum( C2_B), 0 ) C2_B, Nvl( Sum( C2_G), 0 ) C2_G,  ",
      "Nvl( Sum( C3_B), 0 ) C3_B, Nvl( Sum( C3_G), 0 ) C3_G,  ",
      "Nvl( Sum( C4_B), 0 ) C4_B, Nvl( Sum( C4_G), 0 ) C4_G,  ",
      "Nvl( Sum( C5_B), 0 ) C5_B, Nvl( Sum( C5_G), 0 ) C5_G,  ",
      "Nvl( Sum( C6_B), 0 ) C6_B, Nvl( Sum( C6_G), 0 ) C6_G,  ",
      "Nvl( Sum( C7_B), 0 ) C7_B, Nvl( Sum( C7_G), 0 ) C7_G,  ",
      "Nvl( Sum( C8_B), 0 ) C8_B, Nvl( Sum( C8_G), 0 ) C8_G,  ",
      "Nvl( Sum( C9_B), 0 ) C9_B, Nvl( Sum( C9_G), 0 ) C9_G,  ",
      "Nvl( Sum( C10_B), 0 ) C10_B, Nvl( Sum( C10_G), 0 ) C10_G,  ",
      "Nvl( Sum( C11_B), 0 ) C11_B, Nvl( Sum( C11_G), 0 ) C11_G,  ",
      "Nvl( Sum( C12_B), 0 ) C12_B, Nvl( Sum( C12_G), 0 ) C12_G,   ",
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
  // The pieces are compared before the whole, so that a difference shows up in one short literal
  // instead of in one very long line.
  EXPECT_EQ(enrolment_total_view_pieces(), expected);
  // The pieces are joined with nothing between them, so each must bring its own blank: without the
  // one after "As", the text would run on as "AsSELECT".
  std::string whole;
  for (const auto& p : expected) whole += p;
  EXPECT_EQ(enrolment_total_view_statement(), whole);
}

// The view is first read directly and then through the object built on it, so a wrong figure can
// be traced to one or the other.
TEST_P(StoredQueries, TheViewSumsCastesOneToFourAndEnrolmentTotalReadsIt) {
  Row sums;
  // The view has one row for each school, year and item group, and the filter names the school
  // alone. The figures are therefore those of one year only as long as S1 has rows for a single
  // year in the view.
  ASSERT_EQ(tran_.select_into("Select C1_B, C1_G, Tot1To5B, Tot1To8G, C12_B From Kova2k_V_Enrolment09_Total "
                              "Where SchCode = :s",
                              {kS1}, sums),
            sql::kSuccess)
      << tran_.error_text;
  // Tot1To5B is 7 + 0 + 0 + 0 + 0 = 7 and Tot1To8G is 2 with seven zeros added. Each sum goes
  // through Nvl before the addition, since a single null term would make the whole total null.
  EXPECT_EQ(sums, (Row{7, 2, 7, 2, 0})) << "caste 5 is left out; missing classes sum to 0";

  // No code joins here: S3, whose category has no description row, stays.
  const Table& t = retrieve("Enrolment09_Total", {kYear, null});
  // S2 is missing here and S3 is missing from Master below, so neither list can stand in for the
  // other.
  EXPECT_EQ(column(t, "SchCode"), (Values{kS1, kS3}));
  EXPECT_EQ(column(t, "C1_B"), (Values{7, 6}));
  // This retrieve replaces the table that t refers to, so the checks on t have to stay above it.
  EXPECT_EQ(column(retrieve("Master", {kYear, null}), "SchCode"), (Values{kS1, kS2})) << "the code joins drop S3";
}

// A null block leaves the filter open and gives the schools of both blocks, while a code gives its
// own block's only. Block "03" has no school: the retrieve returns 0 rows, which is no error, and
// the column is found but empty.
TEST_P(StoredQueries, BlockCodeAgainstNull) {
  struct Case {
    Value block;
    Values codes;
  } cases[] = {{null, {kS1, kS3}}, {"01", {kS1}}, {"02", {kS3}}, {"03", {}}};
  // The third argument changes nothing for this object: with a null block, the test above gets the
  // same two schools from two arguments.
  for (const auto& c : cases)
    EXPECT_EQ(column(retrieve("Enrolment09_Total", {kYear, c.block, 0}), "SchCode"), c.codes) << c.block.as_text();
}

TEST_P(StoredQueries, LabelTablesAndNullAsCodes) {
  const Table& m = retrieve("Master", {kYear, null});
  // Each pair below holds the values of S1 and S2, in that order, which are the two schools Master
  // keeps.
  EXPECT_EQ(column(m, "RurUrb"), (Values{"Rural", "No Response"}));
  EXPECT_EQ(column(m, "SchType"), (Values{"Co-Educational", "No Response"}));
  EXPECT_EQ(column(m, "SchStatus"), (Values{"Operational", "Closed"})) << "a null status counts as closed";
  EXPECT_EQ(column(m, "PPrim_YN"), (Values{"No", "No"}));
  // The _Desc columns are filled from joined code tables and not from label lists. A code without
  // a row there costs the school its whole row, as it does S3, while a code without a label only
  // empties the cell.
  EXPECT_EQ(column(m, "SchCat_Desc"), (Values{"SchCat one", "SchCat one"}));
  EXPECT_EQ(column(m, "ResiType_Desc"), (Values{"ResiType one", "ResiType one"}));
  EXPECT_EQ(column(m, "SuppVar1"), (Values{"g1", "g1"}));
  EXPECT_EQ(column(m, "ANGANWADI_YN"), (Values{"No Response", "No Response"}));

  // Block "02" leaves S3 alone, hence the single value. The window is loaded again here, so m must
  // not be read from this line on.
  const Table& e = retrieve("Enrolment09_Total", {kYear, "02"});
  EXPECT_EQ(column(e, "RurUrb"), (Values{null})) << "a code outside the table gives an empty value";

  const Table& t = retrieve("Teacher", {kYear, null});
  EXPECT_EQ(column(t, "TchCode"), (Values{"T01"}));
  EXPECT_EQ(column(t, "TchName"), (Values{"Asha Rao"}));
  EXPECT_EQ(column(t, "Gender"), (Values{"No Response"}));
  // The date comes out as text with dashes and a four-digit year, although the column's name ends
  // in YY.
  EXPECT_EQ(column(t, "DOB_DDMMYY"), (Values{"05-03-1970"}));
  EXPECT_EQ(column(t, "TchCaste_Desc"), (Values{"TchCaste one"}));
  EXPECT_EQ(column(t, "DEPUTATION_YN"), (Values{null})) << "no null rule for this one";
  EXPECT_EQ(column(t, "CWSNTRAINED_YN"), (Values{"No"}));
  // This one teacher row shows that the rule for a missing answer belongs to the column: one gives
  // "No Response", another "No" and a third stays null. A single rule for all the columns would
  // break some of them.
  EXPECT_EQ(column(t, "DISTYPE"), (Values{"No Response"}));

  const Table& mdm = retrieve("MDM", {kYear, null});
  EXPECT_EQ(column(mdm, "MDM_MAINTAINER"), (Values{"Not Applicable"})) << "null as 0";
  EXPECT_EQ(column(mdm, "FUEL_USED"), (Values{"No Response"}));
  // Two steps follow each other: the null becomes 9, then 9 is looked up and not found, which
  // gives null again. The result looks just like a column without a null rule, such as
  // DEPUTATION_YN above.
  EXPECT_EQ(column(mdm, "KGBV_MODEL"), (Values{null})) << "null as 9, which has no label";
  EXPECT_EQ(column(mdm, "MEALSINSCH"), (Values{"Provided & prepared in school premises"}));

  const Table& r = retrieve("Repeaters09", {kYear, null});
  // The next three checks read the same four rows, so the values at one position belong together:
  // the third row is group 2, "Repeaters out of Total", "Muslim Minority".
  EXPECT_EQ(column(r, "ItemIdGroup"), (Values{1, 1, 2, 3}));
  EXPECT_EQ(column(r, "GroupDesc"), (Values{"Repeaters by Caste", "Repeaters by Caste", "Repeaters out of Total",
                                            "Repeaters by Reason (out of Total)"}));
  // The item is read against the labels of its row's group, so the column gives a caste in group 1
  // but a reason, "Fail", in group 3. The second row's item has no label in its group and stays
  // null.
  EXPECT_EQ(column(r, "CasteDesc"), (Values{"SC", null, "Muslim Minority", "Fail"}));

  const Table& p = retrieve("PopDropByAge", {kYear, null});
  // The two columns without a name are read by position, so the table has to have them first.
  // Asking column() for an empty name would give only the first of the two.
  ASSERT_GE(p.columns.size(), 4u);
  EXPECT_EQ(p.columns[2].name, "");
  EXPECT_EQ(p.columns[3].name, "");
  // A column without a name still has a heading, so the two must not be taken for the same thing.
  EXPECT_EQ(p.columns[2].heading, "Kova2k Popdropbyage Codeid");
  EXPECT_EQ(p.rows.at(0)[2], Value("Village Level"));
  EXPECT_EQ(p.rows.at(0)[3], Value("Never Enrolled Data"));

  // The third argument picks the incentive type. Type 2 has one row and type 0 has none in this
  // district, where no incentive row has a null type.
  EXPECT_EQ(column(retrieve("incentives09", {kYear, null, 2}), "Grade"), (Values{"Primary"}));
  EXPECT_EQ(retrieve("incentives09", {kYear, null, 0}).rows.size(), 0u);
}

// Three objects built on the school list are compared here: one keeps schools that have no detail
// rows, one drops them, and one must not repeat a school that has several master years.
TEST_P(StoredQueries, JoinsOnTheYearKeepSchoolsWithoutRows) {
  // Every school of the year, joined to its caste-medium rows of that year.
  // The query leaves the order open: each school's year and count by its name.
  const Table& all = retrieve("EnrCasteMedium", {kYear, "02"});
  // The three lists come from one table, so the same index means the same row in each of them.
  const Values names = column(all, "SCHNAME"), years = column(all, "AC_YEAR"), counts = column(all, "C1_SEC");
  // A multimap keeps a second row under the same school name, so a join that doubled S1 would show
  // up. A plain map would hide it.
  std::multimap<std::string, Values> by_name;
  for (std::size_t i = 0; i < names.size(); ++i) by_name.insert({names[i].as_text(), {years[i], counts[i]}});
  const std::string school = "School ";
  // The year has to be part of the join's condition. Tested after the join, it would throw out S2
  // and S3, because their detail year is null.
  EXPECT_EQ(by_name, (std::multimap<std::string, Values>{
                         {school + kS1, {kYear, 2}}, {school + kS2, {null, null}}, {school + kS3, {null, null}}}))
      << "year-only: the block argument is not used; S1's row of the next year stays out";
  // The query keeps every school of the year, so the single value also shows that only one school
  // has a master row in the next year.
  EXPECT_EQ(column(retrieve("EnrCasteMedium", {kNextYear, null}), "C1_SEC"), (Values{3}));

  // Unlike EnrCasteMedium, this object drops the schools without caste-medium rows, so S2 and S3
  // are gone.
  const Table& same_year = retrieve("EnrCasteMedium_1", {kYear, null});
  EXPECT_EQ(column(same_year, "SCHCODE"), (Values{kS1}));

  // The join to the master rows has to match the year as well as the school. On the school alone,
  // S1's one row would pair with both of its master years and come out twice.
  const Table& rte = retrieve("RTEInfo", {kYear, null});
  EXPECT_EQ(column(rte, "schcode"), (Values{kS1})) << "once, though S1 has two master years";
  EXPECT_EQ(column(rte, "workdays_pr"), (Values{200}));
}

TEST_P(StoredQueries, CasteAndVariableRanges) {
  struct Case {
    Value caste;
    Values descriptions;
  } castes[] = {{2, {"SC"}}, {4, {}}};
  // The third argument is the caste. Caste 4 has no rows here and gives an empty list, not an
  // error.
  for (const auto& c : castes)
    EXPECT_EQ(column(retrieve("EnrAgeByCaste", {kYear, null, c.caste}), "CasteDesc"), c.descriptions);
  // A null caste is listed as 0 and retrieved with it, after the known
  // castes as Oracle sorts a null, on every engine.
  EXPECT_EQ(column(retrieve("EnrAgeByCaste", {kYear, null, 0}), "CasteId"), (Values{0, null}));
  // The same for an incentive type, where the engine's key lets it be null.
  if (tran_.execute("Insert Into Kova2k_Incentives09 (SchCode, Ac_Year, GRADEPRUPR, INCENT_TYPE, GEN_B) "
                    "Values (:s, :y, 8, Null, 3)",
                    {kS1, kYear}) == sql::kSuccess) {
    // The value 3 is the one just inserted, so the row found is the one with the null type.
    // Without it the same arguments give no rows, as the label test shows.
    EXPECT_EQ(column(retrieve("incentives09", {kYear, null, 0}), "GEN_B"), (Values{3}));
  }
  // The block still applies to rows of caste 0 and of a null caste. If the null case were added as
  // an Or outside the other conditions, rows of other blocks would come through.
  EXPECT_EQ(retrieve("EnrAgeByCaste", {kYear, "02", 0}).rows.size(), 0u);

  // Only variables 50 and 120 are visible, so the four ranges below can hold no other.
  EXPECT_EQ(column(retrieve("suppvar", {kYear, null}), "VARID"), (Values{50, 120})) << "hidden variables left out";
  struct Range {
    const char* entry;
    Values ids;
  } ranges[] = {{"suppvarentry1to50", {50}},
                {"suppvarentry51to100", {}},
                {"suppvarentry101to150", {120}},
                {"suppvarentry151to200", {}}};
  // Variable 50 sits on the upper bound of the first range, which shows that the bound is
  // inclusive and that the next range does not list the variable again.
  for (const auto& r : ranges) EXPECT_EQ(column(retrieve(r.entry, {kYear, null}), "VARID"), r.ids) << r.entry;
  // VARVALUE occurs twice among this object's columns, and column() would stop at the first. The
  // loop collects both from the first row, in column order.
  const Table& entries = retrieve("suppvarentry1to50", {kYear, null});
  Row values;
  for (std::size_t c = 0; c < entries.columns.size(); ++c)
    if (entries.columns[c].name == "VARVALUE") values.push_back(entries.rows.at(0)[c].to_value());
  EXPECT_EQ(values, (Row{"v50", "own"})) << "the school's value, then the variable's own";
}

// ---- every object on the demo district ------------------------------------------

// Names in the brace notation; "-" stands for a column without a name.
std::vector<std::string> expected_names(const std::string& patterns) {
  // A pattern such as C{1..12}_{B,G} stands for 12 x 2 = 24 names.
  auto names = expand_name_patterns(patterns);
  // Blanks separate the names in a pattern, so an empty name could not be written there. The dash
  // holds its place until this step.
  for (auto& n : names)
    if (n == "-") n.clear();
  return names;
}

// These shared parts end with a blank, so that the next part can be appended directly. Without it,
// the last name of one part would merge with the first name of the next.
const std::string kHeader =
    "BLKCD BlkName VILCODE VilName SchCode Ac_Year SchName RurUrb CLCODE SCHCAT SchType SCHMGT EDUBLKCD HABITCD "
    "ACONSTCD MUNICIPALCD CITY SchStatus ";
// This stops short of SchStatus because Master has PNCHCD between CITY and SchStatus. kDescribed
// adds the column for the objects where it follows CITY at once.
const std::string kDescribedHead =
    "BLKCD BlkName VILCODE VilName SchCode Ac_Year SchName RurUrb CLCODE SCHCAT SchCat_Desc SchType SCHMGT "
    "SchMgt_Desc EDUBLKCD HABITCD ACONSTCD MUNICIPALCD CITY ";
const std::string kDescribed = kDescribedHead + "SchStatus ";
const std::string kClasses = "C{1..12}_{B,G} ";
// Some objects write C1B where others write C1_B. The names are compared exactly, so the two sets
// cannot be exchanged.
const std::string kCompactClasses = "C{1..12}{B,G} ";
// There is no blank at the end of this one, so it can only stand last in a list.
const std::string kVariable = "VARGROUP VARSEQ VARDESC VARTYPE VARLEN VARVALUE VARVALIDATION VISIBLE_YN";
const std::string kCasteMediumHead = "SCHCODE AC_YEAR MEDIUM SCHMGT SCHCAT RURURB CLCODE SCHTYPE ";

// The entry is the object's name without its "D2_Kova2k_" prefix, which the test puts in front.
// The columns are in the order in which the object returns them.
struct Expected {
  const char* entry;
  std::string columns;
};

// An object added to the catalogue needs a line here as well, since the test compares the counts.
// The strings above have to stay above, because the globals of one file are initialised in the
// order of their definition.
const Expected kObjects[] = {
    {"Master", kDescribedHead +
                   "PNCHCD SchStatus PINCODE PANCHYAT DISTHQ DISTCRC YEARESTD LOWCLASS HIGHCLASS PPrim_YN PPSTUDENT "
                   "PPTEACHER ANGANWADI_YN ANGANWADI_STU ANGANWADI_TCH SCHRESI RESITYPE ResiType_Desc SHIFTSCH "
                   "WORKDAYS NOINSPECT VISITSCRC VISITSBRC NMEETCRC NMEETBRC CONTI_R CONTI_E TLM_R TLM_E FUNDS_E "
                   "FUNDS_R OSRC_E OSRC_R MEDINSTR1 MEDINSTR2 MEDINSTR3 MEDINSTR4 SCHMNTCGRANT_R SCHMNTCGRANT_E "
                   "TLE_R TLE_E POSTALADDR STDCODE1 PHONE1 MOBILE1 STDCODE2 PHONE2 MOBILE2 EMAIL WEBSITE TCHSANCT "
                   "TCHPOSN PARAPOSN NTSANCT NTPOSN PARASANCT_ELE TCHSANCT_SEC TCHPOSN_SEC PARASANCT_SEC "
                   "PARAPOSN_SEC TCHSANCT_HSEC TCHPOSN_HSEC PARASANCT_HSEC PARAPOSN_HSEC NTSANCT_SEC NTPOSN_SEC "
                   "NTSANCT_HSEC NTPOSN_HSEC SuppVar1 SuppVar2 SuppVar3 SuppVar4 SuppVar5"},
    {"Bldeqp09",
     kDescribed + "PNCHCD PANCHYAT BLDSTATUS BldStatus_Desc ToiletTot ToiletFunc ToiletBoys TOILETB_FUNC ToiletGirl "
                  "TOILETG_FUNC ToiletComm TOILETC_FUNC ELECTRICYN BOUNDWALL BOOKBANK PGROUND WATER WATER_FUNC_YN "
                  "MEDCHECK RAMPSYN LAND4CLS_YN HMROOM_YN CAL_YN NUMBBOARD ANANDCLASS TOTCOMP TOTCOMP_FUNC TotClsRoom "
                  "CLGOOD CLMAJOR CLMINOR CLGOOD_PPU CLMINOR_PPU CLMAJOR_PPU CLGOOD_KUC CLMINOR_KUC CLMAJOR_KUC "
                  "CLGOOD_TNT CLMINOR_TNT CLMAJOR_TNT TotOthRoom OTGOOD OTMAJOR OTMINOR OTGOOD_PPU OTMINOR_PPU "
                  "OTMAJOR_PPU OTGOOD_KUC OTMINOR_KUC OTMAJOR_KUC OTGOOD_TNT OTMINOR_TNT OTMAJOR_TNT CLSUNDERCONST "
                  "FURN4TCH FURN4STU EqSupVar{1..10}"},
    {"Teacher", kDescribed +
                    "SLNO TchCode TchName Gender DOB_DDMMYY CASTE TchCaste_Desc CATEGORY TchCat_Desc YOJ QUALACAD "
                    "TchAQual_Desc QUALPROF TchPQual_Desc CLSTAUGHT TchClsTaught_Desc MAINTAUGHT TchSubTaught_Desc "
                    "MAINTAUGHT1 MATHUPTO ENGUPTO TRNBRC TRNCRC TRNDIET TRNOTHER NONTCHASS WORKINGSINCE POST_STATUS "
                    "DISABILITY_TYPE DISTYPE DEPUTATION_YN SCIENCEUPTO CWSNTRAINED_YN UDV{1..10}"},
    {"Enrolment09_Total", kHeader + kClasses},
    {"Attendance09", kHeader + "ItemIdGroup IdGroup CasteId CasteDesc " + kClasses},
    {"Disability09", kHeader + "DISABILITY_TYPE " + kClasses},
    {"enrolment09_bycaste", kHeader + "ItemIdGroup CasteId " + kClasses + "CasteDesc"},
    {"Repeaters09", kHeader + "ItemIdGroup GroupDesc ItemId CasteDesc " + kClasses},
    {"NewAdd", kHeader + "CURNEW_{1..8}{B,G} CURTC_{1..8}{B,G} PRVNEW_{1..8}{B,G} PRVTC_{1..8}{B,G} "
                         "CURNEW_9B CURNEW_9G CURTC_9B CURTC_9G PRVNEW_9B PRVNEW_9G PRVTC_9B PRVTC_9G "
                         "CURNEW_10B CURNEW_10G CURTC_10B CURTC_10G PRVNEW_10B PRVNEW_10G PRVTC_10B PRVTC_10G "
                         "CURNEW_11B CURNEW_11G CURTC_11B CURTC_11G PRVNEW_11B PRVNEW_11G PRVTC_11B PRVTC_11G "
                         "CURNEW_12B CURNEW_12G CURTC_12B CURTC_12G PRVNEW_12B PRVNEW_12G PRVTC_12B PRVTC_12G"},
    {"MDM", kDescribed + "SUPPLIER_NAME MDM_MAINTAINER TAGGED_YN KitShed FUEL_USED Water4MDM MEALSINSCH NPEGEL_YN "
                         "KGBV_MODEL UTENSILS_YN MDMVAR{1..5} KITDEVGRANT_YN"},
    {"Examination09",
     kDescribed + "ITEMID IDDesc C5B_GEN C5G_GEN C8B_GEN C8G_GEN C5B_SC C5G_SC C8B_SC C8G_SC C5B_ST C5G_ST C8B_ST "
                  "C8G_ST C5B_OBC C5G_OBC C8B_OBC C8G_OBC C5B_MIN C5G_MIN C8B_MIN C8G_MIN C10B_GEN C10G_GEN C12B_GEN "
                  "C12G_GEN C10B_SC C10G_SC C12B_SC C12G_SC C10B_ST C10G_ST C12B_ST C12G_ST C10B_OBC C10G_OBC "
                  "C12B_OBC C12G_OBC C10B_MIN C10G_MIN C12B_MIN C12G_MIN"},
    {"enrmedinstr", kDescribed + "MEDSEQ MedInstr " + kCompactClasses},
    {"Population",
     "bvhcode ac_year codeid tot610b tot610g tot1113b tot1113g sc610b sc610g sc1113b sc1113g st610b st610g st1113b "
     "st1113g obc610b obc610g obc1113b obc1113g gen610b gen610g gen1113b gen1113g chkbit min610b min610g min1113b "
     "min1113g"},
    {"EnrCasteMedium", kCasteMediumHead +
                           "C{1..8}_SEC CPPGB CPPGG CPPCB CPPCG CPPTB CPPTG CPPOB CPPOG CPPMB CPPMG C{1..8}G{B,G} "
                           "C{1..8}C{B,G} C{1..8}T{B,G} C{1..8}O{B,G} C{1..8}_TOT{B,G} CPP_TOTB CPP_TOTG C{1..8}M{B,G} "
                           "SCHNAME"},
    {"EnrCasteMedium_1", kCasteMediumHead +
                             "C{9..12}_SEC C9GB C9GG C9CB C9CG C9TB C9TG C9OB C9OG C10GB C10GG C10CB C10CG C10TB C10TG "
                             "C10OB C10OG C11{G,C,T,O}{B,G} C12{G,C,T,O}{B,G} C{9..12}_TOT{B,G} C{9..12}M{B,G} "
                             "V1C{1..8}{B,G} V2C{1..8}{B,G} V3C{1..8}{B,G} V1CPPB V1CPPG V2CPPB V2CPPG V3CPPB V3CPPG "
                             "V1C9B V1C9G V2C9B V2C9G V3C9B V3C9G V{1..3}C10{B,G} V{1..3}C11{B,G} V{1..3}C12{B,G} "
                             "CHKBIT SCHNAME"},
    {"PopDropByAge", "BVHCODE AC_YEAR - - AGEID GENB GENG SCB SCG STB STG OBCB OBCG MINB MING V1B V1G V2B V2G V3B V3G"},
    {"RTEInfo",
     "schcode ac_year workdays_pr workdays_upr schhrschild_pr schhrschild_upr schhrstch_pr schhrstch_upr cce_yn "
     "pcr_maintained pcr_shared wsec25p_applied wsec25p_enrolled aidrecd stuadmitted smc_yn smcmem_m smcmem_f "
     "smsparents_m smsparents_f smcnomlocal_m smcnomlocal_f smcmeetings smcsdp_yn smschildrec_yn smcbankac_yn "
     "smcbank smcbankbranch smcacno ifsccode spltrg_cy_enrolled_b spltrg_cy_enrolled_g spltrg_cy_provided_b "
     "spltrg_cy_provided_g spltrg_py_enrolled_b spltrg_py_enrolled_g spltrg_py_provided_b spltrg_py_provided_g "
     "spltrg_by spltrg_place spltrg_type spltrg_totev spltrg_evtrnd spltrg_material_yn txtbkrecd_yn txtbkmnth "
     "txtbkyear acstartmnth schname"},
    {"NewAdmGrd1",
     "schcode ac_year age4_b age4_g age5_b age5_g age6_b age6_g age7_b age7_g age8_b age8_g tot_b tot_g samesch_b "
     "samesch_g othersch_b othersch_g ecce_b ecce_g schname"},
    {"TxtBkTleSports", "schcode ac_year itemid c{1..12} schname"},
    {"suppvar", "VARID " + kVariable},
    {"suppvarentry1to50", kDescribed + "VARID VARVALUE " + kVariable},
    {"suppvarentry51to100", kDescribed + "VARID VARVALUE " + kVariable},
    {"suppvarentry101to150", kDescribed + "VARID VARVALUE " + kVariable},
    {"suppvarentry151to200", kDescribed + "VARID VARVALUE " + kVariable},
    {"EnrAgeByCaste", kHeader + "CasteId CasteDesc AgeId " + kCompactClasses},
    {"incentives09", kDescribed + "Grade INCENT_TYPE GEN_B GEN_G SC_B SC_G ST_B ST_G OBC_B OBC_G MIN_B MIN_G"},
};

// The demo district with the view, on the engine of the test.
class DemoDistrict : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    KOVA_SKIP_WITHOUT_ENGINE(GetParam());
    // The demo made once for the test program; each test works on a copy of it.
    db_ = std::make_unique<testing::TestDatabase>(
        GetParam(), testing::shared_database("the demo district", GetParam(), testing::make_demo_district));
    ASSERT_EQ(tran.connect({db_->url(), "", "", true}), sql::kSuccess) << tran.error_text;
    // Enrolment09_Total reads this view, so the view has to exist before the objects are run.
    ASSERT_EQ(tran.execute_immediate(enrolment_total_view_statement()), sql::kSuccess) << tran.error_text;
  }
  std::unique_ptr<testing::TestDatabase> db_;
  sql::Transaction tran;
};
INSTANTIATE_TEST_SUITE_P(Engines, DemoDistrict, ::testing::ValuesIn(testing::test_engines()),
                         [](const auto& info) { return info.param; });

TEST_P(DemoDistrict, EveryObjectRunsWithItsColumnsInOrder) {
  // The loop below only visits the objects listed in this file, so the count is what reveals one
  // that the list lacks.
  EXPECT_EQ(catalogue().objects().size(), std::size(kObjects));
  const std::string year = schema::DemoOptions{}.years.front();
  for (const auto& o : kObjects) {
    SCOPED_TRACE(o.entry);
    // A new window for each object keeps the columns or the error text of one from being taken for
    // those of the next.
    datawindow::DataWindow dw(&catalogue());
    ASSERT_EQ(dw.set_data_object("D2_Kova2k_" + std::string(o.entry)), 1);
    dw.set_trans_object(tran);
    // The incentive types of the demo start at 1; caste 0 is the all-categories rows.
    const Value third = std::string(o.entry) == "incentives09" ? 1 : 0;
    // Every object gets the same three arguments, even one that uses fewer. At least one row is
    // demanded, so a statement that runs but joins everything away fails too.
    EXPECT_GT(dw.retrieve({year, Value(), third}), 0) << dw.error_text();
    std::vector<std::string> names;
    for (const auto& c : dw.table().columns) names.push_back(c.name);
    // The whole list is compared, so a column that moved, changed its letter case or gained a name
    // fails as surely as a missing one.
    EXPECT_EQ(names, expected_names(o.columns));
  }
}

// The three mended objects on the demo district, against rows worked out
// from its rules: 60 schools a year, 50 of them in both years, one RTE row
// per school and year; schools 0100103 and 0300404 (no caste-medium rows)
// and 0200101 (rows in the last year only) have none for 2009-10, where 70
// caste-medium rows remain; three ages of caste 0 per school and one row of
// unknown caste for every third school (20).
TEST_P(DemoDistrict, MendedObjectsGiveTheRowsOfTheYear) {
  datawindow::DataWindow dw(&catalogue());
  // As in the class above, all the calls share one window, so each table is checked in full before
  // the next retrieve replaces it.
  auto retrieve = [&](const std::string& entry, const std::vector<Value>& arguments) -> const Table& {
    dw.set_data_object("D2_Kova2k_" + entry);
    dw.set_trans_object(tran);
    EXPECT_GE(dw.retrieve(arguments), 0) << entry << ": " << dw.error_text();
    return dw.table();
  };
  // The rows of one school, as {column: value} of the named columns.
  auto rows_of = [](const Table& t, const std::string& code_column, const std::string& code,
                    const std::vector<std::string>& names) {
    // The values are picked in the order of the table's columns and not in the order of the names
    // asked for, so expected rows must follow the table. A name the table lacks gives a shorter
    // row, and a missing code column gives no rows.
    std::vector<Row> out;
    for (const auto& row : t.rows) {
      Row picked;
      bool match = false;
      for (std::size_t c = 0; c < t.columns.size(); ++c) {
        if (t.columns[c].name == code_column) match = row[c] == Value(code);
        for (const auto& n : names)
          if (t.columns[c].name == n) picked.push_back(row[c].to_value());
      }
      // The code column may come after some of the picked ones, so a row is kept or dropped only
      // once all its columns have been seen.
      if (match) out.push_back(picked);
    }
    return out;
  };
  const char* const year = "2009-10";

  const Table& rte = retrieve("RTEInfo", {year, Value()});
  EXPECT_EQ(rte.rows.size(), 60u) << "one row per school, not one per master year";
  // The comparison is with a list of exactly one row, so a second row for the school would fail
  // even with the same figures.
  EXPECT_EQ(rows_of(rte, "schcode", "0100403", {"ac_year", "workdays_pr"}), (std::vector<Row>{{year, 207}}));

  const Table& medium = retrieve("EnrCasteMedium", {year});
  // School 0200101 does have rows, but in the other year. A filter on the year placed after the
  // join would lose it and the other two, leaving 70 rows.
  EXPECT_EQ(medium.rows.size(), 73u) << "the 70 rows of the year and one empty row for each of 3 schools";
  // The empty rows are those schools' (known by their names: the detail
  // columns, the school code among them, are empty).
  std::multiset<std::string> empty_names, expected_names;
  // Columns 0 and 1 are the school code and the year, and the last column is the school's name.
  // The name comes from the master side of the join, so it is filled even where the rest is empty.
  for (const auto& row : medium.rows)
    if (row[0].is_null() && row[1].is_null()) empty_names.insert(row[row.size() - 1].as_text());
  // An empty row carries no code, so the three codes are turned into names through the master
  // table. The multisets keep schools that happen to share a name apart.
  for (const char* code : {"0100103", "0300404", "0200101"}) {
    Row name;
    ASSERT_EQ(
        tran.select_into("Select SchName From Kova2k_Master Where SchCode = :c And Ac_Year = :y", {code, year}, name),
        sql::kSuccess);
    expected_names.insert(name.at(0).as_text());
  }
  EXPECT_EQ(empty_names, expected_names);
  // The rows with a null year are the three empty ones checked above, so only the others must
  // carry the year asked for.
  for (const auto& row : medium.rows) {
    if (!row[1].is_null()) {
      EXPECT_EQ(row[1], Value(year)) << "no row of another year";
    }
  }

  const Table& caste0 = retrieve("EnrAgeByCaste", {year, Value(), 0});
  // With 60 schools in the year, that is 60 x 3 + 60 / 3 = 200.
  EXPECT_EQ(caste0.rows.size(), 200u) << "180 rows of caste 0 and 20 of an unknown caste";
  std::vector<Row> unknown;
  // School 0100101 has rows of caste 0 as well as one of unknown caste, and the argument 0 brings
  // both. CasteId comes before AgeId and C1B in the table, so it is row[0], and its null picks out
  // the unknown one.
  for (const auto& row : rows_of(caste0, "SchCode", "0100101", {"CasteId", "AgeId", "C1B"}))
    if (row[0].is_null()) unknown.push_back(row);
  EXPECT_EQ(unknown, (std::vector<Row>{{Value(), 6, 32}}));
}

}  // namespace
}  // namespace kova::fmtexport
