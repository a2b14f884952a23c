// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run of drevanto-replay: the start check, the feeds through the engine, the result files
// and the summary line.

#include <optional>
#include <string>
#include <vector>

#include "FeedEngine.h"
#include "FeedLines.h"
#include "OperatingSettings.h"
#include "Platform.h"
#include "ReplayOptions.h"

namespace drevanto {

// The operating settings a run uses, or what to print instead (with the usage when
// `showUsage`). The home position goes through the window's START check, with its messages.
struct ReplaySettings {
    std::optional<OperatingSettings> settings;
    std::string message;
    bool showUsage = false;
};
ReplaySettings SettingsFromOptions(const ReplayOptions& options, const RegionalFormat& regional);

// Gives each input to the engine's intake in pieces of `chunk` bytes; the end of each input
// ends its last line, as a closed connection does. Inputs of more than 4 MiB report every
// tenth on stderr. False (with the reason on stderr) when an input cannot be read.
// `lineClock`, when given, observes every line of the same text.
bool IngestFeeds(FeedEngine& engine, const std::vector<std::string>& inputs,
                 const std::vector<long long>& sizes, std::size_t chunk,
                 LineClock* lineClock = nullptr);

// The range data of a window: the plot store, who set each entry, the heatmap's cells.
struct WindowedRange {
    RangePlotStore store;
    RecordOwners owners;
    std::vector<HeatCell> cells;
};

// The range data of the positions whose line time is at least `notBefore`: the inputs
// replayed once more, line by line, into a second engine that makes the same judgements (the
// plausibility gate sees every position) but keeps only those positions. False (with the
// reason on stderr) when an input cannot be read.
bool WindowedPlot(const OperatingSettings& settings, const FeedEngine& whole, const Clock& clock,
                  const std::vector<std::string>& inputs, double startTime, double notBefore,
                  WindowedRange& windowed);

// range.json's "window": "all" for the whole plot, else "<HOURS>h" ("7d" for 168 hours).
std::string ReplayWindowName(const std::optional<int>& windowHours);

// "total POSITIONS, ignored IGNORED, max distance NM NM (MODE-S ID)" and a line end; with the
// plausibility gate on, ", rejected REJECTED" follows the ignored count.
std::string SummaryLine(const FeedEngine& engine);

// The whole run after the arguments were read; returns the exit code.
int RunReplay(const ReplayOptions& options);

}  // namespace drevanto
