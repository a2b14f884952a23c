// SPDX-License-Identifier: GPL-3.0-or-later
#include "StationService.h"

#include <QCoreApplication>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "BlacklistFile.h"
#include "PlotFile.h"
#include "ServiceFolders.h"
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
    if (!PrepareReceiverFolders()) return kExitFailure;
    CreateStations();
    for (Receiver& receiver : receivers_) {
        if (!FeedCanStart(receiver)) return kExitUsage;
    }
    for (Receiver& receiver : receivers_) LoadKeptData(receiver);
    if (!StartWebService()) return kExitFailure;
    LogStarted();
    for (Receiver& receiver : receivers_) {
        receiver.station->SetReconnecting(true);
        // Checked above; with reconnecting on, a feed that cannot be reached yet is retried.
        receiver.station->StartFeed();
    }
    StartNotifying();
    return kExitOk;
}

// Each receiver of several keeps its files in a folder of its own under the data folder, the
// outline files in one of its own under the outlines folder.
bool StationService::PrepareReceiverFolders() {
    for (const ReceiverOption& option : options_.receivers) {
        const std::string folder = options_.dataFolder + "receivers/" + option.name + "/";
        const FolderCheck check = PrepareWritableFolder(folder, "data folder of " + option.name);
        if (!check.ok) {
            log_.Line(check.message, EventLog::kError);
            return false;
        }
        Result<std::unique_ptr<DataFolderLock>> lock = DataFolderLock::Take(folder);
        if (!lock) {
            log_.Line(lock.message, EventLog::kError);
            return false;
        }
        receiverLocks_.push_back(std::move(*lock.value));
    }
    return true;
}

void StationService::CreateStations() {
    if (options_.receivers.empty()) {
        receivers_.push_back(Receiver{{}, nullptr, options_.dataFolder});
        CreateStation(receivers_.back(), nullptr);
    } else {
        receivers_.reserve(options_.receivers.size());
        for (const ReceiverOption& option : options_.receivers) {
            receivers_.push_back(Receiver{option.name, nullptr,
                                          options_.dataFolder + "receivers/" + option.name + "/"});
            CreateStation(receivers_.back(), &option);
        }
    }
    station_ = receivers_.front().station.get();
}

