// SPDX-License-Identifier: GPL-3.0-or-later
#include "Station.h"

#include <malloc.h>

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AutoSave.h"
#include "BlacklistFile.h"
#include "FeedConnection.h"
#include "FieldReader.h"
#include "FileQuestions.h"
#include "FlightStatusServer.h"
#include "MapExport.h"
#include "Number.h"
#include "NumberFormat.h"
#include "OutlineExport.h"
#include "PlotFile.h"
#include "RangeWindows.h"
#include "RangeWindowsFile.h"
#include "SettingsFile.h"
#include "StationStatus.h"
#include "TheoreticalRange.h"
#include "TimeText.h"
#include "WebRequest.h"

namespace drevanto {

namespace {

QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A file opened for reading record by record; closed when it goes.
using ReadingFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Nothing (errno tells why) when the file cannot be opened.
ReadingFile OpenForReading(const std::string& path) {
    return ReadingFile(std::fopen(path.c_str(), "rbe"), &std::fclose);
}

ReadFileBytesInto ReadingFrom(std::FILE* file) {
    return [file](char* to, std::size_t size) { return std::fread(to, 1, size, file); };
}

// Passes every write on and keeps the first failure: the file and the system's reason.
class FailureNotingWriter final : public FileWriter {
  public:
    explicit FailureNotingWriter(FileWriter& writer) : writer_(writer) {}
    Result<void> ReplaceFile(const std::string& path, std::string_view content) override {
        return Noted(writer_.ReplaceFile(path, content), path);
    }
    Result<void> ReplaceFileInPieces(const std::string& path,
                                     const ContentPieces& content) override {
        return Noted(writer_.ReplaceFileInPieces(path, content), path);
    }
    Result<void> AppendToFile(const std::string& path, std::string_view content) override {
        return Noted(writer_.AppendToFile(path, content), path);
    }
    // "PATH: REASON" of the first failure.
    std::string Failure() const { return failure_.empty() ? "unknown file" : failure_; }

