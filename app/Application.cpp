// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>

#include "DataFiles.h"
#include "DataFolder.h"
#include "DataFolderLock.h"
#include "MainWindow.h"
#include "SettingsFile.h"
#include "SignalRelay.h"
#include "TrayIcon.h"

namespace drevanto {

namespace {

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

bool IsInstalledProgramFolder(const std::string& folder, unsigned user) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec) return true;
    const fs::path usr("/usr");
    const auto [end, rest] = std::mismatch(usr.begin(), usr.end(), real.begin(), real.end());
    if (end == usr.end()) return true;
    struct stat status {};
    if (::stat(real.c_str(), &status) != 0) return true;
    return status.st_uid != user;
}

ProgramFolders ResolveProgramFolders(const std::string& homeOverride,
                                     const std::string& executableFolder,
                                     const std::string& userDataLocation, unsigned user) {
    if (!homeOverride.empty()) return PrepareProgramFolders(homeOverride, userDataLocation);
    if (userDataLocation.empty() || !IsInstalledProgramFolder(executableFolder, user)) {
        return PrepareProgramFolders(executableFolder, userDataLocation);
    }
    // Both folders below the user's data location; the outlines folder is made there with
    // the data folder, since the operator cannot be expected to know where that is.
    const std::string base = WithSlash(userDataLocation);
    ProgramFolders folders = PrepareProgramFolders(base, base);
    std::error_code ignored;
    std::filesystem::create_directories(folders.outlinesFolder, ignored);
    return folders;
}

std::string WebPortTakenMessage(const std::string& serviceMessage, int port,
                                const std::string& settingsFile) {
    return serviceMessage + "\nThe web service cannot listen on port " + std::to_string(port) +
           ". Start drevanto with --http-port N to use port N for this run (0 picks a free "
           "port), or set port=N in the [web] section of " +
           settingsFile + ".";
}

bool RunStartupSequence(MainWindow& window, const std::string& executableFolder,
                        const std::string& userDataLocation, std::function<bool()> minimise,
                        const std::function<void()>& bringToFront,
                        const std::function<bool(const std::string&)>& takeFolder) {
    return RunStartupSequence(window, PrepareProgramFolders(executableFolder, userDataLocation),
                              std::move(minimise), bringToFront, takeFolder);
}

bool RunStartupSequence(MainWindow& window, const ProgramFolders& folders,
                        std::function<bool()> minimise, const std::function<void()>& bringToFront,
                        const std::function<bool(const std::string&)>& takeFolder) {
    Station& station = window.Core();

    // The data folder (created with the one-time move of older files), the blacklist, and the
    // settings with the home position fallback, shown in the window.
    if (takeFolder && !takeFolder(folders.dataFolder)) return false;
    station.UseFolders(folders.dataFolder, folders.outlinesFolder);
    station.PrepareBlacklist();
    station.ReadSettingsFile();
    window.ShowSettings();

    // The last plot, if the operator wants it back; then the entries beyond the filter range,
    // removed only if the operator agrees.
    window.LoadPlot();
    station.OfferCleanUp(bringToFront);
    // The rolling windows and the theoretical range kept from earlier runs.
    station.LoadRangeWindows();
    station.LoadKeptTheoreticalRange();

    // The minimise hook; and what the station asks of the program from now on.
    window.Hooks().minimise = std::move(minimise);
    StationHooks& hooks = station.Hooks();
    hooks.reloadBlacklist = [&station] { station.ReloadBlacklist(); };
    hooks.writeSettings = [&station] {
        const bool written = station.WriteSettingsFile();
        if (!written) emit station.EventNoted(QStringLiteral("settings file not written"));
        return written;
    };

    // The feed port box, and the window in front.
    window.ShowFeedPort();
    if (bringToFront) bringToFront();
    return true;
}

DrevantoProgram::DrevantoProgram() : format_(SystemRegionalFormat()) {
    // From the start: a signal during start-up ends the program too.
    endSignals_ = std::make_unique<SignalRelay>(nullptr, IgnoredSignals::StayIgnored);
    QObject::connect(endSignals_.get(), &SignalRelay::StopRequested,
                     [this](int number) { EndNow(number == SIGTERM ? "SIGTERM" : "SIGINT"); });
    QObject::connect(endSignals_.get(), &SignalRelay::ReloadRequested,
                     [this] { EndNow("SIGHUP"); });
    // The desktop session ends (the session manager asks the program to save its data).
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp,
                     [this](QSessionManager&) { EndNow("the end of the desktop session"); });
}

DrevantoProgram::~DrevantoProgram() = default;

int DrevantoProgram::Run(const WindowOptions& options) {
    if (const int code = Start(options); code != kWindowExitOk) return code;
    // An end asked for during start-up: no event loop, which would start afresh.
    if (endRequested_) return endCode_;
    const int result = QApplication::exec();
    return ExitCode(result);
}

