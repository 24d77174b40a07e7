// The command line of kova-host: options, the command table, and the
// commands that make databases or list the tools.
#include "host/launcher/commands.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>

#include "frame/texts.h"
#include "host/launcher/modules.h"
#include "host/launcher/session.h"
#include "runtime/data/value.h"
#include "runtime/sql/url.h"
#include "schema/schema.h"

namespace kova::host {

namespace {

struct OptionSpec {
  const char* name;
  bool takes_value;
  const char* usage;  // null: a command's own option, shown with its command
  // Every value is kept, NUL-separated (no argument can hold a NUL).
  bool repeatable = false;
};
// Every option of every command, one a line.
const OptionSpec kOptions[] = {
    {"--db", true, "--db URL               database: sqlite:PATH, postgresql://..., odbc:DSN=..."},
    {"--user", true, "--user NAME            database user (usr_name)"},
    {"--connect-string", true, "--connect-string TEXT  connect string of the main database (cnt_string)"},
    {"--drive-c", true, "--drive-c DIR          folder that stands for drive C:"},
    {"--program", true,
     "--program NAME=PATH    start PATH for the program NAME (repeatable; Exp.Exe and Imp.Exe start kova-dump)", true},
    {"--schools", true, nullptr},
    {"--years", true, nullptr},
    {"--admin-password-file", true, nullptr},
};

struct Registered {
  std::function<std::string()> usage;
  Command command;
  CommandOptions options;
};
std::map<std::string, Registered>& registered() {
  static std::map<std::string, Registered> r;
  return r;
}

bool takes_own_options(const std::string& command) {
  auto it = registered().find(command);
  return it != registered().end() && it->second.options == CommandOptions::Own;
}

struct Arguments {
  std::map<std::string, std::string> options;
  std::vector<std::string> words;
  bool help = false;
};

const OptionSpec* find_option(const std::string& name) {
  for (const auto& o : kOptions)
    if (name == o.name) return &o;
  return nullptr;
}

bool parse(const std::vector<std::string>& args, Arguments& a, std::ostream& err) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--password") {
      err << "kova-host: a password is never given on the command line; set KOVA_PASSWORD or answer the prompt\n";
      return false;
    }
    if (s == "--help" || s == "-h") {
      a.help = true;
      continue;
    }
    if (s.rfind("--", 0) != 0) {
      a.words.push_back(s);
      continue;
    }
    const OptionSpec* o = find_option(s);
    if (!o && !a.words.empty() && takes_own_options(a.words[0])) {
      a.words.push_back(s);
      continue;
    }
    if (!o) {
      err << "kova-host: unknown option " << s << "\n" << usage();
      return false;
    }
    if (!o->takes_value) {
      a.options[s] = "yes";
      continue;
    }
    if (i + 1 >= args.size()) {
      err << "kova-host: " << s << " needs a value\n";
      return false;
    }
    std::string& value = a.options[s];
    value = o->repeatable && !value.empty() ? value + '\0' + args[++i] : args[++i];
    if (s == "--db" && url_holds_password(value)) {
      err << "kova-host: the --db URL holds a password, which the command line and the host's output would show; "
             "leave it out and set KOVA_PASSWORD or answer the prompt\n";
      return false;
    }
  }
  return true;
}

std::string option(const Arguments& a, const std::string& name) {
  auto it = a.options.find(name);
  return it == a.options.end() ? std::string() : it->second;
}


// The first line of the file, trimmed: a password never comes from the command line.
bool read_password_file(const std::string& path, std::string& password, std::ostream& err) {
  std::ifstream in(path);
  if (!in || !std::getline(in, password)) {
    err << "kova-host: cannot read the password file " << path << "\n";
    return false;
  }
  password = frame::trim(password);
  if (password.empty()) {
    err << "kova-host: the password file " << path << " holds no password\n";
    return false;
  }
  return true;
}

bool parse_demo_options(CommandContext& c, schema::DemoOptions& d) {
  if (auto s = c.option("--schools"); !s.empty()) {
    const auto schools = read_integer(s);
    if (!schools || *schools < 1 || *schools > std::numeric_limits<int>::max()) {
      c.err << "kova-host: --schools needs a whole number from 1, not " << s << "\n";
      return false;
    }
    d.schools = static_cast<int>(*schools);
  }
  if (auto y = c.option("--years"); !y.empty()) {
    d.years.clear();
    std::stringstream ys(y);
    for (std::string one; std::getline(ys, one, ',');)
      if (!one.empty()) d.years.push_back(one);
  }
  return true;
}

// The server's database that the server says it lacks, from its refusal of the
// logon; empty for any other failure.
std::string missing_server_database(const std::string& error) {
  const std::string before = "database \"", after = "\" does not exist";
  const auto end = error.find(after);
  if (end == std::string::npos) return {};
  const auto start = error.rfind(before, end);
  if (start == std::string::npos) return {};
  return error.substr(start + before.size(), end - start - before.size());
}

