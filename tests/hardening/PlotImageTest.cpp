// SPDX-License-Identifier: GPL-3.0-or-later
// The plot file's byte image against one built here number by number: each entry's distance,
// latitude and longitude as little-endian doubles, band by band, degree by degree. The program
// copies its memory image on little-endian hosts; these tests hold that copy to the file layout
// for a save, a load of every length and values a bulk copy could get wrong (NaN payloads,
// negative zero, subnormals).

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "FakeClock.h"
#include "PlotFile.h"
#include "ScratchFolder.h"

namespace drevanto {
namespace {

void AppendLittleEndianDouble(std::string& out, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// The file layout, written out entry by entry without any knowledge of the memory layout.
std::string ExpectedImage(const RangePlot& plot) {
    std::string out;
    for (std::size_t b = 0; b < kBands; ++b) {
        for (std::size_t d = 0; d < kDegrees; ++d) {
            AppendLittleEndianDouble(out, plot[b][d].distanceNm);
            AppendLittleEndianDouble(out, plot[b][d].latitude);
            AppendLittleEndianDouble(out, plot[b][d].longitude);
        }
    }
    return out;
}

// A plot whose every entry differs, with the values whose bits a copy must keep as they are.
RangePlot VariedPlot() {
    RangePlot plot{};
    for (std::size_t b = 0; b < kBands; ++b) {
        for (std::size_t d = 0; d < kDegrees; ++d) {
            plot[b][d] = {static_cast<double>(b * 1000 + d) + 0.125, -90.0 + 0.5 * d,
                          180.0 - 0.25 * static_cast<double>(b * kDegrees + d)};
        }
    }
    plot[0][1] = {std::bit_cast<double>(std::uint64_t{0x7FF4000000000123}), -0.0,
                  std::numeric_limits<double>::denorm_min()};
    plot[2][200] = {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::max(),
                    std::bit_cast<double>(std::uint64_t{0xFFF8000000000042})};
    plot[3][359] = {1000.5, 60.0, -170.25};
    return plot;
}

bool SameBits(const RangePlot& a, const RangePlot& b) {
    return ExpectedImage(a) == ExpectedImage(b);
}

TEST(PlotImage, SaveWritesEveryEntryAsLittleEndianDoublesInBandAndDegreeOrder) {
    test::ScratchFolder dir;
    test::FakeClock clock;
    DiskFileWriter writer;
    RangePlotStore store;
    store.rangePlot = VariedPlot();
    const std::string expected = ExpectedImage(store.rangePlot);
    ASSERT_EQ(expected.size(), kRangePlotBytes);

    EXPECT_TRUE(RangePlotBytes(store.rangePlot) == expected);
    ASSERT_TRUE(SavePlotFile(PlotNaming::Default, store, dir.Path(), clock, writer));
    EXPECT_TRUE(test::ReadBytes(dir.File("kelvadrome1.dat")) == expected);
}

TEST(PlotImage, LoadReplacesExactlyTheBytesTheFileHolds) {
    const RangePlot source = VariedPlot();
    const std::string image = ExpectedImage(source);
    RangePlot old{};
    for (auto& band : old) {
        for (auto& e : band) e = {1.5, 2.5, 3.5};
    }
    const std::string oldImage = ExpectedImage(old);

    // Empty; inside the first double; one entry; into the second band mid-double; one byte
    // short; whole; longer than the plot (the rest is not the plot's).
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{3}, std::size_t{24}, std::size_t{8640 + 13},
          kRangePlotBytes - 1, kRangePlotBytes, kRangePlotBytes + 100}) {
        SCOPED_TRACE(length);
        std::string file = image.substr(0, length);
        file.append(length > kRangePlotBytes ? length - kRangePlotBytes : 0, '\x7F');
        RangePlot loaded = old;
        LoadRangePlotBytes(loaded, file);
        const std::size_t kept = std::min(length, kRangePlotBytes);
        EXPECT_TRUE(ExpectedImage(loaded) == image.substr(0, kept) + oldImage.substr(kept));
    }
    RangePlot whole{};
    LoadRangePlotBytes(whole, image);
    EXPECT_TRUE(SameBits(whole, source));
}

}  // namespace
}  // namespace drevanto
