// SPDX-License-Identifier: GPL-3.0-or-later
#include "StationService.h"

#include <QCoreApplication>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BlacklistFile.h"
#include "PlotFile.h"
#include "SettingsFile.h"
#include "Station.h"
#include "TheoreticalRange.h"

namespace drevanto {

void LoggingPrompter::ShowMessage(const std::string&, const std::string& text, MessageIcon icon) {
    log_.Line(text, icon == MessageIcon::Error         ? EventLog::kError
                    : icon == MessageIcon::Information ? EventLog::kInfo
                                                       : EventLog::kWarning);
}

bool LoggingPrompter::AskYesNo(const std::string&, const std::string& text, MessageIcon) {
    // Nobody answers: every question is answered No.
    log_.Line(text + " No.");
    return false;
}

StationService::StationService(const ServiceOptions& options, const Clock& clock,
                               const EventLog& log, QObject* parent)
    : QObject(parent), options_(options), clock_(clock), log_(log), prompter_(log) {
    connect(&relay_, &SignalRelay::StopRequested, this, &StationService::Stop);
    connect(&relay_, &SignalRelay::ReloadRequested, this, &StationService::Reload);
}

StationService::~StationService() = default;

int StationService::Start() {
    if (!relay_.Installed()) {
        log_.Line("signals cannot be caught: a stop will not save", EventLog::kError);
    }
    if (!SettingsReadable()) return kExitUsage;
    CreateStation();
    if (!FeedCanStart()) return kExitUsage;
    LoadKeptData();
    if (!StartWebService()) return kExitFailure;
    LogStarted();
    station_->SetReconnecting(true);
    // Checked above; with reconnecting on, a feed that cannot be reached yet is retried.
    station_->StartFeed();
    StartNotifying();
    return kExitOk;
}

void StationService::CreateStation() {
    const StationPlatform platform{clock_,      format_, prompter_,
                                   fileDialog_, events_, DefaultFileWriter()};
    station_ = std::make_unique<Station>(platform);
    Station& station = *station_;
    station.AnswerFileQuestionsWith(fileAnswers_);
    connect(&station, &Station::EventNoted, this,
            [this](const QString& text, int priority) { log_.Line(text.toStdString(), priority); });

    station.UseFolders(options_.dataFolder, options_.outlinesFolder);
    station.PrepareBlacklist();
    station.ReadSettingsFile();

    // The options, for this run only: the settings file is never written by the service.
    OperatingSettings& settings = station.Settings();
    if (options_.feedHost) settings.feedHost = *options_.feedHost;
    if (options_.feedPort) settings.feedPort = *options_.feedPort;
    if (options_.homeLatitudeText) settings.homeLatitudeText = *options_.homeLatitudeText;
    if (options_.homeLongitudeText) settings.homeLongitudeText = *options_.homeLongitudeText;
    if (options_.rejectImplausible) station.SetRejectImplausible(true);
    FeedIntake& intake = station.Engine().Intake();
    if (options_.feedFormat != "detect") {
        intake.SetFormat(options_.feedFormat == "beast" ? FeedFormat::Beast : FeedFormat::Sbs);
    }
    ModeSOptions& decoding = intake.DecoderOptions();
    decoding.maxRangeNm = options_.maxRangeNm;
    decoding.fixErrors = options_.fixErrors;
    decoding.includeMlat = options_.includeMlat;
    decoding.includeTisb = options_.includeTisb;
    station.Hooks().reloadBlacklist = [this] { station_->ReloadBlacklist(); };
}

// A key the station cannot read is named and the service ends: running on a guessed value (the
// usual port on every address, the gate off) would look like the operator's choice.
bool StationService::SettingsReadable() {
    const std::vector<std::string> unreadable = UnreadableSettings(options_.dataFolder);
    for (const std::string& message : unreadable) log_.Line(message, EventLog::kError);
    return unreadable.empty();
}

// The window would show START's messages and wait for the operator; a service that cannot start
// its feed says why and ends, before it loads anything.
bool StationService::FeedCanStart() {
    const StartOutcome check = station_->CheckStart();
    if (check) return true;
    if (check.refusal == StartRefusal::NoTcpPort) {
        log_.Line("cannot start the feed: the port " + station_->Settings().feedPort +
                      " is no TCP port (give --feed HOST:PORT)",
                  EventLog::kError);
    } else {
        log_.Line("cannot start the feed: " + check.message +
                      " (give --home LAT,LON and --feed HOST:PORT, or set them in " +
                      options_.dataFolder + kSettingsFileName + ")",
                  EventLog::kError);
    }
    return false;
}

// Everything kept from earlier runs is in memory before anybody can ask for it.
void StationService::LoadKeptData() {
    Station& station = *station_;
    const bool loaded = station.LoadPlot(PlotLoadMode::Default);
    if (loaded) log_.Line("plot file loaded");
    if (const int hours = station.LoadRangeWindows(); hours > 0) {
        log_.Line("rolling windows loaded (" + std::to_string(hours) + " hours)");
    }
    LoadTheoreticalRange(true);
    station.MarkCheckpointed();
    station.SetCheckpointSeconds(options_.saveEverySeconds);
}

bool StationService::StartWebService() {
    Station& station = *station_;
    // Both keys were found readable (or missing) at the start.
    const std::optional<int> settingsPort = ReadWebPort(options_.dataFolder);
    const int httpPort =
        options_.httpPortGiven ? options_.httpPort : settingsPort.value_or(options_.httpPort);
    // The map's tiles: the option, else the settings' key, else OpenStreetMap's.
    const std::optional<std::string> settingsTiles = ReadWebTiles(options_.dataFolder);
    station.SetMapTilesUrl(!options_.tilesUrl.empty() ? options_.tilesUrl
                                                      : settingsTiles.value_or(std::string()));
    if (const Result<void> started = station.StartWebService(httpPort, options_.httpAddress);
        !started) {
        const std::string where = options_.httpAddress.empty()
                                      ? "port " + std::to_string(httpPort)
                                      : options_.httpAddress + " port " + std::to_string(httpPort);
        log_.Line("web service cannot listen on " + where + ": " + started.message,
                  EventLog::kError);
        return false;
    }
    return true;
}

void StationService::LogStarted() {
    const Station& station = *station_;
    const OperatingSettings& settings = station.Settings();
    log_.Line("Drevanto " + ServiceVersion() + " started: data folder " + options_.dataFolder +
              ", outlines folder " + options_.outlinesFolder + ", web service on " +
              (options_.httpAddress.empty() ? "" : options_.httpAddress + " ") + "port " +
              std::to_string(station.WebServicePort()) + ", feed " + settings.feedHost + ":" +
              settings.feedPort +
              (options_.saveEverySeconds > 0
                   ? ", saves every " + std::to_string(options_.saveEverySeconds) + " s"
                   : ", saves only at the stop") +
              (station.RejectImplausible() ? ", implausible positions rejected" : ""));
}

void StationService::StartNotifying() {
    notifier_.Ready();
    notifier_.Status(StatusText());
    connect(station_.get(), &Station::Ticked, this, [this] { notifier_.Status(StatusText()); });
    // The watchdog is fed from the event loop itself: a loop that hangs stops feeding it, and
    // systemd restarts the service.
    if (const int ping = notifier_.WatchdogPingMilliseconds(); ping > 0) {
        watchdog_ = new QTimer(this);
        connect(watchdog_, &QTimer::timeout, this, [this] { notifier_.Watchdog(); });
        watchdog_->start(ping);
        notifier_.Watchdog();
    }
}

std::string StationService::StatusText() const {
    const Station& station = *station_;
    std::string feed;
    if (!station.FeedWarning().empty()) {
        feed = "feed sends no SBS-1 text";
    } else {
        feed = station.FeedConnected() ? "feed connected" : "feed not connected";
    }
    std::int64_t sum = 0;
    for (const std::int32_t value : station.RateHistory()) sum += value;
    const double farthest = station.Engine().Plot().maxDistance.distanceNm;
    char text[160];
    std::snprintf(text, sizeof text, "%s, %lld lines/s, farthest %.1f NM", feed.c_str(),
                  static_cast<long long>(sum / Station::kRateHistory), farthest);
    if (const std::string failure = station.SaveFailure(); !failure.empty()) {
        return std::string(text) + "; saves failing: " + failure;
    }
    return text;
}

void StationService::Stop(int signalNumber) {
    if (stopping_) return;
    stopping_ = true;
    notifier_.Stopping();
    log_.Line(std::string("stopping on ") + (signalNumber == SIGINT ? "SIGINT" : "SIGTERM"));
    bool saved = true;
    if (station_) {
        saved = station_->RunClosingSteps();
        station_->StopWebService();
    }
    if (!saved) {
        log_.Line("stopped, but the files above were not saved", EventLog::kError);
        QCoreApplication::exit(kExitFailure);
        return;
    }
    log_.Line("stopped");
    QCoreApplication::exit(kExitOk);
}

void StationService::Reload() {
    if (!station_ || stopping_) return;
    if (station_->ReloadBlacklist()) {
        log_.Line("blacklist read again");
    } else {
        const int error = errno;  // of the failed read, before anything else runs
        log_.Line("blacklist not read: " + options_.dataFolder + kBlacklistFileName + ": " +
                      std::strerror(error) + "; the previous one stays",
                  EventLog::kError);
    }
    LoadTheoreticalRange(false);
}

void StationService::LoadTheoreticalRange(bool atStart) {
    // The station reports what it read, and why a file could not be read, on the log.
    if (options_.theoreticalFile) {
        station_->LoadTheoreticalRange(*options_.theoreticalFile, false);
        return;
    }
    const std::string copy = options_.dataFolder + kTheoreticalFileName;
    if (station_->LoadKeptTheoreticalRange()) {
        log_.Line("theoretical range read from " + copy);
    } else if (!atStart && !FileExists(copy)) {
        log_.Line("no theoretical range: " + copy + " does not exist");
    }
}

}  // namespace drevanto
