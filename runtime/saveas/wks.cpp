// 1-2-3 Release 1A worksheet: 2048 rows of 256 columns (see lotus.cpp).
#include "runtime/saveas/lotus.h"
#include "runtime/saveas/writers.h"

namespace kova::saveas {

void write_wks(std::ostream& out, const Table& table, const Options& options) {
  lotus::write_worksheet(out, table, options, lotus::kRelease1A);
}

}  // namespace kova::saveas
