// Sheet names of a workbook made valid and unique.
#include "runtime/saveas/sheet_names.h"

#include <algorithm>

#include "runtime/saveas/codepoints.h"
#include "runtime/saveas/saveas.h"

namespace kova::saveas {

namespace {

constexpr std::size_t kMaxSheetName = 31;

std::u16string sheet_name_base(const std::string& title) {
  std::u16string name;
  try {
    name = to_utf16(title);
  } catch (const SaveError& e) {
    throw SaveError(std::string("table title: ") + e.what());
  }
  for (auto& c : name)
    if (std::u16string_view(u"[]:*?/\\").find(c) != std::u16string_view::npos) c = u'_';
  if (!name.empty() && name.front() == u'\'') name.front() = u'_';
  if (!name.empty() && name.back() == u'\'') name.back() = u'_';
  return name.empty() ? u"Sheet" : name;
}

std::u16string fold_case(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return s;
}

}  // namespace

std::vector<std::u16string> sheet_names(const std::string& title, std::size_t count) {
  std::u16string base = sheet_name_base(title);
  bool numbered_from_one = title.empty();
  std::vector<std::u16string> names;
  std::vector<std::u16string> folded;
  for (std::size_t k = 1; k <= count; ++k) {
    std::string digits = k == 1 && !numbered_from_one ? "" : std::to_string(k);
    std::u16string suffix(digits.begin(), digits.end());
    std::size_t keep = std::min(base.size(), kMaxSheetName - suffix.size());
    auto name_with = [&](std::size_t n) {
      if (n && base[n - 1] >= 0xD800 && base[n - 1] < 0xDC00) --n;
      return base.substr(0, n) + suffix;
    };
    // A cut title can meet an earlier name ("...1" + "2" against "..." + "12").
    while (keep > 0 && std::count(folded.begin(), folded.end(), fold_case(name_with(keep)))) --keep;
    names.push_back(name_with(keep));
    folded.push_back(fold_case(names.back()));
  }
  return names;
}

}  // namespace kova::saveas
