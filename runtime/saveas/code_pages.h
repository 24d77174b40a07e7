#pragma once
// The eight-bit code pages of the save types: the Windows ones a type can
// declare (dBASE by the language driver mark of its header, the metafile by
// the character set of its fonts), with the choice of the first of a list
// that holds every text of a table; and code page 437 as far as code page 850
// reads it alike (the 1-2-3 worksheet, which declares none). Internal to this
// folder.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kova::saveas {

struct CodePage {
  int number;         // 1252, 1250...
  std::size_t index;  // into the tables of code_pages.cpp
};

extern const CodePage kCp1252, kCp1250, kCp1251, kCp1253, kCp1254, kCp1257;

// The byte of c in the code page, or -1 when the code page has none.
int byte_in(const CodePage& page, char32_t c);
// The byte of c in code page 437 where code page 850 holds c at the same
// byte, or -1 where it does not (or 437 has no c); ASCII is itself.
int byte_in_437_as_850(char32_t c);

// The candidates, in order of preference, narrowed to those that hold
// every character added so far.
class CodePageChoice {
 public:
  explicit CodePageChoice(std::vector<const CodePage*> candidates)
      : candidates_(std::move(candidates)), alive_((1u << candidates_.size()) - 1) {}
  // False, and the candidates left as they were, when none of them holds c.
  bool add(char32_t c);
  const CodePage& chosen() const;
  std::vector<const CodePage*> alive() const;
  const std::vector<const CodePage*>& candidates() const { return candidates_; }

 private:
  std::vector<const CodePage*> candidates_;
  std::uint32_t alive_;
};

}  // namespace kova::saveas
