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
    FileWriter& writer;
    // Told true when the export starts and false when it ends (the caller that decides on the
    // target tells it, around its questions and the write).
    std::function<void(bool running)> exportRunning;
};

// Where an export would write, and what stands in its way. The library asks nothing: the
// caller decides what a missing folder or an existing file means.
enum class OutlineTargetState {
    Ready,          // nothing in the way
    FolderMissing,  // the outlines folder is missing (plain and dated exports only)
    FileExists,     // a file of that name is there (plain and dated exports only)
};
struct OutlineTarget {
    OutlineTargetState state = OutlineTargetState::Ready;
    std::string fileName;  // the name alone, e.g. "kelvadrome.out"
    std::string path;      // in the outlines folder
};

// What the operator is told when the outlines folder of a plain or dated export is missing.
inline constexpr const char* kOutlinesFolderMissingText = "Cannot find outlines folder";

// The target of an export, reading the local clock once. A timed export creates a missing
// outlines folder and replaces an existing file, so it is always Ready (a folder that cannot
// be created makes the write fail).
OutlineTarget FindOutlineTarget(OutlineCaller caller, const OutlineExportContext& context);

// Writes the outline file to `target.path`, replacing what is there. The caller suspends the
// feed intake around the export. True when the file was written.
Result<void> WriteOutlineFile(const OutlineTarget& target, const OutlineExportContext& context);

}  // namespace drevanto
