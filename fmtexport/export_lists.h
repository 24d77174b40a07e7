#pragma once
// The fixed lists of the export window and its run.
#include <string>
#include <vector>

#include "runtime/saveas/saveas.h"

namespace kova::fmtexport {

// Files are written here, in the Windows form that os::map_path maps.
inline const std::string kExportFolder = "C:\\Kova2001\\KovaAsst\\Export\\";

struct ExportFormat {
  const char* item;  // the text of the format list's item
  saveas::SaveType type;
  const char* extension;  // appended after a dot, in this case
  const char* name;       // what the export command calls it: the type in the item's last brackets
};

// Item n (from 1) is format number n.
inline const std::vector<ExportFormat>& export_formats() {
  using saveas::SaveType;
  static const std::vector<ExportFormat> formats = {
      {"1 - Comma Seperated Value ( .CSV )", SaveType::CSV, "CSV", "csv"},
      {"2 - dBASE-III format ( .Dbf )", SaveType::Dbf, "Dbf", "dbf"},
      {"3 - Data Interchange Format ( DIF )", SaveType::DIF, "DIF", "dif"},
      {"4 - Microsoft Excel format ( .Xls )", SaveType::Excel, "Xls", "xls"},
      {"5 - Text with HTML formatting ( .Htm )", SaveType::HTMLTable, "HTM", "htm"},
      {"6 - Gridwell Report ( .PSR )", SaveType::PSReport, "PSR", "psr"},
      {"7 - Structured Query Language ( .SQL )", SaveType::SQLInsert, "SQL", "sql"},
      {"8 - Microsoft Multiplan format ( .SYLK )", SaveType::SYLK, "SYL", "sylk"},
      {"9 - Tab-separated columns ( .Txt )", SaveType::Text, "Txt", "txt"},
      {"10 - Lotus 1-2-3 format ( .Wks )", SaveType::WKS, "WKS", "wks"},
      {"11 - Lotus 1-2-3 format ( .Wk1 )", SaveType::WK1, "WK1", "wk1"},
      {"12 - Windows Metafile format ( .Wmf )", SaveType::WMF, "WMF", "wmf"},
      {"13 - Microsoft Excel 2007 workbook ( .Xlsx )", SaveType::XLSX, "Xlsx", "xlsx"},
  };
  return formats;
}

// Tables read through a query built on the spot: the first ten by their
// year of introduction, the last three by academic year (and block).
inline const std::vector<std::string> kBuiltTables = {
    "District",     "Block",        "Village", "Cluster",         "School",         "Habitation",  "Panchayat",
    "Municipality", "Constituency", "City",    "ENRBYSUBJECTGRP", "TCHCASTEMEDIUM", "TCHCATMEDIUM"};
constexpr std::size_t kTablesByIntroduction = 10;

// The query that reads built table `index` (from 0). The year and the block
// code are bound values, never spliced into the text: a quote in a code from
// the database must not change the statement.
inline std::string built_query(std::size_t index, bool by_block) {
  std::string q = "Select * From Kova2k_" + kBuiltTables.at(index);
  if (index < kTablesByIntroduction) return q + " Where InitYear <= :TYear";
  q += " Where Ac_Year = :TYear";
  return by_block ? q + " And SubStr( SchCode, 1, 2 ) = :TBlkCd" : q;
}

inline const std::vector<std::string> kPredefinedQueries = {"Master",
                                                            "Bldeqp09",
                                                            "Teacher",
                                                            "Enrolment09_Total",
                                                            "Attendance09",
                                                            "Disability09",
                                                            "enrolment09_bycaste",
                                                            "Repeaters09",
                                                            "NewAdd",
                                                            "MDM",
                                                            "Examination09",
                                                            "enrmedinstr",
                                                            "Population",
                                                            "EnrCasteMedium",
                                                            "EnrCasteMedium_1",
                                                            "PopDropByAge",
                                                            "RTEInfo",
                                                            "NewAdmGrd1",
                                                            "TxtBkTleSports"};

inline const std::vector<std::string> kSupplementaryQueries = {"suppvar", "suppvarentry1to50", "suppvarentry51to100",
                                                               "suppvarentry101to150", "suppvarentry151to200"};

}  // namespace kova::fmtexport
