#include "runtime/saveas/writers.h"

namespace kova::saveas {

void write_sylk(std::ostream&, const Table&, const Options&) { throw SaveError("save type not available yet"); }

}  // namespace kova::saveas
