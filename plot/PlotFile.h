// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plot file: the range plot kept between runs as three raw files in the data folder that
// share one base name. base + ".dat" is the 34,560-byte store, base + ".max" the 40-byte max
// distance record, base + ".hex" one CR LF line with the max distance Mode-S id.
//
// Every caller suspends the feed intake around a save or load, so that feed text arriving
// while a question or the file dialog is open is discarded. The library asks nothing: it says
// what is there and does what it is told.

#include <string>

#include "Platform.h"
#include "RangePlot.h"
#include "SafeFile.h"

namespace drevanto {

enum class PlotNaming { Default, Dated, Timed };

// What the open-file dialog offers when the operator picks a plot file to load.
inline constexpr const char* kPlotPickFilter = "Kelvadrome1 plot files|*.max";
inline constexpr const char* kPlotPickExtension = "max";

// "kelvadrome1", "kelvadrome1.yyyy-mm-dd" or "kelvadrome1.yyyy-mm-dd.hh-nn".
std::string PlotBaseName(PlotNaming naming, const DateTime& local);

// Writes the three files under the naming's base name in `dataFolder` (which ends with a path
// separator), reading the local clock once. Each file replaces its predecessor as one step: a
// failed write leaves the previous file intact and does not keep the next file from being
// written. True when all three were written.
bool SavePlotFile(PlotNaming naming, const RangePlotStore& store, const std::string& dataFolder,
                  const Clock& clock, FileWriter& writer);

// The base name of a picked plot file: its name without the folder (the files are always
// taken from the data folder), its first ".max" (exact letter case) removed.
std::string PlotBaseOfPickedFile(const std::string& pickedPath);

// Whether the plot file `base` is in `dataFolder`: its ".dat" is there. Whether to load it is
// the caller's decision (the window asks the operator first).
bool PlotFileExists(const std::string& dataFolder, const std::string& base);

// Loads the plot file `base` from `dataFolder` into `store`. A missing ".dat" changes nothing;
// a missing ".max" or ".hex" leaves that part as it was. After the record is loaded the five
// value texts are rebuilt with the load formats (point always). True when the ".dat" was read.
bool LoadPlotFile(const std::string& base, RangePlotStore& store, const std::string& dataFolder);

// The five value boxes of the "Max distance" group from the record ("%6.2f", "%7.2f",
// "%5.0f", "%5.1f", "%5.1f", blanks stripped, point as decimal separator). The Mode-S id is
// left as it is.
void SetMaxDistanceTextsFromRecord(MaxDistanceTexts& texts, const MaxDistanceRecord& record);

}  // namespace drevanto
