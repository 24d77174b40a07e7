#pragma once
// A ZIP archive written entry by entry, its entries deflated: the Excel 2007
// workbook's container. Internal to this folder.
#include <future>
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
  // Takes the bytes of block, which it leaves empty for the caller's next
  // ones, and deflates them on a thread of its own while the caller goes on:
  // making a sheet's XML and deflating it take about as long as each other.
  // A failure of that thread is thrown by the next call.
  void write(std::string& block);
  void end();
  void close();

 private:
  struct Deflater;

  void wait();
  void deflate(std::string_view bytes, bool last);

  void* zip_ = nullptr;
  std::unique_ptr<Deflater> deflater_;
  std::string taken_;
  std::future<void> deflating_;
};

}  // namespace kova::saveas
