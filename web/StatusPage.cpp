// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusPage.h"

#include <array>

#include "SlotSnapshot.h"

namespace drevanto {
namespace {

constexpr std::string_view kHeaderBackground = "$C0C0C0";
constexpr std::string_view kNoPositionColour = "$0000FF";
constexpr std::string_view kStandbyColour = "$C0C0C0";
constexpr std::string_view kEmergencyColour = "$FF0000";

constexpr std::string_view kPageStart =
    "<html><head><title>Flight Status</title></head><body><div align=\"left\"><font "
    "face=\"Lucida Console\" size=\"3\"><b>Flight Status</b></font><br><font face=\"Lucida "
    "Console\" size=\"2\">Time: ";
constexpr std::string_view kTimeLineEnd =
    " UTC</font><br><table border=\"1\" cellspacing=\"1\" cellpadding=\"1\" "
    "bordercolordark=\"#FFFFFF\">";
constexpr std::string_view kPageEnd = "</table></div></body></html>";
constexpr std::string_view kCellStart = "<td><font face=\"Lucida Console\" ";
constexpr std::string_view kCellEnd = "</font></td>";
constexpr std::string_view kUnknownLastSeen = "?";

constexpr std::array<std::string_view, 16> kHeaders = {
    "#",  "Status", "Flight", "Mode-S", "Lat",   "Long", "Alt", "TT",
    "GS", "VR",     "Sq",     "Alert",  "Emerg", "SPI",  "GND", "Last seen"};

void AppendTwoDigits(std::string& out, int value) {
    out += static_cast<char>('0' + (value / 10) % 10);
    out += static_cast<char>('0' + value % 10);
}

void AppendDecimal(std::string& out, std::int64_t value) {
    out += std::to_string(value);
}

// Everything of a cell up to its content: depends only on the colour state.
std::string CellPrefix(const CellColourState& colours) {
    std::string prefix(kCellStart);
    if (!colours.cellBackground.empty()) {
        prefix += "bgcolor=\"";
        prefix += colours.cellBackground;
        prefix += '"';
    }
    if (!colours.cellFontColour.empty()) {
        prefix += " color=\"";
        prefix += colours.cellFontColour;
        prefix += '"';
    }
    prefix += "size=\"1\">";
    return prefix;
}

// True when the value is empty once blanks and control characters are trimmed.
bool IsBlank(std::string_view value) {
    for (char c : value) {
        if (static_cast<unsigned char>(c) > ' ') return false;
    }
    return true;
}

void AppendCellWithPrefix(std::string& out, std::string_view prefix, std::string_view value) {
    out += prefix;
    if (IsBlank(value)) {
        out += "&nbsp";
    } else {
        AppendHtmlEscaped(out, value);
    }
    out += kCellEnd;
}

}  // namespace

std::string FormatPageTimeStamp(const DateTime& utc) {
    std::string out = std::to_string(utc.day);
    out += '/';
    out += std::to_string(utc.month);
    out += '/';
    out += std::to_string(utc.year);
    out += ' ';
    AppendTwoDigits(out, utc.hour);
    out += ':';
    AppendTwoDigits(out, utc.minute);
    out += ':';
    AppendTwoDigits(out, utc.second);
    return out;
}

void AppendHtmlEscaped(std::string& out, std::string_view value) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        std::string_view reference;
        switch (value[i]) {
            case '&':
                reference = "&amp;";
                break;
            case '<':
                reference = "&lt;";
                break;
            case '>':
                reference = "&gt;";
                break;
            case '"':
                reference = "&quot;";
                break;
            default:
                continue;
        }
        out.append(value.substr(start, i - start));
        out += reference;
        start = i + 1;
    }
    out.append(value.substr(start));
}

void AppendCell(std::string& out, std::string_view value, const CellColourState& colours) {
    AppendCellWithPrefix(out, CellPrefix(colours), value);
}

std::string FormatCell(std::string_view value, const CellColourState& colours) {
    std::string out;
    AppendCell(out, value, colours);
    return out;
}

