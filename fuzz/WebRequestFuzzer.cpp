// SPDX-License-Identifier: GPL-3.0-or-later
// Web request handling from arbitrary request targets and flight tables: the query parsing,
// the options, and all three answer forms, through the library's pure functions (no socket).
//
// Input layout: the request target up to the first LF, then slot records separated by LF,
// each holding up to fifteen fields separated by 0x01 in the flight table's order (flight,
// modeS, altitude, groundSpeed, track, verticalRate, latitude, longitude, squawk, alert,
// emergency, spi, onGround, status, lastSeen). The record's first byte picks its slot.
//
// Checked: every answer is 200 or 500, a 500 carries the conversion message, a 200 list has
// one line per listed slot and never more lines than occupied slots, the status page is one
// whole page, and no feed text reaches the page unescaped. The range paths that show the flight
// table (aircraft.json, /metrics) answer every query with 200 and their JSON parses; the other
// range paths are fuzz_range_paths' (same checks, against a station with a plot and windows).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "StatusPage.h"
#include "TimeText.h"
#include "WebRequest.h"
#include "WebRoutes.h"

namespace {

using namespace drevanto;

using fuzz::StillClock;

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return parts;
        text.remove_prefix(end + 1);
    }
}

std::size_t CountChar(std::string_view text, char c) {
    std::size_t n = 0;
    for (char x : text) n += x == c ? 1 : 0;
    return n;
}

// The table lives for the whole run (2000 slots are costly to build); each input's slots are
// emptied again afterwards.
FlightTable& Table() {
    static FlightTable* table = [] {
        auto* t = new FlightTable(*new StationLock());
        t->MarkAllFree();
        return t;
    }();
    return *table;
}

void CheckAnswer(const WebAnswer& answer) {
    FUZZ_CHECK(answer.code == 200 || answer.code == 500);
    if (answer.code == 500) {
        FUZZ_CHECK(answer.body.ends_with("' is not a valid integer value"));
        FUZZ_CHECK(answer.contentType == kPlainTextType);
        return;
    }
    if (answer.contentType == kHtmlType) {
        FUZZ_CHECK(answer.body.starts_with("<html>"));
        FUZZ_CHECK(answer.body.ends_with("</table></div></body></html>"));
        FUZZ_CHECK(answer.body.find("</html>") == answer.body.size() - 7);
        FUZZ_CHECK(answer.body.find("<script") == std::string::npos);
    } else {
        FUZZ_CHECK(answer.contentType == kPlainTextType);
        FUZZ_CHECK(answer.body.empty() || answer.body.back() == '\n');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto records = Split(input, '\n');
    FlightTable& table = Table();
    std::vector<int> used;
    int occupied = 0;
    for (std::size_t r = 1; r < records.size() && r <= 64; ++r) {
        std::string_view record = records[r];
        if (record.empty()) continue;
        const int index = static_cast<unsigned char>(record[0]) * 7 % FlightTable::kSlots;
        record.remove_prefix(1);
        const auto fields = Split(record, '\x01');
        auto field = [&](std::size_t i) {
            return i < fields.size() ? std::string(fields[i]) : std::string();
        };
        auto lock = table.Lock().Hold();
        table.SetModeS(index, field(1));
        TFlight& s = table.MutableSlot(index);
        s.flight = field(0);
        s.altitude = field(2);
        s.groundSpeed = field(3);
        s.track = field(4);
        s.verticalRate = field(5);
        s.latitude = field(6);
        s.longitude = field(7);
        s.squawk = field(8);
        s.alert = field(9);
        s.emergency = field(10);
        s.spi = field(11);
        s.onGround = field(12);
        // Any status a slot can have, the one not yet marked included.
        s.status =
            fields.size() > 13 ? static_cast<SlotStatus>(field(13).size() % 6) : SlotStatus::Ok;
        s.lastSeen = field(14);
        used.push_back(index);
    }
    std::size_t positioned = 0;
    for (int i : std::set<int>(used.begin(), used.end())) {
        occupied += table.Slot(i).status != SlotStatus::Free ? 1 : 0;
        positioned +=
            table.Slot(i).status != SlotStatus::Free && !table.Slot(i).latitude.empty() ? 1 : 0;
    }

    const StillClock clock;
    const RegionalFormat format;
    std::string traffic;
    const WebAnswer answer =
        HandleRequest(records[0], table, clock, format, [&](const std::string& t) { traffic = t; });
    CheckAnswer(answer);
    FUZZ_CHECK(traffic.find('\n') != std::string::npos);

    // Each form on its own, with options read from the same query.
    const std::vector<std::string> params = ParseQuery(records[0]);
    const Result<WebRequestOptions> read = ReadWebRequestOptions(params);
    if (read) {
        const WebRequestOptions& options = *read.value;
        const Result<std::string> list = BuildDelimitedList(table, options);
        if (list) {
            FUZZ_CHECK(CountChar(*list.value, '\n') <= static_cast<std::size_t>(occupied) ||
                       options.separator.find('\n') != std::string::npos);
        } else {
            FUZZ_CHECK(list.message.ends_with("' is not a valid integer value"));
        }
    } else {
        FUZZ_CHECK(read.message.ends_with("' is not a valid integer value"));
    }
    const std::string mobile = BuildMobileList(table);
    FUZZ_CHECK(CountChar(mobile, '\n') == positioned);
    // The status page, unless the request above was answered with it (and checked): it is the
    // costliest form, a reservation for the whole table.
    if (answer.contentType != kHtmlType) {
        const Result<std::string> page =
            BuildStatusPage(table, 1733950000, DateTime{2024, 12, 11, 19, 0, 0, 0});
        if (page) FUZZ_CHECK(page.value->find("<script") == std::string::npos);
    }

    // The range paths with the same query: always answered, JSON that parses, feed text never
    // unescaped in the pages (JSON strings may hold any text).
    static RangePlotStore store;
    static StationStatus status;
    const WebSources sources{table, &store, &status};
    const std::string_view target = records[0];
    const std::string_view query = target.substr(std::min(target.find('?'), target.size()));
    // The paths that show the flight table, one of them per input, picked by the target's
    // length. The others show only the (here empty) store and status: fuzz_range_paths asks them
    // with the same checks against a station that holds a plot, windows and rings.
    static constexpr const char* kRangePaths[] = {"/data/aircraft.json", "/metrics"};
    {
        const char* path = kRangePaths[target.size() % std::size(kRangePaths)];
        const WebAnswer range = HandleWebRequest(std::string(path) + std::string(query), sources,
                                                 clock, format, nullptr, 1);
        FUZZ_CHECK(range.code == 200);
        if (range.contentType == kJsonType) {
            FUZZ_CHECK(nlohmann::json::accept(range.body));
        } else {
            FUZZ_CHECK(range.body.find("<script") == std::string::npos);
        }
    }
    for (int i : used) {
        (void)MobileLevelField(table.Slot(i).altitude);
        (void)MobileClimbField(table.Slot(i).verticalRate);
        (void)ParseWholeNumber64(table.Slot(i).lastSeen);
    }

    // Back to an empty table for the next input.
    for (int i : used) {
        auto lock = table.Lock().Hold();
        table.SetModeS(i, "");
        table.MutableSlot(i) = TFlight{};
        table.MutableSlot(i).status = SlotStatus::Free;
    }
    return 0;
}
