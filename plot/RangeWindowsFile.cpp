// SPDX-License-Identifier: GPL-3.0-or-later
#include "RangeWindowsFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "LittleEndian.h"
#include "RecordFile.h"

namespace drevanto {
namespace {

constexpr std::string_view kMagic = "DRVRWIN1";
constexpr std::uint32_t kVersion = 1;
// hour start, positions, the plot
constexpr std::size_t kRecordBytes = 8 + 4 + kRangePlotBytes;

// The plot's byte image as in the plot file: band-major, distance, latitude and longitude of
// each entry as little-endian doubles. On a little-endian host that is the memory image.
void AppendPlot(std::string& out, const RangePlot& plot) {
    if constexpr (std::endian::native == std::endian::little) {
        static_assert(sizeof(RangePlot) == kRangePlotBytes);
        out.append(reinterpret_cast<const char*>(plot.data()), kRangePlotBytes);
    } else {
        out += RangePlotBytes(plot);
    }
}

void ReadPlot(RangePlot& plot, std::string_view bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(plot.data(), bytes.data(), kRangePlotBytes);
    } else {
        LoadRangePlotBytes(plot, bytes);
    }
}

bool SoundPlot(const RangePlot& plot) {
    return std::all_of(plot.begin(), plot.end(), [](const auto& band) {
        return std::all_of(band.begin(), band.end(), [](const RangeEntry& e) {
            return std::isfinite(e.distanceNm) && e.distanceNm >= 0.0 &&
                   std::isfinite(e.latitude) && std::isfinite(e.longitude);
        });
    });
}

}  // namespace

void WriteWindowsFile(const RangeWindows& windows,
                      const std::function<void(std::string_view)>& put) {
    put(RecordFileHeader(kMagic, kVersion));
    std::string record;
    record.reserve(kRecordBytes + kRecordCheckBytes);
    for (const RangeWindows::KeptHour& hour : windows.KeptHours()) {
        record.clear();
        AppendLittleEndian(record, static_cast<std::uint64_t>(hour.startUnix), 8);
        AppendLittleEndian(record, hour.positions, 4);
        AppendPlot(record, *hour.plot);
        SealRecord(record, 0);
        put(record);
    }
}

std::string WindowsFileImage(const RangeWindows& windows) {
    std::string out;
    WriteWindowsFile(windows, [&](std::string_view piece) { out += piece; });
    return out;
}

int LoadWindowsFile(RangeWindows& windows, std::string_view bytes,
                    std::optional<std::int64_t> nowUnix) {
    return LoadWindowsFile(windows, ReadFromBytes(bytes), nowUnix);
}

int LoadWindowsFile(RangeWindows& windows, const ReadFileBytesInto& read,
                    std::optional<std::int64_t> nowUnix) {
    windows.Clear();
    ExactReader file(read, kWindowsFileReadLimit);
    std::string header;
    if (!file.Append(header, kRecordFileHeaderBytes) || !RecordFileBody(header, kMagic, kVersion)) {
        return 0;
    }
    // One record and one plot on the heap: 35 KB is too much for a small thread's stack.
    std::string record;
    auto plot = std::make_unique<RangePlot>();
    for (;;) {
        record.clear();
        if (!file.Append(record, kRecordBytes + kRecordCheckBytes)) break;
        if (!RecordSound(record, 0, kRecordBytes)) continue;
        const auto start = static_cast<std::int64_t>(ReadLittleEndian(record, 0, 8));
        ReadPlot(*plot, std::string_view(record).substr(12, kRangePlotBytes));
        if (!SoundPlot(*plot)) continue;
        windows.RestoreHour(start, static_cast<std::uint32_t>(ReadLittleEndian(record, 8, 4)),
                            *plot);
    }
    if (nowUnix) windows.DropHoursAfter(*nowUnix);
    return windows.ForgetHoursOutsideTheWeek();
}

}  // namespace drevanto
