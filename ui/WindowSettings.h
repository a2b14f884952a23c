// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window keeps of itself between runs: where it stood on the screen. It is stored in
// section "window" of the settings file as keys "top" and "left", read and written through the
// settings file's functions.

#include <string>

#include "SettingsFile.h"

namespace drevanto {

struct WindowSettings {
    int top = 100;
    int left = 100;
};

// The window's record from dataFolder + "kelvadrome.ini"; a missing file or key, or a value
// that is no integer, gives the default for that key.
WindowSettings ReadWindowSettings(const std::string& dataFolder);

// The record as the settings file's keys, in the order they are written.
IntegerKeys WindowSettingsKeys(const WindowSettings& settings);

}  // namespace drevanto
