#pragma once
// The Windows code pages an eight-bit save type can declare (dBASE by the
// language driver mark of its header, the metafile by the character set of
// its fonts), and the choice of the first of a list that holds every text
// of a table. Internal to this folder.
#include <array>
#include <cstdint>
#include <vector>

namespace kova::saveas {

// Bytes 0x80..0xFF of an eight-bit code page as characters (0 where
// undefined) turned round: the byte of each character below End, 0 elsewhere.
template <char32_t End>
struct ByteOfCharacter {
  static constexpr char32_t kEnd = End;
  std::array<std::uint8_t, End> byte{};
  explicit constexpr ByteOfCharacter(const char16_t (&high)[128]) {
    for (int i = 0; i < 128; ++i)
      if (high[i]) byte[high[i]] = std::uint8_t(0x80 + i);
  }
};

struct CodePage {
  int number;         // 1252, 1250...
  std::size_t index;  // into the tables of code_pages.cpp
};

extern const CodePage kCp1252, kCp1250, kCp1251, kCp1253, kCp1254, kCp1257;

// The byte of c in the code page, or -1 when the code page has none.
int byte_in(const CodePage& page, char32_t c);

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