  private:
    Result<void> Noted(Result<void> done, const std::string& path) {
        if (!done && failure_.empty()) failure_ = path + ": " + done.message;
        return done;
    }
    FileWriter& writer_;
    std::string failure_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Station

Station::Station(const StationPlatform& platform, QObject* parent)
    : QObject(parent),
      platform_(platform),
      askOperator_(std::make_unique<AskingAnswers>(platform.prompter, platform.fileDialog)),
      questions_(askOperator_.get()),
      autoSave_(std::make_unique<AutoSaveSchedule>()),
      status_(std::make_unique<StationStatus>()),
      theoretical_(std::make_unique<TheoreticalRange>()) {
    setObjectName(QStringLiteral("Station"));
    engine_ = std::make_unique<FeedEngine>(settings_, platform_.format, platform_.clock,
                                           platform_.writer);
    // Before anything can read the table (the web service answers only after this).
    engine_->Flights().MarkAllFree();
    // The time text before anything can be read: every slot's last-seen is a time, also for
    // lines that arrive before the first tick.
    const std::int64_t now = platform_.clock.UnixNow();
    engine_->SetCurrentTimeText(std::to_string(now));
    engine_->SetNowUnix(now);
    lastCheckpointUnix_ = now;
    engine_->onMaxDistanceShown = [this] { emit MaxDistanceChanged(); };

    connection_ = new FeedConnection({}, this);
    connection_->SetDataHandler([this](std::string_view chunk) {
        // Positions are filed in the rolling windows by their arrival on the station's clock.
        engine_->SetNowUnix(platform_.clock.UnixNow());
        // Text that arrives while a file operation suspends the intake is discarded unread.
        const bool suspended = engine_->Intake().Suspended();
        engine_->Intake().ReceiveChunk(chunk);
        if (suspended) return;
        const std::uint64_t usable = engine_->Intake().Counts().usable;
        // A Beast stream is a feed of its own kind, never the wrong port.
        const bool beast = engine_->Intake().CurrentFormat() == FeedFormat::Beast;
        if (usable != usableLinesSeen_ || beast) {
            usableLinesSeen_ = usable;
            bytesWithoutLine_ = 0;
            firstByteWithoutLineUnix_ = -1;
            if (!feedWarning_.empty()) {
                feedWarning_.clear();
                UpdateStatus();
                emit FeedWarningChanged(QString());
            }
            return;
        }
        const std::int64_t nowUnix = platform_.clock.UnixNow();
        bytesWithoutLine_ += static_cast<std::int64_t>(chunk.size());
        if (firstByteWithoutLineUnix_ < 0) firstByteWithoutLineUnix_ = nowUnix;
        CheckFeedText(nowUnix);
    });
    connect(connection_, &FeedConnection::Connected, this, &Station::OnConnected);
    connect(connection_, &FeedConnection::Disconnected, this, &Station::OnDisconnected);
    connect(connection_, &FeedConnection::Noted, this,
            [this](const QString& text, int priority) { emit EventNoted(text, priority); });

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Tick"));
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &Station::Tick);
    timer_->start();
}

Station::~Station() {
    // The service's workers read the engine; they must be gone before it is. The feed client
    // reports to the station and hands chunks to the engine: it goes before them too, rather
    // than with the Qt children after the members are gone.
    webService_.reset();
    timer_->stop();
    connection_->disconnect(this);
    delete connection_;
    connection_ = nullptr;
}

bool Station::FeedConnected() const {
    return connection_->IsConnected();
}

void Station::SetReconnecting(bool on) {
    connection_->SetReconnecting(on);
}

// ---------------------------------------------------------------------------------------------
// Start-up

void Station::UseFolders(const std::string& dataFolder, const std::string& outlinesFolder) {
    settings_.dataFolder = dataFolder;
    settings_.outlinesFolder = outlinesFolder;
    // Saves interrupted by a kill or a power cut left their temporary files behind; the files
    // they were replacing are whole.
    RemoveLeftoverTemporaryFiles(settings_.dataFolder);
    RemoveLeftoverTemporaryFiles(settings_.outlinesFolder);
}

void Station::PrepareBlacklist() {
    CreateDefaultBlacklistIfMissing(settings_.dataFolder, platform_.writer);
    ReloadBlacklist();
}

bool Station::ReloadBlacklist() {
    std::string text = engine_->BlacklistText();
    if (!LoadBlacklist(settings_.dataFolder, text)) return false;
    engine_->SetBlacklistText(std::move(text));
    return true;
}

void Station::ReadSettingsFile() {
    RangeChoices range;
    ReadSettings(settings_, range);
    SetRejectImplausible(range.rejectImplausible);
}

bool Station::WriteSettingsFile() {
    return WriteSettings(settings_, RangeChoices{rejectImplausible_},
                         windowKeys_ ? &*windowKeys_ : nullptr, platform_.writer);
}

int Station::LoadRangeWindows() {
    // The coverage heatmap, the entries' owners and the daily history are kept beside the
    // windows; each file loads on its own what it can. The two large files (several megabytes
    // each) are read record by record; of the small ones one image is held at a time.
    const auto loadSide = [this](const char* name, auto load) {
        const auto side = ReadFileBytes(settings_.dataFolder + name);
        if (!side) return;
        const auto lock = engine_->Lock().Hold();
        load(*side);
    };
    if (const ReadingFile heat = OpenForReading(settings_.dataFolder + kHeatmapFileName)) {
        // Read table by table: the file is the largest the station keeps.
        const auto lock = engine_->Lock().Hold();
        engine_->Heatmap().Load(ReadingFrom(heat.get()));
    }
    loadSide(kRecordOwnersFileName, [this](const std::string& b) { engine_->Owners().Load(b); });
    loadSide(kDailyHistoryFileName, [this](const std::string& b) { engine_->Days().Load(b); });
    const std::string path = settings_.dataFolder + kRangeWindowsFileName;
    int hours = 0;
    {
        // Read record by record: the file (several megabytes) is never held whole.
        const ReadingFile file = OpenForReading(path);
        if (!file) {
            const int error = errno;  // of the failed open
            if (FileExists(path)) {
                emit EventNoted(QStringLiteral("rolling windows file not read: %1: %2")
                                    .arg(ToQString(path), QString::fromUtf8(std::strerror(error))),
                                kNoteError);
            }
            return 0;
        }
        const auto lock = engine_->Lock().Hold();
        hours =
            LoadWindowsFile(engine_->Windows(), ReadingFrom(file.get()), platform_.clock.UnixNow());
    }
    // The file's image is freed; its memory goes back to the system.
    malloc_trim(0);
    return hours;
}

bool Station::SaveRangeWindows() {
    // Each file's image is built, written and freed before the next is built: a checkpoint
    // holds one image (or one record of a large file) at a time.
    bool saved = true;
    const auto saveFile = [&](const char* what, const char* name, std::string bytes) {
        FailureNotingWriter writer(platform_.writer);
        if (!writer.ReplaceFile(settings_.dataFolder + name, bytes)) {
            NoteNotWritten(QString::fromUtf8(what), writer.Failure());
            saved = false;
        } else {
            NoteWritten(QString::fromUtf8(what));
        }
    };
    // The two large files are written record by record as they are built.
    const auto saveInPieces = [&](const char* what, const char* name,
                                  const ContentPieces& content) {
        FailureNotingWriter writer(platform_.writer);
        if (!writer.ReplaceFileInPieces(settings_.dataFolder + name, content)) {
            NoteNotWritten(QString::fromUtf8(what), writer.Failure());
            saved = false;
        } else {
            NoteWritten(QString::fromUtf8(what));
        }
    };
    saveInPieces("rolling windows file", kRangeWindowsFileName,
                 [this](const auto& put) { WriteWindowsFile(engine_->Windows(), put); });
    saveInPieces("coverage heatmap file", kHeatmapFileName,
                 [this](const auto& put) { engine_->Heatmap().Serialize(put); });
    // The quality file keeps 400 days: the days not saved yet are added to those it holds.
    if (engine_->Quality().Changed()) {
        const std::lock_guard<std::mutex> file(qualityFileMutex_);
        FailureNotingWriter writer(platform_.writer);
        if (SaveQualityDays(writer, settings_.dataFolder + kQualityFileName,
                            engine_->Quality().Unsaved())) {
            const auto lock = engine_->Lock().Hold();
            engine_->Quality().MarkSaved();
        } else {
            NoteNotWritten(QStringLiteral("quality file"), writer.Failure());
            saved = false;
        }
    }
    saveFile("record owners file", kRecordOwnersFileName, engine_->Owners().Serialize());
    saveFile("daily history file", kDailyHistoryFileName, engine_->Days().Serialize());
    malloc_trim(0);
    return saved;
}

void Station::RemeasureTheoreticalRange() {
    if (!theoreticalSite_ || *theoreticalSite_ == Site()) return;
    if (LoadKeptTheoreticalRange()) return;
    {
        const auto lock = engine_->Lock().Hold();
        theoretical_->rings.clear();
    }
    theoreticalSite_.reset();
    emit TheoreticalRangeChanged();
}

bool Station::LoadKeptTheoreticalRange() {
    const std::string kept = settings_.dataFolder + kTheoreticalFileName;
    if (!FileExists(kept)) return false;
    const auto [latitude, longitude] = Site();
    TheoreticalLoad load = ReadTheoreticalRangeFile(kept, latitude, longitude);
    if (!load.value) {
        emit EventNoted(ToQString(load.message));
        return false;
    }
    {
        const auto lock = engine_->Lock().Hold();
        *theoretical_ = std::move(*load.value);
    }
    theoreticalSite_ = {latitude, longitude};
    emit TheoreticalRangeChanged();
    return true;
}

int Station::OfferCleanUp(const std::function<void()>& beforeAsking) {
    settings_.filterRangeNm = FilterRangeNm(settings_.filterChoice);
    RangePlotStore& store = engine_->Plot();
    RangePlot cleaned = store.rangePlot;
    const int count =
        CleanUpBeyond(cleaned, settings_.filterRangeNm, HomeFigure(settings_.homeLatitude),
                      HomeFigure(settings_.homeLongitude));
    if (count <= 0) return 0;
    if (beforeAsking) beforeAsking();
    if (!platform_.prompter.AskYesNo(kProgramCaption,
                                     CleanUpQuestion(count, settings_.filterRangeNm),
                                     MessageIcon::Exclamation)) {
        return 0;
    }
    {
        const auto lock = engine_->Lock().Hold();
        store.rangePlot = cleaned;
        store.maxDistance = FindMaxDistance(store.rangePlot, HomeFigure(settings_.homeLatitude),
                                            HomeFigure(settings_.homeLongitude));
    }
    NotePlotChanged();
    emit MaxDistanceChanged();
    return count;
}

// ---------------------------------------------------------------------------------------------
// The feed

void Station::ToggleFeed() {
    if (feedRunning_) {
        StopFeed();
    } else {
        StartFeed();
    }
}

namespace {

StartOutcome Refusal(const StartCheck& check) {
    if (!check.homeAccepted || !check.value) return {StartRefusal::Inputs, check.message};
    // A number that is no TCP port cannot be connected to.
    if (check.value->port < 1 || check.value->port > 65535) return {StartRefusal::NoTcpPort, {}};
    return {};
}

}  // namespace

StartOutcome Station::CheckStart() const {
    return Refusal(CheckStartInputs(
        StartInputs{settings_.homeLatitudeText, settings_.homeLongitudeText,
                    std::string(FilterChoiceText(settings_.filterChoice)), settings_.feedPort},
        platform_.format.decimalSeparator));
}

StartOutcome Station::StartFeed() {
    Prompter& prompter = platform_.prompter;
    const StartCheck check = CheckStartInputs(
        StartInputs{settings_.homeLatitudeText, settings_.homeLongitudeText,
                    std::string(FilterChoiceText(settings_.filterChoice)), settings_.feedPort},
        platform_.format.decimalSeparator);
    if (check.homeParsed) {
        settings_.homeLatitude = check.homeValues.homeLatitude;
        settings_.homeLongitude = check.homeValues.homeLongitude;
    }
    if (!check.homeAccepted) {
        prompter.ShowMessage(kProgramCaption, check.message, MessageIcon::Error);
        return Refusal(check);
    }
    settings_.filterRangeNm = check.homeValues.filterRangeNm;
    RemeasureTheoreticalRange();

    if (settings_.logIgnored) {
        const std::string logPath = settings_.dataFolder + kIgnoredLogFileName;
        engine_->SetIgnoredLogPath(logPath);
        // Created empty when missing; an existing log keeps its content.
        if (!FileExists(logPath)) platform_.writer.AppendToFile(logPath, "");
    }

    StartOutcome outcome = Refusal(check);
    if (outcome.refusal == StartRefusal::Inputs) {
        prompter.ShowMessage(kProgramCaption, check.message, MessageIcon::Error);
    }
    // A port that is no TCP port ends START without a message, like any failed connect.
    if (outcome.refusal) return outcome;
    if (!connection_->Open(ToQString(settings_.feedHost),
                           static_cast<quint16>(check.value->port)) &&
        !connection_->Reconnecting()) {
        return {StartRefusal::NotConnected, {}};
    }

    autoSave_->Start(settings_, platform_.clock);
    emit AutoSaveStateChanged();
    feedRunning_ = true;
    connection_->SetWanted(true);
    emit FeedRunningChanged(true);
    connection_->RetryIfWanted();
    return {};
}

void Station::StopFeed() {
    feedRunning_ = false;
    connection_->SetWanted(false);
    emit FeedRunningChanged(false);
    autoSave_->Stop();
    emit AutoSaveStateChanged();
    connection_->Close();
}

void Station::OnConnected() {
    // The feed text is judged afresh for every connection.
    usableLinesSeen_ = engine_->Intake().Counts().usable;
    bytesWithoutLine_ = 0;
    firstByteWithoutLineUnix_ = -1;
    wrongFeedNoted_ = false;
    engine_->Intake().DropCarriedTail();
    emit EventNoted(
        QStringLiteral("connected to %1:%2").arg(connection_->Host()).arg(connection_->Port()));
    status_->SetFeedConnected(true);
    emit FeedConnectedChanged(true);
    platform_.events.ProcessPendingEvents();
}

void Station::OnDisconnected() {
    engine_->Intake().DropCarriedTail();
    // A line cut by the disconnect is no sign of the wrong port.
    bytesWithoutLine_ = 0;
    firstByteWithoutLineUnix_ = -1;
    emit EventNoted(
        QStringLiteral("disconnected from %1:%2").arg(connection_->Host()).arg(connection_->Port()),
        kNoteWarning);
    status_->SetFeedConnected(false);
    emit FeedConnectedChanged(false);
    connection_->RetryIfWanted();
    platform_.events.ProcessPendingEvents();
}

// ---------------------------------------------------------------------------------------------
// The tick

void Station::Tick() {
    const std::int64_t now = platform_.clock.UnixNow();
    engine_->SetCurrentTimeText(std::to_string(now));
    engine_->SetNowUnix(now);

    MessageCounters& counters = engine_->Counters();
    std::rotate(rateHistory_.begin(), rateHistory_.begin() + 1, rateHistory_.end());
    rateHistory_.back() = counters.secondMsgCount;
    counters.secondMsgCount = 0;
    std::rotate(lineEndHistory_.begin(), lineEndHistory_.begin() + 1, lineEndHistory_.end());
    lineEndHistory_.back() = engine_->Intake().Counts().LinesTakenIn();
    if (lineEndTicks_ < kRateHistory) ++lineEndTicks_;
    std::int64_t sum = 0;  // ten 32-bit counts may not fit into 32 bits
    for (std::int32_t value : rateHistory_) sum += value;
    statisticsLine_ =
        StatisticsText(sum / kRateHistory, counters.totalMsgCount, counters.ignoredMsgCount);
    emit StatisticsChanged(ToQString(statisticsLine_));
    CheckFeedText(now);
    UpdateStatus();
    emit MaxDistanceChanged();
    emit Ticked();

    if (checkpointSeconds_ > 0 && now - lastCheckpointUnix_ >= checkpointSeconds_) {
        lastCheckpointUnix_ = now;
        Checkpoint();
    }

    if (!feedRunning_) return;
    ++housekeepingCount_;
    if (housekeepingCount_ > kHousekeepingTicks) Housekeeping();
    platform_.events.ProcessPendingEvents();
}

void Station::Housekeeping() {
    if (hooks_.reloadBlacklist) hooks_.reloadBlacklist();
    housekeepingCount_ = 0;
    const AutoSaveActions actions{
        .savePlot =
            [this] {
                FailureNotingWriter writer(platform_.writer);
                const bool saved = SavePlotFile(PlotNaming::Timed, engine_->Plot(),
                                                settings_.dataFolder, platform_.clock, writer);
                if (saved) {
                    NoteWritten(QStringLiteral("autosave: plot file"));
                    emit EventNoted(QStringLiteral("autosave: plot file written"));
                } else {
                    NoteNotWritten(QStringLiteral("autosave: plot file"), writer.Failure());
                }
                return saved;
            },
        .saveOut = [this] { return ExportOutline(OutlineCaller::Timed); },
        .clear =
            [this] {
                {
                    const auto lock = engine_->Lock().Hold();
                    ClearRangePlot(engine_->Plot());
                    engine_->Heatmap().ClearPlot();
                    engine_->Owners().Clear();
                }
                NotePlotChanged();
            },
    };
    {
        const FeedIntake::Suspension suspended(engine_->Intake());
        autoSave_->Check(settings_, platform_.clock, actions);
    }
    emit AutoSaveStateChanged();
    emit MaxDistanceChanged();
}

void Station::NotePlotChanged() {
    ++stationPlotChanges_;
    status_->SetLastPlotChangeUnix(platform_.clock.UnixNow());
}

namespace {

// The 10th, 50th and 90th percentiles of the decoded messages' signal, dBFS; NaN without any.
std::array<double, 3> SignalQuantiles(const FeedIntake& intake) {
    const std::uint64_t* bins = intake.SignalHistogram();
    std::uint64_t total = 0;
    for (int b = 0; b < FeedIntake::kSignalBins; ++b) total += bins[b];
    std::array<double, 3> result{std::nan(""), std::nan(""), std::nan("")};
    if (total == 0) return result;
    const double shares[3] = {0.1, 0.5, 0.9};
    for (std::size_t q = 0; q < 3; ++q) {
        // Quantile q of the level: counted from the weakest bin (the last) upwards.
        const double wanted = shares[q] * static_cast<double>(total);
        std::uint64_t seen = 0;
        for (int b = FeedIntake::kSignalBins - 1; b >= 0; --b) {
            seen += bins[b];
            if (static_cast<double>(seen) >= wanted) {
                result[q] = -0.5 * b;
                break;
            }
        }
    }
    return result;
}

}  // namespace

void Station::UpdateStatus() {
    const std::uint64_t changes = engine_->PlotChangeCount();
    StationStatus::Values values = status_->Get();
    if (changes != plotChangesSeen_) {
        plotChangesSeen_ = changes;
        values.lastPlotChangeUnix = platform_.clock.UnixNow();
    }
    const auto [latitude, longitude] = Site();
    values.siteLatitude = latitude;
    values.siteLongitude = longitude;
    values.feedConnected = connection_->IsConnected();
    const MessageCounters& counters = engine_->Counters();
    values.linesReceived = static_cast<std::int64_t>(engine_->Intake().Counts().LinesTakenIn());
    values.ignoredPositions = counters.ignoredMsgCount;
    values.positionsEntered = engine_->RangeCounts().positionsEntered;
    values.rejectedPositions = engine_->RangeCounts().rejected;
    values.plausibilityGateOn = rejectImplausible_;
    // Feed lines per second over the ticks of the last ten seconds.
    const std::uint64_t first =
        lineEndHistory_[static_cast<std::size_t>(kRateHistory - lineEndTicks_)];
    const std::uint64_t last = lineEndHistory_.back();
    values.linesPerSecond = lineEndTicks_ > 1 && last >= first
                                ? static_cast<double>(last - first) / (lineEndTicks_ - 1)
                                : 0.0;
    values.feedWarning = feedWarning_;
    values.feedTextOk = feedWarning_.empty();
    const IntakeCounts& intake = engine_->Intake().Counts();
    values.linesTooShort = intake.tooShort;
    values.linesTooLong = intake.tooLong;
    values.linesUnknownKind = intake.unknownKind;
    values.linesNotText = intake.notText;
    const FeedIntake& feed = engine_->Intake();
    const ModeSCounts& decoded = feed.DecoderCounts();
    values.messagesByFormat = decoded.byFormat;
    values.crcFailures = decoded.crcFailures;
    values.corrected = decoded.corrected;
    values.mlatMessages = decoded.mlat;
    values.tisbMessages = decoded.tisb;
    values.positionsGlobal = decoded.positionsGlobal;
    values.positionsLocal = decoded.positionsLocal;
    values.signalQuantiles = SignalQuantiles(feed);
    values.strongSignals = 0;
    values.signalCount = 0;
    values.signalSum = 0.0;
    for (int bin = 0; bin < FeedIntake::kSignalBins; ++bin) {
        values.signalCount += feed.SignalHistogram()[bin];
        values.signalSum += -0.5 * bin * static_cast<double>(feed.SignalHistogram()[bin]);
    }
    // Bins of 0.5 dB from 0 dBFS down: those above -3 dBFS are the first six.
    for (int bin = 0; bin < 6; ++bin) values.strongSignals += feed.SignalHistogram()[bin];
    status_->Set(std::move(values));
}

// ---------------------------------------------------------------------------------------------
// Saves and loads

bool Station::SavePlot(PlotNaming naming) {
    const FeedIntake::Suspension suspended(engine_->Intake());
    FailureNotingWriter writer(platform_.writer);
    const bool saved =
        SavePlotFile(naming, engine_->Plot(), settings_.dataFolder, platform_.clock, writer);
    if (saved) {
        NoteWritten(QStringLiteral("plot file"));
        emit EventNoted(QStringLiteral("plot file written"));
    } else {
        NoteNotWritten(QStringLiteral("plot file"), writer.Failure());
    }
    return saved;
}

void Station::CheckFeedText(std::int64_t nowUnix) {
    if (wrongFeedNoted_ || firstByteWithoutLineUnix_ < 0) return;
    if (bytesWithoutLine_ < kWrongFeedBytes &&
        nowUnix - firstByteWithoutLineUnix_ < kWrongFeedSeconds) {
        return;
    }
    wrongFeedNoted_ = true;
    feedWarning_ = "no SBS-1 text lines from " + connection_->Host().toStdString() + ":" +
                   std::to_string(connection_->Port()) +
                   " (is this the Beast or raw port? the text feed is usually port 30003)";
    UpdateStatus();
    emit EventNoted(ToQString(feedWarning_), kNoteWarning);
    emit FeedWarningChanged(ToQString(feedWarning_));
}

void Station::NoteNotWritten(const QString& what, const std::string& failure) {
    ++saveFailures_;
    failingSaves_[what.toStdString()] = failure;
    PublishSaveState();
    emit EventNoted(QStringLiteral("%1 not written: %2").arg(what, ToQString(failure)), kNoteError);
}

void Station::NoteWritten(const QString& what) {
    if (failingSaves_.erase(what.toStdString()) > 0) PublishSaveState();
}

void Station::PublishSaveState() {
    StationStatus::Values values = status_->Get();
    values.saveFailures = saveFailures_;
    values.lastSaveOk = failingSaves_.empty();
    values.saveFailure = SaveFailure();
    status_->Set(std::move(values));
}

std::string Station::SaveFailure() const {
    std::string text;
    for (const auto& [what, failure] : failingSaves_) {
        if (!text.empty()) text += "; ";
        text += what + " not written: " + failure;
    }
    return text;
}

std::array<std::uint64_t, 3> Station::SavedState() const {
    // Every position entered changes the windows file (its hour counts positions); the plot
    // changes with the engine's count and with the station's own clears and loads.
    return {static_cast<std::uint64_t>(engine_->RangeCounts().positionsEntered),
            engine_->PlotChangeCount(), stationPlotChanges_};
}

void Station::SetCheckpointSeconds(int seconds) {
    checkpointSeconds_ = std::max(0, seconds);
    lastCheckpointUnix_ = platform_.clock.UnixNow();
}

void Station::MarkCheckpointed() {
    savedState_ = SavedState();
}

bool Station::Checkpoint() {
    const std::array<std::uint64_t, 3> state = SavedState();
    if (state == savedState_) return true;
    const bool plot = SavePlot(PlotNaming::Default);
    const bool windows = SaveRangeWindows();
    if (plot && windows) {
        savedState_ = state;
        ++checkpointsWritten_;
    }
    return plot && windows;
}

bool Station::LoadPlot(PlotLoadMode mode) {
    bool loaded = false;
    {
        const FeedIntake::Suspension suspended(engine_->Intake());
        // The questions and the file dialog come before the lock: a web worker must not wait
        // for the operator.
        RangePlotStore copy = engine_->Plot();
        loaded = LoadPlotFile(mode, copy, settings_.dataFolder, *questions_);
        const auto lock = engine_->Lock().Hold();
        engine_->Plot() = copy;
    }
    if (loaded) NotePlotChanged();
    emit MaxDistanceChanged();
    return loaded;
}

bool Station::SaveDefaultPlot() {
    return SavePlot(PlotNaming::Default);
}

bool Station::SaveDatedPlot() {
    return SavePlot(PlotNaming::Dated);
}

bool Station::LoadDefaultPlot() {
    return LoadPlot(PlotLoadMode::Default);
}

bool Station::LoadPickedPlot() {
    return LoadPlot(PlotLoadMode::Picked);
}

bool Station::ExportPlainOutline() {
    return ExportOutline(OutlineCaller::Plain);
}

bool Station::ExportDatedOutline() {
    return ExportOutline(OutlineCaller::Dated);
}

OutlineExportContext Station::OutlineContext(FileWriter& writer) {
    return OutlineExportContext{
        .plot = engine_->Plot().rangePlot,
        .homeLatitude = HomeFigure(settings_.homeLatitude),
        .homeLongitude = HomeFigure(settings_.homeLongitude),
        .outlinesFolder = settings_.outlinesFolder,
        .clock = platform_.clock,
        .regional = platform_.format,
        .writer = writer,
        .exportRunning = [this](bool running) { emit OutlineExportRunningChanged(running); },
    };
}

bool Station::ExportOutline(OutlineCaller caller) {
    FailureNotingWriter writer(platform_.writer);
    const FeedIntake::Suspension suspended(engine_->Intake());
    const bool written = ExportOutlineFile(caller, OutlineContext(writer), *questions_);
    if (written) {
        NoteWritten(QStringLiteral("outline file"));
        emit EventNoted(QStringLiteral("outline file written"));
    } else {
        NoteNotWritten(QStringLiteral("outline file"), writer.Failure());
    }
    return written;
}

bool Station::AskAndClear() {
    if (!platform_.prompter.AskYesNo(kProgramCaption,
                                     "Are you sure to clear all plotted data in memory?",
                                     MessageIcon::Exclamation)) {
        return false;
    }
    {
        const auto lock = engine_->Lock().Hold();
        ClearRangePlot(engine_->Plot());
        engine_->Heatmap().ClearPlot();
        engine_->Owners().Clear();
    }
    NotePlotChanged();
    emit MaxDistanceChanged();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The range beyond the plot since its last clear

void Station::SetRejectImplausible(bool on) {
    rejectImplausible_ = on;
    engine_->SetRejectImplausible(on);
    status_->SetPlausibilityGateOn(on);
}

std::pair<double, double> Station::Site() const {
    const char decimal = platform_.format.decimalSeparator;
    if (!settings_.homeLatitudeText.empty() && !settings_.homeLongitudeText.empty()) {
        const std::optional<double> latitude = ScanDecimal(settings_.homeLatitudeText, decimal);
        const std::optional<double> longitude = ScanDecimal(settings_.homeLongitudeText, decimal);
        if (latitude && longitude && !IsNoHomeFigure(*latitude) && !IsNoHomeFigure(*longitude)) {
            return {*latitude, *longitude};
        }
    }
    return {HomeFigure(settings_.homeLatitude), HomeFigure(settings_.homeLongitude)};
}

RangePlot Station::PlotFor(RangeWindowChoice choice) const {
    const int hours = RangeWindowHours(choice);
    if (hours <= 0) return engine_->Plot().rangePlot;
    return engine_->Windows().Merged(platform_.clock.UnixNow(), hours);
}

bool Station::ExportMapTo(MapFormat format, const std::string& path) {
    const auto [latitude, longitude] = Site();
    const RangePlot& plot = engine_->Plot().rangePlot;
    const std::string text = format == MapFormat::Kml ? BuildKml(plot, latitude, longitude)
                                                      : BuildGeoJson(plot, latitude, longitude);
    if (!platform_.writer.ReplaceFile(path, text)) {
        platform_.prompter.ShowMessage(kProgramCaption, "Cannot write " + path, MessageIcon::Error);
        return false;
    }
    emit EventNoted(QStringLiteral("map export written: %1").arg(ToQString(path)));
    return true;
}

bool Station::LoadTheoreticalRange(const std::string& path, bool keepCopy) {
    const auto [latitude, longitude] = Site();
    TheoreticalLoad load = ReadTheoreticalRangeFile(path, latitude, longitude);
    if (!load.value) {
        platform_.prompter.ShowMessage(kProgramCaption, load.message, MessageIcon::Error);
        return false;
    }
    const std::string kept = settings_.dataFolder + kTheoreticalFileName;
    if (keepCopy && path != kept) {
        const std::optional<std::string> bytes = ReadFileBytes(path);
        FailureNotingWriter writer(platform_.writer);
        if (!bytes) {
            emit EventNoted(QStringLiteral("theoretical range copy not written: %1: cannot be read")
                                .arg(ToQString(path)),
                            kNoteError);
        } else if (!writer.ReplaceFile(kept, *bytes)) {
            NoteNotWritten(QStringLiteral("theoretical range copy"), writer.Failure());
        } else {
            NoteWritten(QStringLiteral("theoretical range copy"));
        }
    }
    {
        const auto lock = engine_->Lock().Hold();
        *theoretical_ = std::move(*load.value);
    }
    theoreticalSite_ = {latitude, longitude};
    emit EventNoted(ToQString(load.message));
    emit TheoreticalRangeChanged();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The autosave choices

AutoSaveState Station::AutoSaveStatus() const {
    return AutoSaveState{settings_.autoInterval, settings_.autoSavePlot, settings_.autoSaveOut,
                         settings_.autoClear, autoSave_->NextDayCount()};
}

void Station::SetAutoInterval(AutoInterval interval) {
    settings_.autoInterval = interval;
    emit AutoSaveStateChanged();
}

void Station::SetAutoSavePlot(bool on) {
    settings_.autoSavePlot = on;
    emit AutoSaveStateChanged();
}

void Station::SetAutoSaveOut(bool on) {
    settings_.autoSaveOut = on;
    emit AutoSaveStateChanged();
}

void Station::SetAutoClear(bool on) {
    settings_.autoClear = on;
    emit AutoSaveStateChanged();
}

// ---------------------------------------------------------------------------------------------
// Closing

bool Station::RunClosingSteps() {
    connection_->CloseForGood();
    // The plot is saved even when the settings could not be written: losing the range plot
    // because of a settings file problem would be the worse outcome.
    const bool settings = !hooks_.writeSettings || hooks_.writeSettings();
    const bool plot = SavePlot(PlotNaming::Default);
    const bool windows = SaveRangeWindows();
    if (plot && windows) savedState_ = SavedState();
    return settings && plot && windows;
}

// ---------------------------------------------------------------------------------------------
// Web service

WebSources Station::ServedSources() {
    UpdateStatus();
    qualityStore_ = QualityStore{
        .cells = &engine_->Quality(),
        .filePath = settings_.dataFolder + kQualityFileName,
        .fileMutex = &qualityFileMutex_,
        .changesPath = settings_.dataFolder + kChangesFileName,
        .noteUnreadable =
            [this](const std::string& line) {
                // Called on worker threads; the note is made on the station's thread.
                QMetaObject::invokeMethod(
                    this,
                    [this, text = ToQString(line)] {
                        emit EventNoted(
                            QStringLiteral("changes.txt: line not read (want YYYY-MM-DD[ HH:MM] "
                                           "text): %1")
                                .arg(text),
                            kNoteWarning);
                    },
                    Qt::QueuedConnection);
            },
        .named = &unreadableChangesNamed_};
    return WebSources{
        .table = engine_->Flights(),
        .plot = &engine_->Plot(),
        .status = status_.get(),
        .windows = &engine_->Windows(),
        .theoretical = theoretical_.get(),
        .heatmap = &engine_->Heatmap(),
        .owners = &engine_->Owners(),
        .days = &engine_->Days(),
        .quality = &qualityStore_,
        .tilesUrl = tilesUrl_,
        .receivers = receivers_,
    };
}

Result<void> Station::StartWebService(int port, const std::string& address) {
    const WebSources sources = ServedSources();
    webService_ = std::make_unique<FlightStatusServer>(
        sources, port, platform_.clock, platform_.format, [this](const std::string& text) {
            // Called on worker threads; the text is handed to the station's thread.
            QMetaObject::invokeMethod(
                this, [this, text = ToQString(text)] { emit TrafficTextChanged(text); },
                Qt::QueuedConnection);
        });
    webService_->SetBindAddress(address);
    Result<void> started = webService_->Start();
    if (!started) webService_.reset();
    return started;
}

void Station::StopWebService() {
    webService_.reset();
}

int Station::WebServicePort() const {
    return webService_ ? webService_->Port() : 0;
}

}  // namespace drevanto
