// The loss of a transaction the engine rolled back by itself, kept until the session ends it.
#include "runtime/sql/lost_transaction.h"

namespace kova::sql {

std::string LostTransaction::lose(const std::string& engine_words) {
  reason_ = engine_words;
  return text();
}

long LostTransaction::check_begin(Error& error) const {
  if (!happened()) return kSuccess;
  error.text = text();
  return kError;
}

long LostTransaction::fail_commit(Error& error, const std::function<long(Error&)>& end_transaction) {
  const std::string lost = text();
  forget();
  Error not_undone;
  error.text = end_transaction(not_undone) == kError ? lost + " " + not_undone.text : lost;
  return kError;
}

}  // namespace kova::sql
