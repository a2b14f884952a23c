// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs the fuzz targets (fuzz/) found faults with, kept as plain tests of the library.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "FakeClock.h"
#include "FeedEngine.h"
#include "trigo.h"

namespace drevanto {
namespace {

using test::StillClock;

// A message line that ends before its Mode-S field leaves that field as a view without any
// characters behind it. The lookup of such an ident compared zero bytes against a null
// pointer (undefined behaviour, reported by UBSan in the feed intake target). Such a line must
// be taken exactly like the same line with the fields present but empty.
TEST(FuzzFindingsTest, MessageLineEndingBeforeItsIdentIsTakenLikeAnEmptyIdent) {
    struct Case {
        std::string_view truncated;
        std::string_view padded;
    };
    const Case cases[] = {
        {"MSG\r\n", "MSG,,,,\r\n"},
        {"MSG,3\r\n", "MSG,3,,,\r\n"},
        {"MSG,3,111,11111\r\n", "MSG,3,111,11111,\r\n"},
        {"MSG,1,111,11111\r\nMSG,4,1\r\n", "MSG,1,111,11111,\r\nMSG,4,1,,\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.truncated));
        OperatingSettings settings;
        settings.homeLatitude = 34.86;
        settings.homeLongitude = 136.81;
        const RegionalFormat format;
        const StillClock clock;
        FeedEngine truncated(settings, format, clock);
        FeedEngine padded(settings, format, clock);
        for (FeedEngine* engine : {&truncated, &padded}) {
            engine->Flights().MarkAllFree();
            engine->SetCurrentTimeText("1733950000");
        }
        truncated.Intake().ReceiveChunk(c.truncated);
        padded.Intake().ReceiveChunk(c.padded);

        EXPECT_EQ(truncated.Flights().FindFlight(std::string_view()),
                  padded.Flights().FindFlight(""));
        EXPECT_EQ(truncated.Counters().totalMsgCount, padded.Counters().totalMsgCount);
        EXPECT_EQ(truncated.Counters().ignoredMsgCount, padded.Counters().ignoredMsgCount);
        for (int i = 0; i < FlightTable::kSlots; ++i) {
            const TFlight& a = truncated.Flights().Slot(i);
            const TFlight& b = padded.Flights().Slot(i);
            ASSERT_EQ(a.modeS, b.modeS) << "slot " << i;
            ASSERT_EQ(a.status, b.status) << "slot " << i;
            ASSERT_EQ(a.flight, b.flight) << "slot " << i;
            ASSERT_EQ(a.lastSeen, b.lastSeen) << "slot " << i;
        }
    }
}

// A position whose longitude lies far outside any turn (the feed target sent 1e20 and more)
// made the portable sine's count of quarter turns too large for a 64-bit integer, and its
// conversion was undefined (UBSan, float-cast-overflow). Such positions must give an answer
// like any other nonsense position, the same on every platform: no distance, or a distance
// that is a number no smaller than zero, or NaN, never a crash.
TEST(FuzzFindingsTest, PositionsFarBeyondAnyTurnHaveADefinedDistance) {
    const GreatCircleFrom home(34.86, 136.81);
    const double lons[] = {1e20, -1e20, 9.3e18, -9.3e18, 1e300, -1e300, 1.7e308, 136.81};
    for (const double lon : lons) {
        for (const double lat : {34.42263, -1e20, 1e300}) {
            SCOPED_TRACE(std::to_string(lat) + " " + std::to_string(lon));
            const std::optional<DistanceCourse> a = home.To(lat, lon);
            const std::optional<DistanceCourse> b = home.To(lat, lon);
            ASSERT_EQ(a.has_value(), b.has_value());
            if (!a) continue;
            EXPECT_TRUE(std::isnan(a->distanceNm) || a->distanceNm >= 0.0);
            EXPECT_EQ(std::isnan(a->distanceNm), std::isnan(b->distanceNm));
            if (!std::isnan(a->distanceNm)) {
                EXPECT_EQ(a->distanceNm, b->distanceNm);
            }
        }
    }
}

}  // namespace
}  // namespace drevanto
