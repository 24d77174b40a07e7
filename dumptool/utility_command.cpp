// The command line of the export or import utility, built from the dump window's fields and boxes.
#include "dumptool/utility_command.h"

#include <vector>

#include "frame/texts.h"
#include "runtime/os/os.h"
#include "runtime/sql/dump_utility.h"

namespace kova::dumptool {

namespace {

namespace dump = sql::dump_utility;

// A box's switch: " KEY=Y " ticked, " KEY=N " not. Every option text starts
// and ends with a space, so two options stand two spaces apart.
struct OptionBox {
  const char* box;
  const char* key;
};

std::string switch_text(const OptionBox& o, bool ticked) { return std::string(" ") + o.key + (ticked ? "=Y " : "=N "); }

struct ModeGrammar {
  std::vector<OptionBox> options;   // between File= and Log=, in this order
  std::vector<const char*> tables;  // the Tables=( ... ) clause
  bool owner_part;
};

const ModeGrammar kExport{
    {{"cbx_cmp", dump::kCompress},
     {"cbx_grants", dump::kGrants},
     {"cbx_indx", dump::kIndexes},
     {"cbx_rows", dump::kRows},
     {"cbx_cons", dump::kConstraints}},
    {"Kova2k_District",   "Kova2k_Block",     "Kova2k_Village",    "Kova2k_Cluster",     "Kova2k_School",
     "Kova2k_Habitation", "Kova2k_Panchayat", "Kova2k_Master",     "Kova2k_Teacher",     "Kova2k_EnrCentXam",
     "Kova2k_EnrolAge",   "Kova2k_EnrolAge2", "Kova2k_Disability", "Kova2k_Incentives",  "Kova2k_Population",
     "Kova2k_StateList",  "Kova2k_DistList",  "Kova2k_CustomQry",  "Kova2k_GenBDict",    "Kova2k_GenCDict",
     "Kova2k_GenVDict",   "Kova2k_GenSDict",  "Kova2k_GenBTbl",    "Kova2k_GenCTbl",     "Kova2k_GenSTbl",
     "Kova2k_GenVTbl",    "Kova2k_Query",     "Kova2k_RepInfo",    "Kova2k_VarSettings", "Kova2k_VilDisable",
     "Kova2k_VilHHld",    "Kova2k_VilInst"},
    true};

const ModeGrammar kImport{
    {{"cbx_ownr", dump::kIgnore}, {"cbx_grants", dump::kGrants}, {"cbx_rows", dump::kRows}},
    {"Kova2k_District", "Kova2k_Block", "Kova2k_Village", "Kova2k_Cluster", "Kova2k_School", "Kova2k_General",
     "Kova2k_Teacher", "Kova2k_EnrCentXam", "Kova2k_EnrolAge", "Kova2k_EnrolAge2", "Kova2k_Disability"},
    false};

const ModeGrammar& grammar(UtilityMode mode) { return mode == UtilityMode::Export ? kExport : kImport; }

bool is_ticked(const UtilityInputs& in, const char* box) { return in.ticked.count(box) > 0; }

std::string table_clause(const std::vector<const char*>& tables) {
  std::string clause = std::string(dump::kTables) + "=( ";
  for (std::size_t i = 0; i < tables.size(); ++i) clause += (i ? ", " : "") + std::string(tables[i]);
  return clause + " )";
}

// Full=Y covers the whole database; Full=N with the table list covers the
// fixed tables; neither part means the user's own objects.
void append_scope(std::string& line, const ModeGrammar& g, const UtilityInputs& in) {
  const OptionBox full{"cbx_full", dump::kFull};
  if (is_ticked(in, full.box)) {
    line += switch_text(full, true);
  } else if (is_ticked(in, "cbx_tbls")) {
    line += switch_text(full, false);
    line += table_clause(g.tables);
  }
}

// A field as one argument of the line: as it stands unless it holds a blank
// or a quote. An empty field stays empty.
std::string argument(const std::string& value) { return value.empty() ? value : os::quote_argument(value); }

std::string program_text(const std::string& program) { return program.empty() ? program : os::quote_program(program); }

// The connect string, when it is not blank, follows the password directly.
std::string connect_part(const UtilityInputs& in) {
  return frame::length(frame::trim(in.connect_string)) > 0 ? in.connect_string : std::string();
}

std::string build(UtilityMode mode, const UtilityInputs& in, const std::string& user_id) {
  const ModeGrammar& g = grammar(mode);
  auto key = [](const char* name) { return std::string(" ") + name + "="; };
  std::string line = program_text(frame::trim(in.program)) + key(dump::kUserId) + user_id;
  line += key(dump::kFile) + argument(frame::trim(in.dump_file));
  for (const auto& o : g.options) line += switch_text(o, is_ticked(in, o.box));
  line += key(dump::kLog) + argument(frame::trim(in.log_file));
  append_scope(line, g, in);
  if (g.owner_part) line += is_ticked(in, "cbx_user") ? key(dump::kOwner) + argument(in.user_name) : " ";
  return line;
}

}  // namespace

std::string utility_command_line(UtilityMode mode, const UtilityInputs& inputs, PasswordPlace place) {
  const std::string password = place == PasswordPlace::CommandLine ? "/" + inputs.password : "";
  return build(mode, inputs, argument(inputs.user_name + password + connect_part(inputs)));
}

std::string shown_command_line(UtilityMode mode, const UtilityInputs& inputs) {
  const std::string real = inputs.user_name + "/" + inputs.password + connect_part(inputs);
  const std::string masked = inputs.user_name + "/" + kPasswordMask + connect_part(inputs);
  return build(mode, inputs, os::quote_argument(masked, argument(real) != real));
}

}  // namespace kova::dumptool
