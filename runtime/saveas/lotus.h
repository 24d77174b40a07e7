#pragma once
// What the 1-2-3 worksheet files of Release 1A (WKS) and Release 2 (WK1)
// share: the same records, told apart by the version word of BOF and by the
// size of the sheet. Internal to this folder.
#include <cstddef>
#include <cstdint>

#include "runtime/saveas/saveas.h"

namespace kova::saveas::lotus {

struct Release {
  const char* name;       // in messages
  std::uint16_t version;  // the body of BOF
  int max_rows;           // the heading row included
  int max_columns;
  int max_column_width;  // characters, as COLW1 may set it
};

constexpr Release kRelease1A{"WKS", 0x0404, 2048, 256, 72};
constexpr Release kRelease2{"WK1", 0x0406, 8192, 256, 240};

// A label's string, its alignment prefix and closing zero included, is at
// most 240 bytes; what is left for the text itself.
constexpr std::size_t kMaxLabelText = 240 - 2;

void write_worksheet(std::ostream& out, const Table& table, const Options& options, const Release& release);

}  // namespace kova::saveas::lotus
