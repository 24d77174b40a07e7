#pragma once
// How a writer says why it cannot save a table: the column, the row and the
// character or the limit ("BLKNAME, row 3: 'ā' (U+0101) is not in code page
// 437"), the reason the export lists after the table's line. Internal to this
// folder.
#include <cstddef>
#include <string>

namespace kova::saveas {

// Row 0 is the heading row; data rows count from 1.
inline std::string at_cell(const std::string& column, std::size_t row, const std::string& why) {
  return column + ", " + (row == 0 ? std::string("heading row") : "row " + std::to_string(row)) + ": " + why;
}

// A character as a message shows it: itself in quotes and its code point,
// or the code point alone for a control character.
std::string shown_character(char32_t c);

}  // namespace kova::saveas
