// SPDX-License-Identifier: GPL-3.0-or-later
// drevanto-fill-windows DIR NOW: writes DIR/rangewindows.dat, DIR/coverageheat.dat,
// DIR/rangedays.dat, DIR/rangeowners.dat and DIR/quality.dat as a station that ran for 400 days
// with traffic in
// every cell out to 320 NM would leave them at the Unix time NOW: all 168 hours filled, every
// heatmap block holding every (band, degree, 5 NM ring) cell up to ring 63, every day of the
// history, every quality cell (band, sector, ring out to 400 NM) of all 400 days. The worst case
// for the service's memory at any traffic within that range.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "CoverageHeatmap.h"
#include "DailyHistory.h"
#include "DataFiles.h"
#include "QualityCells.h"
#include "RangeWindows.h"
#include "RangeWindowsFile.h"
#include "RecordOwners.h"

int main(int argc, char** argv) {
    using namespace drevanto;
    if (argc != 3) {
        std::fprintf(stderr, "usage: drevanto-fill-windows DIR NOW\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const std::int64_t now = std::strtoll(argv[2], nullptr, 10);
    RangeWindows windows;
    CoverageHeatmap heat;
    DailyHistory days;
    RecordOwners owners;
    for (std::int64_t h = 167; h >= 0; --h) {
        for (int b = 0; b < kBands; ++b) {
            for (int d = 0; d < kDegrees; ++d) {
                windows.Enter(now - h * 3600, b, d, 100.0 + b, 52.0, 1.0);
            }
        }
    }
    // One position per cell per three hours for a week (every block full), oldest first.
    for (std::int64_t t = now - 7 * 86400 + 1; t <= now; t += 10800) {
        for (int b = 0; b < kBands; ++b) {
            for (int d = 0; d < kDegrees; ++d) {
                for (int ring = 0; ring < 64; ++ring) heat.Enter(t, b, d, ring * 5.0 + 2.5);
            }
        }
    }
    for (int day = 399; day >= 0; --day) days.Enter(now - day * 86400LL, 0, 200.0);
    for (int b = 0; b < kBands; ++b) {
        for (int d = 0; d < kDegrees; ++d) owners.Set(b, d, "4CA2D6", now, 100.0 + b);
    }
    const std::pair<const char*, std::string> files[] = {
        {kRangeWindowsFileName, WindowsFileImage(windows)},
        {kHeatmapFileName, heat.Serialize()},
        {kDailyHistoryFileName, days.Serialize()},
        {kRecordOwnersFileName, owners.Serialize()},
    };
    // 400 days of quality cells, every cell with data and a signal: 453 KB a day, 180 MB in all.
    std::vector<QualityDay> quality;
    QualityTable full;
    for (std::size_t i = 0; i < kQualityCellCount; ++i) {
        full.exposure[i] = 3600.0;
        full.positions[i] = 3000;
    }
    full.farthest.fill(250.0);
    // Every cell's positions with a signal, spread over 8 bins (4 dB) as a Beast feed's are.
    for (std::size_t i = 0; i < kQualityCellCount; ++i) {
        for (int k = 0; k < 8; ++k) full.signal.Add(i, 40 + static_cast<int>(i % 20) + k, 375);
    }
    for (int day = 399; day >= 0; --day) quality.push_back(CompactDay(UtcDayOf(now) - day, full));
    if (!SaveQualityDays(DefaultFileWriter(), dir + kQualityFileName, quality)) {
        std::fprintf(stderr, "cannot write %s%s\n", dir.c_str(), kQualityFileName);
        return 1;
    }
    for (const auto& [name, bytes] : files) {
        std::ofstream out(dir + name, std::ios::binary);
        out << bytes;
        if (!out) {
            std::fprintf(stderr, "cannot write %s%s\n", dir.c_str(), name);
            return 1;
        }
    }
    return 0;
}
