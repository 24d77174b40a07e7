// The dump's manifest and seal: written after the payload, checked before an import; SHA-256 by OpenSSL.
#include "dumputil/dump_seal.h"

#include <openssl/evp.h>

#include <array>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <new>
#include <memory>
#include <sstream>

#include "runtime/data/text_case.h"

namespace kova::dumputil {

namespace {

// Appends a seal to a finished dump and checks it again before the dump is used. A sealed file is
// the payload, the manifest as text, the manifest's length in 8 bytes, the digest, and this mark
// as its last 8 bytes. The digest covers payload, manifest and length in that order, and seal_dump
// and read_sealed_dump must feed the hasher alike or no dump will open. Reading starts from the
// end: the trailer gives the length, and the length gives where the payload stops. The manifest is
// parsed only after the digest has matched.
constexpr char kMagic[8] = {'K', 'O', 'V', 'A', 'D', 'M', 'P', '1'};
constexpr std::size_t kDigestSize = 32;
// 8 + 32 + 8 = 48 bytes: the length at offset 0, the digest at 8 and the mark at 40.
constexpr std::size_t kTrailerSize = 8 + kDigestSize + sizeof kMagic;
// 64 MiB. The length is read before the digest can be checked, so this bounds the memory a damaged
// one could ask for.
constexpr std::uint64_t kLargestManifest = 64 << 20;
constexpr const char* kFirstLine = "kova-dump manifest 1";

using Digest = std::array<unsigned char, kDigestSize>;

// A manifest line holds one value: a control character or "%" is written as %XX.
std::string escaped(const std::string& text) {
  std::string out;
  // The unsigned type matters: with a signed char, bytes from 0x80 up would count as below 0x20
  // and UTF-8 names would be escaped. A newline becomes %0A and "%" becomes %25, so a value can
  // never start a line of its own.
  for (unsigned char c : text) {
    if (c < 0x20 || c == '%' || c == 0x7f) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Reverses escaped(): "A%0AB" gives A, a newline and B. Nothing is returned when a "%" lacks two
// characters after it or they are not a hexadecimal number.
std::optional<std::string> unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const std::string hex = text.substr(i + 1, 2);
    char* end = nullptr;
    const long v = std::strtol(hex.c_str(), &end, 16);
    if (hex.size() != 2 || end != hex.c_str() + 2) return std::nullopt;
    out += static_cast<char>(v);
    i += 2;
  }
  return out;
}

std::string manifest_text(const DumpManifest& m) {
  std::ostringstream out;
  out << kFirstLine << "\n";
  out << "engine " << escaped(m.engine) << "\n";
  out << "engine-version " << escaped(m.engine_version) << "\n";
  out << "created " << escaped(m.created) << "\n";
  out << "district " << escaped(m.district) << "\n";
  out << "rows " << (m.rows ? "Y" : "N") << "\n";
  // The count stands before the name because names may hold spaces, which are not escaped. "-"
  // means definition only, which differs from 0, a table whose rows were dumped but which had
  // none.
  for (const auto& t : m.tables)
    out << "table " << (t.rows ? std::to_string(*t.rows) : std::string("-")) << " " << escaped(t.name) << "\n";
  return out.str();
}

// Tables are appended to m, so it must come in empty. A missing key is no failure and leaves the
// member as it was.
bool parse_manifest(const std::string& text, DumpManifest& m) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kFirstLine) return false;
  while (std::getline(in, line)) {
    const auto space = line.find(' ');
    if (space == std::string::npos) return false;
    const std::string key = line.substr(0, space);
    const std::string rest = line.substr(space + 1);
    if (key == "table") {
      const auto gap = rest.find(' ');
      if (gap == std::string::npos) return false;
      const std::string count = rest.substr(0, gap);
      auto name = unescaped(rest.substr(gap + 1));
      if (!name) return false;
      DumpManifest::Table t{*name, std::nullopt};
      if (count != "-") {
        char* end = nullptr;
        // strtoll sets errno on overflow but never clears it, so an older error would otherwise
        // refuse a good count. The check below also refuses trailing characters and negative
        // numbers.
        errno = 0;
        const long long n = std::strtoll(count.c_str(), &end, 10);
        if (count.empty() || errno || *end || n < 0) return false;
        t.rows = n;
      }
      m.tables.push_back(std::move(t));
      continue;
    }
    auto value = unescaped(rest);
    if (!value) return false;
    if (key == "engine") m.engine = *value;
    else if (key == "engine-version") m.engine_version = *value;
    else if (key == "created") m.created = *value;
    else if (key == "district") m.district = *value;
    else if (key == "rows") {
      if (*value != "Y" && *value != "N") return false;
      m.rows = *value == "Y";
    }
    // A key of a later release is kept out of the way, not refused: the seal already proved the file whole.
  }
  return true;
}

