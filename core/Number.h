// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turning text into numbers, in the two grammars the system reads: the feed's decimal numbers
// and whole numbers (decimal or hexadecimal). Both return nothing for a text that is not such a
// number (std::optional); a stored format with a number of its own for "not a number" writes
// that where it is written.

#include <cstdint>
#include <optional>
#include <string_view>

namespace drevanto {

// A decimal number. Accepted: optional blanks around it, an optional sign, digits with at most
// one decimal mark (a point always; `decimalSeparator` as well), at least one digit (".5" and
// "5." are numbers), and an optional exponent (E or e, optional sign, digits). Nothing else: no
// "inf", "nan", hex or thousands separators. A value beyond the range of a double gives
// nothing; one too small to be represented gives 0 with its sign.
std::optional<double> ScanDecimal(std::string_view text, char decimalSeparator);

// A whole number: optional leading blanks, then either an optional "+"/"-" and decimal digits,
// or a "$", "x" or "0x" prefix (either case of x) and hexadecimal digits, with nothing after
// the digits. Hexadecimal values are bit patterns (up to 8 or 16 digits' worth) read as two's
// complement; decimal values must lie within the signed range.
std::optional<std::int32_t> ParseWholeNumber32(std::string_view text);
std::optional<std::int64_t> ParseWholeNumber64(std::string_view text);

// The value of a hexadecimal digit (either case), or -1 for any other character.
int HexDigitValue(char c);

}  // namespace drevanto
