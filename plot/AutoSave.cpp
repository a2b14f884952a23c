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

void ToggleAutoInterval(OperatingSettings& settings, AutoInterval interval) {
    settings.autoInterval = settings.autoInterval == interval ? AutoInterval::Unset : interval;
}

void ToggleAutoSavePlot(OperatingSettings& settings) {
    settings.autoSavePlot = !settings.autoSavePlot;
}
void ToggleAutoSaveOut(OperatingSettings& settings) {
    settings.autoSaveOut = !settings.autoSaveOut;
}
void ToggleAutoClear(OperatingSettings& settings) {
    settings.autoClear = !settings.autoClear;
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

void AutoSaveSchedule::Start(const OperatingSettings& settings, const Clock& clock) {
    if (settings.autoInterval == AutoInterval::None) return;
    next_ = ToDayCount(clock.LocalNow()) + IntervalDays(settings.autoInterval);
}

void AutoSaveSchedule::Stop() {
    next_.reset();
}

bool AutoSaveSchedule::Check(const OperatingSettings& settings, const Clock& clock,
                             const AutoSaveActions& actions) {
    if (settings.autoInterval == AutoInterval::None || !next_) return false;
    // Compared to the millisecond: day counts carry rounding noise in their last bits, and a
    // check at exactly the due time must not count as later.
    if (!(Milliseconds(ToDayCount(clock.LocalNow())) > Milliseconds(*next_))) return false;

    bool allSaved = true;
    if (settings.autoSavePlot && actions.savePlot) allSaved = actions.savePlot() && allSaved;
    if (settings.autoSaveOut && actions.saveOut) allSaved = actions.saveOut() && allSaved;

    next_ = ToDayCount(clock.LocalNow()) + IntervalDays(settings.autoInterval);
    // Clearing after a failed save would lose the period's data for good.
    if (settings.autoClear && allSaved && actions.clear) actions.clear();
    return true;
}

}  // namespace drevanto
