#include "RangeSnapshot.h"

namespace drevanto {

RangeSnapshot TakeRangeSnapshot(const WebSources& sources, std::string_view /*window*/,
                                std::int64_t /*nowUnix*/, RangeSnapshotParts /*parts*/) {
    RangeSnapshot snap;
    if (sources.plot == nullptr) return snap;
    const auto lock = sources.table.WriteLock();
    snap.plot = sources.plot->rangePlot;
    snap.max = sources.plot->maxDistance;
    snap.maxModeS = sources.plot->texts.modeS;
    return snap;
}

}  // namespace drevanto
