#include "tests/support/odbc_dsn.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/support.h"

namespace kova::testing {

namespace {

void set_environment(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

// One folder for the whole process, set before the first ODBC call: the
// driver manager looks up where its ini files are only once.
const std::filesystem::path& ini_folder() {
  static ScratchFolder folder("kova-odbc");
  static const bool environment_set = [] {
    set_environment("ODBCSYSINI", folder.path().string());
    set_environment("ODBCINI", (folder.path() / "odbc.ini").string());
    return true;
  }();
  (void)environment_set;
  return folder.path();
}

int write_data_source(const std::filesystem::path& folder, const std::string& database_file) {
  std::string command = "sh \"" KOVA_SOURCE_DIR "/scripts/make-legacy-dsn.sh\" \"" + folder.string() + "\" \"" +
                        database_file + "\" > /dev/null 2>&1";
  return std::system(command.c_str());
}

}  // namespace

LegacyDsn::LegacyDsn(const std::string& database_file) {
  if (write_data_source(ini_folder(), database_file) != 0)
    throw std::runtime_error("cannot set up the ODBC data source Kova96 (is libsqliteodbc installed?)");
}

LegacyDsn::~LegacyDsn() {
  std::error_code ec;
  std::filesystem::remove(ini_folder() / "odbc.ini", ec);
}

bool LegacyDsn::driver_installed() {
  ScratchFolder probe("kova-odbc-probe");
  return write_data_source(probe.path(), probe.file("probe.db")) == 0;
}

}  // namespace kova::testing
