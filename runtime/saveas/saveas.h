#pragma once
// Writing a data window's rows in one of the save types.
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "runtime/data/table.h"

namespace kova::saveas {

// The save types of the forms runtime's enumeration, in its order
// (the first value is the spreadsheet type), and the Excel 2007 workbook.
enum class SaveType { Excel, CSV, Dbf, DIF, HTMLTable, PSReport, SQLInsert, SYLK, Text, WKS, WK1, WMF, XLSX };

// What a writer throws when the data does not fit its format (too many rows,
// columns, a text it cannot encode); the message says why.
struct SaveError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Options {
  bool headings = true;
  // False: the caller syncs the folder once after its last save (os::sync_folder).
  bool sync_folder = true;
};

// A writer renders the whole table to out (opened binary) or throws SaveError.
using Writer = std::function<void(std::ostream& out, const Table& table, const Options& options)>;

// The stream writer registered for a type; empty when it has none (the Excel
// 2007 workbook is written to a file by name: save_as).
Writer writer_for(SaveType type);

// Writes the table to path through a temporary file in the same folder that
// replaces path only when complete and on disk (os::replace_file, or
// os::FileReplacement for a type written by name). Returns 1,
// or -1 with *error set and the older file untouched.
int save_as(const std::string& path, SaveType type, const Table& table, const Options& options,
            std::string* error = nullptr);

}  // namespace kova::saveas
