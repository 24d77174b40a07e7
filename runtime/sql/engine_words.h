#pragma once
// A session's statements in one engine's own words, for a program that hands
// an engine's own client what a session would hand the engine (the
// benchmark's scripts for psql).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kova::sql {

// What a session of the dialect runs as it starts ("postgresql": the
// dictionary views and the order of DISTINCT and GROUP BY).
const std::vector<std::string>& session_statements(std::string_view dialect);

// A statement of the Oracle dialect as the dialect's engine takes it, each
// host variable written as value_text gives it (from its index among the
// distinct names, from 1).
std::string in_engine_words(std::string_view dialect, const std::string& sql,
                            const std::function<std::string(int index)>& value_text);

}  // namespace kova::sql
