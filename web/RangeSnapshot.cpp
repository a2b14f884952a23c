// SPDX-License-Identifier: GPL-3.0-or-later
#include "RangeSnapshot.h"

#include "CoverageHeatmap.h"
#include "DailyHistory.h"
#include "RangeWindows.h"
#include "RecordOwners.h"
#include "TheoreticalRange.h"

namespace drevanto {
namespace {

constexpr int kHoursPerHold = 24;

}  // namespace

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
    const bool heatmap = parts.heatmap && sources.heatmap != nullptr;
    // A week's window reads 168 hours of 1,440 entries (5.8 MB): 24 hours per hold of the lock,
    // oldest first (the plot is the one merged at once where nothing changes meanwhile), and
    // the owners of its entries with the last part.
    const int holds = useWindow ? (hours + kHoursPerHold - 1) / kHoursPerHold : 1;
    CoverageHeatmap::CellsCopy heat(useWindow ? *choice : RangeWindowChoice::SinceClear, nowUnix);
    {
        const auto lock = sources.table.Lock().Hold();
        if (sources.plot != nullptr) {
            if (!useWindow) snap.plot = sources.plot->rangePlot;
            snap.max = sources.plot->maxDistance;
            snap.maxModeS = sources.plot->texts.modeS;
        }
        if (useWindow) sources.windows->MergeHours(snap.plot, nowUnix, hours, 0, kHoursPerHold);
        if (parts.history && sources.windows != nullptr) {
            const auto history = sources.windows->History(nowUnix);
            snap.history.assign(history.begin(), history.end());
        }
        if (holds == 1 && parts.owners && sources.owners != nullptr) {
            snap.owners = RangeOwnersOf(*sources.owners, snap.plot);
        }
        if (heatmap) sources.heatmap->CopyCellsStep(heat);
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
    for (int hold = 1; hold < holds; ++hold) {
        const auto lock = sources.table.Lock().Hold();
        sources.windows->MergeHours(snap.plot, nowUnix, hours, hold * kHoursPerHold, kHoursPerHold);
        if (hold == holds - 1 && parts.owners && sources.owners != nullptr) {
            snap.owners = RangeOwnersOf(*sources.owners, snap.plot);
        }
    }
    if (heatmap) {
        // A rolling window's heatmap sums up to seven tables of up to 92,160 cells: one table
        // copied per hold of the lock and summed after it, so that the feed never waits for the
        // sum, then the cells sorted.
        CoverageHeatmap::AddCopiedCells(heat);
        for (int step = 1; step < CoverageHeatmap::CellsCopySteps(heat.window); ++step) {
            {
                const auto lock = sources.table.Lock().Hold();
                sources.heatmap->CopyCellsStep(heat);
            }
            CoverageHeatmap::AddCopiedCells(heat);
        }
        snap.heatCells = CoverageHeatmap::FinishCellsCopy(heat);
    }
    for (const TheoreticalRing& ring : rings) {
        snap.rings.push_back(ring);
        snap.shares.push_back(
            TheoreticalShareRow{ring.altFt, ring.band, TheoreticalShare(ring, snap.plot)});
    }
    return snap;
}

QualityTable GatherQuality(const WebSources& sources, std::int64_t fromDay, std::int64_t toDay,
                           bool signal) {
    QualityTable table;
    table.keepSignal = signal;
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