// Lowest byte first whatever the machine's own order, so a dump can be read on another one: 300 is
// stored as 2C 01 and six zero bytes. get_u64 starts at the highest byte and shifts back down to
// 300.
void put_u64(unsigned char* out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint64_t get_u64(const unsigned char* in) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | in[i];
  return v;
}

// A failure at any step stays in ok and turns later calls into no-ops, so callers need to check
// only finish(), which is called once, after the last add().
struct Hasher {
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
  // Initialised after ctx because members are set up in the order they are declared; swapping the
  // two would read ctx before it exists.
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
  void add(const void* data, std::size_t size) { ok = ok && EVP_DigestUpdate(ctx.get(), data, size) == 1; }
  bool finish(Digest& out) {
    unsigned int size = 0;
    ok = ok && EVP_DigestFinal_ex(ctx.get(), out.data(), &size) == 1 && size == kDigestSize;
    return ok;
  }
};

// Hashes the first `size` bytes of the stream, read into `into` where given
// (of that size), else through a buffer; false when they cannot all be read.
bool hash_prefix(std::istream& in, std::uint64_t size, Hasher& hasher, unsigned char* into = nullptr) {
  constexpr std::uint64_t kStep = 1 << 20;
  // With a target given, the bytes are read straight into it and no buffer is needed. Otherwise 1
  // MiB is reused, so a dump of any size is hashed in constant memory: 2.5 MiB takes two full
  // steps and one of half a MiB.
  std::vector<char> buffer(into ? 0 : kStep);
  for (std::uint64_t done = 0; done < size;) {
    char* at = into ? reinterpret_cast<char*>(into + done) : buffer.data();
    const auto want = static_cast<std::streamsize>(std::min(size - done, kStep));
    if (!in.read(at, want)) return false;
    hasher.add(at, static_cast<std::size_t>(want));
    done += static_cast<std::uint64_t>(want);
  }
  return true;
}

std::string reason_of_errno() { return std::strerror(errno); }

// open_sealed_dump, keeping the payload where it is at most keep_at_most bytes (none where 0).
bool read_sealed_dump(const std::string& path, SealedDump& dump, std::uint64_t keep_at_most, std::string* error,
                      const std::string& shown) {
  // The messages use the shown name where one is given, while the file opened is always path.
  const std::string& name = shown.empty() ? path : shown;
  std::ifstream file(path, std::ios::binary);
  if (!file) return *error = "cannot open the dump file " + name + ": " + reason_of_errno(), false;
  file.seekg(0, std::ios::end);
  const auto size = static_cast<std::uint64_t>(file.tellg());
  unsigned char trailer[kTrailerSize];
  // The size test comes first, since size - kTrailerSize would wrap around for a file shorter than
  // 48 bytes.
  if (size < kTrailerSize || !file.seekg(static_cast<std::streamoff>(size - kTrailerSize)) ||
      !file.read(reinterpret_cast<char*>(trailer), kTrailerSize) ||
      std::memcmp(trailer + 8 + kDigestSize, kMagic, sizeof kMagic) != 0)
    return *error = name + " is not a complete dump of this utility: it has no seal (cut short, or another kind of file)",
           false;
  const std::uint64_t manifest_size = get_u64(trailer);
  // The second test keeps the subtraction below from wrapping. In a file of 1000 bytes a manifest
  // may take at most 952; one of 200 leaves a payload of 752.
  if (manifest_size > kLargestManifest || manifest_size > size - kTrailerSize)
    return *error = name + " is damaged: its manifest is out of bounds", false;
  const std::uint64_t payload_size = size - kTrailerSize - manifest_size;
  file.seekg(0);
  Hasher hasher;
  std::unique_ptr<unsigned char[]> payload;
  // Where the memory cannot be had, the payload is not kept: the import then
  // reads the dump table by table from the file, as for a larger one.
  if (keep_at_most > 0 && payload_size <= keep_at_most)
    payload.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(payload_size)]);
  if (!hash_prefix(file, payload_size, hasher, payload.get()))
    return *error = "cannot read the dump file " + name, false;
  // The stream already stands at the manifest, because hash_prefix read exactly the payload; a
  // seek or extra read in between would break this.
  std::string text(static_cast<std::size_t>(manifest_size), '\0');
  if (!file.read(text.data(), static_cast<std::streamsize>(text.size())))
    return *error = "cannot read the dump file " + name, false;
  hasher.add(text.data(), text.size());
  hasher.add(trailer, 8);
  Digest digest{};
  if (!hasher.finish(digest)) return *error = "the checksum of " + name + " could not be computed", false;
  if (std::memcmp(digest.data(), trailer + 8, kDigestSize) != 0)
    return *error = name + " was altered or damaged: its checksum does not match what it holds", false;
  DumpManifest manifest;
  if (!parse_manifest(text, manifest)) return *error = name + " is damaged: its manifest cannot be read", false;
  // No export seals a dump of no table: one that holds none brings nothing back.
  if (manifest.tables.empty()) return *error = name + " holds no table: there is nothing to import", false;
  // The caller's dump is filled only here, after every check, so a failed call leaves it
  // untouched. A null payload tells the caller that the bytes were not kept.
  dump.manifest = std::move(manifest);
  dump.payload_size = payload_size;
  dump.payload = std::move(payload);
  return true;
}

}  // namespace

