// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fixtures shared by the hardening tests that drive the feed engine: a clock standing still,
// an engine with its settings as the program starts it, and a comparison of two engines'
// complete reception state.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "FakeClock.h"
#include "FeedEngine.h"
#include "TimeText.h"

namespace drevanto::hardening {

using test::StillClock;

// A feed engine after start-up and START: every slot free, the home position set, a fixed
// currentTimeText (so lastSeen compares equal between runs).
struct EngineRig {
    explicit EngineRig(double homeLatitude, double homeLongitude, double filterRangeNm = 999.0) {
        settings.homeLatitude = homeLatitude;
        settings.homeLongitude = homeLongitude;
        settings.filterRangeNm = filterRangeNm;
        engine = std::make_unique<FeedEngine>(settings, format, clock);
        engine->Flights().MarkAllFree();
        engine->SetCurrentTimeText("1522782148");
    }

    OperatingSettings settings;
    RegionalFormat format;
    StillClock clock;
    std::unique_ptr<FeedEngine> engine;
};

inline std::string SlotTexts(const TFlight& s) {
    std::string text;
    for (const SlotText* f :
         {&s.flight, &s.modeS, &s.altitude, &s.groundSpeed, &s.track, &s.verticalRate, &s.latitude,
          &s.longitude, &s.squawk, &s.alert, &s.emergency, &s.spi, &s.onGround}) {
        text += *f;
        text += '|';
    }
    text += StatusText(s.status);
    text += '|';
    text += s.lastSeen;
    text += '|';
    return text;
}

// Every slot field, the counters, the range plot, the max distance record and its texts.
inline void ExpectSameReception(const FeedEngine& actual, const FeedEngine& expected) {
    int differing = 0;
    for (int i = 0; i < FlightTable::kSlots && differing < 5; ++i) {
        const std::string a = SlotTexts(actual.Flights().Slot(i));
        const std::string e = SlotTexts(expected.Flights().Slot(i));
        if (a != e) {
            ++differing;
            ADD_FAILURE() << "slot " << i << "\n  actual:   " << a << "\n  expected: " << e;
        }
    }
    EXPECT_EQ(actual.Counters().totalMsgCount, expected.Counters().totalMsgCount);
    EXPECT_EQ(actual.Counters().secondMsgCount, expected.Counters().secondMsgCount);
    EXPECT_EQ(actual.Counters().ignoredMsgCount, expected.Counters().ignoredMsgCount);
    EXPECT_TRUE(RangePlotBytes(actual.Plot().rangePlot) ==
                RangePlotBytes(expected.Plot().rangePlot))
        << "range plots differ";
    EXPECT_TRUE(MaxRecordBytes(actual.Plot().maxDistance) ==
                MaxRecordBytes(expected.Plot().maxDistance))
        << "max distance records differ";
    const MaxDistanceTexts& a = actual.Plot().texts;
    const MaxDistanceTexts& e = expected.Plot().texts;
    EXPECT_EQ(a.modeS, e.modeS);
    EXPECT_EQ(a.latitude, e.latitude);
    EXPECT_EQ(a.longitude, e.longitude);
    EXPECT_EQ(a.altitude, e.altitude);
    EXPECT_EQ(a.distance, e.distance);
    EXPECT_EQ(a.track, e.track);
}

inline int OccupiedSlots(const FeedEngine& engine) {
    int count = 0;
    for (int i = 0; i < FlightTable::kSlots; ++i) {
        count += engine.Flights().Slot(i).status != SlotStatus::Free ? 1 : 0;
    }
    return count;
}

inline int FilledRangeEntries(const RangePlotStore& store) {
    int count = 0;
    for (const auto& band : store.rangePlot) {
        for (const RangeEntry& e : band) count += e.distanceNm > 0 ? 1 : 0;
    }
    return count;
}

}  // namespace drevanto::hardening
