#include "StationService.h"

#include <QCoreApplication>
#include <csignal>
#include <cstring>

#include "PlotFile.h"
#include "SettingsFile.h"
#include "Station.h"
#include "TheoreticalRange.h"

namespace drevanto {

void LoggingPrompter::ShowMessage(const std::string&, const std::string& text, MessageIcon) {
    log_.Line(text);
}

bool LoggingPrompter::AskYesNo(const std::string&, const std::string& text, MessageIcon) {
    log_.Line(text + (answer_ ? " Yes." : " No."));
    return answer_;
}

StationService::StationService(const ServiceOptions& options, const Clock& clock,
                               const EventLog& log, QObject* parent)
    : QObject(parent), options_(options), clock_(clock), log_(log), prompter_(log) {
    connect(&relay_, &SignalRelay::StopRequested, this, &StationService::Stop);
    connect(&relay_, &SignalRelay::ReloadRequested, this, &StationService::Reload);
}

StationService::~StationService() = default;

int StationService::Start() {
    if (!relay_.Installed()) log_.Line("signals cannot be caught: a stop will not save");

    const StationPlatform platform{clock_,      format_, prompter_,
                                   fileDialog_, events_, DefaultFileWriter()};
    station_ = std::make_unique<Station>(platform);
    Station& station = *station_;
    connect(&station, &Station::EventNoted, this,
            [this](const QString& text) { log_.Line(text.toStdString()); });

    station.UseFolders(options_.dataFolder, options_.outlinesFolder);
    station.PrepareBlacklist();
    station.ReadSettingsFile();
    fileSettings_ = station.Settings();

    // The options, for this run only.
    OperatingSettings& settings = station.Settings();
    if (options_.feedHost) settings.feedHost = *options_.feedHost;
    if (options_.feedPort) settings.feedPort = *options_.feedPort;
    if (options_.homeLatitudeText) settings.homeLatitudeText = *options_.homeLatitudeText;
    if (options_.homeLongitudeText) settings.homeLongitudeText = *options_.homeLongitudeText;
    if (options_.rejectImplausible) station.SetRejectImplausible(true);
    station.Hooks().writeSettings = [this] { return WriteSettingsWithoutOverrides(); };
    station.Hooks().reloadBlacklist = [this] { station_->ReloadBlacklist(); };

    // The window would show START's messages and wait for the operator; a service that cannot
    // start its feed says why and ends.
    const StartCheck check = CheckStartInputs(
        StartInputs{settings.homeLatitudeText, settings.homeLongitudeText,
                    std::string(FilterChoiceText(settings.filterChoice)), settings.feedPort},
        format_.decimalSeparator);
    if (!check.values) {
        log_.Line("cannot start the feed: " + check.message +
                  " (give --home LAT,LON and --feed HOST:PORT, or set them in " +
                  options_.dataFolder + kSettingsFileName + ")");
        return kExitUsage;
    }
    if (check.values->port < 1 || check.values->port > 65535) {
        log_.Line("cannot start the feed: the port " + settings.feedPort +
                  " is no TCP port (give --feed HOST:PORT)");
        return kExitUsage;
    }

    std::string error;
    station.SetMapTilesUrl(options_.tilesUrl);
    if (!station.StartWebService(options_.httpPort, error)) {
        log_.Line("web service: " + error);
        return kExitFailure;
    }

    prompter_.SetAnswer(true);
    const bool loaded = station.LoadPlot(PlotLoadMode::Default);
    prompter_.SetAnswer(false);
    if (loaded) log_.Line("plot file loaded");
    if (const int hours = station.LoadRangeWindows(); hours > 0) {
        log_.Line("rolling windows loaded (" + std::to_string(hours) + " hours)");
    }
    LoadTheoreticalRange(true);

    log_.Line("Drevanto " + ServiceVersion() + " started: data folder " + options_.dataFolder +
              ", outlines folder " + options_.outlinesFolder + ", web service on port " +
              std::to_string(station.WebServicePort()) + ", feed " + settings.feedHost + ":" +
              settings.feedPort +
              (station.RejectImplausible() ? ", implausible positions rejected" : ""));
    station.SetReconnecting(true);
    station.StartFeed();
    return kExitOk;
}

void StationService::Stop(int signalNumber) {
    if (stopping_) return;
    stopping_ = true;
    log_.Line(std::string("stopping on ") + (signalNumber == SIGINT ? "SIGINT" : "SIGTERM"));
    if (station_) {
        station_->RunClosingSteps();
        station_->StopWebService();
    }
    log_.Line("stopped");
    QCoreApplication::exit(kExitOk);
}

void StationService::Reload() {
    if (!station_ || stopping_) return;
    log_.Line(station_->ReloadBlacklist() ? "blacklist read again"
                                          : "blacklist cannot be read; the previous one stays");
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

bool StationService::WriteSettingsWithoutOverrides() {
    OperatingSettings settings = station_->Settings();
    if (options_.feedHost) settings.feedHost = fileSettings_.feedHost;
    if (options_.feedPort) settings.feedPort = fileSettings_.feedPort;
    if (options_.homeLatitudeText) settings.homeLatitudeText = fileSettings_.homeLatitudeText;
    if (options_.homeLongitudeText) settings.homeLongitudeText = fileSettings_.homeLongitudeText;
    const bool written = WriteSettings(settings, DefaultFileWriter());
    log_.Line(written ? "settings written" : "settings not written");
    return written;
}

}  // namespace drevanto
