#pragma once
// A compound file (version 3, 512-byte sectors) holding one stream under the
// root storage: the container of an Excel 97-2003 workbook.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kova::saveas {

// Writes the compound file as its stream comes, in order: the stream's size
// is known ahead, so the header goes first and the tables that describe the
// sectors after the stream, and nothing of the stream is held here.
class CompoundFileWriter {
 public:
  // Writes the header. Throws SaveError when the name is too long or the
  // stream is past the format's 32-bit size.
  CompoundFileWriter(std::ostream& out, std::u16string_view stream_name, std::uint64_t stream_size);
  // The stream's next bytes; throws SaveError past the size given.
  void write(std::string_view bytes);
  // After the last byte: the padding and the tables. Throws SaveError when
  // the stream came short of its size.
  void finish();

 private:
  std::ostream& out_;
  std::u16string name_;
  std::uint64_t size_, written_ = 0;
};

// The whole stream at once, handed over as parts in order.
void write_compound_file(std::ostream& out, std::u16string_view stream_name,
                         const std::vector<std::string_view>& parts);

}  // namespace kova::saveas
