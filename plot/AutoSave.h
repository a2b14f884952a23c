// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The autosave schedule: the AutoSave menu's check marks (kept in OperatingSettings), the five
// indicator panels of the lower status bar, and the schedule that saves the range plot every
// 1, 6, 12 or 24 hours while the feed runs, counted from START and from the end of each save.

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "OperatingSettings.h"
#include "Platform.h"

namespace drevanto {

// Panels 0 to 4 of the lower status bar.
using AutoSavePanels = std::array<std::string, 5>;

// The menu's interval radio items: clicking the checked item unchecks it and leaves no item
// of the group checked (Unset); clicking another checks it alone. Ignored while locked.
void ClickIntervalItem(OperatingSettings& settings, AutoInterval item);
// The three check items toggle their own marks.
void ClickSavePlotItem(OperatingSettings& settings);
void ClickSaveOutItem(OperatingSettings& settings);
void ClickClearItem(OperatingSettings& settings);

// Rewrites panels 0 to 3 from the check marks; panel 0 is unchanged when no interval item is
// checked.
void SaveOUTfile2Click(const OperatingSettings& settings, AutoSavePanels& panels);

// The length of an interval in days; 0 for Unset and None.
double IntervalDays(AutoInterval interval);

// "Next AutoSave: dd/mm/yy hh:nn LT" with the locale's date and time separators.
std::string NextAutoSaveText(double dayCount, const RegionalFormat& regional);

// What an autosave does. The saves report whether they wrote their files.
struct AutoSaveActions {
    std::function<bool()> savePlot;  // SavePlotFile with the timed naming
    std::function<bool()> saveOut;   // the timed outline export
    std::function<void()> clear;     // ClearRangePlot without a question
};

class AutoSaveSchedule {
  public:
    // At START once connected: with an interval item other than "No auto save" checked (or
    // none checked), the next time becomes now plus the interval and panel 4 shows it.
    void Start(const OperatingSettings& settings, const Clock& clock,
               const RegionalFormat& regional, AutoSavePanels& panels);

    // At STOP: panel 4 emptied, the next time forgotten.
    void Stop(AutoSavePanels& panels);

    // The housekeeping step's check. When due: raises the intake-suspend flag, runs the
    // checked saves, lowers the flag, sets the next time from the clock read again, clears the
    // store when "Clear data on AutoSave" is checked and every requested save succeeded (with
    // no save item checked it clears), and rewrites panel 4. True when an autosave ran.
    bool Check(const OperatingSettings& settings, const Clock& clock,
               const RegionalFormat& regional, bool& intakeSuspended,
               const AutoSaveActions& actions, AutoSavePanels& panels);

    std::optional<double> NextDayCount() const { return next_; }

  private:
    std::optional<double> next_;
};

}  // namespace drevanto
