// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Station: the running station without a window. It owns the feed engine (flight table, range
// plot store with its max distance record, counters, blacklist text, the intake,
// currentTimeText), the operating settings, the feed connection, the START/STOP state, the
// one-second tick (rate history, statistics line, housekeeping, autosave check), the saves, the
// closing steps and the flight status web service.
//
// The window (ui/), the service (drevantod) and the tests drive the same object. It reports
// what changed through Qt signals and asks its questions through the injected Prompter and
// FileDialog; it never touches a widget. Everything runs on the thread that owns it (the
// event loop's thread); only the web service's traffic text arrives from worker threads, and
// it is handed over with a queued call.

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "DataFiles.h"
#include "FeedEngine.h"
#include "OperatingSettings.h"
#include "Platform.h"
#include "SafeFile.h"
#include "SettingsFile.h"
#include "StartCheck.h"

class QTimer;

namespace drevanto {

class AutoSaveSchedule;
class FeedConnection;
class FileQuestions;
class FlightStatusServer;
class StationStatus;
struct TheoreticalRange;
struct OutlineExportContext;
struct ReceiverDirectory;
struct WebSources;
enum class OutlineCaller;
enum class PlotLoadMode;
enum class PlotNaming;
enum class RangeWindowChoice;

// The operator's autosave choices and when the next autosave is due (local day count; none
// while the feed is stopped or with "No auto save").
struct AutoSaveState {
    AutoInterval interval = AutoInterval::None;
    bool savePlot = false;
    bool saveOut = false;
    bool clear = false;
    std::optional<double> next;
};

// Why START did not start the feed.
enum class StartRefusal {
    Inputs,        // the home position, filter or port text failed the start check
    NoTcpPort,     // the port is a whole number outside 1..65535
    NotConnected,  // the connect failed and the station does not reconnect by itself
};

// What START did: the feed runs, or why not (with the start check's message for Inputs).
struct StartOutcome {
    std::optional<StartRefusal> refusal;
    std::string message;
    explicit operator bool() const { return !refusal; }
};

// The map formats of the range plot export.
enum class MapFormat { Kml, GeoJson };

// The priorities of the station's event notes (as syslog numbers them).
inline constexpr int kNoteError = 3;
inline constexpr int kNoteWarning = 4;
inline constexpr int kNoteInfo = 6;

// Received feed data that carries no usable line for this long, or for this many bytes, is
// taken for the wrong port.
inline constexpr int kWrongFeedSeconds = 30;
inline constexpr std::int64_t kWrongFeedBytes = 64 * 1024;

// The outside world the station uses; all of it must outlive the station.
struct StationPlatform {
    const Clock& clock;
    const RegionalFormat& format;
    Prompter& prompter;
    FileDialog& fileDialog;
    EventPump& events;
    FileWriter& writer;
};

// What the station asks of the program around it; both are optional (unset: the step is left
// out). The window program and the service bind them to the settings and blacklist files.
struct StationHooks {
    // The housekeeping step's blacklist reload; a failure leaves the blacklist text as it was.
    std::function<void()> reloadBlacklist;
    // The closing steps' settings write; false when it failed.
    std::function<bool()> writeSettings;
};

class Station : public QObject {
    Q_OBJECT

  public:
    static constexpr int kRateHistory = 10;
    // Housekeeping runs on the tick after this many ticks of a running feed.
    static constexpr int kHousekeepingTicks = 60;

    // Creates the feed engine (every flight slot marked free before anything can read the
    // table), the feed client and the one-second timer, which starts at once. The web service
    // is started separately.
    explicit Station(const StationPlatform& platform, QObject* parent = nullptr);
    ~Station() override;
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // The state the station owns.
    FeedEngine& Engine() { return *engine_; }
    const FeedEngine& Engine() const { return *engine_; }
    OperatingSettings& Settings() { return settings_; }
    const OperatingSettings& Settings() const { return settings_; }
    // The autosave choices and the schedule's next time.
    AutoSaveState AutoSaveStatus() const;
    StationHooks& Hooks() { return hooks_; }
    const StationPlatform& Platform() const { return platform_; }
    // Who answers the plot load's and the outline export's questions: the operator through the
    // platform's prompter and file dialog, unless a program without one sets its fixed answers
    // (which must outlive the station).
    void AnswerFileQuestionsWith(FileQuestions& questions) { questions_ = &questions; }

