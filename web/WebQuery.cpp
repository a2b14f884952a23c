// SPDX-License-Identifier: GPL-3.0-or-later
#include "WebQuery.h"

#include "Number.h"

namespace drevanto {
namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

}  // namespace

std::string DecodeQueryPiece(std::string_view piece) {
    std::string out;
    out.reserve(piece.size());
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < piece.size() && HexDigitValue(piece[i + 1]) >= 0 &&
                   HexDigitValue(piece[i + 2]) >= 0) {
            out +=
                static_cast<char>(HexDigitValue(piece[i + 1]) * 16 + HexDigitValue(piece[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> ParseQuery(std::string_view rawTarget) {
    std::vector<std::string> params;
    const std::size_t question = rawTarget.find('?');
    if (question == std::string_view::npos) return params;
    std::string_view query = rawTarget.substr(question + 1);
    if (query.empty()) return params;
    while (true) {
        const std::size_t amp = query.find('&');
        params.push_back(DecodeQueryPiece(query.substr(0, amp)));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return params;
}

std::string LookupOption(const std::vector<std::string>& params, std::string_view name) {
    for (const std::string& param : params) {
        const std::size_t eq = param.find('=');
        if (eq == std::string::npos) continue;  // no "=": no name, matches nothing
        if (!EqualsIgnoringAsciiCase(std::string_view(param).substr(0, eq), name)) continue;
        std::string value = param.substr(eq + 1);
        for (char& c : value) c = LowerAscii(c);
        return value;
    }
    return {};
}

}  // namespace drevanto
