// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The recordings drevanto-replay reads: their sizes, their text through the engine's intake,
// and once more line by line for the range data of a window.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FeedEngine.h"
#include "FeedLines.h"
#include "OperatingSettings.h"
#include "Platform.h"
#include "ReplayResults.h"

namespace drevanto {

// The uncompressed size of every input, for the progress lines; nothing (with the reason on
// stderr) when one cannot be read.
std::optional<std::vector<long long>> InputSizes(const std::vector<std::string>& inputs);

// Gives each input to the engine's intake in pieces of `chunk` bytes; the end of each input
// ends its last line, as a closed connection does. Inputs of more than 4 MiB report every
// tenth on stderr. False (with the reason on stderr) when an input cannot be read.
// `lineClock`, when given, observes every line of the same text.
// `beforeInput`, when given, is called with each input's index before its text.
bool IngestFeeds(FeedEngine& engine, const std::vector<std::string>& inputs,
                 const std::vector<long long>& sizes, std::size_t chunk,
                 LineClock* lineClock = nullptr,
                 const std::function<void(std::size_t)>& beforeInput = {});

// The time of the first frame of the recording `input` when it is a Beast recording (by its
// first bytes, or `format`): `start` when given, else the file's modification time minus the
// span of its 12 MHz counter. Nothing for SBS-1 text or a file that cannot be read.
std::optional<double> BeastRecordingStart(const std::string& input, FeedFormat format,
                                          std::optional<double> start);

// The range data of the positions whose line time is at least `notBefore`: the inputs
// replayed once more, line by line, into a second engine that makes the same judgements (the
// plausibility gate sees every position) but keeps only those positions. False (with the
// reason on stderr) when an input cannot be read.
// How the inputs are read: the stream format asked for, the Beast decoder's options and, per
// input, the time of a Beast recording's first frame (nothing for SBS-1 text).
struct InputDecoding {
    FeedFormat format = FeedFormat::Detect;
    ModeSOptions options;
    std::function<std::optional<double>(std::size_t input)> beastStart;
};
bool WindowedPlot(const OperatingSettings& settings, const FeedEngine& whole, const Clock& clock,
                  const std::vector<std::string>& inputs, double startTime, double notBefore,
                  const InputDecoding& decoding, WindowedRange& windowed);

}  // namespace drevanto
