#pragma once
// The commands of kova-host that run tool windows without a display: the
// script runner and the export for scheduled jobs.
#include "host/launcher/commands.h"

namespace kova::script {

// Adds "script" and "export" to kova-host's commands; call before run_host.
void register_commands();

// kova-host script FILE|-
int run_script(host::CommandContext& context);

}  // namespace kova::script
