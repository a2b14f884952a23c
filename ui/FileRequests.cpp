// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileRequests.h"

#include "DataFiles.h"

namespace drevanto {

SaveFileRequest MapExportRequest(MapFormat format, const std::string& outlinesFolder) {
    SaveFileRequest request;
    request.initialFolder = outlinesFolder;
    if (format == MapFormat::Kml) {
        request.caption = "Export map as KML";
        request.suggestedName = std::string(kOutlineBaseName) + ".kml";
        request.filter = "KML files|*.kml";
        request.defaultExtension = "kml";
    } else {
        request.caption = "Export map as GeoJSON";
        request.suggestedName = std::string(kOutlineBaseName) + ".geojson";
        request.filter = "GeoJSON files|*.geojson";
        request.defaultExtension = "geojson";
    }
    return request;
}

OpenFileRequest TheoreticalRangeRequest(const std::string& dataFolder) {
    OpenFileRequest request;
    request.initialFolder = dataFolder;
    request.filter = "Theoretical range (upintheair.json)|*.json";
    request.defaultExtension = "json";
    return request;
}

}  // namespace drevanto
