#pragma once
// One writer per save type, each in its own file of this folder.
#include "runtime/saveas/saveas.h"

namespace kova::saveas {

void write_xls(std::ostream& out, const Table& table, const Options& options);
void write_csv(std::ostream& out, const Table& table, const Options& options);
void write_dbf(std::ostream& out, const Table& table, const Options& options);
void write_dif(std::ostream& out, const Table& table, const Options& options);
void write_htm(std::ostream& out, const Table& table, const Options& options);
void write_psr(std::ostream& out, const Table& table, const Options& options);
void write_sql(std::ostream& out, const Table& table, const Options& options);
void write_sylk(std::ostream& out, const Table& table, const Options& options);
void write_txt(std::ostream& out, const Table& table, const Options& options);
// The delimited types are also written as their rows come (write_streamed):
// false when the source returned false.
bool stream_csv(std::ostream& out, const Options& options, const RowSource& rows);
bool stream_txt(std::ostream& out, const Options& options, const RowSource& rows);
void write_wks(std::ostream& out, const Table& table, const Options& options);
void write_wk1(std::ostream& out, const Table& table, const Options& options);
void write_wmf(std::ostream& out, const Table& table, const Options& options);
// A workbook is an archive that its writer goes back in: written to a file
// by name, not to a stream.
void write_xlsx(const std::string& path, const Table& table, const Options& options);

}  // namespace kova::saveas
