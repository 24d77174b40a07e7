#pragma once
// What the legacy import tests share: a main database with the code tables,
// the legacy file at its fixed path behind the data source Kova96, and the
// headless front end run in-process, noting the status texts and pointers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "legacyload/w_import.h"
#include "tests/support/odbc_dsn.h"
#include "tests/support/support.h"

namespace kova::testing::legacy {

extern const std::vector<std::string> kCodeTables;

// How often piece occurs in text.
std::size_t count(const std::string& text, const std::string& piece);

// Committed rows of each table in key order, "a|b|null" a line under its name.
std::string dump_tables(const std::string& url, const std::vector<std::string>& tables);

// The main database on the engine of the test's parameter; the legacy file
// is always the embedded engine's behind the ODBC data source.
class ImportFixture : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The main database: its schema and the codes of an earlier import; made
  // once for the test program under its name, each test on a copy.
  virtual void create_main(sql::Transaction& session);
  virtual std::string main_name() const { return "the main database with the codes of an earlier import"; }

  // The legacy district at C:\Kova2096\Kova96.Db, then more statements on it.
  void make_legacy(const std::vector<std::string>& more = {});
  // Kova96 names a legacy file that is not there.
  void use_missing_legacy_file();
  // The code tables hold the codes of an earlier import again.
  void restore_old_codes();
  // One school year row in Kova2k_Master, or none.
  void set_school_data(bool present);

  // Runs a script; what it showed in st_mess and of the pointer lands in
  // status_texts_ and pointers_.
  std::string run(const std::string& script);
  // Opens w_import, queues the answers and hands the window to work.
  std::string with_window(const std::vector<std::string>& answers,
                          const std::function<void(legacyload::w_import&)>& work);

  std::string code_tables_dump() { return dump_tables(main_url(), kCodeTables); }
  // Every row of the code tables as the engine itself writes its values
  // (SQLite's quote(), the server's row text), so that two states compare
  // byte for byte, types and scales included.
  std::string code_tables_exact();
  const std::string& main_url() const { return main_->url(); }
  bool sqlite() const { return GetParam() == "sqlite"; }

  // The engine's words for a key that is there already, how they begin; and
  // for an insert a trigger refuses.
  std::string duplicate_key_prefix() const;
  std::string refusal_text(const std::string& message) const;
  // Statements that make inserts into table refuse, with message, the rows
  // where condition (on the new row, as New.column) holds.
  std::vector<std::string> refuse_inserts(const std::string& name, const std::string& table,
                                          const std::string& condition, const std::string& message) const;
  std::string legacy_dump();

  ScratchFolder scratch_;
  std::unique_ptr<TestDatabase> main_;
  std::string legacy_;
  std::unique_ptr<HostSession> host_;
  std::unique_ptr<LegacyDsn> dsn_;
  host::Modules modules_;
  std::vector<std::string> status_texts_;
  std::vector<ui::Pointer> pointers_;
};

}  // namespace kova::testing::legacy
