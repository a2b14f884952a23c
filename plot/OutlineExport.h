// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The outline export: the range plot as five closed polygons (layers 25 to 29) in a text file
// of 3627 CR LF lines that the receiver's display software draws. One operation serves the
// plain and dated menu commands and the autosave's timed export.

#include <cstdint>
#include <functional>
#include <string>

#include "Platform.h"
#include "RangePlot.h"
#include "SafeFile.h"
#include "Version.h"

namespace drevanto {

enum class OutlineCaller { Plain, Dated, Timed };

inline constexpr int kOutlineLineCount = 3627;

// "kelvadrome.out", "kelvadrome.yyyy-mm-dd.out" or "kelvadrome.yyyy-mm-dd.hh-nn.out".
std::string OutlineFileName(OutlineCaller caller, const DateTime& local);

// The whole file text for `fileName` (header line 2). Numbers are formatted with the
// operator's decimal separator and every "," is then turned into "." so the file always holds
// points. An entry whose distance is 0 or whose position is exactly 0,0 is an empty degree:
// written at home with d=0.0, so an outline exported after Clear does not redraw the previous
// period's shape.
std::string OutlineFileText(const RangePlot& plot, double homeLatitude, double homeLongitude,
                            const std::string& fileName, char decimalSeparator);

// What the export needs from its surroundings.
struct OutlineExportContext {
    const RangePlot& plot;
    double homeLatitude = 0.0;
    double homeLongitude = 0.0;
    std::string outlinesFolder;  // ends with a path separator
    const Clock& clock;
    const RegionalFormat& regional;
    Prompter& prompter;
    FileWriter& writer;
    // Told true when the export starts and false when it ends.
    std::function<void(bool running)> exportRunning;
};

// Exports the outline file. The caller suspends the feed intake around it. `exportRunning`
// hears true at the start and false on every path out, including the early ends (outlines
// folder missing for plain/dated, No at the overwrite question). A timed export creates a
// missing outlines folder and never asks. True when the file was written.
bool ExportOutlineFile(OutlineCaller caller, const OutlineExportContext& context);

}  // namespace drevanto
