// SPDX-License-Identifier: GPL-3.0-or-later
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

#include "CoverageHeatmap.h"
#include "FlightStatusServer.h"
#include "RangeWindows.h"
#include "RecordOwners.h"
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
    StationLock stationLock;
    FlightTable table{stationLock};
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
    ASSERT_TRUE(theoretical.value) << theoretical.message;
    status.SetSite(kSiteLat, kSiteLon);
    status.SetLinesReceived(1234567);
    status.SetPositionsEntered(345678);
    status.SetRejectedPositions(12);
    status.SetFeedConnected(true);
    status.SetLastPlotChangeUnix(clock.UnixNow() - 5);
    RegionalFormat format;
    FlightStatusServer server(WebSources{table, &store, &status, &windows, &*theoretical.value}, 0,
                              clock, format, nullptr);
    const Result<void> started = server.Start();
    ASSERT_TRUE(started) << started.message;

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

// Headless Chromium on a page of the server: the screenshot (width x height), the DOM after
// the scripts ran, and the browser's log lines.
struct BrowserRun {
    std::string png, dom, log;
};

BrowserRun OpenInChromium(const std::string& url, int width, int height,
                          const test::ScratchFolder& scratch, const std::string& name) {
    const std::string common = std::string(kChromium) +
                               " --headless --no-sandbox --disable-gpu"
                               " --disable-background-networking --disable-component-update"
                               " --disable-sync --no-first-run --enable-logging=stderr --v=0"
                               " --virtual-time-budget=8000 --window-size=" +
                               std::to_string(width) + "," + std::to_string(height) +
                               " --user-data-dir=";
    const std::string shot = scratch.File(name + ".png");
    const std::string shotCommand = common + scratch.File(name + "-p1") + " --screenshot=" + shot +
                                    " '" + url + "' 2>" + scratch.File(name + "-shot.log") +
                                    " >/dev/null";
    EXPECT_EQ(std::system(shotCommand.c_str()), 0) << ReadAll(scratch.File(name + "-shot.log"));
    const std::string domCommand = common + scratch.File(name + "-p2") + " --dump-dom '" + url +
                                   "' 2>" + scratch.File(name + "-dom.log") + " >" +
                                   scratch.File(name + ".html");
    EXPECT_EQ(std::system(domCommand.c_str()), 0) << ReadAll(scratch.File(name + "-dom.log"));
    return {ReadAll(shot), ReadAll(scratch.File(name + ".html")),
            ReadAll(scratch.File(name + "-shot.log")) + ReadAll(scratch.File(name + "-dom.log"))};
}

