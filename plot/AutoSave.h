// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The autosave schedule: the operator's autosave choices (kept in OperatingSettings), the state
// they and the schedule make up, and the schedule that saves the range plot every 1, 6, 12 or
// 24 hours while the feed runs, counted from START and from the end of each save.

#include <functional>
#include <optional>
#include <string>

#include "OperatingSettings.h"
#include "Platform.h"

namespace drevanto {

// Choosing an interval: choosing the chosen one again leaves none chosen (Unset); choosing
// another makes it the only one.
void ToggleAutoInterval(OperatingSettings& settings, AutoInterval interval);
// The three other choices are switched on and off.
void ToggleAutoSavePlot(OperatingSettings& settings);
void ToggleAutoSaveOut(OperatingSettings& settings);
void ToggleAutoClear(OperatingSettings& settings);

// The length of an interval in days; 0 for Unset and None.
double IntervalDays(AutoInterval interval);

// What an autosave does. The saves report whether they wrote their files.
struct AutoSaveActions {
    std::function<bool()> savePlot;  // SavePlotFile with the timed naming
    std::function<bool()> saveOut;   // the timed outline export
    std::function<void()> clear;     // ClearRangePlot without a question
};

class AutoSaveSchedule {
  public:
    // At START once connected: with an interval other than "No auto save" chosen (or none
    // chosen), the next time becomes now plus the interval.
    void Start(const OperatingSettings& settings, const Clock& clock);

    // At STOP: the next time forgotten.
    void Stop();

    // The housekeeping step's check. When due: runs the chosen saves (the caller keeps the
    // feed intake suspended meanwhile), sets the next time from the clock read again, and
    // clears the store when "Clear data on AutoSave" is chosen and every requested save
    // succeeded (with no save chosen it clears). True when an autosave ran.
    bool Check(const OperatingSettings& settings, const Clock& clock,
               const AutoSaveActions& actions);

    std::optional<double> NextDayCount() const { return next_; }

  private:
    std::optional<double> next_;
};

}  // namespace drevanto
