// SPDX-License-Identifier: GPL-3.0-or-later
// The rolling windows file ("rangewindows.dat") from arbitrary bytes.
//
// Input layout: byte 0 chooses the form. Even: the rest is the file as it is (a checksum must
// match for a record to count). Odd: the rest describes records that the target completes, so
// that the checks behind the checksum are reached: each record is 12 bytes (hour start and
// positions, as in the file), a length byte and that many bytes of its plot, the rest of the
// plot zero, followed by its correct CRC-32; when byte 0 has bit 1 set, the rest of every plot
// is filled by repeating its given bytes instead.
//
// Checked: the hours loaded are at most the ring's 168 and at most the records given; the file
// written from what was loaded holds exactly those hours, and loading it again gives the same
// hours and the same file; every window of the loaded hours holds finite, non-negative
// distances, the 24-hour window never beyond the 7-day one; the hour history counts the
// positions of the loaded hours; and filing a position after the newest hour loaded works.
//
// When byte 0 has bit 7 set the input is the coverage heatmap's file ("coverageheat.dat")
// instead: raw (bit 0 clear), or described (bit 0 set) as records of a kind byte, a 4-byte
// block number, a cell count byte and that many 8-byte cells, completed with the header and the
// correct checksums. Checked: the file written from what was loaded loads again to the same
// file; writing it in pieces gives the same bytes; reading it in uneven pieces loads the same;
// every window's cells lie inside the bands, degrees and rings, with counts above 0, in order.

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "CoverageHeatmap.h"
#include "FuzzSupport.h"
#include "RangeWindows.h"
#include "RangeWindowsFile.h"
#include "RecordFile.h"

using namespace drevanto;

namespace {

constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kRecordBytes = 8 + 4 + kRangePlotBytes + 4;
constexpr std::size_t kMaxBuiltRecords = 8;

void AppendUint32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// zlib's CRC-32, computed here rather than through the program's record framing.
std::uint32_t CrcOf(std::string_view bytes) {
    return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0),
                                            reinterpret_cast<const Bytef*>(bytes.data()),
                                            static_cast<uInt>(bytes.size())));
}

// The file from the compact description (see the layout above).
std::string BuildFile(std::string_view rest, bool repeat, std::size_t& records) {
    std::string file("DRVRWIN1", 8);
    AppendUint32(file, 1);
    records = 0;
    while (rest.size() >= 13 && records < kMaxBuiltRecords) {
        const std::size_t start = file.size();
        file.append(rest.substr(0, 12));
        const std::size_t given =
            std::min<std::size_t>(static_cast<unsigned char>(rest[12]), rest.size() - 13);
        const std::string_view plot = rest.substr(13, given);
        rest.remove_prefix(13 + given);
        file.append(plot);
        if (repeat && !plot.empty()) {
            // The given bytes repeated: each step copies everything repeated so far, so a
            // one-byte plot takes sixteen copies rather than 34,560 appends.
            const std::size_t plotStart = start + 12;
            const std::size_t end = plotStart + kRangePlotBytes;
            file.resize(end);
            std::size_t filled = plot.size();
            while (plotStart + filled < end) {
                const std::size_t n = std::min(filled, end - plotStart - filled);
                std::memcpy(file.data() + plotStart + filled, file.data() + plotStart, n);
                filled += n;
            }
        } else {
            file.append(12 + kRangePlotBytes - (file.size() - start), '\0');
        }
        AppendUint32(file, CrcOf(std::string_view(file).substr(start, 12 + kRangePlotBytes)));
        ++records;
    }
    return file;
}

// The heatmap file described by `rest`, with its header and correct checksums.
std::string BuildHeatmapFile(std::string_view rest, std::size_t& records) {
    std::string file = "DRVHEAT1";
    AppendUint32(file, 1);
    std::size_t at = 0;
    while (at + 6 <= rest.size()) {
        const std::size_t start = file.size();
        const int kind = static_cast<unsigned char>(rest[at]) % 3;
        std::int32_t block = 0;
        std::memcpy(&block, rest.data() + at + 1, 4);
        const std::size_t cells = static_cast<unsigned char>(rest[at + 5]);
        at += 6;
        const std::int64_t length = kind == 1 ? 6 * 3600 : (kind == 2 ? 24 * 3600 : 0);
        const auto blockStart = static_cast<std::uint64_t>(std::int64_t{block} * length);
        file += static_cast<char>(kind);
        AppendUint32(file, static_cast<std::uint32_t>(blockStart));
        AppendUint32(file, static_cast<std::uint32_t>(blockStart >> 32));
        AppendUint32(file, static_cast<std::uint32_t>(cells));
        const std::size_t given = std::min(cells * 8, rest.size() - at);
        file.append(rest.substr(at, given));
        file.append(cells * 8 - given, '\x01');
        at += given;
        AppendUint32(file, CrcOf(std::string_view(file).substr(start)));
        ++records;
    }
    return file;
}

