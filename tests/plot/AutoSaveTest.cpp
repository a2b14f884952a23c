// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "AutoSave.h"
#include "PlotTestSupport.h"

namespace drevanto {
namespace {

using test::FakeClock;
using test::kPlotTestTime;

TEST(AutoSaveMenu, RadioGroupCanBeLeftEmptyAndPanelsFollowTheMarks) {
    OperatingSettings s;
    AutoSavePanels panels;
    SaveOUTfile2Click(s, panels);
    EXPECT_EQ(panels, (AutoSavePanels{"AUTO OFF", "PLOT", "OUT", "", ""}));

    ClickIntervalItem(s, AutoInterval::Hour1);
    EXPECT_EQ(s.autoInterval, AutoInterval::Hour1);
    SaveOUTfile2Click(s, panels);
    EXPECT_EQ(panels[0], "AUTO 1HR");
    // Clicking the checked item unchecks it; panel 0 keeps its text.
    ClickIntervalItem(s, AutoInterval::Hour1);
    EXPECT_EQ(s.autoInterval, AutoInterval::Unset);
    SaveOUTfile2Click(s, panels);
    EXPECT_EQ(panels[0], "AUTO 1HR");

    const std::pair<AutoInterval, const char*> texts[] = {{AutoInterval::Hours6, "AUTO 6HRS"},
                                                          {AutoInterval::Hours12, "AUTO 12HRS"},
                                                          {AutoInterval::Hours24, "AUTO 24HRS"},
                                                          {AutoInterval::None, "AUTO OFF"}};
    for (const auto& [item, text] : texts) {
        ClickIntervalItem(s, item);
        SaveOUTfile2Click(s, panels);
        EXPECT_EQ(panels[0], text);
    }
    ClickSavePlotItem(s);
    ClickSaveOutItem(s);
    ClickClearItem(s);
    SaveOUTfile2Click(s, panels);
    EXPECT_EQ(panels, (AutoSavePanels{"AUTO OFF", "", "", "CLR", ""}));
}

struct Rig {
    OperatingSettings settings;
    FakeClock clock{kPlotTestTime};
    RegionalFormat regional;
    AutoSavePanels panels;
    AutoSaveSchedule schedule;
    bool suspended = false;
    int plotSaves = 0, outSaves = 0, clears = 0;
    bool plotOk = true, outOk = true;
    bool flagDuringSave = false;

    AutoSaveActions Actions() {
        return {[this] {
                    ++plotSaves;
                    flagDuringSave = suspended;
                    return plotOk;
                },
                [this] {
                    ++outSaves;
                    return outOk;
                },
                [this] { ++clears; }};
    }
    bool Check() { return schedule.Check(settings, clock, regional, suspended, Actions(), panels); }
    void At(int hour, int minute, int second = 0) {
        clock.local = {2024, 3, 9, hour, minute, second, 0};
    }
};

TEST(AutoSaveSchedule, SavesAfterTheIntervalAndCountsOnFromTheSave) {
    Rig rig;
    rig.settings.autoInterval = AutoInterval::Hour1;
    rig.regional.dateSeparator = '.';
    rig.regional.timeSeparator = '-';
    rig.At(10, 0);
    rig.schedule.Start(rig.settings, rig.clock, rig.regional, rig.panels);
    EXPECT_EQ(rig.panels[4], "Next AutoSave: 09.03.24 11-00 LT");

    rig.At(11, 0);
    EXPECT_FALSE(rig.Check()) << "due only when strictly later";
    rig.At(11, 0, 40);
    EXPECT_TRUE(rig.Check());
    EXPECT_TRUE(rig.flagDuringSave);
    EXPECT_FALSE(rig.suspended);
    EXPECT_EQ(rig.plotSaves, 1);
    EXPECT_EQ(rig.outSaves, 1);
    EXPECT_EQ(rig.clears, 0);
    EXPECT_EQ(rig.panels[4], "Next AutoSave: 09.03.24 12-00 LT");
    rig.At(11, 59);
    EXPECT_FALSE(rig.Check());

    rig.schedule.Stop(rig.panels);
    EXPECT_EQ(rig.panels[4], "");
    rig.At(13, 0);
    EXPECT_FALSE(rig.Check()) << "time spent stopped does not count";
}

TEST(AutoSaveSchedule, NoAutoSaveAndUncheckedGroup) {
    Rig rig;
    rig.settings.autoInterval = AutoInterval::None;
    rig.At(10, 0);
    rig.schedule.Start(rig.settings, rig.clock, rig.regional, rig.panels);
    EXPECT_EQ(rig.panels[4], "");
    rig.At(23, 0);
    EXPECT_FALSE(rig.Check());

    // No interval item checked: the next time is START itself, so every check saves.
    rig.settings.autoInterval = AutoInterval::Unset;
    rig.At(10, 0);
    rig.schedule.Start(rig.settings, rig.clock, rig.regional, rig.panels);
    EXPECT_EQ(rig.panels[4], "Next AutoSave: 09/03/24 10:00 LT");
    rig.At(10, 1, 1);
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
        rig.schedule.Start(rig.settings, rig.clock, rig.regional, rig.panels);
        rig.At(6, 1);
        EXPECT_TRUE(rig.Check());
        EXPECT_EQ(rig.clears, c.clears) << c.savePlot << c.saveOut << c.plotOk << c.outOk;
        EXPECT_EQ(rig.plotSaves, c.savePlot ? 1 : 0);
        EXPECT_EQ(rig.outSaves, c.saveOut ? 1 : 0);
        EXPECT_EQ(rig.panels[4], "Next AutoSave: 09/03/24 12:01 LT");
    }
}

}  // namespace
}  // namespace drevanto
