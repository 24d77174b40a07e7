// A tool's run without its window: the interface's out-of-line parts.
#include "frame/headless_run.h"

namespace kova::frame {

HeadlessRun::~HeadlessRun() = default;

}  // namespace kova::frame
