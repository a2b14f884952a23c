// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "RangeDocuments.h"
#include "WebTestSupport.h"

namespace drevanto {
namespace {

using nlohmann::json;
using webtest::FillSlot;

RangePlot PlotWith(std::initializer_list<std::tuple<int, int, RangeEntry>> entries) {
    RangePlot plot{};
    for (const auto& [band, degree, entry] : entries) {
        plot[static_cast<std::size_t>(band)][static_cast<std::size_t>(degree)] = entry;
    }
    return plot;
}

TEST(BuildReceiverJson, CarriesTheSiteForTar1090) {
    const json doc = json::parse(BuildReceiverJson("1.0.0", 52.25, -0.125));
    EXPECT_EQ(doc, json::parse(R"({"version": "1.0.0", "refresh": 1000, "lat": 52.25,
                                  "lon": -0.125, "outlineJson": true})"));
}

TEST(BuildOutlineJson, OnePointPerDegreeWithDataFromTheFarthestBand) {
    // Degree 0: band 2 is farthest. Degree 5: bands 1 and 3 tie, the lower band wins.
    // Degree 7: a cleared entry (distance 0, position kept) is no data. Degree 359: band 0.
    const RangePlot plot = PlotWith({{0, 0, {100.0, 53.0, 1.0}},
                                     {2, 0, {150.0, 54.123456, 1.98766}},
                                     {1, 5, {80.0, 52.00005, 2.00004}},
                                     {3, 5, {80.0, 60.0, 9.0}},
                                     {1, 7, {0.0, 55.0, 5.0}},
                                     {0, 359, {20.0, -33.33335, -70.5}}});
    const json doc = json::parse(BuildOutlineJson(plot));
    const json expected = json::parse(R"({"actualRange": {"last24h": {"points": [
        [54.1235, 1.9877, 20000], [52.0001, 2.0, 10000], [-33.3334, -70.5, 0]]}}})");
    EXPECT_EQ(doc, expected) << doc.dump();
}

TEST(BuildRangeJson, WholeStoreWithAllBandWindowMaxAndTheoreticalShares) {
    const RangePlot plot = PlotWith(
        {{0, 10, {12.5, 51.1, 0.1}}, {3, 10, {40.25, 51.2, 0.2}}, {1, 200, {7.0, 50.9, -0.3}}});
    const json doc = json::parse(
        BuildRangeJson({.plot = plot,
                        .max = {40.25, 10.4, 51.2, 0.2, 35000.0},
                        .maxModeS = "4CA2D6",
                        .siteLatitude = 51.0,
                        .siteLongitude = 0.0,
                        .updatedUnix = 1733950000,
                        .window = "24h",
                        .rejected = 3,
                        .theoretical = {{3048 * 328084 / 100000, 0, 0.5}, {39370, 3, 0.123}}}));
    EXPECT_EQ(doc["site"], json::parse(R"({"lat": 51.0, "lon": 0.0})"));
    EXPECT_EQ(doc["updated"], 1733950000);
    EXPECT_EQ(doc["window"], "24h");
    EXPECT_EQ(doc["rejected"], 3);
    ASSERT_EQ(doc["bands"].size(), 5u);
    const char* labels[] = {"<10000 ft", "10000-19999 ft", "20000-29999 ft", ">=30000 ft", "all"};
    for (int b = 0; b < 5; ++b) {
        const json& band = doc["bands"][static_cast<std::size_t>(b)];
        EXPECT_EQ(band["band"], b);
        EXPECT_EQ(band["label"], labels[b]);
        ASSERT_EQ(band["degrees"].size(), 360u);
        int filled = 0;
        for (const json& d : band["degrees"]) filled += d.is_null() ? 0 : 1;
        EXPECT_EQ(filled, b == 4 ? 2 : (b == 2 ? 0 : 1)) << "band " << b;
    }
    EXPECT_EQ(doc["bands"][0]["degrees"][10],
              json::parse(R"({"nm": 12.5, "lat": 51.1, "lon": 0.1})"));
    EXPECT_EQ(doc["bands"][4]["degrees"][10],
              json::parse(R"({"nm": 40.25, "lat": 51.2, "lon": 0.2})"));
    EXPECT_EQ(doc["bands"][4]["degrees"][200],
              json::parse(R"({"nm": 7.0, "lat": 50.9, "lon": -0.3})"));
    EXPECT_EQ(doc["max"], json::parse(R"({"nm": 40.25, "course": 10.4, "lat": 51.2, "lon": 0.2,
                                          "alt": 35000.0, "hex": "4ca2d6"})"));
    EXPECT_EQ(doc["theoretical"], json::parse(R"([{"altFt": 10000, "band": 0, "share": 0.5},
                                                  {"altFt": 39370, "band": 3, "share": 0.123}])"));
}

