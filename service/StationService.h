// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station run as a service: the same Station as the window's, brought up from the data
// folder without an operator. Questions get fixed answers (the plot file is reloaded; entries
// beyond the filter range are kept, since a service never deletes data unasked), messages and
// events go to the log, a refused or dropped feed is connected again by itself, and signals
// replace the window's close button: SIGTERM and SIGINT run the closing steps, SIGHUP reads the
// blacklist and the theoretical range again.
//
// Options override the settings for this run only. The service reads the settings file at the
// start and never creates or writes it: an operator's edit followed by a restart takes effect.
// The plot and windows files are written at the checkpoints (--save-every) and at the stop; a
// stop whose saves fail ends with exit status 1.

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "DataFolderLock.h"
#include "EventLog.h"
#include "FileQuestions.h"
#include "OperatingSettings.h"
#include "Platform.h"
#include "SafeFile.h"
#include "ServiceOptions.h"
#include "SignalRelay.h"
#include "SystemClock.h"
#include "SystemdNotifier.h"
#include "WebSources.h"

class QTimer;

namespace drevanto {

class Station;

// Messages go to the log; a question is answered No and logged with its answer.
class LoggingPrompter final : public Prompter {
  public:
    explicit LoggingPrompter(const EventLog& log) : log_(log) {}
    void ShowMessage(const std::string& caption, const std::string& text,
                     MessageIcon icon) override;
    bool AskYesNo(const std::string& caption, const std::string& text, MessageIcon icon) override;

  private:
    const EventLog& log_;
};

// A service has nobody to pick a file.
class NoFileDialog final : public FileDialog {
  public:
    std::optional<std::string> PickFileToOpen(const OpenFileRequest&) override {
        return std::nullopt;
    }
};

class StationService : public QObject {
    Q_OBJECT

  public:
    // `clock` and `log` must outlive the service. The signal relay is installed here, so
    // create the service before anything that may take long.
    StationService(const ServiceOptions& options, const Clock& clock, const EventLog& log,
                   QObject* parent = nullptr);
    ~StationService() override;
    StationService(const StationService&) = delete;
    StationService& operator=(const StationService&) = delete;

    // Brings the station up: a check of the settings file's strictly read keys (a key it cannot
    // read ends the service with exit code 2), folders, blacklist, settings with the options over
    // them, plot file, rolling windows, theoretical range, then the web service (READY=1 to
    // systemd), then START with reconnecting. 0 when the station runs (then run the event loop),
    // else the exit code, with the reason logged.
    int Start();

    // The station of the first receiver (the only one without --receiver).
    Station& TheStation() { return *station_; }

  private:
    // One receiver: its name (empty for the one receiver of --feed), its station and where its
    // files are.
    struct Receiver {
        std::string name;
        std::unique_ptr<Station> station;
        std::string dataFolder;
        // The log's name for it: "" or "receiver NAME: ".
        std::string Prefix() const {
            return name.empty() ? std::string() : "receiver " + name + ": ";
        }
    };

    void Stop(int signalNumber);
    void Reload();
    // The steps of Start, in order.
    bool SettingsReadable();  // false, with each unreadable key logged
    // The receivers' folders made ready and held (several receivers), so that no other program
    // (a replay of one receiver's folder) writes into one while the service runs; false, with
    // the reason logged.
    bool PrepareReceiverFolders();
    void CreateStations();
    void CreateStation(Receiver& receiver, const ReceiverOption* option);
    bool FeedCanStart(
        Receiver& receiver);  // false, with the reason logged, when START would refuse
    void LoadKeptData(Receiver& receiver);
    bool StartWebService();  // false, with the reason logged, when the port cannot be taken
    void LogStarted();
    void StartNotifying();  // READY=1, the status line and the watchdog
    void LoadTheoreticalRange(Receiver& receiver, bool atStart);
    // STATUS= for systemd: the feed, the line rate and the farthest range, and what cannot be
    // saved while saves fail; of each receiver.
    std::string StatusText() const;
    static std::string StatusTextOf(const Station& station);

    ServiceOptions options_;
    const Clock& clock_;
    const EventLog& log_;
    RegionalFormat format_;  // the file formats' point and patterns, never the locale's
    LoggingPrompter prompter_;
    NoFileDialog fileDialog_;
    // The plot load's and the outline export's questions, answered as drevanto-replay answers
    // them: the saved plot is reloaded, an outline file is replaced.
    FixedAnswers fileAnswers_{
        [this](const std::string& text) { log_.Line(text, EventLog::kError); }};
    NoEventPump events_;
    SystemdNotifier notifier_;
    QTimer* watchdog_ = nullptr;  // owned as a Qt child
    SignalRelay relay_;
    std::vector<Receiver> receivers_;
    std::vector<std::unique_ptr<DataFolderLock>> receiverLocks_;
    Station* station_ = nullptr;  // the first receiver's, which runs the web service
    // Every receiver, for the web service of a station with several.
    ReceiverDirectory directory_;
    bool stopping_ = false;
};

}  // namespace drevanto
