// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text pieces the range documents share: numbers as the pages write them, the band colours, the
// station's UTC time text, HTML options and JSON placed inside a page.

#include <array>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "RangeDocuments.h"

namespace drevanto {

// Documents are served as UTF-8; feed texts that are not valid UTF-8 have their bad bytes
// replaced rather than failing the answer.
std::string Dump(const nlohmann::json& document);

// JSON values written straight into a document, byte for byte as Dump writes them: large
// documents are built without holding a JSON tree of their whole content.
void AppendJsonNumber(std::string& out, double value);  // "null" when not finite
template <std::integral T>
void AppendJsonInteger(std::string& out, T value) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
}
void AppendJsonString(std::string& out, std::string_view text);

// Integers separated by commas (the inside of an array).
template <std::integral... T>
void AppendJsonIntegers(std::string& out, T... values) {
    bool first = true;
    ((out += first ? "" : ",", first = false, AppendJsonInteger(out, values)), ...);
}

// A JSON object written member by member, in the order given (a dump sorts the keys: give them
// sorted where the text must equal one); closed when it goes out of scope.
class JsonObjectText {
  public:
    explicit JsonObjectText(std::string& out) : out_(out) { out_ += '{'; }
    ~JsonObjectText() { out_ += '}'; }
    JsonObjectText(const JsonObjectText&) = delete;
    JsonObjectText& operator=(const JsonObjectText&) = delete;

    template <std::integral T>
    JsonObjectText& Member(std::string_view key, T value) {
        Key(key);
        AppendJsonInteger(out_, value);
        return *this;
    }
    JsonObjectText& Member(std::string_view key, double value) {
        Key(key);
        AppendJsonNumber(out_, value);
        return *this;
    }
    JsonObjectText& Member(std::string_view key, std::string_view text) {
        Key(key);
        AppendJsonString(out_, text);
        return *this;
    }
    // The key alone: the caller writes the value next.
    JsonObjectText& Key(std::string_view key) {
        if (!first_) out_ += ',';
        first_ = false;
        out_ += '"';
        out_ += key;
        out_ += "\":";
        return *this;
    }

  private:
    std::string& out_;
    bool first_ = true;
};

// JSON placed inside a <script> element: "</" cannot end the element early.
std::string ScriptJson(const nlohmann::json& value);

// The value rounded to `decimals` with the program's one rounding rule (half away from zero on
// the 18-digit decimal text), as a double.
double Rounded(double value, int decimals);

inline bool HoldsData(const RangeEntry& entry) {
    return entry.distanceNm > 0.0;
}

// SVG numbers: two decimals are far below a pixel.
void AppendCoordinate(std::string& out, double value);
std::string Fixed(double value, int decimals);

// The band's map colour as "#RRGGBB".
std::string Colour(int band);

// "YYYY-MM-DD hh:mm:ss UTC", or "never" for a time not after 1970.
std::string FormatUnixTime(std::int64_t unixSeconds);

// ", <ident or "no ident">, <time>" for a known owner, "" otherwise.
std::string OwnerText(const RangeOwner* owner);

void AppendOption(std::string& out, std::string_view value, std::string_view text, bool selected);

// The window selector's options: since the last clear, and the rolling windows when there are.
void AppendWindowOptions(std::string& out, std::string_view window, bool windowsAvailable);

// The plot's SVG content (everything inside the <svg> element).
void AppendRangeSvgBody(std::string& out, const RangeSvgInput& input);

}  // namespace drevanto
