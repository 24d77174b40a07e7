// The tab-separated text save type.
#include "runtime/saveas/text_output.h"
#include "runtime/saveas/writers.h"

// Tab-separated text is written with the CSV rules and a tab as delimiter: a
// field holding a tab, a quote or a line break is quoted with inner quotes
// doubled, which LibreOffice's text import and Python's csv module (with
// delimiter '\t') both read back. UTF-8 without a byte-order mark, so that
// line tools see the first heading as it is; CRLF line ends.

namespace kova::saveas {

const text::Delimited kText{"Text", '\t', false};

void write_txt(std::ostream& out, const Table& table, const Options& options) {
  text::write_delimited(out, table, options, kText);
}

bool stream_txt(std::ostream& out, const Options& options, const RowSource& rows) {
  return text::stream_delimited(out, options, kText, rows);
}

}  // namespace kova::saveas
