// Which of the utility's lines the dump window shows as progress and as the reason of a failure.
#include <gtest/gtest.h>

#include "dumptool/utility_report.h"

namespace kova::dumptool {
namespace {

using Lines = std::vector<std::string>;

TEST(UtilityLines, ProgressAndErrorsAreToldApart) {
  struct Case {
    const char* line;
    bool progress, error;
  } cases[] = {
      {". exporting table Kova2k_Block: 3 rows exported", true, false},
      {"  . . importing table Kova2k_Block: definition only", true, false},
      {"...", false, false},
      {"Error: The dump file x.dmp does not exist", false, true},
      {"error: cannot open", false, true},
      {"Error: pg_restore: error: could not connect", false, true},
      {"pg_dump: error: permission denied for table kova2k_block", false, true},
      {"EXP-00056: ORACLE error 1017 encountered", false, true},
      {"IMP-00000: Import terminated unsuccessfully", false, true},
      {"Export terminated unsuccessfully: no dump file was written.", false, false},
      {"Export terminated successfully without warnings.", false, false},
      {"Warning: Compress=Y has no counterpart", false, false},
      {"Note: the Errors table was left out", false, false},
      {"A-: x", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_progress_line(c.line), c.progress) << c.line;
    EXPECT_EQ(is_error_line(c.line), c.error) << c.line;
  }
}

// The log the run wrote comes first; without error lines anywhere, the
// output's last lines say why.
TEST(UtilityLines, TheReasonComesFromTheLogThenTheOutput) {
  UtilityOutput output;
  for (const char* line : {"one", "Error: from the output", "two", "", "three"}) output.add(line);
  EXPECT_EQ(output.reason("x\nError: a\r\nok\nError: b\n"), (Lines{"Error: a", "Error: b"}));
  EXPECT_EQ(output.reason("no errors here\n"), (Lines{"Error: from the output"}));
  UtilityOutput quiet;
  for (const char* line : {"one", "two", "three", "four", ""}) quiet.add(line);
  EXPECT_EQ(quiet.reason(""), (Lines{"two", "three", "four"}));
  std::string many;
  for (int i = 1; i <= 9; ++i) many += "Error: " + std::to_string(i) + "\n";
  EXPECT_EQ(output.reason(many), (Lines{"Error: 5", "Error: 6", "Error: 7", "Error: 8", "Error: 9"}));
}

TEST(UtilityLines, TheLogonIsMaskedButNotTheWordsThatHoldThePassword) {
  const Credentials kova{"KOVA", "kova"};
  EXPECT_EQ(without_password("login KOVA/kova failed in /home/ann/kova-drive", kova),
            "login KOVA/******** failed in /home/ann/kova-drive");
  EXPECT_EQ(without_password("a KOVA/kova b KOVA/kova", kova), "a KOVA/******** b KOVA/********");
  EXPECT_EQ(without_password("KOVA/kova", {"KOVA", ""}), "KOVA/kova");
  EXPECT_EQ(failure_text({"Exp.Exe", 1, {"Error: KOVA/kova refused"}, "/d/x.dmp", ""}, kova),
            "Exp.Exe ended with exit status 1.\n\nError: KOVA/******** refused\n\nDump file: /d/x.dmp\n"
            "Log file: (none)");
}

}  // namespace
}  // namespace kova::dumptool
