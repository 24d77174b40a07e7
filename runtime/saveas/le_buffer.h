/*
 * Splits integers with shifts and masks, so the bytes come out the same whatever the host's byte
 * order; the store functions fill memory the caller has sized, while LeBuffer grows its own
 * string.
 */
#pragma once
// Bytes in little-endian order, as the binary save types store integers.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kova::saveas {

inline void store_u16(char* at, unsigned v) {
  at[0] = char(v & 0xFF);
  at[1] = char(v >> 8 & 0xFF);
}
inline void store_u32(char* at, std::uint32_t v) {
  store_u16(at, v & 0xFFFF);
  store_u16(at + 2, v >> 16);
}

struct LeBuffer {
  std::string bytes;

  std::size_t size() const { return bytes.size(); }
  void u8(unsigned v) { bytes.push_back(char(v & 0xFF)); }
  void u16(unsigned v) {
    char b[2];
    store_u16(b, v);
    bytes.append(b, 2);
  }
  void u32(std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void zeros(std::size_t n) { bytes.append(n, '\0'); }
  void append(std::string_view s) { bytes.append(s); }

  // Overwrites bytes already appended, without growing the string: at + 2 must not exceed size().
  void put_u16(std::size_t at, unsigned v) { store_u16(&bytes[at], v); }
  std::uint32_t get_u32(std::size_t at) const {
    std::uint32_t v = 0;
    // Highest byte first, so 01 02 00 00 gives 0x0201; the cast stops bytes from 0x80 up
    // sign-extending over the others.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  }
};

}  // namespace kova::saveas