    bool FeedRunning() const { return feedRunning_; }
    bool FeedConnected() const;
    const std::array<std::int32_t, kRateHistory>& RateHistory() const { return rateHistory_; }
    int HousekeepingCount() const { return housekeepingCount_; }
    // The warning about the feed's text (empty while it sends usable lines).
    const std::string& FeedWarning() const { return feedWarning_; }
    // The statistics line of the last tick (empty before the first).
    const std::string& StatisticsLine() const { return statisticsLine_; }

    // ---- Start-up, in this order
    // Takes the data folder and the outlines folder (both ending with '/') into the settings
    // and removes temporary files left there by interrupted saves.
    void UseFolders(const std::string& dataFolder, const std::string& outlinesFolder);
    // Creates the default blacklist file when missing, then loads it.
    void PrepareBlacklist();
    // Reads the blacklist file again; false (text unchanged) when it cannot be read.
    bool ReloadBlacklist();
    // Reads "kelvadrome.ini" (with the home position fallback) into the settings.
    void ReadSettingsFile();
    // Writes the settings file (with the window's keys when the window gave them); false when
    // it failed.
    bool WriteSettingsFile();
    // The keys the window keeps in the settings file, written with it from now on.
    void SetWindowKeys(IntegerKeys keys) { windowKeys_ = std::move(keys); }
    // Loads the rolling windows file ("rangewindows.dat") of the data folder; a missing file
    // leaves the windows empty, a damaged one loads what it can. Returns the hours loaded.
    int LoadRangeWindows();
    // Writes the rolling windows file (atomically); false when it could not be written. The
    // closing steps and the autosave write it with the plot file.
    bool SaveRangeWindows();
    // ---- Checkpoints: the plot file and the rolling windows file written (atomically) when
    // anything in them changed since they were last written or loaded.
    // Every `seconds` of the station's clock from the tick; 0 (the default) turns them off.
    void SetCheckpointSeconds(int seconds);
    // Writes both files when anything changed; true when nothing needed writing or both were
    // written.
    bool Checkpoint();
    // What is in memory now counts as written (after the start-up loads).
    void MarkCheckpointed();
    // The number of checkpoints that wrote files.
    int CheckpointsWritten() const { return checkpointsWritten_; }
    // Each file whose latest write failed, with the reason ("plot file not written: PATH:
    // REASON", several joined by "; "); empty while every file's latest write succeeded.
    std::string SaveFailure() const;
    // Loads the copy of the theoretical range kept in the data folder, when there is one;
    // without it nothing changes and nothing is shown.
    bool LoadKeptTheoreticalRange();
    // Counts the plot entries beyond the filter range of the settings' filter choice; when
    // there are any, calls `beforeAsking` (the window comes to the front) and asks the
    // clean-up question; Yes removes them and finds the max distance record again. Returns the
    // number removed.
    int OfferCleanUp(const std::function<void()>& beforeAsking = {});

    // ---- The feed
    // The start check on the settings' texts (home position, filter choice, port) as START
    // makes it, without doing anything: a program can refuse to run before it loads anything.
    StartOutcome CheckStart() const;
    // START: the start check, the ignored-message log when logging is on, the connect, the
    // autosave schedule. The start check's message goes to the prompter. Converts to true
    // when the feed now runs.
    StartOutcome StartFeed();
    // STOP: the autosave schedule ends and the connection is closed.
    void StopFeed();
    // The START/STOP button.
    void ToggleFeed();

    // ---- The tick: once a second from the station's timer
    void Tick();

    // ---- Saves and loads of the range plot (each with the feed intake suspended)
    bool SavePlot(PlotNaming naming);
    bool SaveDefaultPlot();
    bool SaveDatedPlot();
    // Default: the default file, if the file questions want it reloaded; picked: the file
    // they pick.
    bool LoadPlot(PlotLoadMode mode);
    bool LoadDefaultPlot();
    bool LoadPickedPlot();
    // The outline export (plain, dated or timed); true when the file was written.
    bool ExportOutline(OutlineCaller caller);
    bool ExportPlainOutline();
    bool ExportDatedOutline();
    // Asks "Are you sure to clear all plotted data in memory?"; Yes clears the store.
    bool AskAndClear();

