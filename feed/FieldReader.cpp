#include "FieldReader.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace drevanto {

namespace {

constexpr bool IsControlOrBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}
constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

FieldText BeginFields(std::string_view line, std::size_t prefixLength) {
    FieldText text;
    if (prefixLength < line.size()) {
        text.rest = line.substr(prefixLength, kMaxFieldTextLength);
    }
    text.closingComma = true;
    return text;
}

std::string_view TakeField(FieldText& text) {
    // Fields are a few characters long: a plain loop beats a library call per field.
    const char* const begin = text.rest.data();
    const char* const end = begin + text.rest.size();
    const char* p = begin;
    while (p != end && *p != ',') ++p;
    std::string_view field;
    if (p != end) {
        field = std::string_view(begin, static_cast<std::size_t>(p - begin));
        text.rest = std::string_view(p + 1, static_cast<std::size_t>(end - p - 1));
    } else if (text.closingComma) {
        field = text.rest;
        text.rest = {};
        text.closingComma = false;
    } else {
        return {};
    }
    while (!field.empty() && IsControlOrBlank(field.front())) field.remove_prefix(1);
    while (!field.empty() && IsControlOrBlank(field.back())) field.remove_suffix(1);
    return field;
}

void SkipFields(FieldText& text, int count) {
    const char* p = text.rest.data();
    const char* const end = p + text.rest.size();
    for (int i = 0; i < count; ++i) {
        while (p != end && *p != ',') ++p;
        if (p == end) {
            text.rest = {};
            text.closingComma = false;
            return;
        }
        ++p;
    }
    text.rest = std::string_view(p, static_cast<std::size_t>(end - p));
}

double ParseNumber(std::string_view text, char decimalSeparator) {
    constexpr double kFailed = -999.0;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return kFailed;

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
    if (digits == 0) return kFailed;
    const std::size_t mantissaEnd = i;
    long exponent = 0;
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E') return kFailed;
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        if (i >= text.size()) return kFailed;
        for (; i < text.size(); ++i) {
            if (!IsDigit(text[i])) return kFailed;
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (negativeExponent) exponent = -exponent;
    }
    if (!sawSignificant) return negative ? -0.0 : 0.0;
    firstSignificant = integerDigits > 0 ? integerDigits - 1 : -(fractionZeros + 1);

    // from_chars wants no '+' and a point as the mark: copy into a bounded buffer when the
    // regional separator was used, otherwise read the text in place.
    std::array<char, 512> buffer{};
    const char* begin = text.data() + (negative ? 0 : mantissaStart);
    const char* end = text.data() + text.size();
    if (markAt != std::string_view::npos && text[markAt] != '.') {
        const std::size_t length = static_cast<std::size_t>(end - begin);
        if (length > buffer.size()) return kFailed;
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
            static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            double v = static_cast<double>(digitsValue);
            v = scale < 0 ? v / kPowers[-scale] : v * kPowers[scale];
            return negative ? -v : v;
        }
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        if (firstSignificant + exponent < 0) return negative ? -0.0 : 0.0;
        return kFailed;
    }
    if (ec != std::errc() || ptr != end) return kFailed;
    return value;
}

double FilterRangeFromChoice(std::string_view choiceText, char decimalSeparator) {
    if (choiceText == "NEVER") return 999.0;
    return ParseNumber(choiceText, decimalSeparator);
}

}  // namespace drevanto
