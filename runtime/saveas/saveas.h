#pragma once
// Writing a data window's rows in one of the save types.
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "runtime/data/cell_sink.h"
#include "runtime/data/table.h"
#include "runtime/os/os.h"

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

// Where the rows of a save written as they come go (write_streamed):
// begin() once, with the table's columns and no rows, before any cell; then
// the cells, row after row. What it throws (a cell the type cannot hold, a
// failed write) is the save's failure.
class RowWriter : public CellSink {
 public:
  virtual void begin(const Table& columns) = 0;
};
// Hands its rows to `into`; false when they could not all be had (the
// source says why itself).
using RowSource = std::function<bool(RowWriter& into)>;

// Whether the type is written as its rows come (write_streamed): its file
// depends on no row after the one being written.
bool streams(SaveType type);

// Writes the file for path as save_as does, the rows taken from `rows`
// while they are written, so that none of them is held; its sync and rename
// are left to `written` (os::WrittenReplacement::commit, on any thread,
// which puts it in place as save_as does). The source begins the writer
// once it has the columns (the headings come from them) and may stop early
// by throwing, as the writer's SaveError does. Returns 1 with `written`
// set; -1 with *error set when the file could not be written; 0 when the
// source returned false. On either failure nothing is left and the older
// file stays untouched.
int write_streamed(const std::string& path, SaveType type, const Options& options, const RowSource& rows,
                   std::unique_ptr<os::WrittenReplacement>& written, std::string* error = nullptr);

}  // namespace kova::saveas