namespace {

// The web service's port: the option, else the settings' key, else the usual one.
int ChosenWebPort(const WindowOptions& options, const std::string& dataFolder) {
    const std::optional<int> settingsPort = ReadWebPort(dataFolder);
    return options.httpPort.value_or(settingsPort.value_or(kDefaultWebPort));
}

// The map page's tiles: the settings' key, else OpenStreetMap's.
void ApplyMapTiles(MainWindow& window, const std::string& dataFolder) {
    if (const std::optional<std::string> tiles = ReadWebTiles(dataFolder)) {
        window.Core().SetMapTilesUrl(*tiles);
    }
}

// The settings' keys the program cannot read, as one message; empty when it reads them all.
std::string UnreadableSettingsMessage(const std::string& dataFolder) {
    std::string message;
    for (const std::string& line : UnreadableSettings(dataFolder)) {
        message += (message.empty() ? "" : "\n") + line;
    }
    return message;
}

}  // namespace

bool DrevantoProgram::StartWebService(int webPort, const std::string& dataFolder) {
    if (const Result<void> started = window_->StartWebServer(webPort); !started) {
        const std::string message =
            WebPortTakenMessage(started.message, webPort, dataFolder + kSettingsFileName);
        std::cerr << "drevanto: " << message << '\n';
        prompter_.ShowMessage(kProgramCaption, message, MessageIcon::Error);
        return false;
    }
    if (const int port = window_->WebServerPort(); port != kDefaultWebPort) {
        std::cerr << "drevanto: web service on port " << port << '\n';
    }
    window_->ShowWebPort(window_->WebServerPort());
    return true;
}

int DrevantoProgram::Start(const WindowOptions& options) {
    // The application title is the name a task bar shows. On X11 desktops a task bar shows the
    // main window's caption, which is this title. It is not made Qt's application display name:
    // Qt would append that to every other caption, and the message boxes must read "Drevanto".

    const QByteArray home = qgetenv(kHomeDirVariable);
    const ProgramFolders folders = ResolveProgramFolders(home.toStdString(), ExecutableFolder(),
                                                         UserDataLocation(), ::geteuid());
    dataFolder_ = folders.dataFolder;

    // One program per data folder: a second one says who has it, then ends. The lock comes
    // before the folder's settings are read and before the web port is taken, so the message
    // names the real reason.
    Result<std::unique_ptr<DataFolderLock>> lock = DataFolderLock::Take(folders.dataFolder);
    if (!lock) {
        std::cerr << "drevanto: " << lock.message << '\n';
        prompter_.ShowMessage(kProgramCaption, lock.message, MessageIcon::Error);
        return kWindowExitFailure;
    }
    folderLock_ = std::move(*lock.value);

    const int webPort = ChosenWebPort(options, folders.dataFolder);

    const WindowPlatform platform{clock_,      format_, prompter_,
                                  fileDialog_, events_, DefaultFileWriter()};
    window_ = std::make_unique<MainWindow>(platform);
    window_->setWindowIcon(ProgramIcon());
    ApplyMapTiles(*window_, folders.dataFolder);
    prompter_.SetParentWindow(window_.get());
    fileDialog_.SetParentWindow(window_.get());

    // The web service listens from the creation of the window; without its port the program
    // does not run. A settings key the program cannot read is named, and the window runs
    // without the web service rather than on a port or with a choice the operator did not make.
    if (const std::string unreadable = UnreadableSettingsMessage(folders.dataFolder);
        !unreadable.empty()) {
        const std::string message =
            unreadable + "\nThe web service does not run until the settings file is mended.";
        std::cerr << "drevanto: " << message << '\n';
        prompter_.ShowMessage(kProgramCaption, message, MessageIcon::Error);
    } else if (!StartWebService(webPort, folders.dataFolder)) {
        return kWindowExitFailure;
    }

    RunStartupSequence(
        *window_, folders, [this] { return tray_ && tray_->Minimise(); },
        [this] { BringToFront(); });
    started_ = true;
    if (endRequested_) return kWindowExitOk;

    tray_ = std::make_unique<TrayIcon>(*window_);
    window_->show();
    BringToFront();
    return kWindowExitOk;
}

void DrevantoProgram::EndNow(const std::string& why) {
    if (endRequested_) return;
    endRequested_ = true;
    if (started_ && window_) {
        std::cerr << "drevanto: closing on " << why << '\n';
        Close();
        endCode_ = ExitCode(kWindowExitOk);
    } else {
        // Nothing loaded or changed yet: nothing to save, and saving would write an empty
        // plot over the saved one.
        std::cerr << "drevanto: ending on " << why << " during start-up; nothing saved\n";
    }
    // Ends every event loop, also that of a question or dialog open at the time.
    QCoreApplication::exit(endCode_);
}

void DrevantoProgram::Close() {
    if (window_) window_->close();
}

int DrevantoProgram::ExitCode(int loopResult) {
    if (!window_ || !window_->ClosingStepsRan()) return loopResult;
    if (window_->ClosingStepsSaved()) return loopResult;
    if (!failureReported_) {
        failureReported_ = true;
        std::cerr << "drevanto: not everything was saved on closing: "
                  << window_->ClosingFailures().join(QStringLiteral(", ")).toStdString()
                  << " (data folder " << dataFolder_ << ")\n";
    }
    return kWindowExitFailure;
}

void DrevantoProgram::BringToFront() {
    if (!window_ || !window_->isVisible()) return;
    window_->raise();
    window_->activateWindow();
}

}  // namespace drevanto