TEST(BuildRangeJson, NumbersAreUnrounded) {
    const RangePlot plot = PlotWith({{1, 1, {123.45678912345678, 52.123456789012345, -1.0 / 3}}});
    const json doc = json::parse(BuildRangeJson({.plot = plot}));
    const json& e = doc["bands"][1]["degrees"][1];
    EXPECT_EQ(e["nm"].get<double>(), 123.45678912345678);
    EXPECT_EQ(e["lat"].get<double>(), 52.123456789012345);
    EXPECT_EQ(e["lon"].get<double>(), -1.0 / 3);
}

TEST(BuildAircraftJson, ReadsbKeysAndTypesLeavingOutWhatASlotLacks) {
    StationLock stationLock;
    FlightTable table{stationLock};
    table.MarkAllFree();
    FillSlot(table, 0,
             {"BAW12   ", "4CA2D6", "35000", "450.5", "123", "-1216", "51.5", "-0.1", "7700", "0",
              "-1", "1", "0", "2", "1000"});
    FillSlot(table, 3, {"", "ABCDEF", "950", "", "", "", "", "", "", "", "", "", "-1", "1", "990"});
    FillSlot(table, 4, {"KLM1", "484A01", "", "", "", "", "", "", "", "", "0", "", "", "3", "x"});
    FillSlot(table, 6,
             {"", "0", "", "", "", "", "", "", "", "", "", "", "", "2", "-9223372036854775808"});
    FillSlot(table, 5, {"FREE", "111111", "", "", "", "", "", "", "", "", "", "", "", "0", "1000"});
    const json doc = json::parse(BuildAircraftJson(table, 1010, 12345));
    EXPECT_EQ(doc["now"], 1010);
    EXPECT_EQ(doc["messages"], 12345);
    // The slot whose last-seen time is unreadable (484A01) cannot be shown to be recent, nor can
    // the one whose time lies before any clock (its age saturates instead of wrapping round).
    const json expected = json::parse(R"([
        {"hex": "4ca2d6", "flight": "BAW12", "alt_baro": 35000, "gs": 450.5, "track": 123.0,
         "baro_rate": -1216, "squawk": "7700", "lat": 51.5, "lon": -0.1, "seen": 10,
         "messages": 0, "type": "other", "emergency": "general", "alert": 0, "spi": 1},
        {"hex": "abcdef", "alt_baro": "ground", "seen": 20, "messages": 0, "type": "other"}])");
    EXPECT_EQ(doc["aircraft"], expected) << doc["aircraft"].dump();
    EXPECT_TRUE(doc["aircraft"][0]["alt_baro"].is_number_integer());
    EXPECT_TRUE(doc["aircraft"][0]["baro_rate"].is_number_integer());
}

// readsb's rule: listed with a position heard within 60 s or any message within 30 s, however
// few messages.
TEST(BuildAircraftJson, ListsByReadsbsRuleWithSeenPosAndMessages) {
    constexpr std::int64_t kNow = 100000;
    struct Case {
        const char* hex;
        std::string lastSeen;
        std::string lastPosition;
        bool listed;
    };
    const Case cases[] = {
        {"000001", "99970", "", true},        // a message 30 s ago
        {"000002", "99969", "", false},       // 31 s ago, no position
        {"000003", "99950", "99940", true},   // a position 60 s ago
        {"000004", "99939", "99939", false},  // both too old
        {"000005", "99900", "junk", false},   // an unreadable position time
        {"000006", "100000", "99000", true},  // just heard, an old position
        {"000007", "", "", false},            // no time at all
    };
    StationLock stationLock;
    FlightTable table{stationLock};
    table.MarkAllFree();
    std::set<std::string> expected;
    int index = 0;
    for (const Case& c : cases) {
        FillSlot(table, index,
                 {"", c.hex, "", "", "", "", "", "", "", "", "", "", "", "2", c.lastSeen});
        {
            auto lock = table.Lock().Hold();
            table.MutableSlot(index).lastPositionSeen = c.lastPosition;
            table.MutableSlot(index).messages = index + 1;
        }
        ++index;
        if (c.listed) expected.insert(c.hex);
    }
    const json doc = json::parse(BuildAircraftJson(table, kNow + 0.87, 0));
    EXPECT_EQ(doc["now"].dump(), "100000.8");
    std::set<std::string> listed;
    for (const json& a : doc["aircraft"]) {
        listed.insert(a["hex"].get<std::string>());
        EXPECT_TRUE(a.contains("seen")) << a.dump();
        EXPECT_EQ(a["type"], "other");
    }
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(ListedAircraftCount(table, kNow), static_cast<int>(expected.size()));
    const json& third = doc["aircraft"][1];
    EXPECT_EQ(third["hex"], "000003");
    EXPECT_EQ(third["seen"], 50);
    EXPECT_EQ(third["seen_pos"], 60);
    EXPECT_EQ(third["messages"], 3);
    EXPECT_FALSE(doc["aircraft"][0].contains("seen_pos"));
}

