// SPDX-License-Identifier: GPL-3.0-or-later
#include "NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace drevanto {

namespace {

// Room for the text of any finite double with the decimals callers ask for: up to 309 integer
// digits, a carry position, a sign and the separator.
constexpr std::size_t kFixedRoom = 400;

// A finite value's first 18 significant digits, read from its "%.17e" text: digit i (0-based)
// has weight 10^(exponent - i).
struct SignificantDigits {
    bool negative = false;
    char digits[18];
    int count = 0;
    int exponent = 0;
};

SignificantDigits ReadSignificantDigits(double value) {
    // 18 significant digits: d.ddddddddddddddddde+XX
    char sci[40];
    std::snprintf(sci, sizeof sci, "%.17e", value);
    SignificantDigits d;
    d.negative = sci[0] == '-';
    const char* p = sci + (d.negative ? 1 : 0);
    for (; *p && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') d.digits[d.count++] = *p;
    }
    d.exponent = std::atoi(p + 1);
    return d;
}

// The fixed-point digit string with `decimals` fraction digits, rounded half away from zero,
// into `fixed`: one leading position for a carry, then weights 10^k for k = max(exponent, 0)
// down to -decimals. Returns the number of positions written.
int RoundedFixedDigits(const SignificantDigits& d, int decimals, char* fixed) {
    const int high = d.exponent > 0 ? d.exponent : 0;
    int n = 0;
    fixed[n++] = '0';
    for (int k = high; k >= -decimals; --k) {
        const int idx = d.exponent - k;
        fixed[n++] = (idx >= 0 && idx < d.count) ? d.digits[idx] : '0';
    }
    // The first dropped digit decides: half (5 and beyond) rounds away from zero. Because the
    // decimal text is exact to 18 digits, "5 followed by anything" means >= half.
    const int firstDropped = d.exponent + decimals + 1;
    if (firstDropped >= 0 && firstDropped < d.count && d.digits[firstDropped] >= '5') {
        int i = n - 1;
        while (fixed[i] == '9') {
            fixed[i] = '0';
            --i;
        }
        ++fixed[i];
    }
    return n;
}

// A finite value's text into `body`: a minus sign unless it rounds to zero, the integer digits
// without leading zeros (at least one), then the separator and `decimals` digits. Returns its
// length.
std::size_t WriteFinite(double value, int decimals, char decimalSeparator, char* body) {
    const SignificantDigits d = ReadSignificantDigits(value);
    char fixed[kFixedRoom];
    const int n = RoundedFixedDigits(d, decimals, fixed);
    const int intDigits = n - decimals;  // includes the carry position
    int start = 0;
    while (start < intDigits - 1 && fixed[start] == '0') ++start;
    bool allZero = true;
    for (int i = start; i < n; ++i) {
        if (fixed[i] != '0') allZero = false;
    }
    std::size_t len = 0;
    if (d.negative && !allZero) body[len++] = '-';
    for (int i = start; i < intDigits; ++i) body[len++] = fixed[i];
    if (decimals > 0) {
        body[len++] = decimalSeparator;
        for (int i = intDigits; i < n; ++i) body[len++] = fixed[i];
    }
    return len;
}

}  // namespace

void AppendFixed(std::string& out, double value, int width, int decimals, char decimalSeparator) {
    if (decimals < 0) decimals = 0;
    char body[kFixedRoom];
    std::size_t len = 0;
    if (std::isnan(value)) {
        len = static_cast<std::size_t>(std::snprintf(body, sizeof body, "NAN"));
    } else if (std::isinf(value)) {
        len =
            static_cast<std::size_t>(std::snprintf(body, sizeof body, value < 0 ? "-INF" : "INF"));
    } else {
        len = WriteFinite(value, decimals, decimalSeparator, body);
    }
    for (int pad = width - static_cast<int>(len); pad > 0; --pad) out += ' ';
    out.append(body, len);
}

std::string FormatFixed(double value, int width, int decimals, char decimalSeparator) {
    std::string out;
    AppendFixed(out, value, width, decimals, decimalSeparator);
    return out;
}

std::string FormatZeroPadded(long long value, int digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", digits, value);
    return buf;
}

std::string_view TrimControls(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
    return text.substr(b, e - b);
}

}  // namespace drevanto
