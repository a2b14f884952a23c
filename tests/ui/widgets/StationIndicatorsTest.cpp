// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "StationIndicators.h"
#include "TimeText.h"

namespace drevanto {
namespace {

// ClickedInterval takes the current choice and the clicked item and returns the new choice; panel
// order is interval text, PLOT, OUT, CLR, then the next-save line, and a flag that is off leaves
// its panel empty.
TEST(AutoSavePanels, RadioGroupCanBeLeftEmptyAndPanelsFollowTheChoices) {
    const RegionalFormat regional;
    AutoSaveState state;
    state.savePlot = true;
    state.saveOut = true;
    AutoSavePanels panels;
    FillAutoSavePanels(state, regional, panels);
    // With no interval picked yet, panel 0 reads AUTO OFF.
    EXPECT_EQ(panels, (AutoSavePanels{"AUTO OFF", "PLOT", "OUT", "", ""}));

    state.interval = ClickedInterval(state.interval, AutoInterval::Hour1);
    EXPECT_EQ(state.interval, AutoInterval::Hour1);
    FillAutoSavePanels(state, regional, panels);
    EXPECT_EQ(panels[0], "AUTO 1HR");
    // Clicking the chosen item leaves none chosen; panel 0 keeps its text.
    state.interval = ClickedInterval(state.interval, AutoInterval::Hour1);
    EXPECT_EQ(state.interval, AutoInterval::Unset);
    FillAutoSavePanels(state, regional, panels);
    EXPECT_EQ(panels[0], "AUTO 1HR");

    const std::pair<AutoInterval, const char*> texts[] = {{AutoInterval::Hours6, "AUTO 6HRS"},
                                                          {AutoInterval::Hours12, "AUTO 12HRS"},
                                                          {AutoInterval::Hours24, "AUTO 24HRS"},
                                                          {AutoInterval::None, "AUTO OFF"}};
    // Each click names an item other than the current choice, so it selects that item; the first
    // click starts from Unset, and the last, None, brings back AUTO OFF.
    for (const auto& [item, text] : texts) {
        state.interval = ClickedInterval(state.interval, item);
        FillAutoSavePanels(state, regional, panels);
        EXPECT_EQ(panels[0], text);
    }
    state.savePlot = false;
    state.saveOut = false;
    state.clear = true;
    // The loop left None chosen, so panel 0 reads AUTO OFF, and CLR is the only flag shown.
    FillAutoSavePanels(state, regional, panels);
    EXPECT_EQ(panels, (AutoSavePanels{"AUTO OFF", "", "", "CLR", ""}));
}

TEST(AutoSavePanels, TheLastPanelShowsTheNextTimeWithTheLocaleSeparators) {
    RegionalFormat regional;
    regional.dateSeparator = '.';
    regional.timeSeparator = '-';
    AutoSaveState state;
    state.interval = AutoInterval::Hour1;
    state.next = ToDayCount(DateTime{2024, 3, 9, 11, 0, 0, 0});
    AutoSavePanels panels;
    FillAutoSavePanels(state, regional, panels);
    // The expected text reads day.month.two-digit-year then hour-minute, each with its regional
    // separator, so 2024-03-09 11:00 becomes 09.03.24 11-00.
    EXPECT_EQ(panels[4], "Next AutoSave: 09.03.24 11-00 LT");
    // With no next time the last panel is blank, even though Hour1 is still chosen.
    state.next.reset();
    FillAutoSavePanels(state, regional, panels);
    EXPECT_EQ(panels[4], "");
}

TEST(FeedLamp, YellowWhileAnOutlineExportRunsLimeOtherwise) {
    EXPECT_EQ(LampColour(true), 0xFFFF00u);
    EXPECT_EQ(LampColour(false), 0x00FF00u);
}

}  // namespace
}  // namespace drevanto