// The station stamps messages with its tick's time rounded to the nearest second: at 100000.6 a
// message of this tick carries 100001. Its ages are 0, never negative, and "now" is the reading.
TEST(BuildAircraftJson, AStampOfTheNextSecondIsAnAgeOfZero) {
    StationLock stationLock;
    FlightTable table{stationLock};
    table.MarkAllFree();
    FillSlot(table, 0, {"", "4CA1B2", "", "", "", "", "", "", "", "", "", "", "", "2", "100001"});
    FillSlot(table, 1, {"", "4CA1B3", "", "", "", "", "", "", "", "", "", "", "", "2", "100000"});
    for (int i = 0; i < 2; ++i) {
        auto lock = table.Lock().Hold();
        table.MutableSlot(i).lastPositionSeen = i == 0 ? "100001" : "99998";
    }
    const json doc = json::parse(BuildAircraftJson(table, 100000.6, 0));
    EXPECT_EQ(doc["now"].dump(), "100000.6");
    ASSERT_EQ(doc["aircraft"].size(), 2u);
    EXPECT_EQ(doc["aircraft"][0]["seen"], 0);
    EXPECT_EQ(doc["aircraft"][0]["seen_pos"], 0);
    EXPECT_EQ(doc["aircraft"][1]["seen"], 0);
    EXPECT_EQ(doc["aircraft"][1]["seen_pos"], 2);
}

TEST(BuildHistoryJson, HoursInOrderWithFiveDistances) {
    const std::vector<HistoryHour> hours = {{3600, {1, 0, 0, 4, 4}, 7}, {7200, {}, 0}};
    const json doc = json::parse(BuildHistoryJson(hours));
    EXPECT_EQ(doc, json::parse(R"({"hours": [
        {"start": 3600, "nm": [1.0, 0.0, 0.0, 4.0, 4.0], "positions": 7},
        {"start": 7200, "nm": [0.0, 0.0, 0.0, 0.0, 0.0], "positions": 0}]})"));
}

// Prometheus text exposition: "# HELP", "# TYPE" and sample lines "name{labels} value".
std::map<std::string, double> ParsePrometheus(const std::string& text) {
    std::map<std::string, double> samples;
    const std::regex sample(R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{[^}]*\})? (\S+)$)");
    const std::regex comment(R"(^# (HELP|TYPE) [a-zA-Z_:][a-zA-Z0-9_:]* .*$)");
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || std::regex_match(line, comment)) continue;
        std::smatch m;
        if (!std::regex_match(line, m, sample)) {
            ADD_FAILURE() << "not a Prometheus line: " << line;
            continue;
        }
        samples[m[1].str() + m[2].str()] = std::stod(m[3].str());
    }
    return samples;
}

