// SPDX-License-Identifier: GPL-3.0-or-later
#include "RangeSnapshot.h"

#include "CoverageHeatmap.h"
#include "DailyHistory.h"
#include "RangeWindows.h"
#include "RecordOwners.h"
#include "TheoreticalRange.h"

namespace drevanto {

std::vector<RangeOwner> RangeOwnersOf(const RecordOwners& owners, const RangePlot& plot) {
    std::vector<RangeOwner> out(static_cast<std::size_t>(kBands * kDegrees));
    for (int b = 0; b < kBands; ++b) {
        for (int d = 0; d < kDegrees; ++d) {
            if (auto owner = owners.Of(plot, b, d)) {
                for (char& c : owner->hex) {
                    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                }
                out[static_cast<std::size_t>(b * kDegrees + d)] =
                    RangeOwner{std::move(owner->hex), owner->unixTime, true};
            }
        }
    }
    return out;
}

RangeSnapshot TakeRangeSnapshot(const WebSources& sources, std::string_view window,
                                std::int64_t nowUnix, RangeSnapshotParts parts) {
    RangeSnapshot snap;
    const std::optional<RangeWindowChoice> choice = RangeWindowFromWebName(window);
    const int hours = choice ? RangeWindowHours(*choice) : 0;
    const bool useWindow = sources.windows != nullptr && hours > 0;
    snap.windowsAvailable = sources.windows != nullptr;
    snap.window = useWindow ? std::string(window) : "all";
    // Only the theoretical rings' per-degree distances are needed, not their points.
    std::vector<TheoreticalRing> rings;
    {
        const auto lock = sources.table.Lock().Hold();
        if (sources.plot != nullptr) {
            if (!useWindow) snap.plot = sources.plot->rangePlot;
            snap.max = sources.plot->maxDistance;
            snap.maxModeS = sources.plot->texts.modeS;
        }
        if (useWindow) snap.plot = sources.windows->Merged(nowUnix, hours);
        if (parts.history && sources.windows != nullptr) {
            const auto history = sources.windows->History(nowUnix);
            snap.history.assign(history.begin(), history.end());
        }
        if (parts.owners && sources.owners != nullptr) {
            snap.owners = RangeOwnersOf(*sources.owners, snap.plot);
        }
        if (parts.heatmap && sources.heatmap != nullptr) {
            snap.heatCells = sources.heatmap->KeyedCells(
                useWindow ? *choice : RangeWindowChoice::SinceClear, nowUnix);
        }
        if (parts.days > 0 && sources.days != nullptr) {
            snap.days = sources.days->Days(nowUnix, parts.days);
        }
        if (parts.theoretical && sources.theoretical != nullptr) {
            for (const TheoreticalRing& ring : sources.theoretical->rings) {
                TheoreticalRing copy;
                static_cast<RangeRing&>(copy) = ring;
                copy.altMetres = ring.altMetres;
                copy.band = ring.band;
                rings.push_back(std::move(copy));
            }
        }
    }
    for (const TheoreticalRing& ring : rings) {
        snap.rings.push_back(ring);
        snap.shares.push_back(
            TheoreticalShareRow{ring.altFt, ring.band, TheoreticalShare(ring, snap.plot)});
    }
    return snap;
}

QualityTable GatherQuality(const WebSources& sources, std::int64_t fromDay, std::int64_t toDay) {
    QualityTable table;
    const QualityStore* store = sources.quality;
    if (store == nullptr || store->cells == nullptr) return table;
    std::unique_lock<std::mutex> file;
    if (store->fileMutex != nullptr) file = std::unique_lock<std::mutex>(*store->fileMutex);
    {
        const auto lock = sources.table.Lock().Hold();
        store->cells->AddUnsaved(table, fromDay, toDay);
    }
    if (!store->filePath.empty()) {
        ReadQualityDaysFromFile(store->filePath, [&](QualityDay&& day) {
            if (day.day >= fromDay && day.day <= toDay) AddDay(table, day);
        });
    }
    return table;
}

}  // namespace drevanto