// The map page: Leaflet from the station, the outline and the heatmap drawn, no script from
// another host, and with the tiles out of reach (a closed port) the page says so and the
// browser reports nothing but the failed tiles.
TEST(MapPageInChromium, DrawsTheLayersWithoutTilesAndSaysSo) {
    ASSERT_TRUE(std::filesystem::exists(kChromium)) << "Debian's chromium is needed for this test";
    StationLock stationLock;
    FlightTable table{stationLock};
    table.MarkAllFree();
    RangePlotStore store;
    RangeWindows windows;
    StationStatus status;
    FixedClock clock{DateTime{2024, 12, 11, 19, 0, 0, 0}};
    FillSamplePlot(store, windows, clock.UnixNow());
    CoverageHeatmap heat;
    RecordOwners owners;
    for (int b = 0; b < kBands; ++b) {
        for (int d = 0; d < kDegrees; ++d) {
            const RangeEntry& e =
                store.rangePlot[static_cast<std::size_t>(b)][static_cast<std::size_t>(d)];
            owners.Set(b, d, "4CA2D6", clock.UnixNow() - d * 60, e.distanceNm);
            for (double nm = 2.0; nm < e.distanceNm; nm += 5.0) {
                const int count = 1 + static_cast<int>(400.0 / (1.0 + nm / 10.0));
                for (int k = 0; k < count; k += 1 + b) heat.Enter(clock.UnixNow(), b, d, nm);
            }
        }
    }
    status.SetSite(kSiteLat, kSiteLon);
    RegionalFormat format;
    WebSources sources{table, &store, &status, &windows};
    sources.heatmap = &heat;
    sources.owners = &owners;
    sources.tilesUrl = "http://127.0.0.1:9/{z}/{x}/{y}.png";
    FlightStatusServer server(sources, 0, clock, format, nullptr);
    const Result<void> started = server.Start();
    ASSERT_TRUE(started) << started.message;
    test::ScratchFolder scratch;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    const BrowserRun map = OpenInChromium(base + "/map", 1200, 900, scratch, "map");

    std::istringstream lines(map.log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("127.0.0.1:9/") != std::string::npos) continue;  // the blocked tiles
        EXPECT_EQ(line.find(":CONSOLE"), std::string::npos) << line;
        EXPECT_EQ(line.find("Uncaught"), std::string::npos) << line;
    }
    EXPECT_NE(map.dom.find("leaflet-container"), std::string::npos) << map.dom.substr(0, 3000);
    EXPECT_NE(map.dom.find("<canvas"), std::string::npos) << "the layers are drawn";
    EXPECT_NE(map.dom.find("The map tiles could not be loaded"), std::string::npos);
    EXPECT_NE(map.dom.find("leaflet-control-layers"), std::string::npos);
    // The heatmap's legend gives the counts of its colours, from the busiest cell down to one;
    // without a theoretical range there is no layer for it.
    EXPECT_NE(map.dom.find("Positions per cell"), std::string::npos);
    EXPECT_NE(map.dom.find("</i>1</div>"), std::string::npos) << "the legend ends at 1";
    EXPECT_NE(map.dom.find("<span> Heatmap</span>"), std::string::npos);
    EXPECT_EQ(map.dom.find("<span> Theoretical rings</span>"), std::string::npos);
    EXPECT_NE(map.dom.find("data-outline=\"whole\""), std::string::npos);
    // Every script comes from the station itself.
    for (std::size_t at = map.dom.find("<script"); at != std::string::npos;
         at = map.dom.find("<script", at + 1)) {
        const std::string tag = map.dom.substr(at, map.dom.find('>', at) - at);
        if (tag.find("src=") != std::string::npos) {
            EXPECT_NE(tag.find("src=\"/leaflet/"), std::string::npos) << tag;
        }
    }
    ASSERT_GT(map.png.size(), 24u);
    EXPECT_EQ(BigEndian32(map.png, 16), 1200u);
    if (const char* keep = std::getenv("DREVANTO_KEEP_MAP_SCREENSHOT")) {
        std::filesystem::copy_file(scratch.File("map.png"), keep,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // The map on a phone: the whole outline on screen, the layer list folded into its button.
    const BrowserRun phoneMap = OpenInChromium(base + "/map", 390, 844, scratch, "phone-map");
    EXPECT_NE(phoneMap.dom.find("data-outline=\"whole\""), std::string::npos)
        << phoneMap.dom.substr(0, 3000);
    EXPECT_EQ(phoneMap.dom.find("leaflet-control-layers-expanded"), std::string::npos);
    if (const char* keep = std::getenv("DREVANTO_KEEP_PHONE_MAP_SCREENSHOT")) {
        std::filesystem::copy_file(scratch.File("phone-map.png"), keep,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // The range page on a phone: the plot scales to the screen's width.
    const BrowserRun phone = OpenInChromium(base + "/range?band=all", 390, 1600, scratch, "phone");
    EXPECT_NE(phone.dom.find("name=\"viewport\""), std::string::npos);
    EXPECT_NE(phone.dom.find("<title>4\xC2\xB0"), std::string::npos) << "hover texts";
    ASSERT_GT(phone.png.size(), 24u);
    EXPECT_EQ(BigEndian32(phone.png, 16), 390u);
    if (const char* keep = std::getenv("DREVANTO_KEEP_PHONE_SCREENSHOT")) {
        std::filesystem::copy_file(scratch.File("phone.png"), keep,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    server.Stop();
}

}  // namespace
}  // namespace drevanto