TEST(BuildMetricsText, ParsesAsPrometheusTextWithTheStationsFigures) {
    MetricsInput input;
    input.status.linesReceived = 1234;
    input.status.positionsEntered = 56;
    input.status.ignoredPositions = 7;
    input.status.rejectedPositions = 8;
    input.status.feedConnected = true;
    input.farthestNm = {10.5, 0, 0, 200.25, 200.25};
    input.flights = 42;
    input.webRequests = 9;
    input.status.linesTooShort = 3;
    input.status.linesTooLong = 4;
    input.status.linesUnknownKind = 5;
    input.status.linesNotText = 6;
    input.status.feedTextOk = false;
    const std::string text = BuildMetricsText(input);
    const auto samples = ParsePrometheus(text);
    const std::map<std::string, double> expected = {
        {"drevanto_lines_received_total", 1234},
        {"drevanto_positions_entered_total", 56},
        {"drevanto_positions_ignored_total", 7},
        {"drevanto_positions_rejected_total", 8},
        {"drevanto_range_farthest_nm{band=\"0\"}", 10.5},
        {"drevanto_range_farthest_nm{band=\"1\"}", 0},
        {"drevanto_range_farthest_nm{band=\"2\"}", 0},
        {"drevanto_range_farthest_nm{band=\"3\"}", 200.25},
        {"drevanto_range_farthest_nm{band=\"all\"}", 200.25},
        {"drevanto_flights", 42},
        {"drevanto_feed_connected", 1},
        {"drevanto_plausibility_gate", 0},
        {"drevanto_web_requests_total", 9},
        {"drevanto_feed_lines_dropped_total{reason=\"too_short\"}", 3},
        {"drevanto_feed_lines_dropped_total{reason=\"too_long\"}", 4},
        {"drevanto_feed_lines_dropped_total{reason=\"unknown_kind\"}", 5},
        {"drevanto_feed_lines_dropped_total{reason=\"not_text\"}", 6},
        {"drevanto_feed_text_ok", 0},
    };
    for (const auto& [name, value] : expected) {
        const auto it = samples.find(name);
        ASSERT_NE(it, samples.end()) << name << " missing in\n" << text;
        EXPECT_EQ(it->second, value) << name;
    }
    EXPECT_NE(text.find("# TYPE drevanto_lines_received_total counter"), std::string::npos);
    EXPECT_NE(text.find("# TYPE drevanto_flights gauge"), std::string::npos);
}

// A small well-formedness check: every start tag is closed in order, attribute values quoted.
bool WellFormedMarkup(const std::string& text, std::string& problem) {
    std::vector<std::string> open;
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
        const std::size_t end = text.find('>', at);
        if (end == std::string::npos) return problem = "unclosed tag", false;
        std::string tag = text.substr(at + 1, end - at - 1);
        at = end + 1;
        if (tag.starts_with("?") || tag.starts_with("!")) continue;
        if (tag.starts_with("/")) {
            if (open.empty() || open.back() != tag.substr(1))
                return problem = "stray </" + tag, false;
            open.pop_back();
            continue;
        }
        const bool selfClosing = tag.ends_with("/");
        if (std::count(tag.begin(), tag.end(), '"') % 2 != 0)
            return problem = "quote in " + tag, false;
        const std::string name = tag.substr(0, tag.find_first_of(" /"));
        if (!selfClosing) open.push_back(name);
    }
    if (!open.empty()) return problem = "left open: " + open.back(), false;
    return true;
}

TEST(BuildRangeSvg, DrawsRingsLabelsAndTheBandsOutlineInItsColour) {
    const RangePlot plot = PlotWith({{1, 90, {120.0, 51.0, 3.0}}, {2, 180, {60.0, 50.0, 0.0}}});
    struct Case {
        int band;
        int range;
        std::string colour;
        std::string point90;  // the dot at degree 90 ("" where the band has none)
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {4, 240, "#FFFF00", "cx=\"540.00\" cy=\"360.00\"", {"60 NM", "120 NM", "180 NM"}},
        {1, 120, "#00FF00", "cx=\"720.00\" cy=\"360.00\"", {"60 NM"}},
        {0, 360, "#00FFFF", "", {"60 NM", "300 NM", "360 NM"}},
        {4, 0, "#FFFF00", "cx=\"720.00\" cy=\"360.00\"", {"60 NM", "120 NM"}},  // auto: 120
    };
    for (const Case& c : cases) {
        const std::string svg = BuildRangeSvg({.plot = plot, .band = c.band, .rangeNm = c.range});
        std::string problem;
        EXPECT_TRUE(WellFormedMarkup(svg, problem)) << problem;
        EXPECT_NE(svg.find("fill=\"#008000\""), std::string::npos);
        const auto outline = svg.find("class=\"outline\"");
        ASSERT_NE(outline, std::string::npos);
        EXPECT_NE(svg.find("stroke=\"" + c.colour + "\"", outline), std::string::npos) << c.band;
        if (!c.point90.empty()) {
            EXPECT_NE(svg.find(c.point90, outline), std::string::npos) << c.band << " " << svg;
            EXPECT_NE(svg.find("<title>90\xC2\xB0: 120.0 NM</title>"), std::string::npos);
        }
        for (const std::string& label : c.labels) {
            EXPECT_NE(svg.find(">" + label + "<"), std::string::npos) << label;
        }
        for (const char* compass : {">N<", ">E<", ">S<", ">W<"}) {
            EXPECT_NE(svg.find(compass), std::string::npos) << compass;
        }
        // Isolated degrees are dots, never a line through the centre.
        EXPECT_EQ(svg.find("360.00,360.00"), std::string::npos) << svg;
    }
}

