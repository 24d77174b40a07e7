#pragma once
// A ZIP archive written entry by entry, its entries deflated: the Excel 2007
// workbook's container. Internal to this folder.
#include <memory>
#include <string>
#include <string_view>

namespace kova::saveas {

class ZipArchive {
 public:
  // Creates the file at path; throws SaveError when it cannot.
  explicit ZipArchive(const std::string& path);
  // An archive not closed is left incomplete; its file is the caller's to remove.
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Entries are written one at a time: begin, any number of writes, end.
  // large marks an entry that may pass 4 GiB.
  void begin(const std::string& name, bool large = false);
  void write(std::string_view bytes);
  void end();
  void close();

 private:
  struct Deflater;

  void deflate(std::string_view bytes, bool last);

  void* zip_ = nullptr;
  std::unique_ptr<Deflater> deflater_;
};

}  // namespace kova::saveas
