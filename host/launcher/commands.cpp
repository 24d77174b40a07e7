#include "host/launcher/commands.h"

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "frame/frame.h"
#include "host/launcher/logon.h"
#include "host/launcher/modules.h"
#include "host/script/runner.h"
#include "schema/schema.h"

namespace kova::host {

namespace {

const char* const kUsage =
    "usage: kova-host [options] COMMAND [arguments]\n"
    "options:\n"
    "  --db URL               database: sqlite:PATH, postgresql://..., odbc:DSN=...\n"
    "  --user NAME            database user (usr_name)\n"
    "  --connect-string TEXT  connect string of the main database (cnt_string)\n"
    "  --drive-c DIR          folder that stands for drive C:\n"
    "  the password comes from KOVA_PASSWORD or a prompt, never from the command line\n"
    "commands:\n"
    "  create-schema                         create the main database's tables\n"
    "  create-demo [--schools N] [--years Y1,Y2,...]  create and fill the demo district\n"
    "  create-legacy-demo                    create and fill a legacy database\n"
    "  script FILE|-                         run a script through the headless front end\n"
    "  list                                  list the tools and their modes\n";

struct Arguments {
  std::map<std::string, std::string> options;
  std::vector<std::string> words;
};

bool parse(const std::vector<std::string>& args, Arguments& a, std::ostream& err) {
  static const char* const with_value[] = {"--db", "--user", "--connect-string", "--drive-c", "--schools", "--years",
                                           "--admin-password-file"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--password") {
      err << "kova-host: a password is never given on the command line; set KOVA_PASSWORD or answer the prompt\n";
      return false;
    }
    bool known = false;
    for (const char* o : with_value) {
      if (s == o) {
        if (i + 1 >= args.size()) {
          err << "kova-host: " << s << " needs a value\n";
          return false;
        }
        a.options[s] = args[++i];
        known = true;
      }
    }
    if (!known) {
      if (s.rfind("--", 0) == 0) {
        err << "kova-host: unknown option " << s << "\n" << kUsage;
        return false;
      }
      a.words.push_back(s);
    }
  }
  return true;
}

std::string option(const Arguments& a, const std::string& name, const std::string& fallback = {}) {
  auto it = a.options.find(name);
  return it == a.options.end() ? fallback : it->second;
}

int create_database(const Arguments& a, const std::string& what, std::ostream& out, std::ostream& err) {
  sql::Transaction session;
  sql::ConnectOptions o;
  o.url = option(a, "--db");
  o.user = option(a, "--user");
  o.create = true;
  if (o.url.empty()) {
    err << "kova-host: " << what << " needs --db\n";
    return 2;
  }
  if (session.connect(o) != sql::kSuccess) {
    err << "kova-host: " << session.error_text << "\n";
    return 1;
  }
  std::string error;
  int rc;
  if (what == "create-schema") {
    rc = schema::create_main_schema(session, &error);
  } else if (what == "create-legacy-demo") {
    rc = schema::create_legacy_demo(session, &error);
  } else {
    schema::DemoOptions d;
    if (auto s = option(a, "--schools"); !s.empty()) d.schools = std::stoi(s);
    if (auto y = option(a, "--years"); !y.empty()) {
      d.years.clear();
      std::stringstream ys(y);
      for (std::string one; std::getline(ys, one, ',');)
        if (!one.empty()) d.years.push_back(one);
    }
    rc = schema::create_demo(session, d, &error);
  }
  if (rc != 1) {
    err << "kova-host: " << what << " failed: " << error << "\n";
    return 1;
  }
  session.disconnect();
  out << what << ": " << o.url << "\n";
  return 0;
}

int run_script(const Arguments& a, std::istream& in, std::ostream& out, std::ostream& err) {
  if (a.words.size() < 2) {
    err << "kova-host: script needs a FILE or -\n";
    return 2;
  }
  Logon logon = logon_from_options([&a](const std::string& o) { return option(a, o); });
  if (logon.db_url.empty()) {
    err << "kova-host: script needs --db\n";
    return 2;
  }
  std::ifstream file;
  std::istream* script = &in;
  if (a.words[1] != "-") {
    file.open(a.words[1]);
    if (!file) {
      err << "kova-host: cannot read " << a.words[1] << "\n";
      return 2;
    }
    script = &file;
  } 
  sql::Transaction tran_orcl;
  std::string error;
  if (log_on(logon, tran_orcl, &error) != 1) {
    err << "kova-host: logon failed: " << error << "\n";
    return 1;
  }
  Modules modules;
  int rc;
  {
    script::Runner runner(modules, out);
    rc = runner.run(*script);
  }
  frame::host().tran_orcl = nullptr;
  return rc;
}

struct Registered {
  std::string usage;
  Command command;
};
std::map<std::string, Registered>& registered() {
  static std::map<std::string, Registered> r;
  return r;
}

int list(std::ostream& out) {
  for (const auto& e : launcher_entries()) {
    out << e.label << ": open " << e.window;
    if (e.open_number) out << " number " << *e.open_number;
    if (e.open_text) out << " text " << *e.open_text;
    out << "\n";
  }
  return 0;
}

}  // namespace

void register_command(const std::string& name, const std::string& usage, Command command) {
  registered()[name] = {usage, std::move(command)};
}

int run_host(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  Arguments a;
  if (!parse(args, a, err)) return 2;
  if (a.words.empty()) {
    err << kUsage;
    return 2;
  }
  const std::string& cmd = a.words[0];
  if (cmd == "create-demo" || cmd == "create-schema" || cmd == "create-legacy-demo")
    return create_database(a, cmd, out, err);
  if (cmd == "script") return run_script(a, in, out, err);
  if (cmd == "list") return list(out);
  if (auto it = registered().find(cmd); it != registered().end()) {
    CommandContext c{a.words, [&a](const std::string& o) { return option(a, o); }, in, out, err};
    return it->second.command(c);
  }
  if (cmd == "help" || cmd == "--help") {
    out << kUsage;
    for (const auto& [name, r] : registered()) out << "  " << r.usage << "\n";
    return 0;
  }
  err << "kova-host: unknown command " << cmd << "\n" << kUsage;
  return 2;
}

}  // namespace kova::host
