#pragma once
// kova-host export: the export tool's run without a window, for scheduled
// jobs. The tool declares the options and checks them against the database;
// this prints each file as the run writes it, then the run's outcome.
#include "host/launcher/commands.h"

namespace kova::script {

// Exit status: 0 every table written, 1 a table failed or the run ended
// early, 2 bad arguments or a failed logon, 3 the export folder took no file
// (the run stopped at the first table, naming the folder).
int run_export(host::CommandContext& context);

// The command's lines in the host's usage text, as the export tool publishes
// them; when the tool cannot be loaded, why not.
std::string export_usage();

// "830 B", "12.4 KB", "1.2 MB": a file's size as the export prints it.
std::string readable_size(std::uintmax_t bytes);

}  // namespace kova::script
