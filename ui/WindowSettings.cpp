// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowSettings.h"

namespace drevanto {

WindowSettings ReadWindowSettings(const std::string& dataFolder) {
    IntegerKeys keys = WindowSettingsKeys(WindowSettings{});
    ReadIntegerKeys(dataFolder, keys);
    return {keys.keys[0].second, keys.keys[1].second};
}

IntegerKeys WindowSettingsKeys(const WindowSettings& settings) {
    return {"window", {{"top", settings.top}, {"left", settings.left}}};
}

}  // namespace drevanto
