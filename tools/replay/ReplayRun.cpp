// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReplayRun.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "BlacklistFile.h"
#include "DataFiles.h"
#include "DataFolderLock.h"
#include "FeedReader.h"
#include "MapExport.h"
#include "NumberFormat.h"
#include "OutlineExport.h"
#include "PlotFile.h"
#include "RangeDocuments.h"
#include "RangeSnapshot.h"
#include "SafeFile.h"
#include "SettingsFile.h"
#include "Station.h"
#include "SystemClock.h"
#include "TheoreticalRange.h"
#include "TimeText.h"
#include "WebRequest.h"

namespace drevanto {
namespace {

// Hands every line of a recording to `onLine`. A recording's lines are cut by the intake's rules,
// a NUL being a character like any other there (line times are taken line by line).
template <class OnLine>
struct RecordedLines {
    OnLine onLine;
    LineSplitter splitter{NulRule::Text};

    void Take(std::string_view text) { splitter.Take(text, *this); }
    void End() { splitter.End(*this); }
    void Line(std::string_view line) { onLine(line); }
    void Overlong() {}
};
template <class OnLine>
RecordedLines(OnLine) -> RecordedLines<OnLine>;

constexpr long long kProgressThreshold = 4ll * 1024 * 1024;

// Hands the text of the recording `input` to `onText` piece by piece, in pieces of at most the
// buffer's size. False (with the reason on stderr) when it cannot be read: it was checked
// readable before, so a failure now means the file changed meanwhile.
template <class OnText>
bool ReadRecording(const std::string& input, std::vector<char>& buffer, OnText&& onText) {
    FeedReader reader(input);
    for (;;) {
        const long n = reader.Read(buffer);
        if (n < 0) {
            std::fprintf(stderr, "drevanto-replay: cannot read %s: %s\n", input.c_str(),
                         reader.ErrorText().c_str());
            return false;
        }
        if (n == 0) return true;
        onText(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
}

// The progress lines of a big input: every tenth of its text on stderr.
class Progress {
  public:
    Progress(const std::string& input, long long size)
        : input_(input), size_(size), shown_(size > kProgressThreshold) {}

    void Add(std::size_t n) {
        done_ += static_cast<long long>(n);
        const long long percent = shown_ ? done_ * 100 / size_ : 0;
        if (percent >= nextPercent_ && percent < 100) {
            std::fprintf(stderr, "drevanto-replay: %s: %lld%%\n", input_.c_str(), percent);
            nextPercent_ = percent / 10 * 10 + 10;
        }
    }
    void End() const {
        if (shown_) std::fprintf(stderr, "drevanto-replay: %s: 100%%\n", input_.c_str());
    }

  private:
    const std::string& input_;
    long long size_;
    bool shown_;
    long long done_ = 0;
    long long nextPercent_ = 10;
};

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
class ConsolePrompter final : public Prompter {
  public:
    void ShowMessage(const std::string& caption, const std::string& text, MessageIcon) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
    bool AskYesNo(const std::string&, const std::string&, MessageIcon) override { return true; }
};

class NoFileDialog final : public FileDialog {
  public:
    std::optional<std::string> PickFileToOpen(const OpenFileRequest&) override {
        return std::nullopt;
    }
};

// Folders are kept with a trailing separator, as the program's own folders are.
std::string AsFolder(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

bool WriteOutline(const FeedEngine& engine, const OperatingSettings& settings, const Clock& clock,
                  const RegionalFormat& regional, Prompter& prompter, FileWriter& writer) {
    std::error_code ec;
    std::filesystem::create_directories(settings.outlinesFolder, ec);
    const OutlineExportContext context{engine.Plot().rangePlot,
                                       HomeFigure(settings.homeLatitude),
                                       HomeFigure(settings.homeLongitude),
                                       settings.outlinesFolder,
                                       clock,
                                       regional,
                                       prompter,
                                       writer,
                                       {}};
    return ExportOutlineFile(OutlineCaller::Plain, context);
}

bool WriteFlights(const FeedEngine& engine, const std::string& path, FileWriter& writer) {
    WebRequestOptions listOptions;
    listOptions.noposFlag = "1";
    listOptions.flagsFlag = "1";
    listOptions.statsFlag = "1";
    const Result<std::string> list = BuildDelimitedList(engine.Flights(), listOptions);
    return list && writer.ReplaceFile(path, *list.value);
}

// The range documents and maps asked for, of `store` (the whole plot, or the window's).
bool WriteRangeFiles(const ReplayOptions& options, const OperatingSettings& settings,
                     const RangePlotStore& store, const RecordOwners& recordOwners,
                     const std::vector<HeatCell>& cells, const FeedEngine& engine,
                     const std::optional<TheoreticalRange>& theoretical, std::int64_t updatedUnix,
                     FileWriter& writer) {
    const RangePlot& plot = store.rangePlot;
    const std::vector<RangeOwner> owners = RangeOwnersOf(recordOwners, plot);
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
             RangeJsonInput input{plot};
             input.max = store.maxDistance;
             input.maxModeS = store.texts.modeS;
             input.siteLatitude = lat;
             input.siteLongitude = lon;
             input.updatedUnix = updatedUnix;
             input.window = ReplayWindowName(options.windowHours);
             input.rejected = engine.RangeCounts().rejected;
             input.owners = owners;
             if (theoretical) {
                 for (const TheoreticalRing& ring : theoretical->rings) {
                     input.theoretical.push_back(
                         {ring.altFt, ring.band, TheoreticalShare(ring, plot)});
                 }
             }
             return BuildRangeJson(input);
         }},
        {options.heatmapJsonFile,
         [&] { return BuildHeatmapJson(ReplayWindowName(options.windowHours), cells); }},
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

}  // namespace

std::string ReplayWindowName(const std::optional<int>& windowHours) {
    if (!windowHours) return "all";
    if (*windowHours == 168) return "7d";
    return std::to_string(*windowHours) + "h";
}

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

bool IngestFeeds(FeedEngine& engine, const std::vector<std::string>& inputs,
                 const std::vector<long long>& sizes, std::size_t chunk, LineClock* lineClock) {
    RecordedLines timed{[lineClock](std::string_view line) { (void)lineClock->Observe(line); }};
    std::vector<char> buffer(chunk);
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        Progress progress(inputs[k], sizes[k]);
        const bool read = ReadRecording(inputs[k], buffer, [&](std::string_view text) {
            engine.Intake().ReceiveChunk(text);
            if (lineClock != nullptr) timed.Take(text);
            progress.Add(text.size());
        });
        if (!read) return false;
        progress.End();
        // A closed connection ends its last line.
        engine.Intake().EndOfInput();
        if (lineClock != nullptr) timed.End();
    }
    return true;
}

bool WindowedPlot(const OperatingSettings& settings, const FeedEngine& whole, const Clock& clock,
                  const std::vector<std::string>& inputs, double startTime, double notBefore,
                  WindowedRange& windowed) {
    OperatingSettings ownSettings = settings;
    ownSettings.logIgnored = false;
    const RegionalFormat regional;
    NoEventPump events;
    FeedEngine engine(ownSettings, regional, clock, events);
    engine.Flights().MarkAllFree();
    engine.SetBlacklistText(whole.BlacklistText());
    engine.SetCurrentTimeText(whole.CurrentTimeText());
    engine.SetNowUnix(static_cast<std::int64_t>(startTime));
    engine.SetLineTimeFallback(LineTimeFallback::PreviousLine);
    engine.SetRejectImplausible(whole.RejectImplausible());
    engine.SetOwnerTime(WindowTime::LineTime);

    // Each line goes to the intake on its own, so that what it changed in the plot is known;
    // a change made by a line from before the window is undone.
    LineClock lineClock(startTime);
    RangePlotStore kept = engine.Plot();
    RecordOwners keptOwners = engine.Owners();
    std::string piece;
    RecordedLines cutter{[&](std::string_view line) {
        if (line.empty()) return;
        const std::optional<double> t = lineClock.Observe(line);
        const std::uint64_t before = engine.PlotChangeCount();
        const auto enteredBefore = engine.RangeCounts().positionsEntered;
        piece.assign(line);
        piece += '\n';
        engine.Intake().ReceiveChunk(piece);
        const bool inWindow = t && *t >= notBefore;
        // A line enters at most one position; one from before the window is not counted.
        if (engine.RangeCounts().positionsEntered != enteredBefore && !inWindow) {
            engine.Heatmap().UndoLast();
        }
        if (engine.PlotChangeCount() == before) return;
        if (inWindow) {
            kept = engine.Plot();
            keptOwners = engine.Owners();
        } else {
            engine.Plot() = kept;
            engine.Owners() = keptOwners;
        }
    }};
    std::vector<char> buffer(1u << 20);
    for (const std::string& input : inputs) {
        if (!ReadRecording(input, buffer, [&](std::string_view text) { cutter.Take(text); })) {
            return false;
        }
        cutter.End();
        engine.Intake().EndOfInput();
    }
    windowed.store = engine.Plot();
    windowed.owners = engine.Owners();
    windowed.cells = engine.Heatmap().Cells(RangeWindowChoice::SinceClear, 0);
    return true;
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

namespace {

// The uncompressed size of every input, for the progress lines; nothing (with the reason on
// stderr) when one cannot be read.
std::optional<std::vector<long long>> InputSizes(const std::vector<std::string>& inputs) {
    std::vector<long long> sizes;
    for (const auto& input : inputs) {
        const Result<long long> readable = CheckReadable(input);
        if (!readable) {
            std::fprintf(stderr, "drevanto-replay: cannot read %s: %s\n", input.c_str(),
                         readable.message.c_str());
            return std::nullopt;
        }
        sizes.push_back(*readable.value);
    }
    return sizes;
}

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
}

// Makes and takes the data folder (one program per data folder, held while the returned lock
// lives), then gives the engine what the folder holds: the blacklist, with --load the plot
// file, with --log the ignored-message log. Nothing (with the reason on stderr) when another
// program holds the folder.
std::unique_ptr<DataFolderLock> PrepareDataFolder(FeedEngine& engine, const ReplayOptions& options,
                                                  const OperatingSettings& settings,
                                                  Prompter& prompter, FileWriter& writer) {
    std::error_code ec;
    std::filesystem::create_directories(settings.dataFolder, ec);
    std::string lockMessage;
    std::unique_ptr<DataFolderLock> lock = DataFolderLock::Take(settings.dataFolder, lockMessage);
    if (!lock) {
        std::fprintf(stderr, "drevanto-replay: %s\n", lockMessage.c_str());
        return nullptr;
    }
    if (FileExists(settings.dataFolder + kBlacklistFileName)) {
        std::string blacklist;
        if (LoadBlacklist(settings.dataFolder, blacklist)) {
            engine.SetBlacklistText(std::move(blacklist));
        }
    }
    if (options.load) {
        NoFileDialog dialog;
        LoadPlotFile(PlotLoadMode::Default, engine.Plot(), settings.dataFolder, prompter, dialog);
    }
    if (options.log) {
        const std::string logPath = settings.dataFolder + kIgnoredLogFileName;
        if (!FileExists(logPath)) (void)writer.AppendToFile(logPath, "");
        engine.SetIgnoredLogPath(logPath);
    }
    return lock;
}

// The plot file, and the outline file and the flight list when asked for. False (with the
// reason on stderr) when one could not be written; the others are written all the same.
bool WritePlotResults(const FeedEngine& engine, const ReplayOptions& options,
                      const OperatingSettings& settings, const Clock& clock,
                      const RegionalFormat& regional, Prompter& prompter, FileWriter& writer) {
    bool ok = SavePlotFile(PlotNaming::Default, engine.Plot(), settings.dataFolder, clock, writer);
    if (!ok) std::fprintf(stderr, "drevanto-replay: could not write the plot file\n");
    if (!options.outlinesDir.empty() &&
        !WriteOutline(engine, settings, clock, regional, prompter, writer)) {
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
    return WindowedPlot(settings, engine, clock, options.inputs, static_cast<double>(nowUnix),
                        notBefore, windowed);
}

}  // namespace

int RunReplay(const ReplayOptions& options) {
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
    NoEventPump events;
    FileWriter& writer = DefaultFileWriter();
    FeedEngine engine(settings, regional, clock, events, writer);
    SetUpEngine(engine, options, nowUnix);
    ConsolePrompter prompter;
    const std::unique_ptr<DataFolderLock> lock =
        PrepareDataFolder(engine, options, settings, prompter, writer);
    if (!lock) return 1;

    // With a window for range files, the line times are followed on the way to find the
    // latest.
    const bool rangeFiles = WantsRangeFiles(options);
    LineClock lineClock(static_cast<double>(nowUnix));
    if (!IngestFeeds(engine, options.inputs, *sizes, options.chunk,
                     rangeFiles && options.windowHours ? &lineClock : nullptr)) {
        return 1;
    }

    bool ok = WritePlotResults(engine, options, settings, clock, regional, prompter, writer);
    if (rangeFiles) {
        WindowedRange windowed;
        if (!RangeOfRun(options, settings, engine, clock, lineClock, nowUnix, windowed)) return 1;
        ok = WriteRangeFiles(options, settings, windowed.store, windowed.owners, windowed.cells,
                             engine, theoretical, nowUnix, writer) &&
             ok;
    }

    std::fputs(SummaryLine(engine).c_str(), stdout);
    return ok ? 0 : 1;
}

}  // namespace drevanto
