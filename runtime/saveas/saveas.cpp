#include "runtime/saveas/saveas.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "runtime/saveas/writers.h"

namespace kova::saveas {

namespace {

struct Entry {
  SaveType type;
  Writer writer;
};

const Entry kWriters[] = {
    {SaveType::Excel, write_xls},    {SaveType::CSV, write_csv},        {SaveType::Dbf, write_dbf},
    {SaveType::DIF, write_dif},      {SaveType::HTMLTable, write_htm},  {SaveType::PSReport, write_psr},
    {SaveType::SQLInsert, write_sql}, {SaveType::SYLK, write_sylk},     {SaveType::Text, write_txt},
    {SaveType::WKS, write_wks},      {SaveType::WK1, write_wk1},        {SaveType::WMF, write_wmf},
};

std::filesystem::path temp_beside(const std::filesystem::path& target) {
  std::random_device rd;
  auto name = "." + target.filename().string() + "." + std::to_string(rd()) + ".tmp";
  return target.parent_path() / name;
}

}  // namespace

Writer writer_for(SaveType type) {
  for (const auto& e : kWriters)
    if (e.type == type) return e.writer;
  return {};
}

int save_as(const std::string& path, SaveType type, const Table& table, const Options& options, std::string* error) {
  namespace fs = std::filesystem;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return -1;
  };
  Writer writer = writer_for(type);
  if (!writer) return fail("no writer for this save type");
  fs::path target(path);
  fs::path temp = temp_beside(target);
  try {
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      if (!out) return fail("cannot create " + temp.string());
      writer(out, table, options);
      out.flush();
      if (!out) throw SaveError("write failed on " + temp.string());
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) throw SaveError("cannot replace " + target.string() + ": " + ec.message());
  } catch (const std::exception& e) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return fail(e.what());
  }
  return 1;
}

}  // namespace kova::saveas