std::string_view RowFontColour(const TFlight& slot) {
    if (slot.emergency == "1" || slot.emergency == "-1") return kEmergencyColour;
    if (slot.status == SlotStatus::Added || slot.status == SlotStatus::PositionLost ||
        slot.status == SlotStatus::SignalLost)
        return kStandbyColour;
    if (slot.latitude.empty()) return kNoPositionColour;
    return {};
}

Result<std::string> BuildStatusPage(const FlightTable& table, std::int64_t nowUnix,
                                    const DateTime& utcNow) {
    CellColourState colours;  // this page's own colour state
    std::string page;
    // One reservation (a row is under 1 KiB with realistic values): growing step by step would
    // copy the page several times. A page of a few rows gets what it needs from the ordinary
    // heap; beyond about 128 KiB any reservation is a mapping of its own, and one for the full
    // table (untouched reserved pages cost nothing) means the page never moves, even when the
    // table fills while it is built. (Sized to the rows in use there as well, the address
    // sanitizer's quarantine, which counts bytes reserved rather than touched, kept ten times
    // as many pages of a busy table resident.)
    constexpr std::size_t kRowBytes = 1024;
    constexpr std::size_t kOrdinaryHeapBytes = 128 * 1024;
    const auto rows = static_cast<std::size_t>(CountOccupiedSlots(table)) + 1;
    page.reserve(2048 + (rows * kRowBytes < kOrdinaryHeapBytes
                             ? rows
                             : static_cast<std::size_t>(FlightTable::kSlots + 1)) *
                            kRowBytes);
    page += kPageStart;
    page += FormatPageTimeStamp(utcNow);
    page += kTimeLineEnd;

    colours.cellBackground = kHeaderBackground;
    const std::string headerPrefix = CellPrefix(colours);
    page += "<tr>";
    for (std::string_view header : kHeaders) AppendCellWithPrefix(page, headerPrefix, header);
    page += "</tr>";

    colours.cellBackground.clear();  // data rows never have a background
    // The three possible data-cell prefixes besides the uncoloured one, built once per page.
    const std::string plainPrefix = CellPrefix(colours);
    auto prefixFor = [&](std::string_view colour) {
        colours.cellFontColour = colour;
        return CellPrefix(colours);
    };
    const std::string emergencyPrefix = prefixFor(kEmergencyColour);
    const std::string standbyPrefix = prefixFor(kStandbyColour);
    const std::string noPositionPrefix = prefixFor(kNoPositionColour);

    std::string number;
    ForEachOccupiedSlot(table, [&](int i, const TFlight& slot) {
        const auto lastSeen = ParseWholeNumber64(slot.lastSeen);
        const std::string_view colour = RowFontColour(slot);
        const std::string& prefix = colour.empty()                ? plainPrefix
                                    : colour == kEmergencyColour  ? emergencyPrefix
                                    : colour == kNoPositionColour ? noPositionPrefix
                                                                  : standbyPrefix;

        page += "<tr>";
        number.clear();
        AppendDecimal(number, i);
        AppendCellWithPrefix(page, prefix, number);
        AppendCellWithPrefix(page, prefix, StatusText(slot.status));
        for (const SlotText* field :
             {&slot.flight, &slot.modeS, &slot.latitude, &slot.longitude, &slot.altitude,
              &slot.track, &slot.groundSpeed, &slot.verticalRate, &slot.squawk, &slot.alert,
              &slot.emergency, &slot.spi, &slot.onGround}) {
            AppendCellWithPrefix(page, prefix, *field);
        }
        number.clear();
        if (lastSeen) {
            // Wrapping subtraction: a nonsense lastSeen must not be undefined behaviour.
            AppendDecimal(number, static_cast<std::int64_t>(static_cast<std::uint64_t>(nowUnix) -
                                                            static_cast<std::uint64_t>(*lastSeen)));
        } else {
            number = kUnknownLastSeen;  // a damaged time shows as unknown, not as a failed page
        }
        AppendCellWithPrefix(page, prefix, number);
        page += "</tr>";
        return true;
    });
    page += kPageEnd;
    return Result<std::string>::Ok(std::move(page));
}

}  // namespace drevanto
