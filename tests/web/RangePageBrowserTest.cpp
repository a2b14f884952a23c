// The range page opened in a real browser (headless Chromium): it loads without console
// messages (the page has no script, so any is a fault), its DOM holds the plot drawn on the
// server, and a screenshot of the expected size is taken (docs/range.png is made the same way).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "FlightStatusServer.h"
#include "RangeWindows.h"
#include "ScratchFolder.h"
#include "TheoreticalRange.h"
#include "WebTestSupport.h"

namespace drevanto {
namespace {

using webtest::FixedClock;

constexpr const char* kChromium = "/usr/bin/chromium";
constexpr double kSiteLat = 52.0;
constexpr double kSiteLon = 5.0;

// A point `nm` out from the site at bearing `degree` (flat-earth approximation, plenty for a
// picture).
std::pair<double, double> PointAt(int degree, double nm) {
    const double a = degree * std::numbers::pi / 180.0;
    const double lat = kSiteLat + nm / 60.0 * std::cos(a);
    const double lon =
        kSiteLon + nm / 60.0 * std::sin(a) / std::cos(kSiteLat * std::numbers::pi / 180.0);
    return {lat, lon};
}

// A coverage shape like a real receiver's: farther for higher bands, a terrain shadow in the
// west.
void FillSamplePlot(RangePlotStore& store, RangeWindows& windows, std::int64_t now) {
    for (int b = 0; b < kBands; ++b) {
        for (int d = 0; d < kDegrees; ++d) {
            double nm = (60.0 + 45.0 * b) * (1.0 + 0.25 * std::sin(d * std::numbers::pi / 45.0));
            if (d > 240 && d < 290) nm *= 0.55;
            const auto [lat, lon] = PointAt(d, nm);
            store.rangePlot[static_cast<std::size_t>(b)][static_cast<std::size_t>(d)] = {nm, lat,
                                                                                         lon};
            for (int h = 0; h < 168; h += 5) {
                const double hourNm = nm * (0.6 + 0.4 * std::fabs(std::sin(h / 20.0)));
                const auto [hLat, hLon] = PointAt(d, hourNm);
                windows.Enter(now - h * 3600, b, d, hourNm, hLat, hLon);
            }
        }
    }
    store.maxDistance = {228.75, 45.0, 54.3, 8.7, 37000.0};
    store.texts.modeS = "4CA2D6";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

TEST(RangePageInChromium, LoadsWithoutConsoleMessagesAndShowsThePlot) {
    ASSERT_TRUE(std::filesystem::exists(kChromium)) << "Debian's chromium is needed for this test";
    FlightTable table;
    table.MarkAllFree();
    RangePlotStore store;
    RangeWindows windows;
    StationStatus status;
    FixedClock clock{DateTime{2024, 12, 11, 19, 0, 0, 0}};
    FillSamplePlot(store, windows, clock.UnixNow());
    std::string ring = R"({"rings": [{"alt": 3048, "points": [)";
    for (int d = 0; d < 360; d += 2) {
        const auto [lat, lon] = PointAt(d, 140.0 + 30.0 * std::cos(d * std::numbers::pi / 60.0));
        ring += (d ? "," : "") + std::string("[") + std::to_string(lat) + "," +
                std::to_string(lon) + "]";
    }
    ring += "]}]}";
    const TheoreticalLoad theoretical = ParseTheoreticalRange(ring, kSiteLat, kSiteLon);
    ASSERT_TRUE(theoretical.range) << theoretical.message;
    status.SetSite(kSiteLat, kSiteLon);
    status.SetLinesReceived(1234567);
    status.SetPositionsEntered(345678);
    status.SetRejectedPositions(12);
    status.SetFeedConnected(true);
    status.SetLastPlotChangeUnix(clock.UnixNow() - 5);
    RegionalFormat format;
    FlightStatusServer server(WebSources{table, &store, &status, &windows, &*theoretical.range}, 0,
                              clock, format, nullptr);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;

    test::ScratchFolder scratch;
    const std::string url =
        "http://127.0.0.1:" + std::to_string(server.Port()) + "/range?band=all&range=240";
    const std::string common = std::string(kChromium) +
                               " --headless --no-sandbox --disable-gpu"
                               " --disable-background-networking --disable-component-update"
                               " --disable-sync --no-first-run --enable-logging=stderr --v=0"
                               " --window-size=1200,1100 --user-data-dir=";
    const std::string shot = scratch.File("range.png");
    const std::string shotCommand = common + scratch.File("profile1") + " --screenshot=" + shot +
                                    " '" + url + "' 2>" + scratch.File("shot.log") + " >/dev/null";
    ASSERT_EQ(std::system(shotCommand.c_str()), 0) << ReadAll(scratch.File("shot.log"));
    const std::string domCommand = common + scratch.File("profile2") + " --dump-dom '" + url +
                                   "' 2>" + scratch.File("dom.log") + " >" +
                                   scratch.File("dom.html");
    ASSERT_EQ(std::system(domCommand.c_str()), 0) << ReadAll(scratch.File("dom.log"));

    for (const char* log : {"shot.log", "dom.log"}) {
        std::istringstream lines(ReadAll(scratch.File(log)));
        for (std::string line; std::getline(lines, line);) {
            EXPECT_EQ(line.find(":CONSOLE"), std::string::npos) << log << ": " << line;
            EXPECT_EQ(line.find("Uncaught"), std::string::npos) << log << ": " << line;
        }
    }
    const std::string dom = ReadAll(scratch.File("dom.html"));
    EXPECT_NE(dom.find("class=\"outline\""), std::string::npos) << dom.substr(0, 2000);
    EXPECT_NE(dom.find("stroke=\"#FFFF00\""), std::string::npos);
    EXPECT_NE(dom.find("class=\"theoretical\""), std::string::npos);
    EXPECT_NE(dom.find("class=\"history\""), std::string::npos);
    EXPECT_NE(dom.find("4CA2D6"), std::string::npos);

    const std::string png = ReadAll(shot);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(BigEndian32(png, 16), 1200u);
    EXPECT_EQ(BigEndian32(png, 20), 1100u);
    if (const char* keep = std::getenv("DREVANTO_KEEP_SCREENSHOT")) {
        std::filesystem::copy_file(shot, keep, std::filesystem::copy_options::overwrite_existing);
    }
}

}  // namespace
}  // namespace drevanto
