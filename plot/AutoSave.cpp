// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoSave.h"

#include <cmath>

#include "TimeText.h"

namespace drevanto {
namespace {

long long Milliseconds(double dayCount) {
    return std::llround(dayCount * 86400000.0);
}

}  // namespace

void ClickIntervalItem(OperatingSettings& settings, AutoInterval item) {
    settings.autoInterval = settings.autoInterval == item ? AutoInterval::Unset : item;
}

void ClickSavePlotItem(OperatingSettings& settings) {
    settings.autoSavePlot = !settings.autoSavePlot;
}
void ClickSaveOutItem(OperatingSettings& settings) {
    settings.autoSaveOut = !settings.autoSaveOut;
}
void ClickClearItem(OperatingSettings& settings) {
    settings.autoClear = !settings.autoClear;
}

void SaveOUTfile2Click(const OperatingSettings& settings, AutoSavePanels& panels) {
    switch (settings.autoInterval) {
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
            break;  // no item checked: the panel keeps its text
    }
    panels[1] = settings.autoSavePlot ? "PLOT" : "";
    panels[2] = settings.autoSaveOut ? "OUT" : "";
    panels[3] = settings.autoClear ? "CLR" : "";
}

double IntervalDays(AutoInterval interval) {
    switch (interval) {
        case AutoInterval::Hour1:
            return 1.0 / 24.0;
        case AutoInterval::Hours6:
            return 0.25;
        case AutoInterval::Hours12:
            return 0.5;
        case AutoInterval::Hours24:
            return 1.0;
        case AutoInterval::Unset:
        case AutoInterval::None:
            return 0.0;
    }
    return 0.0;
}

std::string NextAutoSaveText(double dayCount, const RegionalFormat& regional) {
    return "Next AutoSave: " + FormatDateTime("dd/mm/yy hh:nn", FromDayCount(dayCount), regional) +
           " LT";
}

void AutoSaveSchedule::Start(const OperatingSettings& settings, const Clock& clock,
                             const RegionalFormat& regional, AutoSavePanels& panels) {
    if (settings.autoInterval == AutoInterval::None) return;
    next_ = ToDayCount(clock.LocalNow()) + IntervalDays(settings.autoInterval);
    panels[4] = NextAutoSaveText(*next_, regional);
}

void AutoSaveSchedule::Stop(AutoSavePanels& panels) {
    next_.reset();
    panels[4].clear();
}

bool AutoSaveSchedule::Check(const OperatingSettings& settings, const Clock& clock,
                             const RegionalFormat& regional, bool& intakeSuspended,
                             const AutoSaveActions& actions, AutoSavePanels& panels) {
    if (settings.autoInterval == AutoInterval::None || !next_) return false;
    // Compared to the millisecond: day counts carry rounding noise in their last bits, and a
    // check at exactly the due time must not count as later.
    if (!(Milliseconds(ToDayCount(clock.LocalNow())) > Milliseconds(*next_))) return false;

    bool allSaved = true;
    intakeSuspended = true;
    if (settings.autoSavePlot && actions.savePlot) allSaved = actions.savePlot() && allSaved;
    if (settings.autoSaveOut && actions.saveOut) allSaved = actions.saveOut() && allSaved;
    intakeSuspended = false;

    next_ = ToDayCount(clock.LocalNow()) + IntervalDays(settings.autoInterval);
    // Clearing after a failed save would lose the period's data for good.
    if (settings.autoClear && allSaved && actions.clear) actions.clear();
    panels[4] = NextAutoSaveText(*next_, regional);
    return true;
}

}  // namespace drevanto
