#pragma once
// A ZIP archive written entry by entry, its entries deflated: the Excel 2007
// workbook's container. Internal to this folder.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kova::saveas {

class ZipArchive {
 public:
  // Writes the file at path from its start (made, or emptied when it is
  // there); throws SaveError when it cannot. Every failure says why in the
  // system's words.
  explicit ZipArchive(const std::string& path);
  // An archive not closed is left incomplete; its file is the caller's to remove.
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Entries are written one at a time: begin, any number of writes, end.
  // large marks an entry that may pass 4 GiB.
  void begin(const std::string& name, bool large = false);
  void write(std::string_view bytes);
  // The block's first `used` bytes are the entry's next, deflated by a
  // second thread while the caller fills the next block: block comes back
  // as another of the same size, its bytes left over from before. A failure
  // of the deflate or the file shows at a later write or at end.
  void hand_over(std::string& block, std::size_t used);
  void end();
  void close();

 private:
  struct Deflater;
  struct File;
  class Worker;

  void deflate(std::string_view bytes, bool last);
  void put_deflated(std::string_view bytes, const std::vector<std::uint8_t>& out);
  void check(int status, const std::string& what) const;

  std::unique_ptr<File> file_;
  void* zip_ = nullptr;
  std::unique_ptr<Deflater> deflater_;
  // Declared last: it stops, and no longer deflates, before the rest goes.
  std::unique_ptr<Worker> worker_;
};

}  // namespace kova::saveas
