// SPDX-License-Identifier: GPL-3.0-or-later
#include "StationIndicators.h"

#include "TimeText.h"

namespace drevanto {

std::string NextAutoSaveText(double dayCount, const RegionalFormat& regional) {
    return "Next AutoSave: " + FormatDateTime("dd/mm/yy hh:nn", FromDayCount(dayCount), regional) +
           " LT";
}

void FillAutoSavePanels(const AutoSaveState& state, const RegionalFormat& regional,
                        AutoSavePanels& panels) {
    switch (state.interval) {
        case AutoInterval::None:
            panels[0] = "AUTO OFF";
            break;
        case AutoInterval::Hour1:
            panels[0] = "AUTO 1HR";
            break;
        case AutoInterval::Hours6:
            panels[0] = "AUTO 6HRS";
            break;
        case AutoInterval::Hours12:
            panels[0] = "AUTO 12HRS";
            break;
        case AutoInterval::Hours24:
            panels[0] = "AUTO 24HRS";
            break;
        case AutoInterval::Unset:
            break;  // no item chosen: the panel keeps its text
    }
    panels[1] = state.savePlot ? "PLOT" : "";
    panels[2] = state.saveOut ? "OUT" : "";
    panels[3] = state.clear ? "CLR" : "";
    panels[4] = state.next ? NextAutoSaveText(*state.next, regional) : "";
}

AutoInterval ClickedInterval(AutoInterval current, AutoInterval clicked) {
    return current == clicked ? AutoInterval::Unset : clicked;
}

}  // namespace drevanto
