// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program around the main window: the order in which it comes up (the start-up sequence
// that fills the window's station from the files of the data folder) and the wiring of what
// the station asks of the program (settings write, blacklist reload).
//
// The executable's folder is where the program keeps its data folder ("kelvadrome1/") and its
// outlines folder, unless the program is installed: when that folder is not the user's to
// write (any folder under /usr, or one owned by another user), both are under the user's data
// location, also for root, so that the package manager never finds files of the user's in the
// program's folder. For tests and the demo, the environment variable DREVANTO_HOME_DIR, when
// set, names the folder to use in place of the executable's; the start-up itself is the same
// either way.
//
// The program's end: closing the window (or the desktop session's end, or SIGTERM, SIGINT or
// SIGHUP) runs the closing steps (settings, plot file, windows file) and ends the program
// with 0, or 1 after saying on stderr which file could not be written. The menu bar's Exit
// closes the window, so it runs the same closing steps.

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "DataFolder.h"
#include "Platform.h"
#include "ProgramOptions.h"
#include "QtPlatform.h"
#include "SafeFile.h"
#include "SystemClock.h"

namespace drevanto {

class DataFolderLock;
class SignalRelay;
class MainWindow;
class TrayIcon;

inline constexpr const char* kHomeDirVariable = "DREVANTO_HOME_DIR";

// Whether `folder` is an installed program's folder, not the user's to keep data in: it lies
// under /usr (after resolving links), or it is owned by another user than `user`. A folder
// that cannot be looked at counts as installed.
bool IsInstalledProgramFolder(const std::string& folder, unsigned user);

// The data and outlines folders, prepared (created, with the one-time move of older files):
// below `homeOverride` when it is not empty (DREVANTO_HOME_DIR); else below the user's data
// location when `executableFolder` is an installed program's folder (IsInstalledProgramFolder
// for `user`) and that location is known; else as PrepareProgramFolders decides for the
// executable's folder.
ProgramFolders ResolveProgramFolders(const std::string& homeOverride,
                                     const std::string& executableFolder,
                                     const std::string& userDataLocation, unsigned user);

// The message when the web service cannot listen on `port`: the web service's own message,
// then which port and how to give another (the option or the settings key in `settingsFile`).
std::string WebPortTakenMessage(const std::string& serviceMessage, int port,
                                const std::string& settingsFile);

// The start-up sequence of a newly created window (whose station has its flight table marked
// free already): data folder with the one-time move, blacklist, settings shown in the window
// with the home position fallback, the reload and clean-up questions, the rolling windows and
// the kept theoretical range, the hooks (blacklist reload, settings write, minimise), the port
// box.
// `minimise` becomes the window's minimise hook; `bringToFront` brings the program forward.
// `takeFolder`, when given, is called with the data folder before anything in it is read (the
// folder's lock); when it returns false the sequence ends there and returns false.
bool RunStartupSequence(MainWindow& window, const std::string& executableFolder,
                        const std::string& userDataLocation, std::function<bool()> minimise,
                        const std::function<void()>& bringToFront,
                        const std::function<bool(const std::string&)>& takeFolder = {});
// The same with the folders prepared already.
bool RunStartupSequence(MainWindow& window, const ProgramFolders& folders,
                        std::function<bool()> minimise, const std::function<void()>& bringToFront,
                        const std::function<bool(const std::string&)>& takeFolder = {});

// The whole program: the real platform objects, the main window with its web server, the
// tray icon, the end signals. Create it after the QApplication.
class DrevantoProgram {
  public:
    DrevantoProgram();
    ~DrevantoProgram();
    DrevantoProgram(const DrevantoProgram&) = delete;
    DrevantoProgram& operator=(const DrevantoProgram&) = delete;

    // Start, then the event loop; the program's exit code.
    int Run(const WindowOptions& options);

    // Prepares the folders, creates the main window (web server on the option's port, else
    // the settings' [web] port, else 30080; then the start-up sequence) and the tray icon,
    // and shows the window. Returns 0, or the exit code when the program cannot run (the web
    // port is taken: the message is shown and written to stderr).
    int Start(const WindowOptions& options);

    // The desktop session ends or an end signal arrived: the closing steps as for closing the
    // window, then the event loops end with 0 (1 when a save failed). During start-up, while
    // nothing has been loaded or changed yet, the program ends without the closing steps: they
    // would write an empty plot over the saved one.
    void EndNow(const std::string& why);
    // Whether EndNow ran, and the exit code it chose.
    bool EndRequested() const { return endRequested_; }

    // The exit code after the event loop: 1 when the closing steps ran and a save failed,
    // after saying on stderr which files were not written.
    int ExitCode(int loopResult);

    MainWindow* Window() { return window_.get(); }
    TrayIcon* Tray() { return tray_.get(); }

  private:
    void BringToFront();
    // Starts the web service on `webPort`; false (with the message shown) when it cannot.
    bool StartWebService(int webPort, const std::string& dataFolder);
    // Runs the window's closing steps once (MainWindow::close); says on stderr what failed.
    void Close();

    SystemClock clock_;
    RegionalFormat format_;
    QtPrompter prompter_;
    QtFileDialog fileDialog_;
    QtEventPump events_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<DataFolderLock> folderLock_;  // held for the program's life
    std::unique_ptr<SignalRelay> endSignals_;
    std::string dataFolder_;
    bool started_ = false;  // the start-up sequence has finished
    bool endRequested_ = false;
    bool failureReported_ = false;
    int endCode_ = kWindowExitOk;
};

}  // namespace drevanto
