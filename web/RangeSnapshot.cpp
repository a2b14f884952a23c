#include "RangeSnapshot.h"

#include "RangeWindows.h"
#include "TheoreticalRange.h"

namespace drevanto {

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
        const auto lock = sources.table.WriteLock();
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
        if (parts.theoretical && sources.theoretical != nullptr) {
            for (const TheoreticalRing& ring : sources.theoretical->rings) {
                rings.push_back(
                    TheoreticalRing{ring.altMetres, ring.altFt, ring.band, {}, ring.nm});
            }
        }
    }
    for (const TheoreticalRing& ring : rings) {
        snap.rings.push_back(RingOutline{ring.altFt, ring.nm});
        snap.shares.push_back(
            TheoreticalShareRow{ring.altFt, ring.band, TheoreticalShare(ring, snap.plot)});
    }
    return snap;
}

}  // namespace drevanto
