// SPDX-License-Identifier: GPL-3.0-or-later
#include "Number.h"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace drevanto {
namespace {

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The conversion shared by the 32- and 64-bit forms. `bits` is 32 or 64.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text, int bits) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::string_view rest = text.substr(i);
    if (rest.empty()) return std::nullopt;

    std::string_view hexDigits;
    bool isHex = false;
    if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') {
        hexDigits = rest.substr(1);
        isHex = true;
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        hexDigits = rest.substr(2);
        isHex = true;
    }

    if (isHex) {
        // A bit pattern of up to `bits` bits, read as two's complement.
        if (hexDigits.empty()) return std::nullopt;
        std::uint64_t value = 0;
        const std::uint64_t limit =
            bits == 64 ? std::numeric_limits<std::uint64_t>::max() : 0xFFFF'FFFFull;
        for (char c : hexDigits) {
            const int d = HexDigitValue(c);
            if (d < 0) return std::nullopt;
            if (value > (limit >> 4)) return std::nullopt;
            value = (value << 4) | static_cast<std::uint64_t>(d);
        }
        if (bits == 32) return static_cast<std::int64_t>(static_cast<std::int32_t>(value));
        return static_cast<std::int64_t>(value);
    }

    bool negative = false;
    if (rest[0] == '+' || rest[0] == '-') {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty()) return std::nullopt;
    // Magnitude limit: 2^(bits-1) - 1, one more for a negative number.
    const std::uint64_t maxMagnitude = (std::uint64_t{1} << (bits - 1)) - 1 + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    for (char c : rest) {
        if (!IsDigit(c)) return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (maxMagnitude - d) / 10) return std::nullopt;
        magnitude = magnitude * 10 + d;
    }
    if (!negative) return static_cast<std::int64_t>(magnitude);
    // -(magnitude) without overflowing at the most negative value.
    return static_cast<std::int64_t>(~magnitude + 1);
}

}  // namespace

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

namespace {

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common case in one pass: a plain decimal (sign, digits, one mark, no exponent) of at most
// 15 significant digits and at most 22 decimals. Its digits and the power of ten are both exact
// doubles, so one division rounds correctly, as the general path does. Anything else (including
// every text that is not a number) gives nothing and goes to the general path.
std::optional<double> ScanPlainDecimal(std::string_view text, char decimalSeparator) {
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    std::int64_t digitsValue = 0;
    int significant = 0;
    int digits = 0;
    int fractionDigits = 0;
    bool mark = false;
    for (; p != end; ++p) {
        const char c = *p;
        if (IsDigit(c)) {
            ++digits;
            if (mark) ++fractionDigits;
            if (digitsValue != 0 || c != '0') {
                if (++significant > 15) return std::nullopt;
                digitsValue = digitsValue * 10 + (c - '0');
            }
        } else if ((c == '.' || c == decimalSeparator) && !mark) {
            mark = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || fractionDigits > 22) return std::nullopt;
    const double v = static_cast<double>(digitsValue) / kPowersOfTen[fractionDigits];
    return negative ? -v : v;
}

// Where the parts of a decimal text lie, once its grammar is known to hold: sign, mantissa
// (digits with at most one mark), then an optional exponent.
struct DecimalShape {
    bool negative = false;
    std::size_t mantissaStart = 0;
    std::size_t mantissaEnd = 0;
    std::size_t markAt = std::string_view::npos;
    long exponent = 0;
    // Whether a digit other than 0 occurs, and the decimal exponent of the first one (to tell
    // an underflow from an overflow).
    bool sawSignificant = false;
    long firstSignificant = 0;
};

// The exponent after an 'e' or 'E' at text[i]: an optional sign and at least one digit up to
// the end of the text (its value kept below about 10^6); nothing when the grammar fails.
std::optional<long> ReadExponent(std::string_view text, std::size_t i) {
    if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negativeExponent = text[i] == '-';
        ++i;
    }
    if (i >= text.size()) return std::nullopt;
    long exponent = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return std::nullopt;
        if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    return negativeExponent ? -exponent : exponent;
}

// Validates the whole grammar first: std::from_chars alone would also take "inf", "nan" and
// hex digits after a prefix, and stops silently at the first character it dislikes.
std::optional<DecimalShape> ReadDecimalShape(std::string_view text, char decimalSeparator) {
    DecimalShape shape;
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-') {
        shape.negative = text[i] == '-';
        ++i;
    }
    shape.mantissaStart = i;
    std::size_t digits = 0;
    long integerDigits = 0;
    long fractionZeros = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            ++digits;
            if (shape.markAt == std::string_view::npos) {
                if (c != '0' || shape.sawSignificant) {
                    shape.sawSignificant = true;
                    ++integerDigits;
                }
            } else if (!shape.sawSignificant) {
                if (c == '0') {
                    ++fractionZeros;
                } else {
                    shape.sawSignificant = true;
                }
            }
        } else if ((c == '.' || c == decimalSeparator) && shape.markAt == std::string_view::npos) {
            shape.markAt = i;
        } else {
            break;
        }
    }
    if (digits == 0) return std::nullopt;
    shape.mantissaEnd = i;
    if (i < text.size()) {
        const std::optional<long> exponent = ReadExponent(text, i);
        if (!exponent) return std::nullopt;
        shape.exponent = *exponent;
    }
    shape.firstSignificant = integerDigits > 0 ? integerDigits - 1 : -(fractionZeros + 1);
    return shape;
}

