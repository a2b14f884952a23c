// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "WebRequest.h"
#include "WebTestSupport.h"

namespace drevanto {
namespace {

using webtest::FillSlot;
using webtest::FixedClock;
using webtest::SlotValues;

using Params = std::vector<std::string>;

TEST(ParseQuery, SplitsTheRawQueryAndDecodesEachPiece) {
    struct Case {
        const char* target;
        Params expected;
    };
    const Case cases[] = {
        {"/", {}},
        {"/?", {}},
        {"/index.html?a=1&b=2", {"a=1", "b=2"}},
        {"/?DELIM=%3B&x+y=1&table", {"DELIM=;", "x y=1", "table"}},
        {"/?a=1&&b", {"a=1", "", "b"}},
        {"/?%26=%3d", {"&=="}},                 // decoded "&" and "=" do not split again
        {"/?a=%zz%4&b=%", {"a=%zz%4", "b=%"}},  // incomplete escapes stay as they are
        {"/?a=%41%6a%FF", {"a=Aj\xFF"}},
        {"/x?y?z=1", {"y?z=1"}},  // only the first "?" starts the query
    };
    for (const Case& c : cases) EXPECT_EQ(ParseQuery(c.target), c.expected) << c.target;
}

// Parameters are matched by name ignoring case and the first match wins: bare "delim" has no "="
// so it is passed over, and "DeLiM=TAB" is found before "delim=;" and comes back as "tab". An
// absent name and an empty value both give "".
TEST(LookupOption, FirstMatchCaseInsensitiveNameValueLowerCased) {
    const Params params = {"delim", "DeLiM=TAB", "delim=;", "x=ÄbC", "since=", "a=b=C"};
    EXPECT_EQ(LookupOption(params, "delim"), "tab");  // "delim" without "=" has no name
    EXPECT_EQ(LookupOption(params, "x"), "Äbc");      // only A-Z are lowered
    EXPECT_EQ(LookupOption(params, "since"), "");
    EXPECT_EQ(LookupOption(params, "absent"), "");
    EXPECT_EQ(LookupOption(params, "a"), "b=c");  // text after the first "="
}

// The 32-bit reader takes leading spaces, a sign before decimal digits, and "$", "x", "0x" or "0X"
// before hex digits. A sign before a hex prefix, trailing spaces, fractions and exponents all
// fail, as does decimal beyond the int32 range.
TEST(WholeNumber, DecimalOrDollarXOr0xHexWithin32BitsNoSignOnHexNoSpaceAfter) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected32;
    };
    const Case cases[] = {
        {"0", 0},
        {"123", 123},
        {"  42", 42},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648LL},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$ff", 255},
        {"x1F", 31},
        {"0x10", 16},
        {"0X10", 16},
        {"$FFFFFFFF", -1},  // hexadecimal is a 32-bit pattern
        {"$7fffffff", 2147483647},
        {"$100000000", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"-$10", std::nullopt},
        {"+0x10", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"12 ", std::nullopt},
        {"1.5", std::nullopt},
        {"abc", std::nullopt},
        {"1e3", std::nullopt},
    };
    // Presence is compared first, so a case expected to fail still names the text that parsed;
    // values are compared only when both sides hold one.
    for (const Case& c : cases) {
        const auto got = ParseWholeNumber32(c.text);
        EXPECT_EQ(got.has_value(), c.expected32.has_value()) << c.text;
        if (got && c.expected32) {
            EXPECT_EQ(*got, *c.expected32) << c.text;
        }
    }
    // The 64-bit reader keeps the same rules over 64 bits: INT64_MIN is accepted, one above
    // INT64_MAX fails, and sixteen hex F's give -1.
    EXPECT_EQ(ParseWholeNumber64("1765470000123"), 1765470000123LL);
    EXPECT_EQ(ParseWholeNumber64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(ParseWholeNumber64("9223372036854775808"), std::nullopt);
    EXPECT_EQ(ParseWholeNumber64("$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_EQ(NotAValidIntegerMessage("abc"), "'abc' is not a valid integer value");
}

// The empty case gives a comma list with nopos "0". Any non-empty "table" value, even "0" or "no",
// picks the status page, while bare "table" or "table=" does not. "mobile-s" wins over "table".
// The delim value is used as lowered text, so "TAB" gives the three letters "tab". An empty delim
// or nopos keeps the default.
TEST(ReadWebRequestOptions, DefaultsOrderAndFormPrecedence) {
    struct Case {
        Params params;
        AnswerForm form;
        std::string separator;
        std::string nopos;
    };
    const Case cases[] = {
        {{}, AnswerForm::DelimitedList, ",", "0"},
        {{"table=0"}, AnswerForm::StatusPage, ",", "0"},
        {{"table=no"}, AnswerForm::StatusPage, ",", "0"},
        {{"table"}, AnswerForm::DelimitedList, ",", "0"},
        {{"table="}, AnswerForm::DelimitedList, ",", "0"},
        {{"mobile-s=1", "table=1"}, AnswerForm::MobileList, ",", "0"},
        {{"DELIM=;"}, AnswerForm::DelimitedList, ";", "0"},
        {{"delim=TAB"}, AnswerForm::DelimitedList, "tab", "0"},
        {{"delim="}, AnswerForm::DelimitedList, ",", "0"},
        {{"nopos=no"}, AnswerForm::DelimitedList, ",", "no"},
        {{"nopos="}, AnswerForm::DelimitedList, ",", "0"},
    };
    for (const Case& c : cases) {
        const auto read = ReadWebRequestOptions(c.params);
        ASSERT_TRUE(read) << read.message;
        EXPECT_EQ(read.message, "");
        const WebRequestOptions& options = *read.value;
        EXPECT_EQ(options.form, c.form) << ::testing::PrintToString(c.params);
        EXPECT_EQ(options.separator, c.separator) << ::testing::PrintToString(c.params);
        EXPECT_EQ(options.noposFlag, c.nopos) << ::testing::PrintToString(c.params);
    }

    // "since" goes through the whole-number reader, so "0x10" is 16 seconds. The flags and stats
    // values stay as lowered text ("TRUE" becomes "true") rather than booleans.
    const auto read = ReadWebRequestOptions({"since=0x10", "flags=TRUE", "stats=1"});
    ASSERT_TRUE(read) << read.message;
    EXPECT_EQ(read.value->sinceSeconds, 16);
    EXPECT_EQ(read.value->flagsFlag, "true");
    EXPECT_EQ(read.value->statsFlag, "1");

    // "since" is read before the form is chosen, so it fails every form, lower-cased.
    const auto notANumber = ReadWebRequestOptions({"since=ABC", "mobile-s=1"});
    EXPECT_FALSE(notANumber.value.has_value());
    EXPECT_EQ(notANumber.message, "'abc' is not a valid integer value");
    // A bad "since" after "table=1" fails the whole read too, so parameter order does not change
    // the failure.
    const auto fraction = ReadWebRequestOptions({"table=1", "since=1.5"});
    EXPECT_FALSE(fraction.value.has_value());
    EXPECT_EQ(fraction.message, "'1.5' is not a valid integer value");
}

// Slot 3 has every field, slot 7 only some, slot 9 is in use without latitude or longitude, and
// slot 11 has status "0", which the lists treat as free.
class DelimitedListTest : public ::testing::Test {
  protected:
    // Marking all slots free first leaves every slot not filled below out of every list.
    void SetUp() override {
        table.MarkAllFree();
        FillSlot(table, 3,
                 {"BAW12", "4CA2D6", "35000", "450", "123", "-64", "51.50000", "-0.12000", "7700",
                  "0", "-1", "0", "0", "2", "1000"});
        FillSlot(table, 7,
                 {"", "ABCDEF", "8500", "", "", "", "52.1", "4.2", "", "", "", "", "", "2", "999"});
        // In use without a position.
        FillSlot(table, 9,
                 {"KLM1", "484A01", "", "", "", "", "", "", "", "", "", "", "", "1", "1001"});
        // Free: never listed, whatever its data.
        FillSlot(
            table, 11,
            {"OLD", "111111", "1", "1", "1", "1", "1.0", "1.0", "1", "", "", "", "", "0", "bad"});
    }
    // Uses the real option reader, so list tests also cover parsing. On failure it returns a
    // marker string, so the following EXPECT_EQ shows which step failed.
    std::string List(const Params& params) {
        const auto options = ReadWebRequestOptions(params);
        EXPECT_TRUE(options) << options.message;
        if (!options) return "<options failed>";
        const auto built = BuildDelimitedList(table, *options.value);
        EXPECT_TRUE(built) << built.message;
        return built.value.value_or("<failed: " + built.message + ">");
    }
    // stationLock is declared before table, so it is built first and outlives the table that is
    // given it.
    StationLock stationLock;
    FlightTable table{stationLock};
};

// The row order is mode S, altitude, latitude, longitude, ground speed, track, squawk, vertical
// rate, flight, last seen. Slot 9 appears only with nopos "no" or "1", not with the default "0".
TEST_F(DelimitedListTest, FieldsOptionsAndFilters) {
    EXPECT_EQ(List({}),
              "4CA2D6,35000,51.50000,-0.12000,450,123,7700,-64,BAW12,1000\n"
              "ABCDEF,8500,52.1,4.2,,,,,,999\n");
    EXPECT_EQ(List({"nopos=no", "DELIM=;"}),
              "4CA2D6;35000;51.50000;-0.12000;450;123;7700;-64;BAW12;1000\n"
              "ABCDEF;8500;52.1;4.2;;;;;;999\n"
              "484A01;;;;;;;;KLM1;1001\n");
    // flags=1 appends alert, emergency, spi and on-ground ("0;-1;0;0"), and stats=1 appends slot
    // index and status ("3;2"). Only the value "1" turns them on, as the next line shows.
    EXPECT_EQ(List({"delim=;", "stats=1", "flags=1"}),
              "4CA2D6;35000;51.50000;-0.12000;450;123;7700;-64;BAW12;1000;0;-1;0;0;3;2\n"
              "ABCDEF;8500;52.1;4.2;;;;;;999;;;;;7;2\n");
    EXPECT_EQ(List({"flags=true", "stats=yes"}), List({}));
    // since=1000 keeps slot 3 (last seen 1000) and drops slot 7 (999), so rows at or above the
    // value stay; since=0 lists the same as no filter.
    EXPECT_EQ(List({"delim=TAB", "since=1000"}),
              "4CA2D6tab35000tab51.50000tab-0.12000tab450tab123tab7700tab-64tabBAW12tab1000\n");
    EXPECT_EQ(List({"since=1001", "nopos=1"}), "484A01,,,,,,,,KLM1,1001\n");
    EXPECT_EQ(List({"since=0"}), List({}));
}

// Statuses "1", "3" and "4" are each listed, found by the ",7,<status>" ending that stats=1
// writes. An empty table gives an empty string rather than a failure.
TEST_F(DelimitedListTest, AnyInUseStatusIsListedAndAnEmptyTableGivesNothing) {
    for (const char* status : {"1", "3", "4"}) {
        FillSlot(table, 7,
                 {"", "ABCDEF", "", "", "", "", "52.1", "4.2", "", "", "", "", "", status, "999"});
        EXPECT_NE(List({"stats=1"}).find(std::string(",7,") + status + "\n"), std::string::npos);
    }
    StationLock emptyLock;
    FlightTable empty{emptyLock};
    empty.MarkAllFree();
    EXPECT_EQ(BuildDelimitedList(empty, WebRequestOptions{}).value, std::string());
}

// An empty last seen cannot be compared with since, so slot 7 is dropped under since=5 but kept
// with default options.
TEST_F(DelimitedListTest, UnreadableLastSeenIsLeftOutOnlyWhenFilteringBySince) {
    FillSlot(table, 7, {"", "ABCDEF", "", "", "", "", "52.1", "4.2", "", "", "", "", "", "2", ""});
    WebRequestOptions options;
    options.sinceSeconds = 5;
    const auto filtered = BuildDelimitedList(table, options);
    ASSERT_TRUE(filtered) << filtered.message;
    EXPECT_EQ(filtered.value->find("ABCDEF"), std::string::npos);
    const auto all = BuildDelimitedList(table, WebRequestOptions{});
    ASSERT_TRUE(all);
    EXPECT_NE(all.value->find("ABCDEF"), std::string::npos);
}

// The level is altitude in hundreds of feet, truncated and padded to three digits (35000 to 350,
// 950 to 009). Texts that are empty, too small or above the three digits give "000". For climb, 0,
// 64 and "" give an empty field, while -64 gives "-0".
TEST(MobileList, LevelAndClimbFields) {
    const std::pair<const char*, const char*> levels[] = {
        {"35000", "350"}, {"8500", "085"},   {"950", "009"}, {"40", "000"},
        {"", "000"},      {"100000", "000"}, {"7", "000"},
    };
    for (const auto& [altitude, level] : levels) {
        EXPECT_EQ(MobileLevelField(altitude), level) << altitude;
    }
    const std::pair<const char*, const char*> climbs[] = {
        {"1088", "10"}, {"-1216", "-12"}, {"512", "50"}, {"-64", "-0"},
        {"64", ""},     {"0", ""},        {"", ""},
    };
    for (const auto& [rate, climb] : climbs) EXPECT_EQ(MobileClimbField(rate), climb) << rate;
}

// Rows use ":" with flight first, two empty fields, mode S, position, "F" plus level, track,
// ground speed, climb, squawk, an empty field and "0000". Slot 9 has no position and is left out.
TEST_F(DelimitedListTest, MobileListHasThirteenColonFieldsForFlightsWithPosition) {
    EXPECT_EQ(BuildMobileList(table),
              "BAW12:::4CA2D6:51.50000:-0.12000:F350:123:450:-0:7700::0000\n"
              ":::ABCDEF:52.1:4.2:F085::::::0000\n");
}

// The "/" of the short date pattern becomes the format's '.', and only the first decoded parameter
// follows the time. With no parameters the label still ends in "\n".
TEST(TrafficLabel, LocalDateAndTimeThenTheFirstParameterAsDecoded) {
    RegionalFormat format;
    format.shortDatePattern = "dd/mm/yyyy";
    format.dateSeparator = '.';
    format.longTimePattern = "hh:nn:ss";
    const DateTime local{2025, 3, 5, 0, 0, 0, 0};
    EXPECT_EQ(TrafficLabelText(local, format, {"DELIM=;", "x=1"}), "05.03.2025 00:00:00\nDELIM=;");
    EXPECT_EQ(TrafficLabelText(local, format, {}), "05.03.2025 00:00:00\n");
}

// Any path is served. The list answer is plain text with "A<B" left raw, and the label uses
// FixedClock's local time, 08:04 for 07:04 UTC. The status page shows UTC, unpadded as "5/3/2025",
// and escapes "<" as "&lt;".
TEST(HandleRequest, ReportsTrafficAndChoosesTheForm) {
    StationLock stationLock;
    FlightTable table{stationLock};
    table.MarkAllFree();
    FillSlot(table, 0,
             {"A<B", "4CA2D6", "", "", "", "", "1.5", "2.5", "", "", "", "", "", "2", "100"});
    const FixedClock clock({2025, 3, 5, 7, 4, 9, 0});
    const RegionalFormat format;
    std::vector<std::string> labels;
    const TrafficCallback traffic = [&](const std::string& text) { labels.push_back(text); };

    const WebAnswer list = HandleRequest("/any/path?x=%3Cb%3E", table, clock, format, traffic);
    EXPECT_EQ(list, (WebAnswer{200, kPlainTextType, "4CA2D6,,1.5,2.5,,,,,A<B,100\n"}));
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0], "05/03/2025 08:04:09\nx=<b>");  // local time is UTC + 1 here

    const WebAnswer page = HandleRequest("/?table=1", table, clock, format, traffic);
    EXPECT_EQ(page.code, 200);
    EXPECT_EQ(page.contentType, "text/html");
    EXPECT_NE(page.body.find("Time: 5/3/2025 07:04:09 UTC"), std::string::npos);
    EXPECT_NE(page.body.find("A&lt;B"), std::string::npos);

    // A bad option answers 500 with the message as the body, yet the label was already reported,
    // making three. A null callback is accepted.
    const WebAnswer failed = HandleRequest("/?since=ABC&mobile-s=1", table, clock, format, traffic);
    EXPECT_EQ(failed, (WebAnswer{500, kPlainTextType, "'abc' is not a valid integer value"}));
    EXPECT_EQ(labels.size(), 3u);  // the label is set before the request fails
    EXPECT_EQ(HandleRequest("/?a", table, clock, format, nullptr).code, 200);
}

}  // namespace
}  // namespace drevanto
