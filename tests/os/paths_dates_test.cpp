// Windows paths mapped without regard to case, and dates by pattern.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "runtime/os/os.h"

namespace kova::os {
namespace {

namespace fs = std::filesystem;

// Checks that Windows paths find native files without regard to case, and that dates are formatted
// by pattern with a today that can be fixed. DriveFolder builds a small tree under a random name
// in the temp folder, maps drive C to it and makes C the current drive, then deletes the tree when
// it goes out of scope. It must be alive before a path is mapped, because the expected spelling
// comes from the names on disk.
struct DriveFolder {
  fs::path root;
  DriveFolder() {
    std::random_device rd;
    root = fs::temp_directory_path() / ("kova-paths-" + std::to_string(rd()));
    fs::create_directories(root / "Kova2001" / "KovaAsst" / "Export");
    std::ofstream(root / "Kova2001" / "KovaAsst" / "Export" / "Master.CSV") << "x";
    std::ofstream(root / "Kova2001" / "KovaAsst" / "Export" / "Ärger.Csv") << "x";
    set_drive_folder('C', root.string());
    set_current_drive('C');
  }
  ~DriveFolder() { fs::remove_all(root); }
};

TEST(WindowsPaths, DriveAndRootedPathsMatchComponentsWithoutCase) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows a Windows path is the native path: no drive is mapped";
#endif
  DriveFolder d;
  const std::string existing = (d.root / "Kova2001" / "KovaAsst" / "Export" / "Master.CSV").string();
  // Parts that exist take their spelling from disk, and a path without a drive letter starts at
  // the current drive. New.Xls does not exist and keeps the case given, and a bare file name
  // passes through unchanged.
  struct Case {
    const char* windows;
    std::string native;
  } cases[] = {
      {"C:\\Kova2001\\KovaAsst\\Export\\Master.CSV", existing},
      {"c:\\KOVA2001\\kovaasst\\export\\master.csv", existing},
      {"\\kova2001\\KovaAsst\\Export\\MASTER.csv", existing},
      {"C:\\KOVA2001\\KOVAASST\\EXPORT\\ÄRGER.CSV",
       (d.root / "Kova2001" / "KovaAsst" / "Export" / "Ärger.Csv").string()},
      {"C:\\Kova2001\\KovaAsst\\Export\\New.Xls", (d.root / "Kova2001" / "KovaAsst" / "Export" / "New.Xls").string()},
      {"C:\\Kova2001\\KovaAsst\\Export\\", (d.root / "Kova2001" / "KovaAsst" / "Export").string() + "/"},
      {"ExpDat.Dmp", "ExpDat.Dmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(map_path(c.windows), c.native) << c.windows;
  EXPECT_TRUE(file_exists("c:\\kova2001\\kovaasst\\export\\MASTER.CSV"));
  EXPECT_FALSE(file_exists("C:\\Kova2001\\KovaAsst\\Export"));
  EXPECT_FALSE(file_exists("\\Kova2001\\KovaAsst\\Orgniser\\OrgnOrcl.Hlp"));
}

TEST(Dates, PatternWordsAndFixedToday) {
  Date d{2010, 12, 14};
  EXPECT_EQ(format_date(d, "dd") + format_date(d, "mmm") + format_date(d, "yyyy"), "14Dec2010");
  EXPECT_EQ(format_date(Date{2011, 3, 5}, "dd-mm-yy"), "05-03-11");
  EXPECT_EQ(format_date(Date{2011, 3, 5}, "d mmmm yyyy"), "5 March 2011");
  set_today(Date{2011, 3, 5});
  EXPECT_EQ(today(), (Date{2011, 3, 5}));
  // Goes back to the real clock, so the fixed date does not reach later tests.
  set_today(std::nullopt);
  EXPECT_GT(today().year, 2000);
  auto t0 = cpu_milliseconds();
  // Equality is allowed because the counter may not advance between two calls.
  EXPECT_GE(cpu_milliseconds(), t0);
}

}  // namespace
}  // namespace kova::os
