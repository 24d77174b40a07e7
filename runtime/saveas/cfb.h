#pragma once
// A compound file (version 3, 512-byte sectors) holding one stream under the
// root storage: the container of an Excel 97-2003 workbook.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kova::saveas {

// Writes the compound file; the stream's bytes are the parts in order, so a
// caller can hand over separately built pieces without joining them first.
// Throws SaveError when the stream is past the format's 32-bit size.
void write_compound_file(std::ostream& out, std::u16string_view stream_name,
                         const std::vector<std::string_view>& parts);

}  // namespace kova::saveas
