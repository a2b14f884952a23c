// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "AutoSave.h"
#include "PlotTestSupport.h"
#include "TimeText.h"

namespace drevanto {
namespace {

using test::FakeClock;
using test::kPlotTestTime;

// Test fixture that ties the settings, fake clock, regional format and schedule together, and
// counts how often each autosave callback runs.
struct Rig {
    OperatingSettings settings;
    FakeClock clock{kPlotTestTime};
    RegionalFormat regional;
    AutoSaveSchedule schedule;
    int plotSaves = 0, outSaves = 0, clears = 0;
    // Values returned by the plot and out save callbacks, so a test can make either save fail.
    bool plotOk = true, outOk = true;

    // Builds the three callbacks in the order AutoSaveActions takes them: save plot, save out,
    // clear; each one bumps its counter.
    AutoSaveActions Actions() {
        return {[this] {
                    ++plotSaves;
                    return plotOk;
                },
                [this] {
                    ++outSaves;
                    return outOk;
                },
                [this] { ++clears; }};
    }
    // Fresh callbacks are built on every call, so they read the current plotOk and outOk flags.
    bool Check() { return schedule.Check(settings, clock, Actions()); }
    // The next autosave time as local "dd/mm/yy hh:nn" text; empty when none is due.
    std::string Next() const {
        const auto next = schedule.NextDayCount();
        return next ? FormatDateTime("dd/mm/yy hh:nn", FromDayCount(*next), regional) : "";
    }
    // Moves the fake local clock to the given time on one fixed test day.
    void At(int hour, int minute, int second = 0) {
        clock.local = {2024, 3, 9, hour, minute, second, 0};
    }
};

TEST(AutoSaveSchedule, SavesAfterTheIntervalAndCountsOnFromTheSave) {
    Rig rig;
    rig.settings.autoInterval = AutoInterval::Hour1;
    // Custom separators show that Next follows the regional format rather than the separators in
    // the pattern.
    rig.regional.dateSeparator = '.';
    rig.regional.timeSeparator = '-';
    rig.At(10, 0);
    rig.schedule.Start(rig.settings, rig.clock);
    EXPECT_EQ(rig.Next(), "09.03.24 11-00");

    rig.At(11, 0);
    EXPECT_FALSE(rig.Check()) << "due only when strictly later";
    rig.At(11, 0, 40);
    // Forty seconds past the due minute is strictly later, so this check saves.
    EXPECT_TRUE(rig.Check());
    EXPECT_EQ(rig.plotSaves, 1);
    EXPECT_EQ(rig.outSaves, 1);
    EXPECT_EQ(rig.clears, 0);
    // The next time counts from this save at 11:00:40; one hour on is 12:00:40, which the
    // minute-precision pattern prints as 12-00.
    EXPECT_EQ(rig.Next(), "09.03.24 12-00");
    rig.At(11, 59);
    EXPECT_FALSE(rig.Check());

    rig.schedule.Stop();
    EXPECT_EQ(rig.Next(), "");
    rig.At(13, 0);
    // Two hours past the last due time would fire if the schedule were still running.
    EXPECT_FALSE(rig.Check()) << "time spent stopped does not count";
}

TEST(AutoSaveSchedule, NoAutoSaveAndUncheckedGroup) {
    Rig rig;
    rig.settings.autoInterval = AutoInterval::None;
    rig.At(10, 0);
    rig.schedule.Start(rig.settings, rig.clock);
    EXPECT_EQ(rig.Next(), "");
    rig.At(23, 0);
    EXPECT_FALSE(rig.Check());

    // No interval item checked: the next time is START itself, so every check saves.
    rig.settings.autoInterval = AutoInterval::Unset;
    rig.At(10, 0);
    rig.schedule.Start(rig.settings, rig.clock);
    EXPECT_EQ(rig.Next(), "09/03/24 10:00");
    rig.At(10, 1, 1);
    // Each check after START is later than the unchanged next time, so both saves fire.
    EXPECT_TRUE(rig.Check());
    rig.At(10, 2, 2);
    EXPECT_TRUE(rig.Check());
    EXPECT_EQ(rig.plotSaves, 2);
}

TEST(AutoSaveSchedule, ClearsOnlyWhenEveryRequestedSaveSucceeded) {
    struct Case {
        bool savePlot, saveOut, plotOk, outOk;
        int clears;
    };
    const Case cases[] = {
        {true, true, true, true, 1},     {true, true, false, true, 0},
        {true, true, true, false, 0},    {false, true, false, true, 1},
        {false, false, false, false, 1},  // nothing to save: clears as asked
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.settings.autoInterval = AutoInterval::Hours6;
        rig.settings.autoClear = true;
        rig.settings.autoSavePlot = c.savePlot;
        rig.settings.autoSaveOut = c.saveOut;
        rig.plotOk = c.plotOk;
        rig.outOk = c.outOk;
        rig.At(0, 0);
        rig.schedule.Start(rig.settings, rig.clock);
        // One minute past the six-hour mark, so Check is due; the next time is 06:01 plus six
        // hours, which gives 12:01.
        rig.At(6, 1);
        EXPECT_TRUE(rig.Check());
        // The streamed flags name which case failed.
        EXPECT_EQ(rig.clears, c.clears) << c.savePlot << c.saveOut << c.plotOk << c.outOk;
        EXPECT_EQ(rig.plotSaves, c.savePlot ? 1 : 0);
        EXPECT_EQ(rig.outSaves, c.saveOut ? 1 : 0);
        EXPECT_EQ(rig.Next(), "09/03/24 12:01");
    }
}

}  // namespace
}  // namespace drevanto
