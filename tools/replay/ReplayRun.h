// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run of drevanto-replay: the start check, the feeds through the engine (ReplayInput.h), then
// the result files and the summary line (ReplayResults.h).

#include <optional>
#include <string>
#include <vector>

#include "FeedEngine.h"
#include "FeedLines.h"
#include "OperatingSettings.h"
#include "Platform.h"
#include "ReplayInput.h"
#include "ReplayOptions.h"
#include "ReplayResults.h"

namespace drevanto {

// The operating settings a run uses, or what to print instead (with the usage when
// `showUsage`). The home position goes through the window's START check, with its messages.
struct ReplaySettings {
    std::optional<OperatingSettings> settings;
    std::string message;
    bool showUsage = false;
};
ReplaySettings SettingsFromOptions(const ReplayOptions& options, const RegionalFormat& regional);

// The whole run after the arguments were read; returns the exit code.
int RunReplay(const ReplayOptions& options);

}  // namespace drevanto
