// 1-2-3 Release 2 worksheet: 8192 rows of 256 columns (see lotus.cpp).
#include "runtime/saveas/lotus.h"
#include "runtime/saveas/writers.h"

namespace kova::saveas {

void write_wk1(std::ostream& out, const Table& table, const Options& options) {
  lotus::write_worksheet(out, table, options, lotus::kRelease2);
}

}  // namespace kova::saveas
