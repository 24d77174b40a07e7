#pragma once
// A transaction the engine rolled back by itself, as every transport to such
// an engine keeps it: the loss stands until a commit reports it or a rollback
// ends the transaction.
#include <functional>
#include <optional>
#include <string>

#include "runtime/sql/backend.h"

namespace kova::sql {

// SQLite rolls a whole transaction back by itself after some failures (a
// full disk, an I/O error, no memory, an interrupt), where Oracle undoes only
// the failed statement. Unseen, the next change would open a new transaction
// and a commit would report the lost work saved. So the failed statement says
// so (engine_rollback_text), no transaction begins while the loss stands, and
// the commit that ends it fails, saying so, whatever ran since going too as
// part of the same work. How a transport sees the loss is its own: the
// engine's state of the connection, or a statement that succeeds only where
// the transaction is gone (EngineProfile::lost_transaction_probe).
class LostTransaction {
 public:
  // The error text of the failed call whose transaction is gone: the
  // engine's words, and that the whole transaction went with them.
  std::string lose(const std::string& engine_words);
  bool happened() const { return reason_.has_value(); }
  std::string text() const { return engine_rollback_text(reason_.value_or("")); }
  void forget() { reason_.reset(); }

  // A begin while the loss stands: refused, saying why; kSuccess otherwise.
  long check_begin(Error& error) const;
  // The commit that ends the lost transaction: kError with the loss in
  // error, after end_transaction (a rollback of what ran since) has run; the
  // words of its own failure, if it fails, follow.
  long fail_commit(Error& error, const std::function<long(Error&)>& end_transaction);

 private:
  std::optional<std::string> reason_;
};

}  // namespace kova::sql
