#pragma once
// What a dump holds and the seal that proves it whole: every dump file, on
// either engine, is the engine's own payload (an SQLite file, an archive of
// the server's dump tool) followed by a manifest and a SHA-256 checksum of
// everything before it. The payload stays at offset 0, so the engine reads it
// in place; an import checks the seal before it changes anything.
//
// Layout: payload | manifest text | u64 manifest length (LE) | 32-byte SHA-256 of
// all bytes before it | "KOVADMP1".
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kova::dumputil {

struct DumpManifest {
  struct Table {
    std::string name;
    std::optional<long long> rows;  // none: the definition only (a Rows=N dump)
  };
  std::string engine;          // "sqlite" or "postgresql"
  std::string engine_version;  // the engine's own version text
  std::string created;         // UTC, ISO 8601 ("2026-12-31T15:04:05Z")
  std::string district;        // the district's name, as its code table gives it
  bool rows = true;            // whether the dump holds rows at all
  std::vector<Table> tables;

  const Table* table(const std::string& name) const;  // by name, letter case ignored
};

// Appends the manifest and the seal to the finished payload at path (the
// temporary file, before it replaces the target); false with *error.
bool seal_dump(const std::string& path, const DumpManifest& manifest, std::string* error);

struct SealedDump {
  DumpManifest manifest;
  std::uint64_t payload_size = 0;
  std::unique_ptr<unsigned char[]> payload;  // the payload as read for the checksum, where kept
};
// Reads the whole file and checks the seal; false with *error saying why
// (not a dump of this utility, cut short, altered), naming the file as shown
// (path where none is given: a held file's path is no name for a user).
bool open_sealed_dump(const std::string& path, SealedDump& dump, std::string* error, const std::string& shown = {});
// The same, keeping the payload in dump.payload where it is at most `most`
// bytes and the memory can be had (else dump.payload stays empty), so that a
// reader of it has the very bytes the checksum covered.
bool open_sealed_dump_keeping(const std::string& path, SealedDump& dump, std::uint64_t most, std::string* error);

// The manifest as the log and `verify` print it, one line each.
std::vector<std::string> describe_manifest(const DumpManifest& manifest);

// The current time in the manifest's form.
std::string manifest_time_now();

}  // namespace kova::dumputil
