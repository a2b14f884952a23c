// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the window shows the station's state: the five autosave panels of the upper status bar,
// the AutoSave menu's radio rule and the feed lamp's colours. Plain functions, no widgets.

#include <array>
#include <cstdint>
#include <string>

#include "Platform.h"
#include "Station.h"

namespace drevanto {

// Panels 0 to 4 of the autosave status bar.
using AutoSavePanels = std::array<std::string, 5>;

// "Next AutoSave: dd/mm/yy hh:nn LT" with the locale's date and time separators.
std::string NextAutoSaveText(double dayCount, const RegionalFormat& regional);

// Rewrites the panels from the autosave state: panel 0 the interval (unchanged when none is
// chosen), panels 1 to 3 "PLOT", "OUT" and "CLR" for the chosen saves and the clear, panel 4
// the next autosave time (empty when none is due).
void FillAutoSavePanels(const AutoSaveState& state, const RegionalFormat& regional,
                        AutoSavePanels& panels);

// The interval radio group: clicking the chosen item leaves none chosen (Unset); clicking
// another chooses it alone.
AutoInterval ClickedInterval(AutoInterval current, AutoInterval clicked);

// The feed lamp's on-colour (RGB): yellow while an outline export runs, lime otherwise.
inline constexpr std::uint32_t kLampExportColour = 0xFFFF00;
inline constexpr std::uint32_t kLampFeedColour = 0x00FF00;
inline constexpr std::uint32_t LampColour(bool outlineExportRunning) {
    return outlineExportRunning ? kLampExportColour : kLampFeedColour;
}

}  // namespace drevanto
