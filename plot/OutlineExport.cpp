// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutlineExport.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "DataFiles.h"
#include "NumberFormat.h"
#include "TimeText.h"

namespace drevanto {
namespace {

struct LayerInfo {
    const char* comment;
    const char* type;
};

constexpr LayerInfo kLayers[5] = {
    {"{ Layer 25 = GND to 9999 ft }", "$TYPE=25"},
    {"{ Layer 26 = 10000 to 19999 ft }", "$TYPE=26"},
    {"{ Layer 27 = 20000 to 29999 ft }", "$TYPE=27"},
    {"{ Layer 28 = above 30000 ft }", "$TYPE=28"},
    {"{ Layer 29 = all data }", "$TYPE=29"},
};

// The entry as written: an empty degree is the home position with distance 0.
RangeEntry Written(const RangeEntry& entry, double homeLatitude, double homeLongitude) {
    const bool noPosition = entry.latitude == 0.0 && entry.longitude == 0.0;
    if (noPosition || entry.distanceNm == 0.0) return {0.0, homeLatitude, homeLongitude};
    return entry;
}

void CommasToPoints(std::string& line, std::size_t from) {
    std::replace(line.begin() + static_cast<std::ptrdiff_t>(from), line.end(), ',', '.');
}

void AppendPointLine(std::string& out, const RangeEntry& e, char separator) {
    const std::size_t start = out.size();
    out += TrimControls(FormatFixed(e.latitude, 7, 3, separator));
    out += '+';
    out += TrimControls(FormatFixed(e.longitude, 8, 3, separator));
    CommasToPoints(out, start);
    out += "\r\n";
}

void AppendDegreeComment(std::string& out, int degree, const RangeEntry& e, char separator) {
    const std::size_t start = out.size();
    out += "{               trk=";
    out += FormatZeroPadded(degree, 3);
    out += " - d=";
    AppendFixed(out, e.distanceNm, 5, 1, separator);
    out += '}';
    CommasToPoints(out, start);
    out += "\r\n";
}

}  // namespace

std::string OutlineFileName(OutlineCaller caller, const DateTime& local) {
    const FileDating dating = caller == OutlineCaller::Dated   ? FileDating::Day
                              : caller == OutlineCaller::Timed ? FileDating::Minute
                                                               : FileDating::Undated;
    return DatedFileName(kOutlineBaseName, dating, local, ".out");
}

std::string OutlineFileText(const RangePlot& plot, double homeLatitude, double homeLongitude,
                            const std::string& fileName, char decimalSeparator) {
    std::string out;
    out.reserve(5 * 725 * 48);
    out += "{ Drevanto - radar plot data - autocreated - ";
    out += kOutlineMaker;
    out += " }\r\n";
    out += "{ " + fileName + " }\r\n";
    for (int layer = 0; layer < 5; ++layer) {
        const auto entryAt = [&](int degree) {
            const RangeEntry raw =
                layer < kBands
                    ? plot[static_cast<std::size_t>(layer)][static_cast<std::size_t>(degree)]
                    : AllBandsEntry(plot, degree);
            return Written(raw, homeLatitude, homeLongitude);
        };
        out += kLayers[layer].comment;
        out += "\r\n";
        out += kLayers[layer].type;
        out += "\r\n";
        for (int d = 0; d < kDegrees; ++d) {
            const RangeEntry e = entryAt(d);
            AppendDegreeComment(out, d, e, decimalSeparator);
            AppendPointLine(out, e, decimalSeparator);
        }
        AppendPointLine(out, entryAt(0), decimalSeparator);  // closes the polygon
        out += "-1\r\n";
        out += "{ =============================}\r\n";
    }
    return out;
}

OutlineTarget FindOutlineTarget(OutlineCaller caller, const OutlineExportContext& context) {
    OutlineTarget target;
    if (!DirectoryExists(context.outlinesFolder)) {
        if (caller != OutlineCaller::Timed) {
            target.state = OutlineTargetState::FolderMissing;
            return target;
        }
        std::error_code ec;
        std::filesystem::create_directories(context.outlinesFolder, ec);
        // A folder that cannot be created makes the write fail, which is not reported.
    }
    target.fileName = OutlineFileName(
        caller, caller == OutlineCaller::Plain ? DateTime{} : context.clock.LocalNow());
    target.path = context.outlinesFolder + target.fileName;
    if (caller != OutlineCaller::Timed && FileExists(target.path)) {
        target.state = OutlineTargetState::FileExists;
    }
    return target;
}

Result<void> WriteOutlineFile(const OutlineTarget& target, const OutlineExportContext& context) {
    const std::string text =
        OutlineFileText(context.plot, context.homeLatitude, context.homeLongitude, target.fileName,
                        context.regional.decimalSeparator);
    return context.writer.ReplaceFile(target.path, text);
}

}  // namespace drevanto
