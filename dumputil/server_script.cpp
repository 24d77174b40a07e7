// Reading the restore tool's script: entry headings, statements, COPY data and the settings between them.
#include "dumputil/server_script.h"

#include <optional>

namespace kova::dumputil {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// "-- Name: TAG; Type: TYPE; Schema: SCHEMA; Owner: OWNER", or "-- Data for
// Name: ..." before an entry's rows. The tag is what is left, so a name
// holding "; " stays whole.
std::optional<ScriptEntry> heading(std::string_view line) {
  std::string_view rest;
  if (starts_with(line, "-- Name: "))
    rest = line.substr(9);
  else if (starts_with(line, "-- Data for Name: "))
    rest = line.substr(18);
  else
    return std::nullopt;
  const auto owner = rest.rfind("; Owner: ");
  const auto schema = rest.rfind("; Schema: ", owner);
  const auto type = rest.rfind("; Type: ", schema);
  if (owner == std::string_view::npos || schema == std::string_view::npos || type == std::string_view::npos)
    return std::nullopt;
  ScriptEntry e;
  e.tag = rest.substr(0, type);
  e.type = rest.substr(type + 8, schema - type - 8);
  e.schema = rest.substr(schema + 10, owner - schema - 10);
  return e;
}

bool is_setting(std::string_view line) {
  return (starts_with(line, "SET ") || starts_with(line, "SELECT pg_catalog.set_config(")) && ends_with(line, ";");
}

class Reader {
 public:
  Reader(std::string_view text, RestoreScript& script) : text_(text), script_(script) {}

  bool read(std::string* error) {
    while (at_ < text_.size()) {
      const std::size_t start = at_;
      const std::string_view line = next_line();
      if (copying_) {
        if (line == "\\.") {
          entry().rows = text_.substr(rows_start_, start - rows_start_);
          copying_ = false;
        }
        continue;
      }
      if (line == "--" && starts_entry()) {
        if (!error_.empty()) return *error = error_, false;
        continue;
      }
      if (starts_with(line, "--") && at_boundary()) continue;
      if (starts_with(line, "\\")) {
        // The restore tool fences its script for its own client; no other client command belongs in it.
        if (starts_with(line, "\\restrict ") || starts_with(line, "\\unrestrict ")) continue;
        return *error = "the dump's script holds a client command: " + std::string(line.substr(0, 40)), false;
      }
      if (!script_.entries.empty() && entry().type == "TABLE DATA" && at_boundary() && !entry().copy &&
          starts_with(line, "COPY ") && ends_with(line, " FROM stdin;")) {
        entry().statement = line;
        entry().copy = true;
        copying_ = true;
        rows_start_ = at_;
        continue;
      }
      body_.emplace_back(line);
    }
    if (copying_) return *error = "the rows of " + entry().tag + " end before their end mark", false;
    if (!finish()) return *error = error_, false;
    return true;
  }

 private:
  std::string_view next_line() {
    const std::size_t end = text_.find('\n', at_);
    const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
    const std::string_view line = text_.substr(at_, stop - at_);
    at_ = end == std::string_view::npos ? text_.size() : end + 1;
    return line;
  }

  // A heading is "--", the name line, "--": the first is read already.
  bool starts_entry() {
    const std::size_t saved = at_;
    auto e = heading(next_line());
    if (e && next_line() == "--") {
      if (finish()) script_.entries.push_back(std::move(*e));
      return true;
    }
    at_ = saved;
    return false;
  }

  // A comment line between statements; within one it is the statement's own text.
  bool at_boundary() const {
    for (auto it = body_.rbegin(); it != body_.rend(); ++it)
      if (!it->empty()) return ends_with(*it, ";");
    return true;
  }

  ScriptEntry& entry() { return script_.entries.back(); }

  // The lines gathered since the heading: the statement, then the settings
  // the tool writes before the next heading.
  bool finish() {
    std::vector<std::string> settings;
    while (!body_.empty() && (body_.back().empty() || is_setting(body_.back()))) {
      if (!body_.back().empty()) settings.insert(settings.begin(), body_.back());
      body_.pop_back();
    }
    std::string statement;
    for (const auto& l : body_) {
      if (statement.empty() && l.empty()) continue;
      statement += (statement.empty() ? "" : "\n") + l;
    }
    body_.clear();
    if (script_.entries.empty()) {
      script_.settings = settings;
      if (!statement.empty()) error_ = "the dump's script opens with more than its settings";
    } else {
      entry().settings = settings;
      if (entry().copy && !statement.empty()) error_ = "the rows of " + entry().tag + " are followed by a statement";
      if (!entry().copy) entry().statement = statement;
    }
    return error_.empty();
  }

  std::string_view text_;
  RestoreScript& script_;
  std::size_t at_ = 0, rows_start_ = 0;
  bool copying_ = false;
  std::vector<std::string> body_;
  std::string error_;
};

}  // namespace

bool read_restore_script(std::string_view text, RestoreScript& script, std::string* error) {
  script = {};
  return Reader(text, script).read(error);
}

std::vector<std::string> statement_lines(const std::string& statement) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at <= statement.size()) {
    const std::size_t end = std::min(statement.find('\n', at), statement.size());
    if (end > at) lines.push_back(statement.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

}  // namespace kova::dumputil
