// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "DocumentText.h"
#include "Number.h"
#include "NumberFormat.h"
#include "RangeDocuments.h"
#include "SlotSnapshot.h"

namespace drevanto {
namespace {

using nlohmann::json;

// A flag of the feed is set when it reads "1" or "-1" (feeds write -1 for true).
bool FlagSet(std::string_view flag) {
    return flag == "1" || flag == "-1";
}

// A number as the feed wrote it: whole numbers stay integers in the document.
std::optional<json> FeedNumber(std::string_view text, bool wholeAsInteger) {
    const auto value = ScanDecimal(text, '.');
    if (!value || !std::isfinite(*value)) return std::nullopt;
    if (wholeAsInteger && std::trunc(*value) == *value && std::fabs(*value) < 9.0e15) {
        return json(static_cast<std::int64_t>(*value));
    }
    return json(*value);
}

// Seconds from a stored time text to now, never below 0; nothing when the text is no whole
// number. The station stamps a message with its tick's time rounded to the nearest second, so
// a message of the last half second may carry the next second: that is an age of 0, not -1.
std::optional<std::int64_t> SecondsSince(const std::string& timeText, std::int64_t nowUnix) {
    const auto then = ParseWholeNumber64(timeText);
    if (!then) return std::nullopt;
    if (*then >= nowUnix) return 0;
    // Saturating: a nonsense time long ago must neither overflow nor wrap round to a recent one.
    if (*then < 0 && nowUnix > std::numeric_limits<std::int64_t>::max() + *then) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return nowUnix - *then;
}

json AircraftObject(const TFlight& slot, std::int64_t nowUnix) {
    json a = json::object();
    if (!slot.modeS.empty()) {
        std::string hex = slot.modeS;
        for (char& c : hex) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        a["hex"] = hex;
    }
    if (const std::string_view flight = TrimControls(slot.flight); !flight.empty()) {
        a["flight"] = flight;
    }
    if (FlagSet(slot.onGround)) {
        a["alt_baro"] = "ground";
    } else if (auto alt = FeedNumber(slot.altitude, true)) {
        a["alt_baro"] = *alt;
    }
    if (auto gs = FeedNumber(slot.groundSpeed, false)) a["gs"] = *gs;
    if (auto track = FeedNumber(slot.track, false)) a["track"] = *track;
    if (auto rate = FeedNumber(slot.verticalRate, true)) a["baro_rate"] = *rate;
    if (!slot.squawk.empty()) a["squawk"] = slot.squawk;
    if (auto lat = FeedNumber(slot.latitude, false)) a["lat"] = *lat;
    if (auto lon = FeedNumber(slot.longitude, false)) a["lon"] = *lon;
    if (const auto seen = SecondsSince(slot.lastSeen, nowUnix)) a["seen"] = *seen;
    if (const auto seen = SecondsSince(slot.lastPositionSeen, nowUnix)) a["seen_pos"] = *seen;
    a["messages"] = slot.messages;
    a["type"] = "other";
    if (!slot.emergency.empty()) a["emergency"] = FlagSet(slot.emergency) ? "general" : "none";
    if (!slot.alert.empty()) a["alert"] = FlagSet(slot.alert) ? 1 : 0;
    if (!slot.spi.empty()) a["spi"] = FlagSet(slot.spi) ? 1 : 0;
    if (slot.signalCount > 0) {
        // The mean power of the last messages, in dBFS to one decimal.
        double power = 0.0;
        for (int i = 0; i < slot.signalCount; ++i) {
            power += std::pow(10.0, slot.signalDbfs[static_cast<std::size_t>(i)] / 10.0);
        }
        a["rssi"] = std::round(100.0 * std::log10(power / slot.signalCount)) / 10.0;
    }
    return a;
}

}  // namespace

bool ListedInAircraftJson(const TFlight& slot, std::int64_t nowUnix) {
    constexpr std::int64_t kMessageWithin = 30;
    constexpr std::int64_t kPositionWithin = 60;
    const auto seen = SecondsSince(slot.lastSeen, nowUnix);
    if (seen && *seen <= kMessageWithin) return true;
    const auto seenPosition = SecondsSince(slot.lastPositionSeen, nowUnix);
    return seenPosition && *seenPosition <= kPositionWithin;
}

int ListedAircraftCount(const FlightTable& table, std::int64_t nowUnix) {
    int count = 0;
    ForEachOccupiedSlot(table, [&](int, const TFlight& slot) {
        if (ListedInAircraftJson(slot, nowUnix)) ++count;
        return true;
    });
    return count;
}

std::string BuildAircraftJson(const FlightTable& table, double now, std::int64_t messages) {
    const double tenths = std::floor(now * 10.0);
    const auto nowUnix = static_cast<std::int64_t>(std::floor(tenths / 10.0));
    json aircraft = json::array();
    ForEachOccupiedSlot(table, [&](int, const TFlight& slot) {
        if (ListedInAircraftJson(slot, nowUnix)) aircraft.push_back(AircraftObject(slot, nowUnix));
        return true;
    });
    json doc = json::object();
    doc["now"] = tenths / 10.0;
    doc["messages"] = messages;
    doc["aircraft"] = std::move(aircraft);
    return Dump(doc);
}

}  // namespace drevanto
