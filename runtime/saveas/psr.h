#pragma once
// What the report file's writer and reader share: the magic, the version,
// the names of the enumerations and the checksum (docs/psr-format.md).
// Internal to this folder.
#include <cstdint>
#include <string_view>

#include "runtime/data/table.h"

namespace kova::saveas::psr {

constexpr std::string_view kMagic = "KOVA-PSR";
constexpr int kVersion = 1;

// Indexed by the enumerations' values.
constexpr std::string_view kTypeNames[] = {"integer", "decimal", "text", "date"};
constexpr std::string_view kAlignmentNames[] = {"left", "center", "right"};
constexpr std::string_view kFontRoles[] = {"title", "heading", "data"};

struct Font {
  std::string_view face;
  int points;
  int weight;  // 400 normal, 700 bold
};

// The fonts the runtime presents a report in, by role.
constexpr Font kFonts[] = {{"Arial", 12, 700}, {"Arial", 10, 700}, {"Arial", 10, 400}};

// CRC-32 as zip and PNG compute it; start with 0 and feed the bytes in any
// number of pieces.
std::uint32_t crc32(std::uint32_t crc, std::string_view bytes);

}  // namespace kova::saveas::psr