    // ---- The range beyond the plot since its last clear
    // The plausibility gate ("Reject implausible positions"); off by default. The choice is
    // kept with the settings and passed to the feed engine.
    void SetRejectImplausible(bool on);
    bool RejectImplausible() const { return rejectImplausible_; }
    // The site of the range: the home position as typed (as START reads it), or the last one
    // START took when the texts are not numbers.
    std::pair<double, double> Site() const;
    // The theoretical range (no rings until one is loaded).
    const TheoreticalRange& Theoretical() const { return *theoretical_; }
    // What the web service shows beside the table and the range (kept current at each tick
    // and on connect and disconnect).
    const StationStatus& Status() const { return *status_; }
    // The plot a view shows for a choice: the plot since its last clear, or a rolling window
    // ending with the current hour of the station's clock.
    RangePlot PlotFor(RangeWindowChoice choice) const;
    // Writes the map export to `path`; true when written.
    bool ExportMapTo(MapFormat format, const std::string& path);
    // Holds the feed's intake while the holder lives (a modal dialog of the window is open): the
    // lines wait in the connection and are taken when it goes.
    [[nodiscard]] FeedIntake::Suspension SuspendIntake() {
        return FeedIntake::Suspension(engine_->Intake());
    }
    // Reads a theoretical range file; on success keeps a copy as "upintheair.json" in the data
    // folder when `keepCopy` (unless it is that copy). A missing or unreadable file: a message,
    // nothing changes.
    bool LoadTheoreticalRange(const std::string& path, bool keepCopy);

    // ---- Reconnecting: when on, a feed that cannot be connected or that drops
    // while running is connected again by itself after 1 s, doubling up to 60 s, until STOP.
    // Off by default: with a window, the operator stays in charge of START.
    void SetReconnecting(bool on);

    // ---- The autosave choices (kept in the settings)
    void SetAutoInterval(AutoInterval interval);
    void SetAutoSavePlot(bool on);
    void SetAutoSaveOut(bool on);
    void SetAutoClear(bool on);

    // ---- Closing: disconnects, writes the settings (hook), saves the plot file even when the
    // settings write failed, and the rolling windows file. Nothing is connected again after.
    // True when every file was written.
    bool RunClosingSteps();

    // ---- The flight status web service
    // Starts it on `port` (0: any free port) of `address` (empty: every local address). False
    // with the message when it cannot listen.
    Result<void> StartWebService(int port, const std::string& address = {});
    // The tile URL template of the web service's /map (empty: OpenStreetMap's); takes effect
    // at the next StartWebService.
    void SetMapTilesUrl(std::string url) { tilesUrl_ = std::move(url); }
    void StopWebService();
    // What the web service serves of this station (its quality store made ready); the sources
    // stay valid while the station lives.
    WebSources ServedSources();
    // The other receivers of a station with several, answered by this station's web service
    // (?receiver=NAME); must outlive the web service. Takes effect at the next StartWebService.
    void SetReceiverDirectory(const ReceiverDirectory* receivers) { receivers_ = receivers; }
    // The port the web service listens on, 0 when it does not run.
    int WebServicePort() const;

  signals:
    // START succeeded (true) or STOP ran (false): caption, read-only inputs, menu locks.
    void FeedRunningChanged(bool running);
    // The connection opened or closed: the LED.
    void FeedConnectedChanged(bool connected);
    // An outline export started (true) or ended (false). Delivered at once (direct
    // connection), so a view can show the export while it runs.
    void OutlineExportRunningChanged(bool running);
    // The statistics line of the tick.
    void StatisticsChanged(const QString& text);
    // The "Max distance" texts (Engine().Plot().texts) may have changed.
    void MaxDistanceChanged();
    // The tick ran its display part: redraw the plot.
    void Ticked();
    // The autosave choices or the next autosave time changed (AutoSaveStatus()).
    void AutoSaveStateChanged();
    // The web service's latest request, as plain text.
    void TrafficTextChanged(const QString& text);
    // One line per event worth a log line (connect, disconnect, save, export, error); never
    // per feed line. `priority`: kNoteError, kNoteWarning or kNoteInfo.
    void EventNoted(const QString& text, int priority = kNoteInfo);
    // The warning about the feed's text changed (empty: the feed sends usable lines).
    void FeedWarningChanged(const QString& text);
    // The theoretical range was loaded.
    void TheoreticalRangeChanged();