// create-schema, create-demo and create-legacy-demo: a new database file (its
// folder made as needed) or the tables on a server's database. A server's
// database is not made here: who makes it decides its owner and where it
// lives, and only the server's administrator may.
int create_database(CommandContext& c) {
  const std::string what = c.words[0];
  sql::ConnectOptions o;
  o.url = c.option("--db");
  o.user = c.option("--user");
  o.create = true;
  if (o.url.empty()) {
    c.err << "kova-host: " << what << " needs --db\n";
    return 2;
  }
  std::string admin_password;
  if (auto file = c.option("--admin-password-file"); !file.empty() && !read_password_file(file, admin_password, c.err))
    return 2;
  schema::DemoOptions demo;
  if (what == "create-demo" && !parse_demo_options(c, demo)) return 2;
  if (!admin_password.empty()) demo.admin_password = admin_password;
  if (const std::string file = sql::embedded_database_file(o.url); !file.empty()) {
    std::filesystem::path folder = std::filesystem::path(file).parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) {
      c.err << "kova-host: cannot make the folder " << folder.string() << ": " << ec.message() << "\n";
      return 1;
    }
  }
  sql::Transaction session;
  if (session.connect(o) != sql::kSuccess) {
    c.err << "kova-host: " << session.error_text << "\n";
    if (const std::string name = missing_server_database(session.error_text); !name.empty())
      c.err << "The server has no database " << name << ". Make it as the server's administrator (createdb " << name
            << ", or CREATE DATABASE " << name << " in psql), then run again: kova-host --db " << o.url << " "
            << what << "\n";
    return 1;
  }
  std::string error;
  int rc;
  if (what == "create-schema") {
    rc = schema::create_main_schema(session, &error);
    if (rc == 1 && !admin_password.empty()) rc = schema::set_administrator_password(session, admin_password, &error);
  } else if (what == "create-legacy-demo") {
    rc = schema::create_legacy_demo(session, &error);
  } else {
    rc = schema::create_demo(session, demo, &error);
  }
  if (rc != 1) {
    c.err << "kova-host: " << what << " failed: " << error << "\n";
    return 1;
  }
  session.disconnect();
  c.out << what << ": " << o.url << "\n";
  return 0;
}

int list(CommandContext& c) {
  Modules modules;
  for (const auto& e : modules.launcher_entries()) {
    c.out << e.label << ": open " << e.window;
    if (e.open_number) c.out << " number " << *e.open_number;
    if (e.open_text) c.out << " text " << *e.open_text;
    c.out << "\n";
  }
  return 0;
}

int help(CommandContext& c) {
  c.out << usage();
  return 0;
}

void register_built_in_commands() {
  static bool done = false;
  if (done) return;
  done = true;
  register_command("create-schema",
                   "create-schema [--admin-password-file F]  create the main database's tables (and the\n"
                   "                                        administrator password, first line of F)",
                   create_database);
  register_command("create-demo",
                   "create-demo [--schools N] [--years Y1,Y2,...] [--admin-password-file F]\n"
                   "                                        create and fill the demo district",
                   create_database);
  register_command("create-legacy-demo", "create-legacy-demo                    create and fill a legacy database",
                   create_database);
  register_command("list", "list                                  list the tools and their modes", list);
  register_command("help", "help, --help                          this text", help);
}

}  // namespace

void register_command(const std::string& name, const std::string& usage, Command command, CommandOptions options) {
  register_command(name, [usage] { return usage; }, std::move(command), options);
}

void register_command(const std::string& name, std::function<std::string()> usage, Command command,
                      CommandOptions options) {
  registered()[name] = {std::move(usage), std::move(command), options};
}

std::string usage() {
  register_built_in_commands();
  std::string u = "usage: kova-host [options] COMMAND [arguments]\noptions:\n";
  for (const auto& o : kOptions)
    if (o.usage) u += std::string("  ") + o.usage + "\n";
  u += "  the password comes from KOVA_PASSWORD or a prompt, never from the command line\ncommands:\n";
  for (const auto& [name, r] : registered()) u += "  " + r.usage() + "\n";
  return u;
}

int run_host(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  register_built_in_commands();
  Arguments a;
  if (!parse(args, a, err)) return 2;
  if (a.help) {
    out << usage();
    return 0;
  }
  if (a.words.empty()) {
    err << usage();
    return 2;
  }
  if (auto db = option(a, "--db"); !db.empty()) {
    if (std::string problem = database_url_problem(db); !problem.empty()) {
      err << "kova-host: " << problem << "\n";
      return 2;
    }
  }
  auto it = registered().find(a.words[0]);
  if (it == registered().end()) {
    err << "kova-host: unknown command " << a.words[0] << "\n" << usage();
    return 2;
  }
  CommandContext c{a.words, [&a](const std::string& o) { return option(a, o); }, in, out, err};
  return it->second.command(c);
}

}  // namespace kova::host
