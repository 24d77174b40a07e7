// The utility's command line as the dump window builds it, and its masked copy.
#include <gtest/gtest.h>

#include "dumptool/utility_command.h"

namespace kova::dumptool {
namespace {

const std::set<std::string> kExportDesign = {"cbx_user", "cbx_cmp", "cbx_grants", "cbx_indx", "cbx_rows", "cbx_cons"};
const std::set<std::string> kImportDesign = kExportDesign;  // the same boxes are ticked in both modes

std::set<std::string> with(std::set<std::string> boxes, std::initializer_list<const char*> add,
                           std::initializer_list<const char*> remove = {}) {
  for (const char* b : add) boxes.insert(b);
  for (const char* b : remove) boxes.erase(b);
  return boxes;
}

const char* const kAllExportTables =
    "Tables=( Kova2k_District, Kova2k_Block, Kova2k_Village, Kova2k_Cluster, Kova2k_School, Kova2k_Habitation, "
    "Kova2k_Panchayat, Kova2k_Master, Kova2k_Teacher, Kova2k_EnrCentXam, Kova2k_EnrolAge, Kova2k_EnrolAge2, "
    "Kova2k_Disability, Kova2k_Incentives, Kova2k_Population, Kova2k_StateList, Kova2k_DistList, "
    "Kova2k_CustomQry, Kova2k_GenBDict, Kova2k_GenCDict, Kova2k_GenVDict, Kova2k_GenSDict, Kova2k_GenBTbl, "
    "Kova2k_GenCTbl, Kova2k_GenSTbl, Kova2k_GenVTbl, Kova2k_Query, Kova2k_RepInfo, Kova2k_VarSettings, "
    "Kova2k_VilDisable, Kova2k_VilHHld, Kova2k_VilInst )";
const char* const kAllImportTables =
    "Tables=( Kova2k_District, Kova2k_Block, Kova2k_Village, Kova2k_Cluster, Kova2k_School, Kova2k_General, "
    "Kova2k_Teacher, Kova2k_EnrCentXam, Kova2k_EnrolAge, Kova2k_EnrolAge2, Kova2k_Disability )";

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Expected lines are written with {pw} where the password goes: the real line
// carries it, the shown copy a mask.
TEST(UtilityCommandLine, EdgeCasesExactlyAndMasked) {
  struct Case {
    const char* name;
    UtilityMode mode;
    UtilityInputs in;
    std::string expected;
  } cases[] = {
      {"export, design-time state, dated names",
       UtilityMode::Export,
       {"Exp.Exe", "ExpDat_14Dec2010.Dmp", "ExpDat_14Dec2010.Log", "KOVA", "Tiger77", "", kExportDesign},
       "Exp.Exe UserId=KOVA/{pw} File=ExpDat_14Dec2010.Dmp Compress=Y  Grants=Y  Indexes=Y  Rows=Y  Constraints=Y "
       " Log=ExpDat_14Dec2010.Log Owner=KOVA"},
      {"export, Full",
       UtilityMode::Export,
       {"Exp.Exe", "a.dmp", "a.log", "KOVA", "Tiger77", "", with(kExportDesign, {"cbx_full"}, {"cbx_user"})},
       "Exp.Exe UserId=KOVA/{pw} File=a.dmp Compress=Y  Grants=Y  Indexes=Y  Rows=Y  Constraints=Y  Log=a.log"
       " Full=Y  "},
      {"export, Tables",
       UtilityMode::Export,
       {"Exp.Exe", "a.dmp", "a.log", "KOVA", "Tiger77", "", with(kExportDesign, {"cbx_tbls"}, {"cbx_user"})},
       std::string("Exp.Exe UserId=KOVA/{pw} File=a.dmp Compress=Y  Grants=Y  Indexes=Y  Rows=Y  Constraints=Y "
                   " Log=a.log Full=N ") +
           kAllExportTables + " "},
      {"import, design-time state",
       UtilityMode::Import,
       {"Imp.Exe", "ExpDat.Dmp", "ExpLog.Log", "KOVA", "Tiger77", "", kImportDesign},
       "Imp.Exe UserId=KOVA/{pw} File=ExpDat.Dmp Ignore=N  Grants=Y  Rows=Y  Log=ExpLog.Log"},
      {"import, Tables, Ignore, export-only boxes unticked",
       UtilityMode::Import,
       {"Imp.Exe", "ExpDat.Dmp", "ExpLog.Log", "KOVA", "Tiger77", "",
        with(kImportDesign, {"cbx_tbls", "cbx_ownr"}, {"cbx_user", "cbx_cmp", "cbx_indx", "cbx_cons"})},
       std::string("Imp.Exe UserId=KOVA/{pw} File=ExpDat.Dmp Ignore=Y  Grants=Y  Rows=Y  Log=ExpLog.Log Full=N ") +
           kAllImportTables},
      {"import, Full, Grants and Rows unticked",
       UtilityMode::Import,
       {"Imp.Exe", "d", "l", "KOVA", "Tiger77", "", {"cbx_full"}},
       "Imp.Exe UserId=KOVA/{pw} File=d Ignore=N  Grants=N  Rows=N  Log=l Full=Y "},
      {"connect string of spaces is left out",
       UtilityMode::Export,
       {"Exp.Exe", "a.dmp", "a.log", "KOVA", "Tiger77", "   ", kExportDesign},
       "Exp.Exe UserId=KOVA/{pw} File=a.dmp Compress=Y  Grants=Y  Indexes=Y  Rows=Y  Constraints=Y  Log=a.log"
       " Owner=KOVA"},
      {"connect string appended untrimmed; its blanks quote the argument",
       UtilityMode::Import,
       {"Imp.Exe", "a.dmp", "a.log", "KOVA", "Tiger77", " @kovadb ", kImportDesign},
       "Imp.Exe UserId=\"KOVA/{pw} @kovadb \" File=a.dmp Ignore=N  Grants=Y  Rows=Y  Log=a.log"},
      {"fields trimmed of spaces only",
       UtilityMode::Export,
       {"  Exp.Exe  ", "  a b.dmp ", " \ta.log\t ", "KOVA", "Tiger77", "", kExportDesign},
       "Exp.Exe UserId=KOVA/{pw} File=\"a b.dmp\" Compress=Y  Grants=Y  Indexes=Y  Rows=Y  Constraints=Y  "
       "Log=\"\ta.log\t\" Owner=KOVA"},
      {"blanks and quotes in fields reach the utility as one argument each",
       UtilityMode::Import,
       {"C:\\Program Files\\Imp.Exe", "C:\\My Dumps\\", "say \"hi\".log", "KOVA", "Tiger77", "", {}},
       "\"C:\\Program Files\\Imp.Exe\" UserId=KOVA/{pw} File=\"C:\\My Dumps\\\\\" Ignore=N  Grants=N  Rows=N  "
       "Log=\"say \\\"hi\\\".log\""},
      {"Compress unticked, Indexes as its box says; Ignore has no effect",
       UtilityMode::Export,
       {"Exp.Exe", "a.dmp", "a.log", "KOVA", "Tiger77", "", with(kExportDesign, {"cbx_ownr"}, {"cbx_cmp"})},
       "Exp.Exe UserId=KOVA/{pw} File=a.dmp Compress=N  Grants=Y  Indexes=Y  Rows=Y  Constraints=Y  Log=a.log"
       " Owner=KOVA"},
      {"every export option unticked, no scope box",
       UtilityMode::Export,
       {"Exp.Exe", "a.dmp", "a.log", "KOVA", "Tiger77", "", {}},
       "Exp.Exe UserId=KOVA/{pw} File=a.dmp Compress=N  Grants=N  Indexes=N  Rows=N  Constraints=N  Log=a.log "},
      {"a user name equal to the password is not masked",
       UtilityMode::Export,
       {"Exp.Exe", "a.dmp", "a.log", "Tiger77", "Tiger77", "", kExportDesign},
       "Exp.Exe UserId=Tiger77/{pw} File=a.dmp Compress=Y  Grants=Y  Indexes=Y  Rows=Y  Constraints=Y  Log=a.log"
       " Owner=Tiger77"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utility_command_line(c.mode, c.in), replace_all(c.expected, "{pw}", "Tiger77"));
    EXPECT_EQ(shown_command_line(c.mode, c.in), replace_all(c.expected, "{pw}", "********"));
  }
}

// The quotes of UserId= are those of the real password, in the line and in
// its shown copy; the toolkit's own utility gets no password in the line.
TEST(UtilityCommandLine, APasswordWithBlanksIsQuotedAndMaskedAlike) {
  UtilityInputs in{"Exp.Exe", "d", "l", "KOVA", "p w\"d;x", "@sqlite:district.db", {}};
  const std::string tail = " File=d Compress=N  Grants=N  Indexes=N  Rows=N  Constraints=N  Log=l ";
  EXPECT_EQ(utility_command_line(UtilityMode::Export, in),
            "Exp.Exe UserId=\"KOVA/p w\\\"d;x@sqlite:district.db\"" + tail);
  EXPECT_EQ(shown_command_line(UtilityMode::Export, in), "Exp.Exe UserId=\"KOVA/********@sqlite:district.db\"" + tail);
  EXPECT_EQ(utility_command_line(UtilityMode::Export, in, PasswordPlace::Environment),
            "Exp.Exe UserId=KOVA@sqlite:district.db" + tail);
}

TEST(UtilityCommandLine, MaskHidesTheLengthOfThePassword) {
  UtilityInputs in{"Imp.Exe", "d", "l", "KOVA", "", "", {}};
  for (const char* password : {"", "x", "a-much-longer-password"}) {
    in.password = password;
    EXPECT_EQ(shown_command_line(UtilityMode::Import, in),
              "Imp.Exe UserId=KOVA/******** File=d Ignore=N  Grants=N  Rows=N  Log=l");
  }
}

}  // namespace
}  // namespace kova::dumptool
