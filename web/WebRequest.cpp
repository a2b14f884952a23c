// SPDX-License-Identifier: GPL-3.0-or-later
#include "WebRequest.h"

#include <limits>

#include "SlotSnapshot.h"
#include "StatusPage.h"
#include "TimeText.h"

namespace drevanto {
namespace {

void AppendDecimal(std::string& out, std::int64_t value) {
    char buffer[24];
    char* end = buffer + sizeof buffer;
    char* p = end;
    const bool negative = value < 0;
    auto magnitude =
        negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--p = '-';
    out.append(p, static_cast<std::size_t>(end - p));
}

// A slot's line of the delimited list; `slot` is a consistent copy.
void AppendDelimitedLine(std::string& out, const TFlight& slot, int index,
                         const WebRequestOptions& options) {
    const std::string& sep = options.separator;
    for (const SlotText* field :
         {&slot.modeS, &slot.altitude, &slot.latitude, &slot.longitude, &slot.groundSpeed,
          &slot.track, &slot.squawk, &slot.verticalRate, &slot.flight}) {
        out += *field;
        out += sep;
    }
    out += slot.lastSeen;
    if (options.flagsFlag == "1") {
        for (const SlotText* flag : {&slot.alert, &slot.emergency, &slot.spi, &slot.onGround}) {
            out += sep;
            out += *flag;
        }
    }
    if (options.statsFlag == "1") {
        out += sep;
        AppendDecimal(out, index);
        out += sep;
        out += StatusText(slot.status);
    }
    out += '\n';
}

}  // namespace

std::string WholeBody(const WebAnswer& answer) {
    std::string out;
    out.reserve(BodyLength(answer));
    out += answer.body;
    if (answer.pieces) {
        for (std::size_t i = 0; i < answer.pieces->Count(); ++i) answer.pieces->Append(i, out);
    }
    return out;
}

std::size_t BodyLength(const WebAnswer& answer) {
    std::size_t length = answer.body.size();
    if (answer.pieces) {
        std::string piece;
        for (std::size_t i = 0; i < answer.pieces->Count(); ++i) {
            piece.clear();
            answer.pieces->Append(i, piece);
            length += piece.size();
        }
    }
    return length;
}

std::string NotAValidIntegerMessage(std::string_view text) {
    std::string message = "'";
    message += text;
    message += "' is not a valid integer value";
    return message;
}

Result<WebRequestOptions> ReadWebRequestOptions(const std::vector<std::string>& params) {
    WebRequestOptions options;
    if (std::string v = LookupOption(params, "delim"); !v.empty()) options.separator = v;
    if (std::string v = LookupOption(params, "nopos"); !v.empty()) options.noposFlag = v;
    if (std::string v = LookupOption(params, "flags"); !v.empty()) options.flagsFlag = v;
    if (std::string v = LookupOption(params, "stats"); !v.empty()) options.statsFlag = v;
    if (std::string v = LookupOption(params, "since"); !v.empty()) {
        const auto since = ParseWholeNumber32(v);
        if (!since) return Result<WebRequestOptions>::Failed(NotAValidIntegerMessage(v));
        options.sinceSeconds = *since;
    }
    if (!LookupOption(params, "mobile-s").empty()) {
        options.form = AnswerForm::MobileList;
    } else if (!LookupOption(params, "table").empty()) {
        options.form = AnswerForm::StatusPage;
    }
    return Result<WebRequestOptions>::Ok(std::move(options));
}

Result<std::string> BuildDelimitedList(const FlightTable& table, const WebRequestOptions& options) {
    std::string text;
    // One reservation for the slots in use, each a realistic line, instead of repeated growth.
    const auto reserved = static_cast<std::size_t>(CountOccupiedSlots(table)) * 128;
    ForEachOccupiedSlot(table, [&](int i, const TFlight& slot) {
        if (options.noposFlag == "0" && slot.latitude.empty()) return true;  // no position
        if (options.sinceSeconds != 0) {
            // A slot whose time is unknown (no whole number) cannot be shown to be seen since.
            const auto lastSeen = ParseWholeNumber64(slot.lastSeen);
            if (!lastSeen || *lastSeen < options.sinceSeconds) return true;
        }
        if (text.empty()) text.reserve(reserved);
        AppendDelimitedLine(text, slot, i, options);
        return true;
    });
    return Result<std::string>::Ok(std::move(text));
}

std::string MobileLevelField(std::string_view altitude) {
    // Hundreds of feet in three digits, zero-padded on the left: the altitude's leading digits
    // fill the field from its right end.
    std::string level = "000";
    const std::size_t digits =
        altitude.size() >= 3 && altitude.size() <= 5 ? altitude.size() - 2 : 0;
    for (std::size_t i = 0; i < digits; ++i) level[3 - digits + i] = altitude[i];
    return level;
}

std::string MobileClimbField(std::string_view verticalRate) {
    if (verticalRate.size() <= 2) return {};
    std::string climb(verticalRate.substr(0, verticalRate.size() - 2));
    if (climb.size() == 1) climb += '0';
    return climb;
}

std::string BuildMobileList(const FlightTable& table) {
    std::string out;
    const auto reserved = static_cast<std::size_t>(CountOccupiedSlots(table)) * 96;
    ForEachOccupiedSlot(table, [&](int, const TFlight& slot) {
        if (slot.latitude.empty()) return true;  // no position
        if (out.empty()) out.reserve(reserved);
        out += slot.flight;
        out += ":::";
        out += slot.modeS;
        out += ':';
        out += slot.latitude;
        out += ':';
        out += slot.longitude;
        out += ":F";
        out += MobileLevelField(slot.altitude);
        out += ':';
        out += slot.track;
        out += ':';
        out += slot.groundSpeed;
        out += ':';
        out += MobileClimbField(slot.verticalRate);
        out += ':';
        out += slot.squawk;
        out += "::0000\n";
        return true;
    });
    return out;
}

std::string TrafficLabelText(const DateTime& localNow, const RegionalFormat& format,
                             const std::vector<std::string>& params) {
    std::string text = FormatDateTime(format.shortDatePattern, localNow, format);
    text += ' ';
    text += FormatDateTime(format.longTimePattern, localNow, format);
    text += '\n';
    if (!params.empty()) text += params.front();
    return text;
}

WebAnswer IdHTTPServer1CommandGet(const std::vector<std::string>& params, const FlightTable& table,
                                  const Clock& clock, const RegionalFormat& format,
                                  const TrafficCallback& traffic) {
    if (traffic) traffic(TrafficLabelText(clock.LocalNow(), format, params));

    Result<WebRequestOptions> read = ReadWebRequestOptions(params);
    if (!read) return WebAnswer{500, kPlainTextType, std::move(read.message)};
    const WebRequestOptions& options = *read.value;

    switch (options.form) {
        case AnswerForm::MobileList:
            return WebAnswer{200, kPlainTextType, BuildMobileList(table)};
        case AnswerForm::StatusPage: {
            // One clock reading gives both the "Last seen" base and the time line.
            const std::int64_t ticks = clock.UtcTicksSince1601();
            Result<std::string> page =
                BuildStatusPage(table, UnixTimeFromTicks(ticks), UtcDateTimeFromTicks(ticks));
            if (!page) return WebAnswer{500, kPlainTextType, std::move(page.message)};
            return WebAnswer{200, kHtmlType, std::move(*page.value)};
        }
        case AnswerForm::DelimitedList:
            break;
    }
    Result<std::string> list = BuildDelimitedList(table, options);
    if (!list) return WebAnswer{500, kPlainTextType, std::move(list.message)};
    return WebAnswer{200, kPlainTextType, std::move(*list.value)};
}

WebAnswer HandleRequest(std::string_view rawTarget, const FlightTable& table, const Clock& clock,
                        const RegionalFormat& format, const TrafficCallback& traffic) {
    return IdHTTPServer1CommandGet(ParseQuery(rawTarget), table, clock, format, traffic);
}

}  // namespace drevanto
