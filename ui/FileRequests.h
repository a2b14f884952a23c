// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window's file dialogs ask for: the map export's save dialog and the theoretical
// range's open dialog.

#include <string>

#include "Platform.h"
#include "Station.h"

namespace drevanto {

// The save dialog of "Export map as KML..." / "Export map as GeoJSON...": opens in the outlines
// folder and suggests "kelvadrome.kml" / "kelvadrome.geojson".
SaveFileRequest MapExportRequest(MapFormat format, const std::string& outlinesFolder);

// The open dialog of "Load theoretical range...": opens in the data folder, JSON files.
OpenFileRequest TheoreticalRangeRequest(const std::string& dataFolder);

}  // namespace drevanto
