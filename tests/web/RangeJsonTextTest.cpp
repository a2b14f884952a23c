// SPDX-License-Identifier: GPL-3.0-or-later
// The large JSON documents are written as text without a JSON tree; these tests hold them to the
// bytes a JSON tree of the same content dumps, over plots with awkward numbers and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "DocumentText.h"
#include "MapExport.h"
#include "RangeDocuments.h"

namespace drevanto {
namespace {

using nlohmann::json;

std::string Dump(const json& document) {
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

// range.json built as a JSON tree: the shape the served document has always had.
std::string RangeJsonByTree(const RangeJsonInput& input) {
    json doc = json::object();
    doc["site"] = {{"lat", input.siteLatitude}, {"lon", input.siteLongitude}};
    doc["updated"] = input.updatedUnix;
    doc["window"] = input.window;
    doc["rejected"] = input.rejected;
    json bands = json::array();
    for (int b = 0; b < kBandChoices; ++b) {
        json degrees = json::array();
        for (int d = 0; d < kDegrees; ++d) {
            const RangeEntry e = EntryOf(input.plot, b, d);
            if (!(e.distanceNm > 0.0)) {
                degrees.push_back(nullptr);
                continue;
            }
            json entry = {{"nm", e.distanceNm}, {"lat", e.latitude}, {"lon", e.longitude}};
            if (const RangeOwner* owner = OwnerOf(input.owners, input.plot, b, d)) {
                entry["hex"] = owner->hex;
                entry["time"] = owner->time;
            }
            degrees.push_back(std::move(entry));
        }
        bands.push_back({{"band", b}, {"label", BandLabel(b)}, {"degrees", std::move(degrees)}});
    }
    doc["bands"] = std::move(bands);
    std::string hex = input.maxModeS;
    for (char& c : hex) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    doc["max"] = {{"nm", input.max.distanceNm}, {"course", input.max.course},
                  {"lat", input.max.latitude},  {"lon", input.max.longitude},
                  {"alt", input.max.altitude},  {"hex", hex}};
    json theoretical = json::array();
    for (const TheoreticalShareRow& row : input.theoretical) {
        theoretical.push_back({{"altFt", row.altFt}, {"band", row.band}, {"share", row.share}});
    }
    doc["theoretical"] = std::move(theoretical);
    return Dump(doc);
}

// heatmap.json as it has always been written: the cells in the order band, degree, ring, count.
std::string HeatmapJsonByConcatenation(std::string_view window, std::span<const HeatCell> cells) {
    std::string out = "{\"window\":" + Dump(json(window)) + ",\"cells\":[";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const HeatCell& c = cells[i];
        out += std::string(i > 0 ? "," : "") + "{\"band\":" + std::to_string(c.band) +
               ",\"degree\":" + std::to_string(c.degree) + ",\"ring\":" + std::to_string(c.ring) +
               ",\"count\":" + std::to_string(c.count) + "}";
    }
    return out + "]}";
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Numbers that stress the shortest round-trip text: whole, tiny, huge, negative zero,
// subnormal, the neighbours of powers of ten, and values with 17 significant digits.
const std::vector<double> kAwkwardNumbers = {0.0,
                                             -0.0,
                                             1.0,
                                             12.0,
                                             100.0,
                                             1e15,
                                             1e16,
                                             1e17,
                                             123456789012345678.0,
                                             1e-4,
                                             1e-5,
                                             0.1,
                                             0.3,
                                             1.0 / 3.0,
                                             -2.5,
                                             5e-324,
                                             1e308,
                                             51.477928,
                                             -0.1275,
                                             359.99,
                                             1e21,
                                             1e22,
                                             0.000123456,
                                             kInf,
                                             kNaN,
                                             -kInf,
                                             2.2250738585072014e-308,
                                             0.1 + 0.2,
                                             4503599627370497.0,
                                             9007199254740993.0,
                                             1.7976931348623157e308};

RangePlot AwkwardPlot(std::uint32_t variant) {
    std::mt19937 random(variant);
    std::uniform_real_distribution<double> any(-400.0, 400.0);
    std::uniform_int_distribution<std::size_t> pick(0, kAwkwardNumbers.size() - 1);
    RangePlot plot{};
    for (int b = 0; b < kBands; ++b) {
        for (int d = 0; d < kDegrees; ++d) {
            const auto choice = random() % 4;
            if (choice == 0) continue;  // an empty degree
            const auto value = [&] {
                return choice == 1 ? kAwkwardNumbers[pick(random)] : any(random);
            };
            plot[static_cast<std::size_t>(b)][static_cast<std::size_t>(d)] = {value(), value(),
                                                                              value()};
        }
    }
    return plot;
}

std::vector<RangeOwner> AwkwardOwners(std::uint32_t variant) {
    const std::vector<std::string> idents = {"4ca2d6",
                                             "",
                                             "\"quoted\"",
                                             "back\\slash",
                                             "\x01\x1f control",
                                             "\xC3\xA9t\xC3\xA9",
                                             "bad \xFF\xFE utf-8",
                                             "</script>"};
    std::mt19937 random(variant);
    std::vector<RangeOwner> owners(static_cast<std::size_t>(kBands * kDegrees));
    for (RangeOwner& owner : owners) {
        if (random() % 3 == 0) continue;  // unknown origin
        owner = {idents[random() % idents.size()],
                 static_cast<std::int64_t>(random()) * (random() % 2 == 0 ? 1 : -4096), true};
    }
    return owners;
}

TEST(RangeJsonText, EqualsTheJsonTreesBytesForAwkwardPlotsOwnersAndTexts) {
    struct Case {
        const char* name;
        std::uint32_t variant;
        bool withOwners;
        std::string window;
        std::string maxModeS;
        MaxDistanceRecord max;
        std::vector<TheoreticalShareRow> theoretical;
    };
    const std::vector<Case> cases = {
        {"empty plot", 0, false, "all", "", {}, {}},
        {"owners and shares",
         1,
         true,
         "24h",
         "4CA2D6",
         {250.5, 12.25, 53.1, -1.9, 35000.0},
         {{10000, 0, 0.5}, {39370, 3, 0.123}}},
        {"non-finite max",
         2,
         true,
         "7d",
         "ab\xFF"
         "cd",
         {kNaN, kInf, -kInf, -0.0, 1e300},
         {}},
        {"text to escape",
         3,
         false,
         "\"a\"\n<b>",
         "\x7F",
         {1e-7, 0.1, 0.2, 0.3, 1.0 / 3.0},
         {{-5, 2, kNaN}}},
        {"many variants", 4, true, "all", "X", {}, {}},
    };
    for (const Case& c : cases) {
        const RangePlot plot = c.variant == 0 ? RangePlot{} : AwkwardPlot(c.variant);
        const std::vector<RangeOwner> owners = AwkwardOwners(c.variant);
        const RangeJsonInput input{
            .plot = plot,
            .max = c.max,
            .maxModeS = c.maxModeS,
            .siteLatitude = kAwkwardNumbers[c.variant % kAwkwardNumbers.size()],
            .siteLongitude = -0.0,
            .updatedUnix = -1 - static_cast<std::int64_t>(c.variant) * 1'000'000'007,
            .window = c.window,
            .rejected = std::numeric_limits<std::int64_t>::max() - c.variant,
            .theoretical = c.theoretical,
            .owners =
                c.withOwners ? std::span<const RangeOwner>(owners) : std::span<const RangeOwner>()};
        EXPECT_EQ(BuildRangeJson(input), RangeJsonByTree(input)) << c.name;
    }
}

TEST(RangeJsonText, HeatmapEqualsTheConcatenatedText) {
    std::vector<HeatCell> cells;
    for (int band = 0; band < kBands; ++band) {
        for (int degree = 0; degree < kDegrees; degree += 7) {
            cells.push_back({band, degree, degree % 64,
                             degree == 0 ? std::numeric_limits<std::uint64_t>::max()
                                         : static_cast<std::uint64_t>(degree) * 977u});
        }
    }
    for (const std::string window : {"all", "24h", "7d", "\"\\\x01\xFF"}) {
        EXPECT_EQ(BuildHeatmapJson(window, cells), HeatmapJsonByConcatenation(window, cells))
            << window;
        EXPECT_EQ(BuildHeatmapJson(window, {}), HeatmapJsonByConcatenation(window, {})) << window;
    }
}

// The map page's data is written band by band and its cells one by one; the text is what a dump
// of the whole tree gives (sorted keys, the same numbers, "<" escaped, bad UTF-8 replaced), and
// the page is its head, cells and tail.
TEST(RangeJsonText, MapPageDataEqualsTheDumpOfItsTree) {
    static RangePlot plot{};
    std::vector<RangeOwner> owners(static_cast<std::size_t>(kBands * kDegrees));
    for (int b = 0; b < kBands; ++b) {
        for (int d = 0; d < kDegrees; d += b + 1) {
            plot[static_cast<std::size_t>(b)][static_cast<std::size_t>(d)] = {
                10.0 + d * 0.37 + b, 51.0 + d * 0.001, 0.5 - d * 0.0013};
        }
    }
    for (std::size_t i = 0; i < owners.size(); i += 3) {
        owners[i] = {i % 2 == 1 ? "4ca2d6" : "</x\xff", 1700000000 + static_cast<std::int64_t>(i),
                     true};
    }
    std::vector<RangeRing> rings(2);
    rings[0].altFt = 10000;
    for (auto& r : rings) {
        for (int d = 0; d < kDegrees; ++d) r.nm[static_cast<std::size_t>(d)] = 100 + d / 7.0;
    }
    const std::vector<HeatCell> cells = {{0, 1, 2, 3}, {3, 359, 60, 4000000000ull}};
    for (const std::string& tiles : {std::string(), std::string("https://x/{z}</script>")}) {
        const MapPageInput input{.siteLatitude = 51.0,
                                 .siteLongitude = 0.5,
                                 .window = "7d",
                                 .windowsAvailable = true,
                                 .tilesUrl = tiles,
                                 .plot = plot,
                                 .rings = rings,
                                 .cells = cells,
                                 .owners = owners};
        const std::string page = BuildMapPage(input);
        const std::string head = MapPageHead(input);
        std::string pieces = head;
        AppendMapCell(pieces, cells[0], true);
        AppendMapCell(pieces, cells[1], false);
        pieces += MapPageTail();
        EXPECT_EQ(pieces, page);

        const std::string_view start = "const DATA = ";
        const std::size_t at = head.find(start) + start.size();
        const std::string data =
            head.substr(at, head.size() - at - std::string_view(",\"cells\":[").size()) + "}";
        const json tree = json::parse(data);
        EXPECT_EQ(tree["bands"].size(), static_cast<std::size_t>(kBandChoices));
        EXPECT_EQ(tree["bands"][2]["points"][0]["hex"], "</x\xef\xbf\xbd");
        EXPECT_EQ(data, ScriptJson(tree));
        EXPECT_EQ(data.find("</"), std::string::npos);
    }
}

// The hours and days as a JSON tree dumps them.
template <typename Period>
std::string PeriodsByTree(const char* key, const std::vector<Period>& periods) {
    json list = json::array();
    for (const Period& p : periods) {
        list.push_back({{"start", p.startUnix}, {"nm", p.nm}, {"positions", p.positions}});
    }
    json doc = json::object();
    doc[key] = std::move(list);
    return Dump(doc);
}

TEST(RangeJsonText, HistoryEqualsTheJsonTreesBytes) {
    std::vector<HistoryHour> hours;
    std::vector<HistoryDay> days;
    for (std::size_t i = 0; i < 400; ++i) {
        std::array<double, 5> nm{};
        for (std::size_t b = 0; b < nm.size(); ++b) {
            nm[b] = kAwkwardNumbers[(i + b) % kAwkwardNumbers.size()];
        }
        const auto positions = static_cast<std::uint32_t>(i == 7 ? 0xFFFFFFFFu : i * 131u);
        const std::int64_t start =
            1'733'900'000 + static_cast<std::int64_t>(i) * 3600 - (i == 3 ? 4'000'000'000'000 : 0);
        if (i < 168) hours.push_back({start, nm, positions});
        days.push_back({start, nm, positions});
    }
    EXPECT_EQ(BuildHistoryJson(hours), PeriodsByTree("hours", hours));
    EXPECT_EQ(BuildDailyHistoryJson(days), PeriodsByTree("days", days));
    EXPECT_EQ(BuildHistoryJson({}), PeriodsByTree("hours", std::vector<HistoryHour>{}));
    EXPECT_EQ(BuildDailyHistoryJson({}), PeriodsByTree("days", std::vector<HistoryDay>{}));
}

}  // namespace
}  // namespace drevanto
