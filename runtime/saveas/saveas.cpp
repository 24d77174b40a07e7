// SaveAs: the writer of each save type, through the one safe save path.
#include "runtime/saveas/saveas.h"

#include "runtime/os/os.h"
#include "runtime/saveas/writers.h"

namespace kova::saveas {

namespace {

struct Entry {
  SaveType type;
  Writer writer;
};

const Entry kWriters[] = {
    {SaveType::Excel, write_xls},     {SaveType::CSV, write_csv},       {SaveType::Dbf, write_dbf},
    {SaveType::DIF, write_dif},       {SaveType::HTMLTable, write_htm}, {SaveType::PSReport, write_psr},
    {SaveType::SQLInsert, write_sql}, {SaveType::SYLK, write_sylk},     {SaveType::Text, write_txt},
    {SaveType::WKS, write_wks},       {SaveType::WK1, write_wk1},       {SaveType::WMF, write_wmf},
    {SaveType::XLSX, write_xlsx},
};

}  // namespace

Writer writer_for(SaveType type) {
  for (const auto& e : kWriters)
    if (e.type == type) return e.writer;
  return {};
}

int save_as(const std::string& path, SaveType type, const Table& table, const Options& options, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return -1;
  };
  Writer writer = writer_for(type);
  if (!writer) return fail("no writer for this save type");
  std::string why;
  if (!os::replace_file(
          path, [&](std::ostream& out) { writer(out, table, options); }, &why))
    return fail(why);
  return 1;
}

}  // namespace kova::saveas
