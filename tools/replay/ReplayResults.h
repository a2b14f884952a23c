// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a run of drevanto-replay leaves behind: the plot file, the outline file, the flight
// list, the range documents and maps, and the summary line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FeedEngine.h"
#include "FileQuestions.h"
#include "OperatingSettings.h"
#include "Platform.h"
#include "ReplayOptions.h"
#include "TheoreticalRange.h"

namespace drevanto {

// The range data of a window: the plot store, who set each entry, the heatmap's cells.
struct WindowedRange {
    RangePlotStore store;
    RecordOwners owners;
    std::vector<HeatCell> cells;
};

// range.json's "window": "all" for the whole plot, else "<HOURS>h" ("7d" for 168 hours).
std::string ReplayWindowName(const std::optional<int>& windowHours);

// The plot file, and the outline file and the flight list when asked for. False (with the
// reason on stderr) when one could not be written; the others are written all the same.
bool WritePlotResults(const FeedEngine& engine, const ReplayOptions& options,
                      const OperatingSettings& settings, const Clock& clock,
                      const RegionalFormat& regional, FileQuestions& questions, FileWriter& writer);

// Whether any range document or map was asked for.
bool WantsRangeFiles(const ReplayOptions& options);

// The range documents and maps asked for, of `range` (the whole plot, or the window's). False
// (with the reason on stderr) when one could not be written; the others are written all the
// same.
bool WriteRangeFiles(const ReplayOptions& options, const OperatingSettings& settings,
                     const WindowedRange& range, const FeedEngine& engine,
                     const std::optional<TheoreticalRange>& theoretical, std::int64_t updatedUnix,
                     FileWriter& writer);

// "total POSITIONS, ignored IGNORED, max distance NM NM (MODE-S ID)" and a line end; with the
// plausibility gate on, ", rejected REJECTED" follows the ignored count.
std::string SummaryLine(const FeedEngine& engine);

// Adds the run's quality cells (per UTC day of the line times) to the quality file in the data
// folder, and with --quality-json writes quality.json of the run's days alone. False (with the
// reason on stderr) when a file could not be written.
bool WriteQualityResults(const FeedEngine& engine, const ReplayOptions& options,
                         const OperatingSettings& settings,
                         const std::optional<TheoreticalRange>& theoretical, std::int64_t nowUnix,
                         FileWriter& writer);

}  // namespace drevanto
