// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReplayResults.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <system_error>

#include "MapExport.h"
#include "NumberFormat.h"
#include "OutlineExport.h"
#include "PlotFile.h"
#include "RangeDocuments.h"
#include "RangeSnapshot.h"
#include "SettingsFile.h"
#include "WebRequest.h"

namespace drevanto {
namespace {

bool WriteOutline(const FeedEngine& engine, const OperatingSettings& settings, const Clock& clock,
                  const RegionalFormat& regional, FileQuestions& questions, FileWriter& writer) {
    std::error_code ec;
    std::filesystem::create_directories(settings.outlinesFolder, ec);
    const OutlineExportContext context{engine.Plot().rangePlot,
                                       HomeFigure(settings.homeLatitude),
                                       HomeFigure(settings.homeLongitude),
                                       settings.outlinesFolder,
                                       clock,
                                       regional,
                                       writer,
                                       {}};
    return ExportOutlineFile(OutlineCaller::Plain, context, questions);
}

bool WriteFlights(const FeedEngine& engine, const std::string& path, FileWriter& writer) {
    WebRequestOptions listOptions;
    listOptions.noposFlag = "1";
    listOptions.flagsFlag = "1";
    listOptions.statsFlag = "1";
    const Result<std::string> list = BuildDelimitedList(engine.Flights(), listOptions);
    return list && writer.ReplaceFile(path, *list.value);
}

// range.json's content for the range data of a run; it refers to `range` and `owners`.
RangeJsonInput RangeJsonOfRun(const ReplayOptions& options, const OperatingSettings& settings,
                              const WindowedRange& range, std::span<const RangeOwner> owners,
                              const FeedEngine& engine,
                              const std::optional<TheoreticalRange>& theoretical,
                              std::int64_t updatedUnix) {
    const RangePlot& plot = range.store.rangePlot;
    RangeJsonInput input{plot};
    input.max = range.store.maxDistance;
    input.maxModeS = range.store.texts.modeS;
    input.siteLatitude = HomeFigure(settings.homeLatitude);
    input.siteLongitude = HomeFigure(settings.homeLongitude);
    input.updatedUnix = updatedUnix;
    input.window = ReplayWindowName(options.windowHours);
    input.rejected = engine.RangeCounts().rejected;
    input.owners = owners;
    if (theoretical) {
        for (const TheoreticalRing& ring : theoretical->rings) {
            input.theoretical.push_back({ring.altFt, ring.band, TheoreticalShare(ring, plot)});
        }
    }
    return input;
}

}  // namespace

std::string ReplayWindowName(const std::optional<int>& windowHours) {
    if (!windowHours) return "all";
    if (*windowHours == 168) return "7d";
    return std::to_string(*windowHours) + "h";
}

bool WritePlotResults(const FeedEngine& engine, const ReplayOptions& options,
                      const OperatingSettings& settings, const Clock& clock,
                      const RegionalFormat& regional, FileQuestions& questions,
                      FileWriter& writer) {
    bool ok = SavePlotFile(PlotNaming::Default, engine.Plot(), settings.dataFolder, clock, writer);
    if (!ok) std::fprintf(stderr, "drevanto-replay: could not write the plot file\n");
    if (!options.outlinesDir.empty() &&
        !WriteOutline(engine, settings, clock, regional, questions, writer)) {
        std::fprintf(stderr, "drevanto-replay: could not write the outline file\n");
        ok = false;
    }
    if (!options.flightsFile.empty() && !WriteFlights(engine, options.flightsFile, writer)) {
        std::fprintf(stderr, "drevanto-replay: could not write %s\n", options.flightsFile.c_str());
        ok = false;
    }
    return ok;
}

bool WantsRangeFiles(const ReplayOptions& options) {
    return !options.kmlFile.empty() || !options.geoJsonFile.empty() ||
           !options.outlineJsonFile.empty() || !options.rangeJsonFile.empty() ||
           !options.heatmapJsonFile.empty();
}

bool WriteRangeFiles(const ReplayOptions& options, const OperatingSettings& settings,
                     const WindowedRange& range, const FeedEngine& engine,
                     const std::optional<TheoreticalRange>& theoretical, std::int64_t updatedUnix,
                     FileWriter& writer) {
    const RangePlot& plot = range.store.rangePlot;
    const std::vector<RangeOwner> owners = RangeOwnersOf(range.owners, plot);
    const double lat = HomeFigure(settings.homeLatitude);
    const double lon = HomeFigure(settings.homeLongitude);
    struct Output {
        const std::string& path;
        std::function<std::string()> build;
    };
    const Output outputs[] = {
        {options.kmlFile, [&] { return BuildKml(plot, lat, lon); }},
        {options.geoJsonFile, [&] { return BuildGeoJson(plot, lat, lon); }},
        {options.outlineJsonFile, [&] { return BuildOutlineJson(plot); }},
        {options.rangeJsonFile,
         [&] {
             return BuildRangeJson(RangeJsonOfRun(options, settings, range, owners, engine,
                                                  theoretical, updatedUnix));
         }},
        {options.heatmapJsonFile,
         [&] { return BuildHeatmapJson(ReplayWindowName(options.windowHours), range.cells); }},
    };
    bool ok = true;
    for (const Output& output : outputs) {
        if (output.path.empty()) continue;
        if (!writer.ReplaceFile(output.path, output.build())) {
            std::fprintf(stderr, "drevanto-replay: could not write %s\n", output.path.c_str());
            ok = false;
        }
    }
    return ok;
}

std::string SummaryLine(const FeedEngine& engine) {
    const auto& counters = engine.Counters();
    const auto& plot = engine.Plot();
    const std::string rejected = engine.RejectImplausible()
                                     ? ", rejected " + std::to_string(engine.RangeCounts().rejected)
                                     : std::string();
    return "total " + std::to_string(counters.totalMsgCount) + ", ignored " +
           std::to_string(counters.ignoredMsgCount) + rejected + ", max distance " +
           std::string(TrimControls(FormatFixed(plot.maxDistance.distanceNm, 1, 1))) + " NM (" +
           (plot.texts.modeS.empty() ? "-" : plot.texts.modeS) + ")\n";
}

bool WriteQualityResults(const FeedEngine& engine, const ReplayOptions& options,
                         const OperatingSettings& settings,
                         const std::optional<TheoreticalRange>& theoretical, std::int64_t nowUnix,
                         FileWriter& writer) {
    const std::vector<QualityDay> days = engine.Quality().Unsaved();
    bool ok = true;
    const std::string path = settings.dataFolder + kQualityFileName;
    if (!days.empty() && !SaveQualityDays(writer, path, days)) {
        std::fprintf(stderr, "drevanto-replay: could not write %s\n", path.c_str());
        ok = false;
    }
    if (options.qualityJsonFile.empty()) return ok;
    QualityTable table;
    for (const QualityDay& day : days) AddDay(table, day);
    const QualityAnalysis analysis = AnalyseQuality(table);
    std::vector<RangeRing> rings;
    if (theoretical) rings.assign(theoretical->rings.begin(), theoretical->rings.end());
    const SectorTheory theory = TheoreticalPerSector(rings);
    // The period of the run's days; a run without positions names the day of --now.
    const std::int64_t first = days.empty() ? UtcDayOf(nowUnix) : days.front().day;
    const std::int64_t last = days.empty() ? first : days.back().day;
    const std::string json = BuildQualityJson({.fromDay = first,
                                               .toDay = last,
                                               .table = table,
                                               .analysis = analysis,
                                               .theory = theoretical ? &theory : nullptr});
    if (!writer.ReplaceFile(options.qualityJsonFile, json)) {
        std::fprintf(stderr, "drevanto-replay: could not write %s\n",
                     options.qualityJsonFile.c_str());
        ok = false;
    }
    return ok;
}

}  // namespace drevanto
