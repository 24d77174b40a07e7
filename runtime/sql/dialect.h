#pragma once
// Reading statements written in the Oracle dialect, for the backends that
// must adapt them to their engine.
#include <functional>
#include <string>

#include "runtime/sql/backend.h"

namespace kova::sql::dialect {

using Kind = StatementKind;

// The statement's first keyword decides: SELECT/WITH are queries; INSERT,
// UPDATE, DELETE, MERGE change data; CREATE, DROP, ALTER, GRANT, REVOKE,
// TRUNCATE, RENAME and COMMENT define (and commit implicitly on Oracle).
Kind classify(const std::string& sql);

// The text with "! =", "^ =" and "< >" closed up, as Oracle's parser accepts
// them with a blank inside; quoted texts and identifiers are left alone.
std::string close_up_operators(const std::string& sql);

// For "Create Or Replace View NAME As QUERY": NAME and QUERY; false otherwise.
bool split_create_or_replace_view(const std::string& sql, std::string& name, std::string& query);
// For "Create [Or Replace] View NAME As QUERY" the same, and whether it replaces.
bool split_create_view(const std::string& sql, std::string& name, std::string& query, bool& replaces);

// Replaces each ":name" host variable (outside quotes) by what make(index)
// returns, index counting distinct names from 1 in order of first use;
// "?" markers count as new positions too.
std::string rewrite_host_variables(const std::string& sql, const std::function<std::string(int)>& make);

// The text with each comment as one blank, an optimiser hint (/*+ ... */)
// kept, for a driver that looks for its markers without reading comments
// (a quote inside one would hide the markers after it).
std::string blank_comments(const std::string& sql);

}  // namespace kova::sql::dialect

namespace kova::sql::dialect {

// Oracle's NVL(a, b) as COALESCE(a, b) and DECODE(e, s1, r1, ..., d) as a
// CASE that matches null with null, and SUBSTR with Oracle's counting of
// positions and its null for an empty result, for engines that have neither.
std::string rewrite_nvl_decode(const std::string& sql);

// Oracle compares a number with LIKE as the number's text; engines that have
// no LIKE for numbers get the left operand as CAST(... AS TEXT). The operand
// is the name, literal, call or parenthesised term just before [NOT] LIKE, so
// an arithmetic left side must be parenthesised to be cast whole.
std::string compare_like_as_text(const std::string& sql);

// A result column's name as Oracle reports it: a name of the unquoted form
// (letters, digits, _ $ #) in upper case, any other as it stands.
std::string oracle_result_name(const std::string& name);
// Whether the name has the unquoted form.
bool is_plain_name(const std::string& name);

// Everything above that an engine without Oracle's functions and operators
// needs: operators closed up, LIKE on text, NVL, DECODE and SUBSTR rewritten.
std::string rewrite_for_standard_engine(const std::string& sql);

}  // namespace kova::sql::dialect
