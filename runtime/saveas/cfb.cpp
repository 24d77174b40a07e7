// Writing the compound file around a workbook stream.
#include "runtime/saveas/cfb.h"

#include <cstdint>

#include "runtime/saveas/le_buffer.h"
#include "runtime/saveas/saveas.h"

// Sector layout, in file order after the 512-byte header:
//   the stream (or, below the 4096-byte cutoff, the mini stream holding it),
//   the mini FAT when there is a mini stream, one directory sector,
//   the FAT sectors, then the DIFAT sectors that list FAT sectors past the
//   header's 109 entries (files beyond about 7 MB).

namespace kova::saveas {

namespace {

constexpr std::uint32_t kSector = 512;
constexpr std::uint32_t kMiniSector = 64;
constexpr std::uint32_t kMiniCutoff = 4096;
constexpr std::uint32_t kIdsPerSector = kSector / 4;
constexpr std::uint32_t kHeaderDifat = 109;

constexpr std::uint32_t kDifatSect = 0xFFFFFFFC;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

struct Layout {
  bool mini = false;
  std::uint32_t data = 0;       // sectors of the stream or the mini stream
  std::uint32_t mini_fat = 0;   // mini FAT sectors
  std::uint32_t directory = 0;  // its sector number
  std::uint32_t fat = 0;        // FAT sector count
  std::uint32_t difat = 0;      // DIFAT sector count
  std::uint32_t first_fat() const { return directory + 1; }
  std::uint32_t first_difat() const { return first_fat() + fat; }
};

Layout plan(std::uint64_t size) {
  Layout l;
  l.mini = size < kMiniCutoff;
  if (l.mini) {
    std::uint64_t mini_sectors = ceil_div(size, kMiniSector);
    l.data = std::uint32_t(ceil_div(mini_sectors * kMiniSector, kSector));
    l.mini_fat = std::uint32_t(ceil_div(mini_sectors, kIdsPerSector));
  } else {
    l.data = std::uint32_t(ceil_div(size, kSector));
  }
  l.directory = l.data + l.mini_fat;
  // The FAT covers every sector, its own and the DIFAT's included.
  for (;;) {
    std::uint32_t difat = l.fat > kHeaderDifat ? std::uint32_t(ceil_div(l.fat - kHeaderDifat, kIdsPerSector - 1)) : 0;
    std::uint32_t needed = std::uint32_t(ceil_div(l.directory + 1 + l.fat + difat, kIdsPerSector));
    if (needed <= l.fat) {
      l.difat = difat;
      break;
    }
    l.fat = needed;
  }
  return l;
}

void chain(std::vector<std::uint32_t>& table, std::uint32_t first, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) table[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
}

std::string header(const Layout& l) {
  LeBuffer h;
  for (unsigned b : {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}) h.u8(b);
  h.zeros(16);    // class id
  h.u16(0x003E);  // minor version
  h.u16(0x0003);  // major version: 512-byte sectors
  h.u16(0xFFFE);  // little-endian
  h.u16(9);       // sector size 2^9
  h.u16(6);       // mini sector size 2^6
  h.zeros(6);
  h.u32(0);  // directory sector count: always 0 in version 3
  h.u32(l.fat);
  h.u32(l.directory);
  h.u32(0);  // transaction signature
  h.u32(kMiniCutoff);
  h.u32(l.mini_fat ? l.data : kEndOfChain);
  h.u32(l.mini_fat);
  h.u32(l.difat ? l.first_difat() : kEndOfChain);
  h.u32(l.difat);
  for (std::uint32_t i = 0; i < kHeaderDifat; ++i) h.u32(i < l.fat ? l.first_fat() + i : kFree);
  return h.bytes;
}

void directory_entry(LeBuffer& d, std::u16string_view name, unsigned type, std::uint32_t child, std::uint32_t start,
                     std::uint64_t size) {
  for (char16_t c : name) d.u16(c);
  d.zeros(64 - name.size() * 2);
  d.u16(name.empty() ? 0 : unsigned(name.size() + 1) * 2);  // with the terminating zero
  d.u8(type);
  d.u8(1);  // black: each tree here has one node
  d.u32(kNoStream);
  d.u32(kNoStream);
  d.u32(child);
  d.zeros(16 + 4 + 8 + 8);  // class id, state bits, creation and modification times
  d.u32(start);
  d.u32(std::uint32_t(size));
  d.u32(0);
}

std::string directory(const Layout& l, std::u16string_view name, std::uint64_t size) {
  LeBuffer d;
  std::uint64_t mini_stream = l.mini ? ceil_div(size, kMiniSector) * kMiniSector : 0;
  directory_entry(d, u"Root Entry", 5, 1, mini_stream ? 0 : kEndOfChain, mini_stream);
  directory_entry(d, name, 2, kNoStream, size ? 0 : kEndOfChain, size);
  while (d.bytes.size() < kSector) directory_entry(d, u"", 0, kNoStream, 0, 0);
  return d.bytes;
}

std::string sectors_of(const std::vector<std::uint32_t>& ids) {
  LeBuffer s;
  s.bytes.reserve(ids.size() * 4);
  for (auto id : ids) s.u32(id);
  return s.bytes;
}

std::vector<std::uint32_t> mini_fat(const Layout& l, std::uint64_t size) {
  std::vector<std::uint32_t> t(std::size_t(l.mini_fat) * kIdsPerSector, kFree);
  chain(t, 0, std::uint32_t(ceil_div(size, kMiniSector)));
  return t;
}

// The FAT's entry for sector i; the FAT of a large file is computed as it is
// written rather than held.
std::uint32_t fat_entry(const Layout& l, std::uint32_t i) {
  auto in_chain = [&](std::uint32_t first, std::uint32_t count) { return i >= first && i - first < count; };
  auto next = [&](std::uint32_t first, std::uint32_t count) { return i + 1 - first < count ? i + 1 : kEndOfChain; };
  if (in_chain(0, l.data)) return next(0, l.data);
  if (in_chain(l.data, l.mini_fat)) return next(l.data, l.mini_fat);
  if (i == l.directory) return kEndOfChain;
  if (in_chain(l.first_fat(), l.fat)) return kFatSect;
  if (in_chain(l.first_difat(), l.difat)) return kDifatSect;
  return kFree;
}

void write_fat(std::ostream& out, const Layout& l) {
  std::vector<std::uint32_t> sector(kIdsPerSector);
  for (std::uint32_t s = 0; s < l.fat; ++s) {
    for (std::uint32_t k = 0; k < kIdsPerSector; ++k) sector[k] = fat_entry(l, s * kIdsPerSector + k);
    out << sectors_of(sector);
  }
}

// FAT sector numbers past the header's 109, 127 to a sector, each sector
// ending with the number of the next one.
std::vector<std::uint32_t> difat(const Layout& l) {
  std::vector<std::uint32_t> t(std::size_t(l.difat) * kIdsPerSector, kFree);
  for (std::uint32_t i = kHeaderDifat; i < l.fat; ++i) {
    std::uint32_t k = i - kHeaderDifat;
    t[k / (kIdsPerSector - 1) * kIdsPerSector + k % (kIdsPerSector - 1)] = l.first_fat() + i;
  }
  for (std::uint32_t s = 0; s < l.difat; ++s)
    t[s * kIdsPerSector + kIdsPerSector - 1] = s + 1 < l.difat ? l.first_difat() + s + 1 : kEndOfChain;
  return t;
}

}  // namespace

CompoundFileWriter::CompoundFileWriter(std::ostream& out, std::u16string_view stream_name, std::uint64_t stream_size)
    : out_(out), name_(stream_name), size_(stream_size) {
  if (stream_name.size() > 31) throw SaveError("compound file stream name longer than 31 characters");
  // Sector numbers must stay below the reserved values; the size field of a
  // version 3 file is 32-bit.
  if (size_ > 0xFFFFFFFFull - kSector) throw SaveError("workbook stream larger than 4 GB");
  out_ << header(plan(size_));
}

void CompoundFileWriter::write(std::string_view bytes) {
  if (bytes.size() > size_ - written_) throw SaveError("internal error: compound file stream longer than planned");
  out_.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out_) throw SaveError("writing the file failed");
  written_ += bytes.size();
}

void CompoundFileWriter::finish() {
  if (written_ != size_) throw SaveError("internal error: compound file stream shorter than planned");
  Layout l = plan(size_);
  out_ << std::string(std::size_t(std::uint64_t(l.data) * kSector - size_), '\0');
  if (l.mini) out_ << sectors_of(mini_fat(l, size_));
  out_ << directory(l, name_, size_);
  write_fat(out_, l);
  out_ << sectors_of(difat(l));
}

void write_compound_file(std::ostream& out, std::u16string_view stream_name,
                         const std::vector<std::string_view>& parts) {
  std::uint64_t size = 0;
  for (auto p : parts) size += p.size();
  CompoundFileWriter file(out, stream_name, size);
  for (auto p : parts) file.write(p);
  file.finish();
}

}  // namespace kova::saveas