void CheckHeatmap(std::string_view rest, bool described) {
    static CoverageHeatmap* const heatmap = new CoverageHeatmap();
    static CoverageHeatmap* const again = new CoverageHeatmap();
    std::size_t records = 0;
    std::string built;
    std::string_view file = rest;
    if (described) {
        built = BuildHeatmapFile(rest, records);
        file = built;
    }
    const int loaded = heatmap->Load(file);
    FUZZ_CHECK(loaded >= 0);
    if (described) FUZZ_CHECK(static_cast<std::size_t>(loaded) <= records);

    const std::string written = heatmap->Serialize();
    std::string pieces;
    heatmap->Serialize([&](std::string_view piece) { pieces += piece; });
    FUZZ_CHECK(pieces == written);
    again->Load(written);
    FUZZ_CHECK(again->Serialize() == written);

    // Read in uneven pieces, the file loads as from one image.
    std::size_t offset = 0;
    std::size_t step = 1;
    const int loadedInPieces = again->Load([&](char* to, std::size_t size) {
        const std::size_t n = std::min({size, step, file.size() - offset});
        std::memcpy(to, file.data() + offset, n);
        offset += n;
        step = step * 3 % 97 + 1;
        return n;
    });
    FUZZ_CHECK(loadedInPieces == loaded);
    FUZZ_CHECK(again->Serialize() == written);

    for (const RangeWindowChoice window :
         {RangeWindowChoice::SinceClear, RangeWindowChoice::Last24Hours,
          RangeWindowChoice::Last7Days}) {
        const std::vector<HeatCell> cells = heatmap->Cells(window, 1'733'950'000);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const HeatCell& c = cells[i];
            FUZZ_CHECK(c.band >= 0 && c.band < static_cast<int>(kBands));
            FUZZ_CHECK(c.degree >= 0 && c.degree < static_cast<int>(kDegrees));
            FUZZ_CHECK(c.ring >= 0 && c.count > 0);
            if (i > 0) {
                const HeatCell& p = cells[i - 1];
                FUZZ_CHECK(std::tie(p.band, p.degree, p.ring) < std::tie(c.band, c.degree, c.ring));
            }
        }
    }
}

void CheckPlot(const RangePlot& plot) {
    for (const auto& band : plot) {
        for (const RangeEntry& e : band) {
            FUZZ_CHECK(std::isfinite(e.distanceNm) && e.distanceNm >= 0.0);
            FUZZ_CHECK(std::isfinite(e.latitude) && std::isfinite(e.longitude));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Two sets of windows for the whole run (5.8 MB each); Load clears them first.
    static RangeWindows* const windows = new RangeWindows();
    static RangeWindows* const again = new RangeWindows();
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 0x80) != 0) {
        CheckHeatmap(rest, (data[0] & 1) != 0);
        return 0;
    }
    std::string built;
    std::size_t records = 0;
    std::string_view file = rest;
    if ((data[0] & 1) != 0) {
        built = BuildFile(rest, (data[0] & 2) != 0, records);
        file = built;
    } else if (rest.size() >= kHeaderBytes) {
        records = (rest.size() - kHeaderBytes) / kRecordBytes;
    }

    const int loaded = LoadWindowsFile(*windows, file);
    FUZZ_CHECK(loaded >= 0 && loaded <= kWindowHours);
    FUZZ_CHECK(static_cast<std::size_t>(loaded) <= records);
    FUZZ_CHECK((loaded == 0) == !windows->NewestHourStart().has_value());

    const std::string written = WindowsFileImage(*windows);
    FUZZ_CHECK(written.size() == kHeaderBytes + static_cast<std::size_t>(loaded) * kRecordBytes);
    FUZZ_CHECK(LoadWindowsFile(*again, written) == loaded);
    FUZZ_CHECK(WindowsFileImage(*again) == written);
    if (loaded == 0) return 0;

    const std::int64_t newest = *windows->NewestHourStart();
    FUZZ_CHECK(newest % 3600 == 0);
    // Hours near the ends of the 64-bit seconds have no next hour to ask about.
    constexpr std::int64_t kFar = std::int64_t{1} << 60;
    if (newest <= -kFar || newest >= kFar) return 0;
    const RangePlot week = windows->Merged(newest, kWindowHours);
    const RangePlot day = windows->Merged(newest + 3599, 24);
    CheckPlot(week);
    CheckPlot(day);
    for (std::size_t b = 0; b < kBands; ++b) {
        for (std::size_t d = 0; d < kDegrees; ++d)
            FUZZ_CHECK(day[b][d].distanceNm <= week[b][d].distanceNm);
    }
    const auto history = windows->History(newest);
    int hoursWithPositions = 0;
    for (const HistoryHour& h : history) {
        for (const double nm : h.nm) FUZZ_CHECK(std::isfinite(nm) && nm >= 0.0);
        hoursWithPositions += h.startUnix <= newest ? 1 : 0;
    }
    FUZZ_CHECK(history.back().startUnix == newest);
    FUZZ_CHECK(hoursWithPositions == kWindowHours);

    // The next hour takes a position; the oldest hours age out, never the new one.
    FUZZ_CHECK(windows->Enter(newest + 3600, 1, 90, 123.5, 1.0, 2.0));
    FUZZ_CHECK(windows->BucketEntry(newest + 3600, 1, 90).distanceNm == 123.5);
    FUZZ_CHECK(*windows->NewestHourStart() == newest + 3600);
    return 0;
}
