// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the web service reads from the running station.
//
// Locking: the flight table, the range plot store, the rolling windows and the theoretical range
// are read only while holding the station's lock (table.Lock()); every writer of them holds that
// same lock while it changes them. The status has its own lock.

#include <string>
#include <string_view>
#include <vector>

#include "FlightTable.h"
#include "RangePlot.h"
#include "StationStatus.h"

namespace drevanto {

class RangeWindows;
class CoverageHeatmap;
class RecordOwners;
class DailyHistory;
struct TheoreticalRange;
struct QualityStore;
struct ReceiverDirectory;

// Everything but the table may be missing: the answers then use an empty plot, no windows
// (the plot since its last clear serves every window), no theoretical rings, no heatmap cells,
// no record owners, no daily history, and a status of default values.
struct WebSources {
    const FlightTable& table;
    const RangePlotStore* plot = nullptr;
    const StationStatus* status = nullptr;
    const RangeWindows* windows = nullptr;
    const TheoreticalRange* theoretical = nullptr;
    const CoverageHeatmap* heatmap = nullptr;
    const RecordOwners* owners = nullptr;
    const DailyHistory* days = nullptr;
    // The reception quality per day; missing: every period is empty.
    const QualityStore* quality = nullptr;
    // The base map's tile URL template for /map; empty: OpenStreetMap's standard tiles.
    std::string tilesUrl{};
    // A station with several receivers: every receiver, the first being these sources' own
    // (chosen with ?receiver=NAME); missing: the one receiver of these sources.
    const ReceiverDirectory* receivers = nullptr;
};

// One receiver of a station with several: its name and what its pages are made from.
struct WebReceiver {
    std::string name;
    WebSources sources;
};

struct ReceiverDirectory {
    std::vector<WebReceiver> receivers;  // in the order given; the first is the default

    // The receiver named `name`; nullptr when there is none.
    const WebReceiver* Find(std::string_view name) const {
        for (const WebReceiver& receiver : receivers) {
            if (receiver.name == name) return &receiver;
        }
        return nullptr;
    }
};

}  // namespace drevanto
