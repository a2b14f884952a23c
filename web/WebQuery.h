// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The query of a raw request target: split into parameters, decoded, and looked up by name.
// Apart from the answer builders, so every path's options are read the same way.

#include <string>
#include <string_view>
#include <vector>

namespace drevanto {

// The request's parameters in the order they appear: the query part of the raw target (after
// the first "?") split at every "&", each piece decoded ("+" becomes a blank, "%" and two hex
// digits become that byte; any other "%" stays as it is). An empty query gives no parameters.
std::vector<std::string> ParseQuery(std::string_view rawTarget);

// One piece of a query, decoded as described at ParseQuery.
std::string DecodeQueryPiece(std::string_view piece);

// The value of option `name`: the text after the first "=" of the first parameter whose name
// (text before its first "=") equals `name` ignoring ASCII case, lower-cased (A-Z only).
// Absent options and empty values both give the empty text; a parameter without "=" has no
// name and matches nothing.
std::string LookupOption(const std::vector<std::string>& params, std::string_view name);

}  // namespace drevanto
