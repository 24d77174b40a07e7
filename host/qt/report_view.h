#pragma once
// kova-host view: a report file (the PSR save type) as a grid in a window,
// or as text where there is no screen.
#include <QWidget>

#include "host/launcher/commands.h"
#include "runtime/saveas/psr_reader.h"

namespace kova::qt {

// The report's title above a grid of its rows (child "grid", a QTableWidget)
// in the report's fonts, headings and column alignment.
QWidget* make_report_view(const saveas::PsrReport& report);

int run_report_view(host::CommandContext& context);

}  // namespace kova::qt
