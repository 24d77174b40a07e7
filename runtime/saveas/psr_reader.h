#pragma once
// Opening a report file (the PSR save type) back, and showing a table as
// plain text. The format is in docs/psr-format.md.
#include <optional>
#include <string>
#include <string_view>

#include "runtime/data/table.h"

namespace kova::saveas {

struct PsrFont {
  std::string face;
  int points = 10;
  int weight = 400;  // 400 normal, 700 bold
  bool operator==(const PsrFont&) const = default;
};

// How the report is shown, beside its data: the title and the columns'
// headings, widths and alignment are in the table.
struct PsrPresentation {
  bool headings = true;  // whether the heading row is shown
  PsrFont title_font, heading_font, data_font;
  bool operator==(const PsrPresentation&) const = default;
};

struct PsrReport {
  Table table;
  PsrPresentation presentation;
};

// The report in bytes, or nothing with *error set when they are not a report
// file, are of a version this runtime does not read, are cut short or damaged.
std::optional<PsrReport> parse_psr(std::string_view bytes, std::string* error = nullptr);

// The same for the file at path (also nothing when it cannot be read).
std::optional<PsrReport> read_psr(const std::string& path, std::string* error = nullptr);

// The table as a grid of text for a terminal: the title, then a ruled grid
// with a heading row (the column's heading, or its name when it has none)
// when headings is set, each column as wide as its widest text and aligned
// as the column says. Control characters show as escapes (\n, \t, \xNN).
std::string render_text_grid(const Table& table, bool headings = true);

}  // namespace kova::saveas
