// SaveAs: the writer of each save type, through the one safe save path.
#include "runtime/saveas/saveas.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "runtime/os/os.h"
#include "runtime/saveas/writers.h"

namespace kova::saveas {

namespace {

using FileWriter = void (*)(const std::string& path, const Table& table, const Options& options);
using Streamer = bool (*)(std::ostream& out, const Options& options, const RowSource& rows);

// A type is written to a stream, or, where its container must be gone back
// in, to a file by name; a type whose file needs no row after the one being
// written may also be written as the rows come.
struct Entry {
  SaveType type;
  Writer writer;
  FileWriter file_writer = nullptr;
  Streamer streamer = nullptr;
};

const Entry kWriters[] = {
    {SaveType::Excel, write_xls},     {SaveType::CSV, write_csv, nullptr, stream_csv},       {SaveType::Dbf, write_dbf},
    {SaveType::DIF, write_dif},       {SaveType::HTMLTable, write_htm}, {SaveType::PSReport, write_psr},
    {SaveType::SQLInsert, write_sql}, {SaveType::SYLK, write_sylk},     {SaveType::Text, write_txt, nullptr, stream_txt},
    {SaveType::WKS, write_wks},       {SaveType::WK1, write_wk1},       {SaveType::WMF, write_wmf},
    {SaveType::XLSX, {}, write_xlsx},
};

// What a streamed save throws to leave its file when the source ran dry.
struct SourceFailed : std::exception {};

const Entry* entry_for(SaveType type) {
  for (const auto& e : kWriters)
    if (e.type == type) return &e;
  return nullptr;
}

// Makes the replacement's temporary file, new ("x"), readable as the target
// is before a byte is written: an older target's mode, else the folder's default.
bool make_temporary(const std::string& temporary, const std::string& target, std::string& why) {
  errno = 0;
  std::FILE* f = std::fopen(temporary.c_str(), "wbx");
  if (!f || std::fclose(f) != 0) {
    why = "cannot create " + temporary + ": " + (errno ? std::strerror(errno) : "the system gave no reason");
    return false;
  }
  std::error_code none, ec;
  const auto target_status = std::filesystem::status(target, none);
  if (std::filesystem::is_regular_file(target_status))
    std::filesystem::permissions(temporary, target_status.permissions(), ec);
  if (ec) why = "cannot give " + temporary + " the mode of " + target + ": " + ec.message();
  return !ec;
}

// The file writer's own file is the replacement's temporary one beside the
// target, and it replaces the target the same way as replace_file: nothing
// of it is ever staged anywhere else.
bool replace_by_file(const std::string& path, FileWriter writer, const Table& table, const Options& options,
                     std::string& why) {
  os::FileReplacement replacement(path);
  if (!make_temporary(replacement.temporary(), path, why)) return false;
  try {
    writer(replacement.temporary(), table, options);
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
  return replacement.commit(&why, options.sync_folder ? os::FolderSync::Now : os::FolderSync::ByCaller);
}

}  // namespace

Writer writer_for(SaveType type) {
  const Entry* e = entry_for(type);
  return e ? e->writer : Writer{};
}

int save_as(const std::string& path, SaveType type, const Table& table, const Options& options, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return -1;
  };
  const Entry* entry = entry_for(type);
  if (!entry || (!entry->writer && !entry->file_writer)) return fail("no writer for this save type");
  std::string why;
  if (entry->file_writer) return replace_by_file(path, entry->file_writer, table, options, why) ? 1 : fail(why);
  if (!os::replace_file(
          path, [&](std::ostream& out) { entry->writer(out, table, options); }, &why,
          options.sync_folder ? os::FolderSync::Now : os::FolderSync::ByCaller))
    return fail(why);
  return 1;
}

bool streams(SaveType type) {
  const Entry* e = entry_for(type);
  return e && e->streamer;
}

int write_streamed(const std::string& path, SaveType type, const Options& options, const RowSource& rows,
                   std::unique_ptr<os::WrittenReplacement>& written, std::string* error) {
  const Entry* entry = entry_for(type);
  if (!entry || !entry->streamer) {
    if (error) *error = "this save type is not written as its rows come";
    return -1;
  }
  bool source_failed = false;
  written = os::write_replacement(
      path,
      [&](std::ostream& out) {
        if (entry->streamer(out, options, rows)) return;
        source_failed = true;
        throw SourceFailed();
      },
      error, options.sync_folder ? os::FolderSync::Now : os::FolderSync::ByCaller);
  if (source_failed) {
    if (error) error->clear();  // the source says why, not the stop it threw
    return 0;
  }
  return written ? 1 : -1;
}

}  // namespace kova::saveas
