/*
 * Wraps one database backend in another that keeps no state of its own, so statements, transaction
 * control and account rendering act on the wrapped object, and its return codes, row counts and
 * errors come back unchanged.
 */
#pragma once
// A test's stand-in for an engine: every primitive goes to a real backend,
// so that a test overrides only the one it changes.
#include <memory>
#include <utility>

#include "runtime/sql/backend.h"

namespace kova::testing {

class ForwardingBackend : public sql::Backend {
 public:
  // Takes sole ownership of the real backend, which must not be null: the methods below
  // dereference it without a check.
  explicit ForwardingBackend(std::unique_ptr<sql::Backend> real) : real_(std::move(real)) {}

  std::string dialect() const override { return real_->dialect(); }
  sql::EngineTraits traits() const override { return real_->traits(); }
  long run(const std::string& s, sql::StatementKind k, const std::vector<Value>& b, long& rows,
           sql::Error& e) override {
    return real_->run(s, k, b, rows, e);
  }
  // The caller gets the real backend's own cursor, so later fetches bypass this class; to change
  // them, an override must return a cursor of its own.
  std::unique_ptr<sql::BackendCursor> open(const std::string& s, const std::vector<Value>& b, sql::Error& e) override {
    return real_->open(s, b, e);
  }
  long describe(const std::string& s, std::vector<sql::ColumnInfo>& c, sql::Error& e) override {
    return real_->describe(s, c, e);
  }
  // Independent of load_rows: an override returning false here does not stop load_rows from
  // forwarding.
  bool has_bulk_load() const override { return real_->has_bulk_load(); }
  long load_rows(const std::string& t, std::size_t c, const std::vector<Value>& v, long& rows, sql::Error& e) override {
    return real_->load_rows(t, c, v, rows, e);
  }
  long run_as_is(const std::string& s, sql::Error& e) override { return real_->run_as_is(s, e); }
  // Answers from the real backend's state, so an override of begin that fails without forwarding
  // leaves this answer as it was.
  bool in_transaction() const override { return real_->in_transaction(); }
  long begin(sql::Error& e) override { return real_->begin(e); }
  long savepoint(const std::string& n, sql::Error& e) override { return real_->savepoint(n, e); }
  long roll_back_to(const std::string& n, sql::Error& e) override { return real_->roll_back_to(n, e); }
  long release(const std::string& n, sql::Error& e) override { return real_->release(n, e); }
  long commit(sql::Error& e) override { return real_->commit(e); }
  long rollback(sql::Error& e) override { return real_->rollback(e); }
  bool transaction_lost() const override { return real_->transaction_lost(); }
  bool has_accounts() const override { return real_->has_accounts(); }
  long render_account(const sql::AccountStatement& a, std::vector<std::string>& parts, sql::Error& e) override {
    return real_->render_account(a, parts, e);
  }

 private:
  std::unique_ptr<sql::Backend> real_;
};

}  // namespace kova::testing
