// The ZIP container of the Excel 2007 workbook, written with minizip.
//
// Entries are deflated at zlib's fastest level: a worksheet's XML is
// several times the size of its cells and most of the save's time went into
// deflating it at the default level (level 6 took 1.4 s for a 68 MB sheet,
// level 1 0.37 s, for a file 30 % larger, about the size of the same rows as
// CSV).
#include "runtime/saveas/zip_archive.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>

#include "runtime/saveas/saveas.h"

namespace kova::saveas {

namespace {

constexpr int kLevel = Z_BEST_SPEED;

zipFile handle(void* zip) { return static_cast<zipFile>(zip); }

void check(int status, const std::string& what) {
  if (status != ZIP_OK) throw SaveError(what + " failed (zip error " + std::to_string(status) + ")");
}

}  // namespace

ZipArchive::ZipArchive(const std::string& path) : zip_(zipOpen64(path.c_str(), APPEND_STATUS_CREATE)) {
  if (!zip_) throw SaveError("the workbook's file could not be created");
}

ZipArchive::~ZipArchive() {
  try {
    wait();
  } catch (const SaveError&) {
    // The archive is dropped as it is.
  }
  if (zip_) zipClose(handle(zip_), nullptr);
}

void ZipArchive::begin(const std::string& name, bool large) {
  wait();
  // Every entry dated 1 January 1980, the format's first day, so that the
  // same rows give the same bytes.
  zip_fileinfo info{};
  info.tmz_date.tm_year = 1980;
  info.tmz_date.tm_mday = 1;
  check(zipOpenNewFileInZip64(handle(zip_), name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, kLevel,
                              large ? 1 : 0),
        "starting " + name + " in the workbook");
}

void ZipArchive::write(std::string& block) {
  wait();
  taken_.swap(block);
  block.clear();
  deflating_ = std::async(std::launch::async, [this] { deflate(taken_); });
}

void ZipArchive::deflate(const std::string& bytes) {
  // minizip takes at most an unsigned int's worth at a time.
  constexpr std::size_t kMaxPiece = 1u << 30;
  for (std::size_t at = 0; at < bytes.size(); at += kMaxPiece) {
    const std::size_t n = std::min(bytes.size() - at, kMaxPiece);
    check(zipWriteInFileInZip(handle(zip_), bytes.data() + at, unsigned(n)), "writing the workbook");
  }
}

void ZipArchive::wait() {
  if (deflating_.valid()) deflating_.get();
}

void ZipArchive::end() {
  wait();
  check(zipCloseFileInZip(handle(zip_)), "finishing an entry of the workbook");
}

void ZipArchive::close() {
  wait();
  void* zip = zip_;
  zip_ = nullptr;
  check(zipClose(handle(zip), nullptr), "closing the workbook");
}

}  // namespace kova::saveas