// Degrees without data are gaps in the outline: each run of neighbouring degrees is its own
// line (joined across north), and a full circle is one closed polygon.
TEST(BuildRangeSvg, EmptyDegreesAreGaps) {
    RangePlot some{};
    for (int d : {355, 356, 357, 358, 359, 0, 1, 2, 100, 101, 200}) {
        some[0][static_cast<std::size_t>(d)] = {60.0, 52.0, 1.0};
    }
    const std::string svg = BuildRangeSvg({.plot = some, .band = 0, .rangeNm = 60});
    const auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (auto at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("<polyline"), 2u) << svg;  // 355..2 and 100..101; 200 alone is a dot
    EXPECT_EQ(count("<polygon points"), 0u);
    EXPECT_EQ(count("<circle r=\"3\""), 11u);
    EXPECT_EQ(svg.find("360.00,360.00"), std::string::npos);

    RangePlot full{};
    for (auto& entry : full[0]) entry = {60.0, 52.0, 1.0};
    const std::string circle = BuildRangeSvg({.plot = full, .band = 0, .rangeNm = 60});
    EXPECT_NE(circle.find("<polygon points"), std::string::npos);
    EXPECT_EQ(circle.find("<polyline"), std::string::npos);
}

TEST(BuildRangePage, EscapesInsertedTextsAndShowsTheStationsFigures) {
    const RangePlot plot{};
    StationStatus::Values status;
    status.version = "<b>&\"";
    status.rejectedPositions = 17;
    status.lastPlotChangeUnix = 1733950000;
    const std::string page = BuildRangePage({.plot = plot,
                                             .band = 2,
                                             .rangeNm = 180,
                                             .window = "24h",
                                             .windowsAvailable = true,
                                             .rings = {RangeRing{10000, {}}},
                                             .max = {},
                                             .maxModeS = "<script>",
                                             .status = status,
                                             .history = {{0, {}, 0}, {3600, {0, 0, 0, 0, 50}, 3}}});
    std::string problem;
    const auto svgStart = page.find("<svg class=\"plot\"");
    ASSERT_NE(svgStart, std::string::npos);
    const auto svgEnd = page.find("</svg>", svgStart) + 6;
    EXPECT_TRUE(WellFormedMarkup(page.substr(svgStart, svgEnd - svgStart), problem)) << problem;
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;"), std::string::npos);
    EXPECT_NE(page.find("&lt;b&gt;&amp;&quot;"), std::string::npos);
    EXPECT_NE(page.find("<meta http-equiv=\"refresh\""), std::string::npos);
    EXPECT_NE(page.find("<option value=\"2\" selected>"), std::string::npos);
    EXPECT_NE(page.find("<option value=\"180\" selected>"), std::string::npos);
    EXPECT_NE(page.find("<option value=\"24h\" selected>"), std::string::npos);
    EXPECT_NE(page.find("<td>17</td>"), std::string::npos);
    EXPECT_NE(page.find("2024-12-11 20:46:40 UTC"), std::string::npos);
    EXPECT_NE(page.find("class=\"history\""), std::string::npos);
    EXPECT_EQ(page.find("http://", page.find("<body")), page.find("http://www.w3.org/2000/svg"))
        << "no resource from elsewhere";
}

}  // namespace
}  // namespace drevanto

namespace drevanto {
namespace {

// A plot file holds raw doubles: non-finite values must still give parseable documents and a
// drawable picture.
TEST(RangeDocuments, DamagedPlotValuesStillGiveValidDocuments) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    RangePlot plot{};
    plot[0][1] = {nan, 1.0, 2.0};
    plot[1][2] = {inf, nan, -inf};
    plot[2][3] = {50.0, inf, nan};
    EXPECT_TRUE(json::accept(BuildOutlineJson(plot)));
    EXPECT_TRUE(json::accept(BuildRangeJson({.plot = plot})));
    for (int band : {0, 1, 2, 4}) {
        const std::string svg = BuildRangeSvg({.plot = plot, .band = band});
        EXPECT_EQ(svg.find("NAN"), std::string::npos) << band;
        EXPECT_EQ(svg.find("INF"), std::string::npos) << band;
    }
}

}  // namespace
}  // namespace drevanto
