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

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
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

}  // namespace

std::optional<double> ScanDecimal(std::string_view text, char decimalSeparator) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    if (const std::optional<double> plain = ScanPlainDecimal(text, decimalSeparator)) return plain;

    // Validate the whole grammar first: std::from_chars alone would also take "inf", "nan"
    // and hex digits after a prefix, and stops silently at the first character it dislikes.
    std::size_t i = 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t mantissaStart = i;
    std::size_t digits = 0;
    std::size_t markAt = std::string_view::npos;
    // Decimal exponent of the first non-zero digit, to tell an underflow from an overflow.
    long firstSignificant = 0;
    bool sawSignificant = false;
    long integerDigits = 0;
    long fractionZeros = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            ++digits;
            if (markAt == std::string_view::npos) {
                if (c != '0' || sawSignificant) {
                    sawSignificant = true;
                    ++integerDigits;
                }
            } else if (!sawSignificant) {
                if (c == '0') {
                    ++fractionZeros;
                } else {
                    sawSignificant = true;
                }
            }
        } else if ((c == '.' || c == decimalSeparator) && markAt == std::string_view::npos) {
            markAt = i;
        } else {
            break;
        }
    }
    if (digits == 0) return std::nullopt;
    const std::size_t mantissaEnd = i;
    long exponent = 0;
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        if (i >= text.size()) return std::nullopt;
        for (; i < text.size(); ++i) {
            if (!IsDigit(text[i])) return std::nullopt;
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (negativeExponent) exponent = -exponent;
    }
    if (!sawSignificant) return negative ? -0.0 : 0.0;
    firstSignificant = integerDigits > 0 ? integerDigits - 1 : -(fractionZeros + 1);

    // from_chars wants no '+' and a point as the mark: copy into a bounded buffer when the
    // regional separator was used, otherwise read the text in place.
    std::array<char, 512> buffer;  // filled before use
    const char* begin = text.data() + (negative ? 0 : mantissaStart);
    const char* end = text.data() + text.size();
    if (markAt != std::string_view::npos && text[markAt] != '.') {
        const std::size_t length = static_cast<std::size_t>(end - begin);
        if (length > buffer.size()) return std::nullopt;
        std::memcpy(buffer.data(), begin, length);
        buffer[static_cast<std::size_t>(text.data() + markAt - begin)] = '.';
        begin = buffer.data();
        end = buffer.data() + length;
    }
    // Fast exact path: up to 15 significant digits and a power of ten up to 22 are both exact
    // doubles, so one multiplication or division rounds correctly, as from_chars would.
    if (mantissaEnd - mantissaStart <= 16 && exponent >= -22 && exponent <= 22) {
        std::int64_t digitsValue = 0;
        int significant = 0;
        int fractionDigits = 0;
        for (std::size_t k = mantissaStart; k < mantissaEnd; ++k) {
            const char c = text[k];
            if (!IsDigit(c)) continue;
            if (markAt != std::string_view::npos && k > markAt) ++fractionDigits;
            if (digitsValue != 0 || c != '0') ++significant;
            digitsValue = digitsValue * 10 + (c - '0');
        }
        const long scale = exponent - fractionDigits;
        if (significant <= 15 && scale >= -22 && scale <= 22) {
            double v = static_cast<double>(digitsValue);
            v = scale < 0 ? v / kPowersOfTen[-scale] : v * kPowersOfTen[scale];
            return negative ? -v : v;
        }
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        if (firstSignificant + exponent < 0) return negative ? -0.0 : 0.0;
        return std::nullopt;
    }
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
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
