// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>
#include <limits>
#include <optional>

#include "DocumentText.h"
#include "Number.h"
#include "NumberFormat.h"
#include "RangeDocuments.h"
#include "SlotSnapshot.h"

namespace drevanto {
namespace {

// A flag of the feed is set when it reads "1" or "-1" (feeds write -1 for true).
bool FlagSet(std::string_view flag) {
    return flag == "1" || flag == "-1";
}

// A number as the feed wrote it, as the member `key`: whole numbers stay integers in the
// document; nothing for a text that is no finite number.
void AppendFeedNumber(JsonObjectText& object, std::string& out, std::string_view key,
                      std::string_view text, bool wholeAsInteger) {
    const auto value = ScanDecimal(text, '.');
    if (!value || !std::isfinite(*value)) return;
    if (wholeAsInteger && std::trunc(*value) == *value && std::fabs(*value) < 9.0e15) {
        object.Member(key, static_cast<std::int64_t>(*value));
        return;
    }
    object.Key(key);
    AppendJsonNumber(out, *value);
}

// Seconds from a stored time text to now, never below 0; nothing when the text is no whole
// number. The station stamps a message with its tick's time rounded to the nearest second, so
// a message of the last half second may carry the next second: that is an age of 0, not -1.
std::optional<std::int64_t> SecondsSince(std::string_view timeText, std::int64_t nowUnix) {
    const auto then = ParseWholeNumber64(timeText);
    if (!then) return std::nullopt;
    if (*then >= nowUnix) return 0;
    // Saturating: a nonsense time long ago must neither overflow nor wrap round to a recent one.
    if (*then < 0 && nowUnix > std::numeric_limits<std::int64_t>::max() + *then) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return nowUnix - *then;
}

// One aircraft written as text, its members in the order of their names (as a dump of a
// JSON tree writes them).
void AppendAircraft(std::string& out, const TFlight& slot, std::int64_t nowUnix) {
    JsonObjectText a(out);
    if (!slot.alert.empty()) a.Member("alert", FlagSet(slot.alert) ? 1 : 0);
    if (FlagSet(slot.onGround)) {
        a.Member("alt_baro", std::string_view("ground"));
    } else {
        AppendFeedNumber(a, out, "alt_baro", slot.altitude, true);
    }
    AppendFeedNumber(a, out, "baro_rate", slot.verticalRate, true);
    if (!slot.emergency.empty()) {
        a.Member("emergency", std::string_view(FlagSet(slot.emergency) ? "general" : "none"));
    }
    if (const std::string_view flight = TrimControls(slot.flight); !flight.empty()) {
        a.Member("flight", flight);
    }
    AppendFeedNumber(a, out, "gs", slot.groundSpeed, false);
    if (!slot.modeS.empty()) {
        std::string hex = slot.modeS.str();
        for (char& c : hex) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        a.Member("hex", std::string_view(hex));
    }
    AppendFeedNumber(a, out, "lat", slot.latitude, false);
    AppendFeedNumber(a, out, "lon", slot.longitude, false);
    a.Member("messages", slot.messages);
    if (slot.signalCount > 0) {
        // The mean power of the last messages, in dBFS to one decimal.
        double power = 0.0;
        for (int i = 0; i < slot.signalCount; ++i) {
            power += std::pow(10.0, slot.signalDbfs[static_cast<std::size_t>(i)] / 10.0);
        }
        a.Key("rssi");
        AppendJsonNumber(out, std::round(100.0 * std::log10(power / slot.signalCount)) / 10.0);
    }
    if (const auto seen = SecondsSince(slot.lastSeen, nowUnix)) a.Member("seen", *seen);
    if (const auto seen = SecondsSince(slot.lastPositionSeen, nowUnix)) {
        a.Member("seen_pos", *seen);
    }
    if (!slot.spi.empty()) a.Member("spi", FlagSet(slot.spi) ? 1 : 0);
    if (!slot.squawk.empty()) a.Member("squawk", std::string_view(slot.squawk));
    AppendFeedNumber(a, out, "track", slot.track, false);
    a.Member("type", std::string_view("other"));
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
    // Written as text, byte for byte what a dump of the document's JSON tree gives, without
    // building the tree (some 300 bytes an aircraft, reserved for the slots in use).
    std::string out;
    out.reserve(static_cast<std::size_t>(CountOccupiedSlots(table)) * 320 + 64);
    out += "{\"aircraft\":[";
    bool first = true;
    ForEachOccupiedSlot(table, [&](int, const TFlight& slot) {
        if (ListedInAircraftJson(slot, nowUnix)) {
            if (!first) out += ',';
            first = false;
            AppendAircraft(out, slot, nowUnix);
        }
        return true;
    });
    out += "],\"messages\":";
    AppendJsonInteger(out, messages);
    out += ",\"now\":";
    AppendJsonNumber(out, tenths / 10.0);
    out += '}';
    return out;
}

}  // namespace drevanto
