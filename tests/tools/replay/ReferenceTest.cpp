// SPDX-License-Identifier: GPL-3.0-or-later
// The independent reference computation that the replay, end-to-end and recorded-feed tests
// compare the program with, pinned by literal tables so that a change to it cannot pass
// unnoticed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Reference.h"

namespace drevanto::test {
namespace {

TEST(Reference, GreatCircleRows) {
    struct Row {
        double homeLat, homeLon, lat, lon;
        double nm, course;
    };
    // One arc minute of a great circle is one nautical mile.
    const std::vector<Row> rows = {
        {0, 0, 1, 0, 60, 360},              // due north: 360, not 0
        {0, 0, 0, 1, 60, 90},               // east along the equator
        {10, 0, 9, 0, 60, 180},             // south
        {0, 0, 0, -1, 60, 270},             // west
        {0, 179.5, 0, -179.5, 60, 90},      // east across the date line
        {89, 0, 89, 180, 120, 360},         // over the pole
        {-32, 115.9, -33, 115.9, 60, 180},  // southern hemisphere
        {51.4775, -0.4614, 52.0625, -0.3, 35.607864702988614, 9.625389807036958},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.homeLat) + "," + std::to_string(r.homeLon) + " to " +
                     std::to_string(r.lat) + "," + std::to_string(r.lon));
        const GreatCircle gc = Measure(r.homeLat, r.homeLon, r.lat, r.lon);
        EXPECT_NEAR(gc.distanceNm, r.nm, 1e-9);
        // Compared as angles: due north may come out as 360 or as a hair above 0 (arm64's
        // quad long double finds sin(pi) a little above 0 where x87 finds it below).
        EXPECT_NEAR(std::remainder(gc.course - r.course, 360.0), 0.0, 1e-9) << gc.course;
        // Destination leads back to the point.
        const auto [lat, lon] = Destination(r.homeLat, r.homeLon, gc.course, gc.distanceNm);
        const GreatCircle back = Measure(r.lat, r.lon, lat, lon);
        EXPECT_LT(back.distanceNm, 1e-6);
    }
    EXPECT_EQ(DegreeOf(359.5), 0);  // halves to even: 360, filed at 0
    EXPECT_EQ(DegreeOf(0.5), 0);
    EXPECT_EQ(DegreeOf(1.5), 2);
    EXPECT_EQ(DegreeOf(359.49), 359);
}

TEST(Reference, FixedRoundsHalfAwayFromZeroOnEighteenDigits) {
    struct Row {
        double value;
        int width, decimals;
        std::string text;
    };
    const std::vector<Row> rows = {
        {52.0625, 7, 3, " 52.063"},                          // exact half: away from zero
        {-52.0625, 7, 3, "-52.063"}, {0.05, 5, 1, "  0.1"},  // 0.05000000000000000277
        {2.675, 0, 2, "2.67"},                               // 2.67499999999999982236
        {999.95, 6, 1, "1000.0"},  // 999.95000000000004547: carries into a new digit
        {0, 5, 1, "  0.0"},          {171.96, 5, 0, "  172"},
        {-0.4614, 8, 3, "  -0.461"}, {123456.5, 1, 0, "123457"},  // wider than asked
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Fixed(r.value, r.width, r.decimals), r.text)
            << r.value << " as %" << r.width << "." << r.decimals << "f";
    }
}

TEST(Reference, LinesFieldsAndNumbers) {
    EXPECT_EQ(Lines("a\r\nb\nc\rd"), (std::vector<std::string_view>{"a", "b", "c", "d"}));
    EXPECT_EQ(Lines("a\r\n\r\n"), (std::vector<std::string_view>{"a", ""}));
    const auto fields = Fields("MSG,3, 1 ,,400A01", 4);
    EXPECT_EQ(FieldOf(fields, 2), "3");
    EXPECT_EQ(FieldOf(fields, 3), "1");
    EXPECT_EQ(FieldOf(fields, 4), "");
    EXPECT_EQ(FieldOf(fields, 5), "400A01");
    EXPECT_EQ(FieldOf(fields, 6), "");
    struct Row {
        std::string text;
        std::optional<double> value;
    };
    for (const Row& r : std::vector<Row>{{"1.5", 1.5},
                                         {"-.5", -0.5},
                                         {"5.", 5},
                                         {"1e3", 1000},
                                         {"1.2.3", std::nullopt},
                                         {"-12.5", -12.5},
                                         {"", std::nullopt},
                                         {"1e", std::nullopt},
                                         {"0x10", std::nullopt},
                                         {"inf", std::nullopt}}) {
        EXPECT_EQ(Number(r.text), r.value) << r.text;
    }
}

TEST(Reference, LineTimes) {
    struct Row {
        std::string date, time;
        std::optional<double> seconds;
    };
    const std::vector<Row> rows = {
        {"1970/01/01", "00:00:00.500", 0.5},
        {"2024/02/29", "00:00:00", 1709164800},  // a leap day
        {"2024/03/09", "17:45:00.000", 1710006300},
        {"2023/02/29", "00:00:00", std::nullopt},  // no leap day that year
        {"2024/13/01", "00:00:00", std::nullopt},
        {"2024/03/09", "24:00:00", std::nullopt},
        {"2024/03/09", "", std::nullopt},
        {"", "17:45:00", std::nullopt},
        {"2024-03-09", "17:45:00", std::nullopt},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(LineTime(r.date, r.time), r.seconds) << r.date << " " << r.time;
    }
}

}  // namespace
}  // namespace drevanto::test
