// SPDX-License-Identifier: GPL-3.0-or-later
#include "NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace drevanto {

void AppendFixed(std::string& out, double value, int width, int decimals, char decimalSeparator) {
    if (decimals < 0) decimals = 0;
    char body[400];
    std::size_t len = 0;
    if (std::isnan(value)) {
        len = static_cast<std::size_t>(std::snprintf(body, sizeof body, "NAN"));
    } else if (std::isinf(value)) {
        len =
            static_cast<std::size_t>(std::snprintf(body, sizeof body, value < 0 ? "-INF" : "INF"));
    } else {
        // 18 significant digits: d.ddddddddddddddddde+XX
        char sci[40];
        std::snprintf(sci, sizeof sci, "%.17e", value);
        const bool negative = sci[0] == '-';
        const char* p = sci + (negative ? 1 : 0);
        char digits[18];
        int nd = 0;
        for (; *p && *p != 'e'; ++p) {
            if (*p >= '0' && *p <= '9') digits[nd++] = *p;
        }
        const int exponent = std::atoi(p + 1);
        // Digit i (0-based) of `digits` has weight 10^(exponent - i). Build the fixed-point
        // digit string with `decimals` fraction digits; positions are weights 10^k for
        // k = max(exponent, 0) down to -decimals.
        const int high = exponent > 0 ? exponent : 0;
        const int count = high + decimals + 1;  // number of digit positions kept
        // One extra leading position for a carry.
        char fixed[400];
        int n = 0;
        fixed[n++] = '0';
        for (int k = high; k >= -decimals; --k) {
            const int idx = exponent - k;
            fixed[n++] = (idx >= 0 && idx < nd) ? digits[idx] : '0';
        }
        // The first dropped digit decides: half (5 and beyond) rounds away from zero. Because
        // the decimal text is exact to 18 digits, "5 followed by anything" means >= half.
        const int firstDropped = exponent + decimals + 1;
        if (firstDropped >= 0 && firstDropped < nd && digits[firstDropped] >= '5') {
            int i = n - 1;
            while (fixed[i] == '9') {
                fixed[i] = '0';
                --i;
            }
            ++fixed[i];
        }
        (void)count;
        // Strip leading zeros of the integer part, keeping at least one digit.
        const int intDigits = n - decimals;  // includes the carry position
        int start = 0;
        while (start < intDigits - 1 && fixed[start] == '0') ++start;
        bool allZero = true;
        for (int i = start; i < n; ++i) {
            if (fixed[i] != '0') allZero = false;
        }
        if (negative && !allZero) body[len++] = '-';
        for (int i = start; i < intDigits; ++i) body[len++] = fixed[i];
        if (decimals > 0) {
            body[len++] = decimalSeparator;
            for (int i = intDigits; i < n; ++i) body[len++] = fixed[i];
        }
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