// The first match wins, ignoring letter case. The pointer leads into the tables vector and holds
// only while that vector is unchanged.
const DumpManifest::Table* DumpManifest::table(const std::string& name) const {
  for (const auto& t : tables)
    if (same_ignoring_case(t.name, name)) return &t;
  return nullptr;
}

// Call it once, when the payload is complete: a second call would count the first seal as payload.
// After a failed write the file may end in part of a seal.
bool seal_dump(const std::string& path, const DumpManifest& manifest, std::string* error) {
  // Opening for both reading and writing keeps the content and fails if the file does not exist;
  // with output alone it would be emptied.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  if (!file) return *error = "cannot open " + path + " to seal it: " + reason_of_errno(), false;
  file.seekg(0, std::ios::end);
  const auto payload_size = static_cast<std::uint64_t>(file.tellg());
  file.seekg(0);
  Hasher hasher;
  if (!hash_prefix(file, payload_size, hasher)) return *error = "cannot read " + path + " back to seal it", false;
  const std::string text = manifest_text(manifest);
  unsigned char length[8];
  put_u64(length, text.size());
  hasher.add(text.data(), text.size());
  hasher.add(length, sizeof length);
  Digest digest{};
  if (!hasher.finish(digest)) return *error = "the checksum of " + path + " could not be computed", false;
  file.clear();
  // A file stream needs a seek between reading and writing, and this one also puts the seal right
  // behind the payload.
  file.seekp(0, std::ios::end);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  file.write(reinterpret_cast<const char*>(length), sizeof length);
  file.write(reinterpret_cast<const char*>(digest.data()), digest.size());
  file.write(kMagic, sizeof kMagic);
  // Flushing first brings out errors still waiting in the buffer. One check then covers all four
  // writes, as a failed stream stays failed.
  file.flush();
  if (!file) return *error = "cannot write the seal of " + path + ": " + reason_of_errno(), false;
  return true;
}

bool open_sealed_dump(const std::string& path, SealedDump& dump, std::string* error, const std::string& shown) {
  return read_sealed_dump(path, dump, 0, error, shown);
}

// A payload larger than most is no error: the call still succeeds after the full check, with
// dump.payload null.
bool open_sealed_dump_keeping(const std::string& path, SealedDump& dump, std::uint64_t most, std::string* error) {
  return read_sealed_dump(path, dump, most, error, path);
}

std::vector<std::string> describe_manifest(const DumpManifest& m) {
  std::vector<std::string> out;
  out.push_back("District: " + (m.district.empty() ? std::string("(none named)") : m.district));
  out.push_back("Engine: " + m.engine + " " + m.engine_version);
  out.push_back("Made: " + m.created);
  out.push_back(std::string("Rows: ") + (m.rows ? "included" : "not included (definitions only)"));
  for (const auto& t : m.tables)
    out.push_back(". table " + t.name + ": " + (t.rows ? std::to_string(*t.rows) + " rows" : "definition only"));
  return out;
}

// UTC, so that dumps made in different time zones compare directly. The text is empty when the
// time cannot be converted.
std::string manifest_time_now() {
  const std::time_t now = std::time(nullptr);
  const std::tm* utc = std::gmtime(&now);
  char buf[32] = "";
  if (utc) std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", utc);
  return buf;
}

}  // namespace kova::dumputil
