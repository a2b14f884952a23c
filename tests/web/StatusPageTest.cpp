// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "StatusPage.h"
#include "WebTestSupport.h"

namespace drevanto {
namespace {

// The page's text; the test has asserted that the build succeeded.
const std::string& PageText(const Result<std::string>& page) {
    return *page.value;
}

using webtest::FillSlot;

const std::string kHead =
    "<html><head><title>Flight Status</title></head><body><div align=\"left\"><font "
    "face=\"Lucida Console\" size=\"3\"><b>Flight Status</b></font><br><font face=\"Lucida "
    "Console\" size=\"2\">Time: 1/12/2025 09:05:03 UTC</font><br><table border=\"1\" "
    "cellspacing=\"1\" cellpadding=\"1\" bordercolordark=\"#FFFFFF\">";
const std::string kEnd = "</table></div></body></html>";

std::string HeaderRow() {
    std::string row = "<tr>";
    for (const char* h : {"#", "Status", "Flight", "Mode-S", "Lat", "Long", "Alt", "TT", "GS", "VR",
                          "Sq", "Alert", "Emerg", "SPI", "GND", "Last seen"}) {
        row += "<td><font face=\"Lucida Console\" bgcolor=\"$C0C0C0\"size=\"1\">";
        row += h;
        row += "</font></td>";
    }
    return row + "</tr>";
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string PlainCell(const std::string& content) {
    return "<td><font face=\"Lucida Console\" size=\"1\">" + content + "</font></td>";
}

const DateTime kFirstOfDecember{2025, 12, 1, 9, 5, 3, 0};
constexpr std::int64_t kNow = 1764579903;  // 1/12/2025 09:05:03 UTC

TEST(PageTimeStamp, DayAndMonthWithoutLeadingZerosTimeWithTwoDigits) {
    EXPECT_EQ(FormatPageTimeStamp({2025, 3, 5, 7, 4, 9, 0}), "5/3/2025 07:04:09");
    EXPECT_EQ(FormatPageTimeStamp(kFirstOfDecember), "1/12/2025 09:05:03");
    EXPECT_EQ(FormatPageTimeStamp({2024, 11, 30, 23, 59, 59, 999}), "30/11/2024 23:59:59");
}

TEST(CellFormatter, BlanksColoursAndEscaping) {
    CellColourState none;
    CellColourState header{"$C0C0C0", ""};
    CellColourState red{"", "$FF0000"};
    CellColourState both{"$C0C0C0", "$FF0000"};
    EXPECT_EQ(FormatCell("x", none), "<td><font face=\"Lucida Console\" size=\"1\">x</font></td>");
    EXPECT_EQ(FormatCell("x", header),
              "<td><font face=\"Lucida Console\" bgcolor=\"$C0C0C0\"size=\"1\">x</font></td>");
    EXPECT_EQ(FormatCell("x", red),
              "<td><font face=\"Lucida Console\"  color=\"$FF0000\"size=\"1\">x</font></td>");
    EXPECT_EQ(FormatCell("x", both),
              "<td><font face=\"Lucida Console\" bgcolor=\"$C0C0C0\" "
              "color=\"$FF0000\"size=\"1\">x</font></td>");
    EXPECT_EQ(FormatCell("", none), PlainCell("&nbsp"));
    EXPECT_EQ(FormatCell("   ", none), PlainCell("&nbsp"));
    EXPECT_EQ(FormatCell("\t\r\n ", none), PlainCell("&nbsp"));
    EXPECT_EQ(FormatCell(" a b ", none), PlainCell(" a b "));
    EXPECT_EQ(FormatCell("<script>\"&\"</script>", none),
              PlainCell("&lt;script&gt;&quot;&amp;&quot;&lt;/script&gt;"));
}

TEST(StatusPage, EmptyTableHasHeadingTimeLineAndHeaderRowOnly) {
    StationLock stationLock;
    FlightTable table{stationLock};
    table.MarkAllFree();
    const auto page = BuildStatusPage(table, kNow, kFirstOfDecember);
    ASSERT_TRUE(page) << page.message;
    EXPECT_EQ(PageText(page), kHead + HeaderRow() + kEnd);
}

TEST(StatusPage, ExactRowWithTrackBeforeGroundSpeedAndLastSeen) {
    StationLock stationLock;
    FlightTable table{stationLock};
    table.MarkAllFree();
    FillSlot(table, 12,
             {"BAW12", "4CA2D6", "35000", "450", "123", "-64", "51.5", "-0.12", "1200", "0", "0",
              "0", "0", "2", std::to_string(kNow - 42)});
    const auto page = BuildStatusPage(table, kNow, kFirstOfDecember);
    ASSERT_TRUE(page) << page.message;
    std::string row = "<tr>";
    for (const char* cell : {"12", "2", "BAW12", "4CA2D6", "51.5", "-0.12", "35000", "123", "450",
                             "-64", "1200", "0", "0", "0", "0", "42"}) {
        row += PlainCell(cell);
    }
    row += "</tr>";
    EXPECT_EQ(PageText(page), kHead + HeaderRow() + row + kEnd);
    EXPECT_EQ(PageText(page).find('\n'), std::string::npos);  // one text without line breaks
}

TEST(StatusPage, RowColoursByEmergencyThenStatusThenPosition) {
    struct Case {
        const char* status;
        const char* latitude;
        const char* emergency;
        const char* colourAttribute;  // empty: no colour
    };
    const Case cases[] = {
        {"2", "51.5", "", ""},
        {"2", "51.5", "0", ""},
        {"2", "", "", " color=\"$0000FF\""},
        {"1", "51.5", "", " color=\"$C0C0C0\""},
        {"3", "", "", " color=\"$C0C0C0\""},  // grey wins over blue
        {"4", "51.5", "0", " color=\"$C0C0C0\""},
        {"2", "51.5", "1", " color=\"$FF0000\""},
        {"3", "", "1", " color=\"$FF0000\""},
        {"2", "", "-1", " color=\"$FF0000\""},  // feeds write -1 for true
        {"2", "51.5", "-2", ""},
    };
    for (const Case& c : cases) {
        StationLock stationLock;
        FlightTable table{stationLock};
        table.MarkAllFree();
        FillSlot(table, 4,
                 {"", "ABC123", "", "", "", "", c.latitude, "", "", "", c.emergency, "", "",
                  c.status, std::to_string(kNow)});
        const auto page = BuildStatusPage(table, kNow, kFirstOfDecember);
        ASSERT_TRUE(page) << page.message;
        const std::string cellStart =
            std::string("<td><font face=\"Lucida Console\" ") + c.colourAttribute + "size=\"1\">";
        const std::string row = PageText(page).substr((kHead + HeaderRow()).size());
        EXPECT_EQ(row.rfind("<tr>" + cellStart + "4</font></td>", 0), 0u)
            << c.status << "/" << c.latitude << "/" << c.emergency << ": " << row;
        // All sixteen cells of the row share the colour; the last shows 0 seconds ago.
        std::size_t count = 0;
        for (auto at = row.find(cellStart); at != std::string::npos;
             at = row.find(cellStart, at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, 16u) << c.status << "/" << c.latitude << "/" << c.emergency;
        EXPECT_NE(row.find(cellStart + "0</font></td></tr>"), std::string::npos);
    }
}

TEST(StatusPage, FeedTextIsEscapedAndSlotGapsShow) {
    StationLock stationLock;
    FlightTable table{stationLock};
    table.MarkAllFree();
    FillSlot(table, 1,
             {"<b>X", "A&B", "", "", "", "", "\"1\"", "", "", "", "", "", "", "2",
              std::to_string(kNow + 5)});
    FillSlot(table, 1999,
             {"Z", "FFFFFF", "", "", "", "", "1", "", "", "", "", "", "", "4",
              std::to_string(kNow - 3600)});
    const auto page = BuildStatusPage(table, kNow, kFirstOfDecember);
    ASSERT_TRUE(page) << page.message;
    EXPECT_NE(PageText(page).find(PlainCell("&lt;b&gt;X") + PlainCell("A&amp;B") +
                                  PlainCell("&quot;1&quot;")),
              std::string::npos);
    EXPECT_EQ(PageText(page).find("<b>X"), std::string::npos);
    EXPECT_NE(PageText(page).find(PlainCell("-5") + "</tr>"), std::string::npos);
    EXPECT_NE(PageText(page).find("size=\"1\">1999</font>"), std::string::npos);
    EXPECT_NE(PageText(page).find("size=\"1\">3600</font></td></tr>"), std::string::npos);
}

TEST(StatusPage, UnreadableLastSeenShowsAsUnknownAndThePageStands) {
    StationLock stationLock;
    FlightTable table{stationLock};
    table.MarkAllFree();
    FillSlot(table, 0, {"", "A", "", "", "", "", "", "", "", "", "", "", "", "0", "junk"});
    FillSlot(table, 3, {"", "B", "", "", "", "", "", "", "", "", "", "", "", "2", "12:00"});
    FillSlot(table, 4, {"", "C", "", "", "", "", "", "", "", "", "", "", "", "2", ""});
    FillSlot(table, 5, {"", "D", "", "", "", "", "", "", "", "", "", "", "", "2", "3500"});
    const auto page = BuildStatusPage(table, kNow, kFirstOfDecember);
    ASSERT_TRUE(page) << page.message;
    EXPECT_EQ(Count(PageText(page), ">?</font></td></tr>"), 2) << PageText(page);
    EXPECT_EQ(PageText(page).find(">A<"), std::string::npos) << "free slots are not listed";
}

}  // namespace
}  // namespace drevanto