void StationService::CreateStation(Receiver& receiver, const ReceiverOption* option) {
    const StationPlatform platform{clock_,      format_, prompter_,
                                   fileDialog_, events_, DefaultFileWriter()};
    receiver.station = std::make_unique<Station>(platform);
    Station& station = *receiver.station;
    station.AnswerFileQuestionsWith(fileAnswers_);
    connect(&station, &Station::EventNoted, this,
            [this, prefix = receiver.Prefix()](const QString& text, int priority) {
                log_.Line(prefix + text.toStdString(), priority);
            });

    // The settings file is the station's, in the data folder; a receiver of several starts with
    // the data folder's blacklist and keeps its own from then on.
    station.UseFolders(options_.dataFolder, options_.outlinesFolder);
    if (option == nullptr) {
        station.PrepareBlacklist();
        station.ReadSettingsFile();
    } else {
        station.ReadSettingsFile();
        const std::string blacklist = receiver.dataFolder + kBlacklistFileName;
        if (!FileExists(blacklist) && FileExists(options_.dataFolder + kBlacklistFileName)) {
            std::error_code ignored;
            std::filesystem::copy_file(options_.dataFolder + kBlacklistFileName, blacklist,
                                       ignored);
        }
        station.UseFolders(receiver.dataFolder, options_.outlinesFolder + option->name + "/");
        station.PrepareBlacklist();
    }

    // The options, for this run only: the settings file is never written by the service.
    OperatingSettings& settings = station.Settings();
    if (options_.feedHost) settings.feedHost = *options_.feedHost;
    if (options_.feedPort) settings.feedPort = *options_.feedPort;
    if (options_.homeLatitudeText) settings.homeLatitudeText = *options_.homeLatitudeText;
    if (options_.homeLongitudeText) settings.homeLongitudeText = *options_.homeLongitudeText;
    if (option != nullptr) {
        settings.feedHost = option->host;
        settings.feedPort = option->port;
        if (option->homeLatitudeText) settings.homeLatitudeText = *option->homeLatitudeText;
        if (option->homeLongitudeText) settings.homeLongitudeText = *option->homeLongitudeText;
    }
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
    station.Hooks().reloadBlacklist = [&station] { station.ReloadBlacklist(); };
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
bool StationService::FeedCanStart(Receiver& receiver) {
    const StartOutcome check = receiver.station->CheckStart();
    if (check) return true;
    if (check.refusal == StartRefusal::NoTcpPort) {
        log_.Line(receiver.Prefix() + "cannot start the feed: the port " +
                      receiver.station->Settings().feedPort +
                      " is no TCP port (give --feed HOST:PORT)",
                  EventLog::kError);
    } else {
        log_.Line(receiver.Prefix() + "cannot start the feed: " + check.message +
                      " (give --home LAT,LON and --feed HOST:PORT, or set them in " +
                      options_.dataFolder + kSettingsFileName + ")",
                  EventLog::kError);
    }
    return false;
}

// Everything kept from earlier runs is in memory before anybody can ask for it.
void StationService::LoadKeptData(Receiver& receiver) {
    Station& station = *receiver.station;
    const bool loaded = station.LoadPlot(PlotLoadMode::Default);
    if (loaded) log_.Line(receiver.Prefix() + "plot file loaded");
    if (const int hours = station.LoadRangeWindows(); hours > 0) {
        log_.Line(receiver.Prefix() + "rolling windows loaded (" + std::to_string(hours) +
                  " hours)");
    }
    LoadTheoreticalRange(receiver, true);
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
    if (!options_.receivers.empty()) {
        // Every receiver answers through the first one's web service.
        for (Receiver& receiver : receivers_) {
            receiver.station->SetReceiverDirectory(&directory_);
            directory_.receivers.push_back({receiver.name, receiver.station->ServedSources()});
        }
    }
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
    // ", feed HOST:PORT", or each receiver with its feed.
    const auto FeedsText = [this] {
        if (options_.receivers.empty()) {
            return ", feed " + station_->Settings().feedHost + ":" + station_->Settings().feedPort;
        }
        std::string text;
        for (const Receiver& receiver : receivers_) {
            const OperatingSettings& settings = receiver.station->Settings();
            const auto [latitude, longitude] = receiver.station->Site();
            char home[64];
            std::snprintf(home, sizeof home, " at %.5f,%.5f", latitude, longitude);
            text += ", receiver " + receiver.name + " feed " + settings.feedHost + ":" +
                    settings.feedPort + home;
        }
        return text;
    };
    log_.Line("Drevanto " + ServiceVersion() + " started: data folder " + options_.dataFolder +
              ", outlines folder " + options_.outlinesFolder + ", web service on " +
              (options_.httpAddress.empty() ? "" : options_.httpAddress + " ") + "port " +
              std::to_string(station.WebServicePort()) + FeedsText() +
              (options_.saveEverySeconds > 0
                   ? ", saves every " + std::to_string(options_.saveEverySeconds) + " s"
                   : ", saves only at the stop") +
              (station.RejectImplausible() ? ", implausible positions rejected" : ""));
}

void StationService::StartNotifying() {
    notifier_.Ready();
    notifier_.Status(StatusText());
    connect(station_, &Station::Ticked, this, [this] { notifier_.Status(StatusText()); });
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
    if (options_.receivers.empty()) return StatusTextOf(*station_);
    std::string text;
    for (const Receiver& receiver : receivers_) {
        if (!text.empty()) text += "; ";
        text += receiver.name + ": " + StatusTextOf(*receiver.station);
    }
    return text;
}

std::string StationService::StatusTextOf(const Station& station) {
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
    for (Receiver& receiver : receivers_) {
        if (!receiver.station->RunClosingSteps()) saved = false;
    }
    if (station_ != nullptr) station_->StopWebService();
    if (!saved) {
        log_.Line("stopped, but the files above were not saved", EventLog::kError);
        QCoreApplication::exit(kExitFailure);
        return;
    }
    log_.Line("stopped");
    QCoreApplication::exit(kExitOk);
}

void StationService::Reload() {
    if (station_ == nullptr || stopping_) return;
    for (Receiver& receiver : receivers_) {
        if (receiver.station->ReloadBlacklist()) {
            log_.Line(receiver.Prefix() + "blacklist read again");
        } else {
            const int error = errno;  // of the failed read, before anything else runs
            log_.Line(receiver.Prefix() + "blacklist not read: " + receiver.dataFolder +
                          kBlacklistFileName + ": " + std::strerror(error) +
                          "; the previous one stays",
                      EventLog::kError);
        }
        LoadTheoreticalRange(receiver, false);
    }
}

void StationService::LoadTheoreticalRange(Receiver& receiver, bool atStart) {
    // The station reports what it read, and why a file could not be read, on the log.
    if (options_.theoreticalFile) {
        receiver.station->LoadTheoreticalRange(*options_.theoreticalFile, false);
        return;
    }
    const std::string copy = receiver.dataFolder + kTheoreticalFileName;
    if (receiver.station->LoadKeptTheoreticalRange()) {
        log_.Line(receiver.Prefix() + "theoretical range read from " + copy);
    } else if (!atStart && !FileExists(copy)) {
        log_.Line(receiver.Prefix() + "no theoretical range: " + copy + " does not exist");
    }
}

}  // namespace drevanto