  private:
    void OnConnected();
    void OnDisconnected();
    void Housekeeping();
    void UpdateStatus();
    // The station itself changed the store (clear, load, clean-up): the web's time of the
    // last change is now.
    void NotePlotChanged();
    OutlineExportContext OutlineContext(FileWriter& writer);
    // Received feed data without a usable line: the wrong port, once per connection.
    void CheckFeedText(std::int64_t nowUnix);
    // The state of the files the checkpoints write: changes when anything in them changed.
    std::array<std::uint64_t, 3> SavedState() const;
    // Notes a failed write, naming the file and the system's reason; the station status shows
    // it until that file is written again.
    void NoteNotWritten(const QString& what, const std::string& path);
    // Notes a written file: a failure noted for it before is over.
    void NoteWritten(const QString& what);
    // The failures into the station status.
    void PublishSaveState();

    StationPlatform platform_;
    std::unique_ptr<FileQuestions> askOperator_;
    FileQuestions* questions_ = nullptr;
    StationHooks hooks_;
    OperatingSettings settings_;
    std::unique_ptr<FeedEngine> engine_;
    std::unique_ptr<AutoSaveSchedule> autoSave_;
    FeedConnection* connection_ = nullptr;  // owned as a Qt child
    QTimer* timer_ = nullptr;               // owned as a Qt child

    bool feedRunning_ = false;
    bool rejectImplausible_ = false;
    std::optional<IntegerKeys> windowKeys_;
    std::array<std::int32_t, kRateHistory> rateHistory_{};
    // The intake's count of feed lines at each of the last ten ticks (the latest last), and
    // how many of them were filled.
    std::array<std::uint64_t, kRateHistory> lineEndHistory_{};
    int lineEndTicks_ = 0;
    std::int32_t housekeepingCount_ = 0;
    std::string statisticsLine_;
    std::unique_ptr<StationStatus> status_;
    std::unique_ptr<TheoreticalRange> theoretical_;
    // The quality file is replaced, and the cells marked saved, holding this (see QualityStore).
    std::mutex qualityFileMutex_;
    QualityStore qualityStore_;
    // The lines of changes.txt already named in the log as unreadable.
    std::set<std::string> unreadableChangesNamed_;
    // The site the theoretical rings were measured from; nothing while none are loaded.
    std::optional<std::pair<double, double>> theoreticalSite_;
    // Rings measured from another site than the home position START accepted are measured
    // again from the kept copy, or dropped when the copy cannot be read.
    void RemeasureTheoreticalRange();
    std::uint64_t plotChangesSeen_ = 0;
    // The feed text check of the current connection.
    std::uint64_t usableLinesSeen_ = 0;
    std::int64_t bytesWithoutLine_ = 0;
    std::int64_t firstByteWithoutLineUnix_ = -1;
    bool wrongFeedNoted_ = false;
    std::string feedWarning_;
    // Checkpoints.
    int checkpointSeconds_ = 0;
    std::int64_t lastCheckpointUnix_ = 0;
    std::uint64_t stationPlotChanges_ = 0;
    std::array<std::uint64_t, 3> savedState_{};
    int checkpointsWritten_ = 0;
    // Saves: failed writes since the start, and each file whose latest write failed, with why.
    std::uint64_t saveFailures_ = 0;
    std::map<std::string, std::string> failingSaves_;
    std::string tilesUrl_;
    const ReceiverDirectory* receivers_ = nullptr;

    // Last: stopped (and its workers joined) before anything it reads goes away.
    std::unique_ptr<FlightStatusServer> webService_;
};

}  // namespace drevanto
