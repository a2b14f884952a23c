// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs the fuzz targets (fuzz/) found faults with, kept as plain tests of the library.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "FakeClock.h"
#include "FeedEngine.h"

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
        NoEventPump events;
        FeedEngine truncated(settings, format, clock, events);
        FeedEngine padded(settings, format, clock, events);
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

}  // namespace
}  // namespace drevanto