// Whether the mark is the regional separator, so that from_chars needs a copy with a point.
bool NeedsPointCopy(std::string_view text, const DecimalShape& shape) {
    return shape.markAt != std::string_view::npos && text[shape.markAt] != '.';
}

// The text from_chars reads: no '+', copied into a bounded buffer with a point as the mark.
constexpr std::size_t kCopyLimit = 512;
using CopyBuffer = std::array<char, kCopyLimit>;

// Fast exact path: up to 15 significant digits and a power of ten up to 22 are both exact
// doubles, so one multiplication or division rounds correctly, as from_chars would. Nothing
// when the number lies outside those bounds.
std::optional<double> ScanExactDecimal(std::string_view text, const DecimalShape& shape) {
    if (shape.mantissaEnd - shape.mantissaStart > 16 || shape.exponent < -22 ||
        shape.exponent > 22) {
        return std::nullopt;
    }
    std::int64_t digitsValue = 0;
    int significant = 0;
    int fractionDigits = 0;
    for (std::size_t k = shape.mantissaStart; k < shape.mantissaEnd; ++k) {
        const char c = text[k];
        if (!IsDigit(c)) continue;
        if (shape.markAt != std::string_view::npos && k > shape.markAt) ++fractionDigits;
        if (digitsValue != 0 || c != '0') ++significant;
        digitsValue = digitsValue * 10 + (c - '0');
    }
    const long scale = shape.exponent - fractionDigits;
    if (significant > 15 || scale < -22 || scale > 22) return std::nullopt;
    double v = static_cast<double>(digitsValue);
    v = scale < 0 ? v / kPowersOfTen[-scale] : v * kPowersOfTen[scale];
    return shape.negative ? -v : v;
}

// The general path: std::from_chars on the text (or its copy with a point); an underflow is a
// signed zero, an overflow nothing.
std::optional<double> ScanGeneralDecimal(std::string_view text, const DecimalShape& shape) {
    CopyBuffer buffer;  // filled before use
    const char* begin = text.data() + (shape.negative ? 0 : shape.mantissaStart);
    const char* end = text.data() + text.size();
    if (NeedsPointCopy(text, shape)) {
        const std::size_t length = static_cast<std::size_t>(end - begin);
        std::memcpy(buffer.data(), begin, length);
        buffer[static_cast<std::size_t>(text.data() + shape.markAt - begin)] = '.';
        begin = buffer.data();
        end = buffer.data() + length;
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        if (shape.firstSignificant + shape.exponent < 0) return shape.negative ? -0.0 : 0.0;
        return std::nullopt;
    }
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> ScanDecimal(std::string_view text, char decimalSeparator) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    if (const std::optional<double> plain = ScanPlainDecimal(text, decimalSeparator)) return plain;
    const std::optional<DecimalShape> shape = ReadDecimalShape(text, decimalSeparator);
    if (!shape) return std::nullopt;
    if (!shape->sawSignificant) return shape->negative ? -0.0 : 0.0;
    // A text too long for the copy is refused whichever path would read it.
    const std::size_t copied = text.size() - (shape->negative ? 0 : shape->mantissaStart);
    if (NeedsPointCopy(text, *shape) && copied > kCopyLimit) return std::nullopt;
    if (const std::optional<double> exact = ScanExactDecimal(text, *shape)) return exact;
    return ScanGeneralDecimal(text, *shape);
}

std::optional<std::int32_t> ParseWholeNumber32(std::string_view text) {
    const auto value = ParseWholeNumber(text, 32);
    if (!value) return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

std::optional<std::int64_t> ParseWholeNumber64(std::string_view text) {
    return ParseWholeNumber(text, 64);
}

}  // namespace drevanto
