#pragma once
// The names of a workbook's sheets (Excel 97-2003 and 2007 alike): at most 31
// characters, none of [ ] : * ? / \ and no quote at either end. Internal to
// this folder.
#include <string>
#include <vector>

namespace kova::saveas {

// The title made valid, then "2", "3"... for continuation sheets; an untitled
// table gives "Sheet1", "Sheet2"... Cut to 31 characters, never inside a
// surrogate pair, and unique regardless of letter case.
std::vector<std::u16string> sheet_names(const std::string& title, std::size_t count);

}  // namespace kova::saveas
