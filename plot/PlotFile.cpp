// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlotFile.h"

#include "DataFiles.h"
#include "NumberFormat.h"
#include "TimeText.h"

namespace drevanto {
namespace {

constexpr const char* kDefaultBase = kPlotBaseName;

// Number text for a "Max distance" box: formatted, blanks stripped, point as separator.
std::string BoxText(double value, int width, int decimals) {
    return std::string(TrimControls(FormatFixed(value, width, decimals, '.')));
}

// The first line of a text file: up to the first CR or LF.
std::string FirstLine(const std::string& text) {
    const auto end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

std::string PlotBaseName(PlotNaming naming, const DateTime& local) {
    const FileDating dating = naming == PlotNaming::Dated   ? FileDating::Day
                              : naming == PlotNaming::Timed ? FileDating::Minute
                                                            : FileDating::Undated;
    return DatedFileName(kDefaultBase, dating, local);
}

bool SavePlotFile(PlotNaming naming, const RangePlotStore& store, const std::string& dataFolder,
                  const Clock& clock, FileWriter& writer) {
    const std::string base =
        dataFolder +
        PlotBaseName(naming, naming == PlotNaming::Default ? DateTime{} : clock.LocalNow());
    // Three independent steps: a failure in one does not keep the next from running.
    const bool dat =
        static_cast<bool>(writer.ReplaceFile(base + ".dat", RangePlotBytes(store.rangePlot)));
    const bool max =
        static_cast<bool>(writer.ReplaceFile(base + ".max", MaxRecordBytes(store.maxDistance)));
    const bool hex =
        static_cast<bool>(writer.ReplaceFile(base + ".hex", store.texts.modeS + "\r\n"));
    return dat && max && hex;
}

void SetMaxDistanceTextsFromRecord(MaxDistanceTexts& texts, const MaxDistanceRecord& record) {
    texts.latitude = BoxText(record.latitude, 6, 2);
    texts.longitude = BoxText(record.longitude, 7, 2);
    texts.altitude = BoxText(record.altitude, 5, 0);
    texts.distance = BoxText(record.distanceNm, 5, 1);
    texts.track = BoxText(record.course, 5, 1);
}

std::string PlotBaseOfPickedFile(const std::string& pickedPath) {
    const auto slash = pickedPath.find_last_of('/');
    std::string base = slash == std::string::npos ? pickedPath : pickedPath.substr(slash + 1);
    const auto ext = base.find(".max");  // exact letter case
    if (ext != std::string::npos) base.erase(ext, 4);
    return base;
}

bool PlotFileExists(const std::string& dataFolder, const std::string& base) {
    return FileExists(dataFolder + base + ".dat");
}

bool LoadPlotFile(const std::string& base, RangePlotStore& store, const std::string& dataFolder) {
    const std::string path = dataFolder + base;
    if (!FileExists(path + ".dat")) return false;
    const auto dat = ReadFileBytes(path + ".dat", kRangePlotBytes);
    if (dat) LoadRangePlotBytes(store.rangePlot, *dat);
    if (FileExists(path + ".max")) {
        if (const auto max = ReadFileBytes(path + ".max", kMaxRecordBytes)) {
            LoadMaxRecordBytes(store.maxDistance, *max);
            SetMaxDistanceTextsFromRecord(store.texts, store.maxDistance);
        }
    }
    if (FileExists(path + ".hex")) {
        // The id is a short line; a generous cap keeps a stray large file from being read whole.
        if (const auto hex = ReadFileBytes(path + ".hex", 64 * 1024)) {
            store.texts.modeS = FirstLine(*hex);
        }
    }
    return dat.has_value();
}

}  // namespace drevanto
