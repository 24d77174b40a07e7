#include "tests/support/support.h"

#include <random>
#include <sstream>
#include <stdexcept>

#include "frame/frame.h"
#include "host/script/runner.h"
#include "runtime/os/os.h"

namespace kova::testing {

ScratchFolder::ScratchFolder(const std::string& tag) {
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() / (tag + "-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

HostSession::HostSession(const std::string& url, const std::string& user, const std::string& password,
                         const std::string& connect_string)
    : scratch_("kova-drive"), modules_(KOVA_BINARY_DIR "/lib") {
  os::set_drive_folder('C', scratch_.path().string());
  sql::ConnectOptions o;
  o.url = url;
  o.user = user;
  o.password = password;
  if (tran_.connect(o) != sql::kSuccess) throw std::runtime_error("cannot connect " + url + ": " + tran_.error_text);
  auto& h = frame::host();
  h.tran_orcl = &tran_;
  h.usr_name = user;
  h.usr_pass = password;
  h.cnt_string = connect_string;
}

HostSession::~HostSession() {
  frame::host().tran_orcl = nullptr;
  os::set_today(std::nullopt);
}

std::string HostSession::run(const std::string& script, int* exit_code) {
  std::ostringstream out;
  std::istringstream in(script);
  int rc;
  {
    script::Runner runner(modules_, out);
    rc = runner.run(in);
  }
  if (exit_code) *exit_code = rc;
  return out.str();
}

void run_statements(sql::Transaction& session, const std::vector<std::string>& statements) {
  for (const auto& s : statements) {
    if (session.execute(s) != sql::kSuccess)
      throw std::runtime_error("fixture statement failed: " + s + ": " + session.error_text);
  }
  session.commit();
}

}  // namespace kova::testing
