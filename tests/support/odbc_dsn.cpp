// A data source for the tests' ODBC sessions, in a folder of ini files of its own.
#include "tests/support/odbc_dsn.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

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

// The driver library where distributions put it (KOVA_PSQLODBC_DRIVER names another).
std::filesystem::path server_driver() {
  namespace fs = std::filesystem;
  if (const char* given = std::getenv("KOVA_PSQLODBC_DRIVER"); given && *given) return given;
  std::vector<fs::path> folders;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib", ec))
    if (fs::is_directory(entry.path() / "odbc", ec)) folders.push_back(entry.path() / "odbc");
  for (const char* f : {"/usr/lib/odbc", "/usr/lib64", "/usr/lib64/odbc", "/usr/local/lib", "/usr/lib"})
    folders.push_back(f);
  for (const auto& folder : folders)
    if (fs::exists(folder / "psqlodbcw.so", ec)) return folder / "psqlodbcw.so";
  return {};
}

std::string percent_decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The section of the data source, from the test server's admin URL
// (postgresql://USER@HOST:PORT/DATABASE, the host a socket folder).
std::string server_section(const std::filesystem::path& driver) {
  std::string url = server_admin_url();
  url = url.substr(url.find("://") + 3);
  auto at = url.find('@'), slash = url.find('/');
  auto colon = url.rfind(':', slash);
  std::ostringstream section;
  section << "[KovaServer]\nDescription=The test server\nDriver=" << driver.string()
          << "\nUsername=" << url.substr(0, at)
          << "\nServername=" << percent_decoded(url.substr(at + 1, colon - at - 1))
          << "\nPort=" << url.substr(colon + 1, slash - colon - 1) << "\nDatabase=" << url.substr(slash + 1) << "\n";
  return section.str();
}

}  // namespace

// Added to odbc.ini whenever it lacks the section (Kova96's set-up writes the file anew).
std::string server_odbc_url(const std::string& database) {
  auto driver = server_driver();
  if (driver.empty()) throw std::runtime_error("PostgreSQL's ODBC driver (odbc-postgresql) is not installed");
  const auto ini = ini_folder() / "odbc.ini";
  if (read_file(ini).find("[KovaServer]") == std::string::npos)
    std::ofstream(ini, std::ios::app) << "\n" << server_section(driver);
  // The district's administrator, as TestDatabase::url() logs on.
  return "odbc:DSN=KovaServer;Database=" + database + ";UID=kova;PWD=kova";
}

bool server_odbc_driver_installed() { return !server_driver().empty(); }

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
