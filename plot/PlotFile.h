// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plot file: the range plot kept between runs as three raw files in the data folder that
// share one base name. base + ".dat" is the 34,560-byte store, base + ".max" the 40-byte max
// distance record, base + ".hex" one CR LF line with the max distance Mode-S id.
//
// Every caller suspends the feed intake around a save or load, so that feed text arriving
// while a question or the file dialog is open is discarded.

#include <string>

#include "Platform.h"
#include "RangePlot.h"
#include "SafeFile.h"

namespace drevanto {

enum class PlotNaming { Default, Dated, Timed };
// Default: the default file after the reload question; Unasked: the default file without a
// question (a program without an operator); Picked: the file the open-file dialog names.
enum class PlotLoadMode { Default, Unasked, Picked };

// "kelvadrome1", "kelvadrome1.yyyy-mm-dd" or "kelvadrome1.yyyy-mm-dd.hh-nn".
std::string PlotBaseName(PlotNaming naming, const DateTime& local);

// Writes the three files under the naming's base name in `dataFolder` (which ends with a path
// separator), reading the local clock once. Each file replaces its predecessor as one step: a
// failed write leaves the previous file intact and does not keep the next file from being
// written. True when all three were written.
bool SavePlotFile(PlotNaming naming, const RangePlotStore& store, const std::string& dataFolder,
                  const Clock& clock, FileWriter& writer);

// Loads a plot file from `dataFolder` into `store`. Default mode asks the reload question
// (caption: the base name), unasked mode does not; picked mode shows the open-file dialog and
// takes the picked file's name with its first ".max" removed, always looking in the data
// folder. A missing ".dat" ends silently; a missing ".max" or ".hex" leaves that part as it was.
// After the record is loaded the five value texts are rebuilt with the load formats (point always).
// True when the ".dat" was read.
bool LoadPlotFile(PlotLoadMode mode, RangePlotStore& store, const std::string& dataFolder,
                  Prompter& prompter, FileDialog& dialog);

// The five value boxes of the "Max distance" group from the record ("%6.2f", "%7.2f",
// "%5.0f", "%5.1f", "%5.1f", blanks stripped, point as decimal separator). The Mode-S id is
// left as it is.
void SetMaxDistanceTextsFromRecord(MaxDistanceTexts& texts, const MaxDistanceRecord& record);

}  // namespace drevanto
