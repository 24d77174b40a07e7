// The engines' own words of a session's statements, from each engine's profile.
#include "runtime/sql/engine_words.h"

#include "runtime/sql/dialect.h"
#include "runtime/sql/engine_profile.h"

namespace kova::sql {

const std::vector<std::string>& session_statements(std::string_view dialect) {
  return engine_profile(dialect).session_statements();
}

std::string in_engine_words(std::string_view dialect, const std::string& sql,
                            const std::function<std::string(int index)>& value_text) {
  return dialect::rewrite_host_variables(engine_profile(dialect).rewrite(sql), value_text);
}

}  // namespace kova::sql
