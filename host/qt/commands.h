#pragma once
// The commands of kova-host that need Qt: gui, view, screenshot, screens.

namespace kova::qt {

// Adds them to kova-host's commands; call before run_host.
void register_commands();

}  // namespace kova::qt
