// SPDX-License-Identifier: GPL-3.0-or-later
// The documents of a station with several receivers: the receiver choice put into a page,
// the labelled metrics and the list of receivers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "RangeDocuments.h"

namespace drevanto {
namespace {

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(WithReceiverChoice, EveryFormGetsTheChoiceAndPageLinksKeepTheReceiver) {
    struct Case {
        std::string page;
        std::string want;
    };
    const std::vector<std::string> names = {"roof", "mast-2"};
    const std::string choice =
        "<label>Receiver <select name=\"receiver\"><option>roof</option><option "
        "selected>mast-2</option></select></label> ";
    const Case cases[] = {
        {"<form method=\"get\" action=\"/range\"><b>x</b></form>",
         "<form method=\"get\" action=\"/range\">" + choice + "<b>x</b></form>"},
        // Links to the pages keep the receiver, with or without a query of their own.
        {"<a href=\"/map?window=24h\">m</a><a href=\"/quality\">q</a>",
         "<a href=\"/map?receiver=mast-2&amp;window=24h\">m</a><a "
         "href=\"/quality?receiver=mast-2\">q</a>"},
        {"<a href=\"/range.svg?band=1\">s</a><a href=\"/compare\">c</a>",
         "<a href=\"/range.svg?receiver=mast-2&amp;band=1\">s</a><a "
         "href=\"/compare?receiver=mast-2\">c</a>"},
        // Other links, the map library and pages of similar names stay as they are.
        {"<link href=\"/leaflet/leaflet.css\"><a href=\"/\">f</a><a href=\"/ranges\">r</a>",
         "<link href=\"/leaflet/leaflet.css\"><a href=\"/\">f</a><a href=\"/ranges\">r</a>"},
        {"no links at all", "no links at all"},
        {"<a href=\"/map", "<a href=\"/map"},  // cut short: nothing to add to
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithReceiverChoice(c.page, names, "mast-2"), c.want) << c.page;
    }
}

TEST(WithReceiverComparison, TheFormsPeriodsKeepTheirReceiversAndOneSiteNamesWhatOnlyOneHeard) {
    QualityComparison comparison{};
    comparison[3 * kQualitySectors + 4].aFarthestNm = 120.0;  // band 3, 40-50 degrees: roof only
    const std::vector<std::string> summary;
    const std::vector<QualityChange> changes;
    const CompareInput input{{20000, 20000}, {20000, 20000}, comparison, summary, changes};
    const std::string page =
        WithReceiverComparison(BuildComparePage(input), comparison, {"roof", "mast", true});
    EXPECT_NE(page.find("name=\"a\" size=\"22\" value=\"roof:2024-10-04..2024-10-04\""),
              std::string::npos);
    EXPECT_NE(page.find("name=\"b\" size=\"22\" value=\"mast:2024-10-04..2024-10-04\""),
              std::string::npos);
    EXPECT_NE(page.find("a: roof, b: mast (one site)"), std::string::npos);
    EXPECT_NE(page.find("<td>3</td><td>40-50&deg;</td><td>roof</td>"), std::string::npos);
}

TEST(BuildReceiverMetricsText, EachReceiversSeriesLabelledTheProcessOnce) {
    MetricsInput roof;
    roof.status.linesReceived = 120;
    roof.webRequests = 7;
    roof.farthestNm = {10, 20, 30, 40, 40};
    MetricsInput mast = roof;
    mast.status.linesReceived = 80;
    const std::string text = BuildReceiverMetricsText({{"roof", roof}, {"mast", mast}});
    EXPECT_NE(text.find("drevanto_lines_received_total{receiver=\"roof\"} 120\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("drevanto_lines_received_total{receiver=\"mast\"} 80\n"),
              std::string::npos);
    EXPECT_NE(text.find("drevanto_range_farthest_nm{receiver=\"mast\",band=\"3\"} 40\n"),
              std::string::npos)
        << text;
    // One family head per name, whatever the number of receivers.
    EXPECT_EQ(Count(text, "# TYPE drevanto_lines_received_total counter\n"), 1);
    EXPECT_EQ(Count(text, "drevanto_web_requests_total"), 3);  // HELP, TYPE and one series
    EXPECT_NE(text.find("\ndrevanto_web_requests_total 7\n"), std::string::npos);
    EXPECT_EQ(Count(text, "\ndrevanto_info{"), 1);
    EXPECT_EQ(Count(text, "drevanto_info{receiver"), 0);
}

TEST(BuildReceiversJson, EachReceiverInOrder) {
    const auto doc =
        nlohmann::json::parse(BuildReceiversJson({{"roof", 52.5, 4.25, "connected", 12.5, 180.25},
                                                  {"mast", -33.9, 18.4, "wrong feed", 0, 0}}));
    ASSERT_EQ(doc["receivers"].size(), 2u);
    EXPECT_EQ(doc["receivers"][0], nlohmann::json({{"name", "roof"},
                                                   {"lat", 52.5},
                                                   {"lon", 4.25},
                                                   {"feed", "connected"},
                                                   {"linesPerSecond", 12.5},
                                                   {"farthestNm", 180.25}}));
    EXPECT_EQ(doc["receivers"][1]["name"], "mast");
    EXPECT_EQ(doc["receivers"][1]["feed"], "wrong feed");
}

}  // namespace
}  // namespace drevanto
