// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one place where numbers become fixed-point text. Every printf-style format of the
// program ("%5.1f", "%8.4f", "%7.3f", ...) goes through FormatFixed, which rounds the way the
// operator's display software expects: the value is first written out to 18 significant
// digits, and that decimal text is rounded to the requested decimals with an exact half going
// away from zero (52.0625 -> 52.063, 12.25 -> 12.3, where plain printf would give 52.062 and
// 12.2).

#include <string>

namespace drevanto {

// Fixed point with `decimals` digits after the separator, right-aligned with blanks in a
// field of `width` characters (wider when the number needs it). Non-finite values give
// "NAN", "INF" or "-INF".
std::string FormatFixed(double value, int width, int decimals, char decimalSeparator = '.');

// Appends the same text to `out` without a temporary string where possible.
void AppendFixed(std::string& out, double value, int width, int decimals,
                 char decimalSeparator = '.');

// An integer with at least `digits` digits, zero-padded ("%3.3d": 7 -> "007").
std::string FormatZeroPadded(long long value, int digits);

// Leading and trailing characters of code 32 or less removed.
std::string_view TrimControls(std::string_view text);

}  // namespace drevanto
