// The ZIP container of the Excel 2007 workbook: minizip (Debian's
// libminizip-dev) writes the archive, ISA-L (libisal-dev) deflates the
// entries and sums their CRC-32, and minizip takes them as they are (its
// "raw" entries).
//
// Why not zlib's own deflate, which minizip would call: a worksheet's XML is
// several times the size of its cells, and the deflate was most of the
// save. For a sheet of 68 MB of XML zlib took 1.37 s at its default level
// and 0.37 s at its fastest (a file of 9.6 MB); ISA-L's level 1 takes
// 0.13 s and gives 8.7 MB.
#include "runtime/saveas/zip_archive.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "runtime/saveas/saveas.h"

namespace kova::saveas {

namespace {

zipFile handle(void* zip) { return static_cast<zipFile>(zip); }

void check(int status, const std::string& what) {
  if (status != ZIP_OK) throw SaveError(what + " failed (zip error " + std::to_string(status) + ")");
}

}  // namespace

// One entry's deflate stream.
struct ZipArchive::Deflater {
  Deflater() : level_buffer(ISAL_DEF_LVL1_DEFAULT), out(1 << 18) {
    isal_deflate_init(&stream);
    stream.level = 1;
    stream.level_buf = level_buffer.data();
    stream.level_buf_size = std::uint32_t(level_buffer.size());
    stream.gzip_flag = IGZIP_DEFLATE;
  }

  // Deflates bytes, the entry's last when last is set, and hands what comes
  // out to write.
  template <class Write>
  void feed(std::string_view bytes, bool last, Write&& write) {
    crc = crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    size += bytes.size();
    // ISA-L takes at most a 32-bit count at a time.
    constexpr std::size_t kMaxPiece = 1u << 30;
    do {
      const std::size_t n = std::min(bytes.size(), kMaxPiece);
      stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data()));
      stream.avail_in = std::uint32_t(n);
      stream.end_of_stream = last && n == bytes.size();
      bytes.remove_prefix(n);
      do {
        stream.next_out = out.data();
        stream.avail_out = std::uint32_t(out.size());
        if (isal_deflate(&stream) != COMP_OK) throw SaveError("deflating the workbook failed");
        write(out.data(), out.size() - stream.avail_out);
      } while (stream.avail_in > 0 || stream.avail_out == 0 ||
               (stream.end_of_stream && stream.internal_state.state != ZSTATE_END));
    } while (!bytes.empty());
  }

  isal_zstream stream{};
  std::vector<std::uint8_t> level_buffer;
  std::vector<std::uint8_t> out;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
};

ZipArchive::ZipArchive(const std::string& path) : zip_(zipOpen64(path.c_str(), APPEND_STATUS_CREATE)) {
  if (!zip_) throw SaveError("the workbook's file could not be created");
}

ZipArchive::~ZipArchive() {
  if (zip_) zipClose(handle(zip_), nullptr);
}

void ZipArchive::begin(const std::string& name, bool large) {
  // Every entry dated 1 January 1980, the format's first day, so that the
  // same rows give the same bytes.
  zip_fileinfo info{};
  info.tmz_date.tm_year = 1980;
  info.tmz_date.tm_mday = 1;
  check(zipOpenNewFileInZip2_64(handle(zip_), name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_BEST_SPEED, 1, large ? 1 : 0),
        "starting " + name + " in the workbook");
  deflater_ = std::make_unique<Deflater>();
}

void ZipArchive::write(std::string_view bytes) { deflate(bytes, false); }

void ZipArchive::deflate(std::string_view bytes, bool last) {
  deflater_->feed(bytes, last, [&](const std::uint8_t* data, std::size_t n) {
    if (n) check(zipWriteInFileInZip(handle(zip_), data, unsigned(n)), "writing the workbook");
  });
}

void ZipArchive::end() {
  deflate({}, true);
  check(zipCloseFileInZipRaw64(handle(zip_), deflater_->size, deflater_->crc), "finishing an entry of the workbook");
  deflater_.reset();
}

void ZipArchive::close() {
  void* zip = zip_;
  zip_ = nullptr;
  check(zipClose(handle(zip), nullptr), "closing the workbook");
}

}  // namespace kova::saveas
