// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReplayRun.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

#include "BlacklistFile.h"
#include "DataFiles.h"
#include "DataFolderLock.h"
#include "FileQuestions.h"
#include "PlotFile.h"
#include "RangeSnapshot.h"
#include "SafeFile.h"
#include "SettingsFile.h"
#include "Station.h"
#include "SystemClock.h"
#include "TheoreticalRange.h"
#include "TimeText.h"

namespace drevanto {
namespace {

// A clock fixed at one instant; local time from the machine's time zone.
class FixedClock final : public Clock {
  public:
    explicit FixedClock(std::int64_t unixTime) : unixTime_(unixTime) {}
    std::int64_t UtcTicksSince1601() const override { return TicksOfUnixTime(unixTime_); }
    DateTime LocalNow() const override { return LocalDateTimeOf(unixTime_, 0); }

  private:
    std::int64_t unixTime_;
};

// The tool runs without an operator: questions are answered Yes, messages go to stderr.
// Folders are kept with a trailing separator, as the program's own folders are.
std::string AsFolder(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

}  // namespace

ReplaySettings SettingsFromOptions(const ReplayOptions& options, const RegionalFormat& regional) {
    ReplaySettings result;
    OperatingSettings settings;
    settings.dataFolder = AsFolder(options.dataDir);
    settings.outlinesFolder = AsFolder(options.outlinesDir);
    settings.logIgnored = options.log;

    // The home position through the window's START check, with its messages.
    const auto comma = options.home.find(',');
    settings.homeLatitudeText = options.home.substr(0, comma);
    settings.homeLongitudeText = comma == std::string::npos ? "" : options.home.substr(comma + 1);
    int choice = -1;
    for (std::size_t k = 0; k < kFilterChoiceTexts.size(); ++k) {
        if (kFilterChoiceTexts[k] == options.filter) choice = static_cast<int>(k);
    }
    StartInputs inputs;
    if (options.homeGiven) {
        inputs.homeLatitudeText = settings.homeLatitudeText;
        inputs.homeLongitudeText = settings.homeLongitudeText;
    }
    inputs.filterChoiceText = choice < 0 ? "NEVER" : options.filter;
    const StartCheck check = CheckStartInputs(inputs, regional.decimalSeparator);
    if (!check.homeAccepted) {
        result.message = check.message;
        return result;
    }
    if (choice < 0) {
        result.message = "--filter must be NEVER or 180, 190, ... 450";
        result.showUsage = true;
        return result;
    }
    settings.homeLatitude = check.homeValues.homeLatitude;
    settings.homeLongitude = check.homeValues.homeLongitude;
    settings.filterRangeNm = check.homeValues.filterRangeNm;
    settings.filterChoice = choice;
    result.settings = std::move(settings);
    return result;
}

namespace {

// The theoretical range of --theoretical, measured from the home position; stays empty without
// the option. False (with the reason on stderr) when the file cannot be used.
bool LoadTheoretical(const ReplayOptions& options, const OperatingSettings& settings,
                     std::optional<TheoreticalRange>& theoretical) {
    if (options.theoreticalFile.empty()) return true;
    TheoreticalLoad load =
        ReadTheoreticalRangeFile(options.theoreticalFile, HomeFigure(settings.homeLatitude),
                                 HomeFigure(settings.homeLongitude));
    if (!load) {
        std::fprintf(stderr, "drevanto-replay: %s\n", load.message.c_str());
        return false;
    }
    theoretical = std::move(load.value);
    return true;
}

FeedFormat FormatOption(const ReplayOptions& options) {
    if (options.feedFormat == "sbs") return FeedFormat::Sbs;
    if (options.feedFormat == "beast") return FeedFormat::Beast;
    return FeedFormat::Detect;
}

// The engine as at the program's start, with the run's time rules.
void SetUpEngine(FeedEngine& engine, const ReplayOptions& options, std::int64_t nowUnix) {
    // Every flight slot free before the feed delivers anything.
    engine.Flights().MarkAllFree();
    engine.SetCurrentTimeText(std::to_string(nowUnix));
    // A line without a time of its own takes the previous line's; before any had one, --now.
    engine.SetNowUnix(nowUnix);
    engine.SetLineTimeFallback(LineTimeFallback::PreviousLine);
    engine.SetRejectImplausible(options.rejectImplausible);
    // Who set an entry is remembered with the line's own time.
    engine.SetOwnerTime(WindowTime::LineTime);
    // The quality cells file each position in the day of its line.
    engine.SetQualityTime(WindowTime::LineTime);
    engine.Intake().SetFormat(FormatOption(options));
    ModeSOptions& decoding = engine.Intake().DecoderOptions();
    decoding.maxRangeNm = options.maxRangeNm;
    decoding.fixErrors = options.fixErrors;
    decoding.includeMlat = options.includeMlat;
    decoding.includeTisb = options.includeTisb;
}

// One line of the positions file: hex,time,lat,lon,altitude,signal_dbfs,source.
void AppendPositionLine(std::string& out, const PositionRead& p) {
    char text[160];
    const int n =
        p.origin.signalDbfs
            ? std::snprintf(text, sizeof text, ",%.3f,%.6f,%.6f,%.0f,%.2f,%s\n", p.time, p.latitude,
                            p.longitude, p.altitude, *p.origin.signalDbfs,
                            PositionSourceText(p.origin.source))
            : std::snprintf(text, sizeof text, ",%.3f,%.6f,%.6f,%.0f,,%s\n", p.time, p.latitude,
                            p.longitude, p.altitude, PositionSourceText(p.origin.source));
    out.append(p.ident);
    if (n > 0) out.append(text, static_cast<std::size_t>(std::min<int>(n, sizeof text - 1)));
}

// Makes and takes the data folder (one program per data folder, held while the returned lock
// lives), then gives the engine what the folder holds: the blacklist, with --load the plot
// file, with --log the ignored-message log. Nothing (with the reason on stderr) when another
// program holds the folder.
std::unique_ptr<DataFolderLock> PrepareDataFolder(FeedEngine& engine, const ReplayOptions& options,
                                                  const OperatingSettings& settings,
                                                  FileQuestions& questions, FileWriter& writer) {
    std::error_code ec;
    std::filesystem::create_directories(settings.dataFolder, ec);
    Result<std::unique_ptr<DataFolderLock>> lock = DataFolderLock::Take(settings.dataFolder);
    if (!lock) {
        std::fprintf(stderr, "drevanto-replay: %s\n", lock.message.c_str());
        return nullptr;
    }
    if (FileExists(settings.dataFolder + kBlacklistFileName)) {
        std::string blacklist;
        if (LoadBlacklist(settings.dataFolder, blacklist)) {
            engine.SetBlacklistText(std::move(blacklist));
        }
    }
    if (options.load) {
        LoadPlotFile(PlotLoadMode::Default, engine.Plot(), settings.dataFolder, questions);
    }
    if (options.log) {
        const std::string logPath = settings.dataFolder + kIgnoredLogFileName;
        if (!FileExists(logPath)) (void)writer.AppendToFile(logPath, "");
        engine.SetIgnoredLogPath(logPath);
    }
    return std::move(*lock.value);
}

// The range data the range files show: the whole plot, or with --window that of the window
// before the latest line time (empty when no line had a time). False (with the reason on
// stderr) when an input cannot be read again.
bool RangeOfRun(const ReplayOptions& options, const OperatingSettings& settings,
                const FeedEngine& engine, const Clock& clock, const LineClock& lineClock,
                std::int64_t nowUnix, WindowedRange& windowed) {
    if (!options.windowHours) {
        windowed.store = engine.Plot();
        windowed.owners = engine.Owners();
        windowed.cells = engine.Heatmap().Cells(RangeWindowChoice::SinceClear, 0);
        return true;
    }
    if (!lineClock.Latest()) return true;
    const double notBefore = *lineClock.Latest() - *options.windowHours * 3600.0;
    InputDecoding decoding;
    decoding.format = FormatOption(options);
    decoding.options.maxRangeNm = options.maxRangeNm;
    decoding.options.fixErrors = options.fixErrors;
    decoding.options.includeMlat = options.includeMlat;
    decoding.options.includeTisb = options.includeTisb;
    decoding.beastStart = [&options](std::size_t k) {
        return BeastRecordingStart(options.inputs[k], FormatOption(options), options.start);
    };
    return WindowedPlot(settings, engine, clock, options.inputs, static_cast<double>(nowUnix),
                        notBefore, decoding, windowed);
}

}  // namespace

namespace {

int RunOneReplay(const ReplayOptions& options) {
    const RegionalFormat regional;  // point as decimal separator
    ReplaySettings checked = SettingsFromOptions(options, regional);
    if (!checked.settings) {
        if (checked.showUsage) {
            std::fprintf(stderr, "drevanto-replay: %s\n%s", checked.message.c_str(), kReplayUsage);
        } else {
            std::fprintf(stderr, "%s\n", checked.message.c_str());
        }
        return 2;
    }
    OperatingSettings& settings = *checked.settings;
    const std::optional<std::vector<long long>> sizes = InputSizes(options.inputs);
    if (!sizes) return 1;
    std::optional<TheoreticalRange> theoretical;
    if (!LoadTheoretical(options, settings, theoretical)) return 1;

    SystemClock systemClock;
    const std::int64_t nowUnix = options.now ? *options.now : systemClock.UnixNow();
    FixedClock fixedClock(nowUnix);
    const Clock& clock = options.now ? static_cast<const Clock&>(fixedClock) : systemClock;
    FileWriter& writer = DefaultFileWriter();
    FeedEngine engine(settings, regional, clock, writer);
    SetUpEngine(engine, options, nowUnix);
    // Nobody to ask: the plot file is reloaded and an outline file replaced, as drevantod does.
    FixedAnswers questions([](const std::string& text) {
        std::fprintf(stderr, "%s: %s\n", kProgramCaption, text.c_str());
    });
    const std::unique_ptr<DataFolderLock> lock =
        PrepareDataFolder(engine, options, settings, questions, writer);
    if (!lock) return 1;

    // With a window for range files, the line times are followed on the way to find the
    // latest.
    const bool rangeFiles = WantsRangeFiles(options);
    LineClock lineClock(static_cast<double>(nowUnix));
    std::string positions;
    if (!options.positionsCsvFile.empty()) {
        positions = "hex,time,lat,lon,altitude,signal_dbfs,source\n";
        engine.onPositionRead = [&positions](const PositionRead& p) {
            AppendPositionLine(positions, p);
        };
    }
    // A Beast recording's counter counts from the time of its first frame.
    const auto beforeInput = [&](std::size_t k) {
        engine.Intake().SetBeastStart(
            BeastRecordingStart(options.inputs[k], FormatOption(options), options.start));
    };
    if (!IngestFeeds(engine, options.inputs, *sizes, options.chunk,
                     rangeFiles && options.windowHours ? &lineClock : nullptr, beforeInput)) {
        return 1;
    }

    bool ok = WritePlotResults(engine, options, settings, clock, regional, questions, writer);
    if (!options.positionsCsvFile.empty() &&
        !writer.ReplaceFile(options.positionsCsvFile, positions)) {
        std::fprintf(stderr, "drevanto-replay: cannot write %s\n",
                     options.positionsCsvFile.c_str());
        ok = false;
    }
    if (rangeFiles) {
        WindowedRange windowed;
        if (!RangeOfRun(options, settings, engine, clock, lineClock, nowUnix, windowed)) return 1;
        ok = WriteRangeFiles(options, settings, windowed, engine, theoretical, nowUnix, writer) &&
             ok;
    }

    ok = WriteQualityResults(engine, options, settings, theoretical, nowUnix, writer) && ok;
    std::fputs(SummaryLine(engine).c_str(), stdout);
    return ok ? 0 : 1;
}

}  // namespace

int RunReplay(const ReplayOptions& options) {
    if (options.receivers.empty()) return RunOneReplay(options);
    // The station's folder is held for the whole run, as drevantod holds it. The receivers
    // share nothing (each has its own engine, folder and file), so replaying one after the
    // other gives what their lines interleaved by time would give.
    const std::string top = AsFolder(options.dataDir);
    std::error_code ec;
    std::filesystem::create_directories(top, ec);
    const Result<std::unique_ptr<DataFolderLock>> lock = DataFolderLock::Take(top);
    if (!lock) {
        std::fprintf(stderr, "drevanto-replay: %s\n", lock.message.c_str());
        return 1;
    }
    // One time of the run for every receiver.
    const std::int64_t nowUnix = options.now ? *options.now : SystemClock().UnixNow();
    int worst = 0;
    for (const ReplayOptions::Receiver& receiver : options.receivers) {
        ReplayOptions one = options;
        one.now = nowUnix;
        one.receivers.clear();
        one.inputs = {receiver.file};
        one.dataDir = top + "receivers/" + receiver.name + "/";
        if (!options.outlinesDir.empty()) {
            one.outlinesDir = AsFolder(options.outlinesDir) + receiver.name + "/";
        }
        std::fprintf(stdout, "%s: ", receiver.name.c_str());
        std::fflush(stdout);
        const int code = RunOneReplay(one);
        if (code == 2) return 2;
        worst = std::max(worst, code);
    }
    return worst;
}

}  // namespace drevanto
