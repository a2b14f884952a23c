// SPDX-License-Identifier: GPL-3.0-or-later
#include "DocumentText.h"

#include <array>
#include <charconv>
#include <cmath>

#include "NumberFormat.h"
#include "Platform.h"
#include "StatusPage.h"
#include "TimeText.h"

namespace drevanto {

using nlohmann::json;

std::string Dump(const json& document) {
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

void AppendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The JSON library's own shortest round-trip formatting, so that the text equals a dump.
    std::array<char, 64> buffer{};
    const char* end =
        nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

void AppendJsonString(std::string& out, std::string_view text) {
    out += Dump(json(text));
}

std::string ScriptJson(const json& value) {
    std::string text = Dump(value);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') {
            out += "\\u003c";
        } else {
            out += text[i];
        }
    }
    return out;
}

double Rounded(double value, int decimals) {
    const std::string text(TrimControls(FormatFixed(value, 0, decimals)));
    double result = value;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

void AppendCoordinate(std::string& out, double value) {
    out += TrimControls(FormatFixed(value, 0, 2));
}

std::string Fixed(double value, int decimals) {
    return std::string(TrimControls(FormatFixed(value, 0, decimals)));
}

std::string Colour(int band) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::uint32_t rgb = BandColourRgb(band);
    std::string out = "#";
    for (int shift = 20; shift >= 0; shift -= 4) out += kHex[(rgb >> shift) & 0xFu];
    return out;
}

std::string FormatUnixTime(std::int64_t unixSeconds) {
    if (unixSeconds <= 0) return "never";
    const DateTime t = UtcDateTimeFromTicks(Clock::TicksOfUnixTime(unixSeconds));
    return FormatZeroPadded(t.year, 4) + "-" + FormatZeroPadded(t.month, 2) + "-" +
           FormatZeroPadded(t.day, 2) + " " + FormatZeroPadded(t.hour, 2) + ":" +
           FormatZeroPadded(t.minute, 2) + ":" + FormatZeroPadded(t.second, 2) + " UTC";
}

std::string OwnerText(const RangeOwner* owner) {
    if (owner == nullptr) return "";
    return ", " + (owner->hex.empty() ? std::string("no ident") : owner->hex) + ", " +
           FormatUnixTime(owner->time);
}

void AppendOption(std::string& out, std::string_view value, std::string_view text, bool selected) {
    out += "<option value=\"";
    AppendHtmlEscaped(out, value);
    out += selected ? "\" selected>" : "\">";
    AppendHtmlEscaped(out, text);
    out += "</option>";
}

void AppendWindowOptions(std::string& out, std::string_view window, bool windowsAvailable) {
    for (const RangeWindowName& w : kRangeWindowNames) {
        if (w.hours > 0 && !windowsAvailable) continue;
        AppendOption(out, w.webName, w.caption, window == w.webName);
    }
}

}  // namespace drevanto
