#pragma once
// Reading statements written in the Oracle dialect, for the backends that
// must adapt them to their engine.
#include <functional>
#include <string>

namespace kova::sql::dialect {

enum class Kind { Query, Change, Definition, Other };

// The statement's first keyword decides: SELECT/WITH are queries; INSERT,
// UPDATE, DELETE, MERGE change data; CREATE, DROP, ALTER, GRANT, REVOKE,
// TRUNCATE, RENAME and COMMENT define (and commit implicitly on Oracle).
Kind classify(const std::string& sql);

// The text with "! =", "^ =" and "< >" closed up, as Oracle's parser accepts
// them with a blank inside; quoted texts and identifiers are left alone.
std::string close_up_operators(const std::string& sql);

// For "Create Or Replace View NAME As QUERY": NAME and QUERY; false otherwise.
bool split_create_or_replace_view(const std::string& sql, std::string& name, std::string& query);

// Replaces each ":name" host variable (outside quotes) by what make(index)
// returns, index counting distinct names from 1 in order of first use;
// "?" markers count as new positions too.
std::string rewrite_host_variables(const std::string& sql, const std::function<std::string(int)>& make);

}  // namespace kova::sql::dialect

namespace kova::sql::dialect {

// Oracle's NVL(a, b) as COALESCE(a, b) and DECODE(e, s1, r1, ..., d) as a
// CASE that matches null with null, and SUBSTR with Oracle's counting of
// positions, for engines that have neither.
std::string rewrite_nvl_decode(const std::string& sql);

}  // namespace kova::sql::dialect
