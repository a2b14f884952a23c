#pragma once
// A copy of the range data one answer needs, taken under the flight table's lock so that it is
// one consistent state; the answer is formatted from the copy after the lock is released.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "RangeDocuments.h"
#include "WebSources.h"

namespace drevanto {

struct RangeSnapshotParts {
    bool history = false;      // the range over the last 168 hours
    bool theoretical = false;  // the theoretical rings
};

struct RangeSnapshot {
    RangePlot plot{};  // the plot of the chosen window
    MaxDistanceRecord max{};
    std::string maxModeS;
    std::string window = "all";     // the window served: "all" where no windows are kept
    bool windowsAvailable = false;  // the station keeps the rolling windows
    std::vector<HistoryHour> history;
    std::vector<RingOutline> rings;
    std::vector<TheoreticalShareRow> shares;
};

// `window` is "all", "24h" or "7d"; the rolling windows end with the hour of nowUnix.
RangeSnapshot TakeRangeSnapshot(const WebSources& sources, std::string_view window,
                                std::int64_t nowUnix, RangeSnapshotParts parts);

}  // namespace drevanto
