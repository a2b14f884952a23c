#pragma once
// The program around the main window: the order in which it comes up (the start-up sequence
// that fills the window's station from the files of the data folder) and the wiring of what
// the station asks of the program (settings write, blacklist reload).
//
// The executable's folder is where the program keeps its data folder ("kelvadrome1/") and its
// outlines folder. For tests and the demo, the environment variable DREVANTO_HOME_DIR, when
// set, names the folder to use in its place; the start-up itself is the same either way.

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "Platform.h"
#include "QtPlatform.h"
#include "SafeFile.h"
#include "SystemClock.h"

namespace drevanto {

class DataFolderLock;
class TForm1;
class TSystrayStuff;

inline constexpr const char* kHomeDirVariable = "DREVANTO_HOME_DIR";

// The folder that stands for "the executable's folder": DREVANTO_HOME_DIR when set and not
// empty, else the folder of the running executable.
std::string ProgramHomeFolder();

// The start-up sequence of a newly created window (whose station has its flight table marked
// free already): data folder with the one-time move, blacklist, settings shown in the window
// with the home position fallback, the reload and clean-up questions, the rolling windows and
// the kept theoretical range, the hooks (blacklist reload, settings write, minimise), the port
// box.
// `minimise` becomes the window's minimise hook; `bringToFront` brings the program forward.
// `takeFolder`, when given, is called with the data folder before anything in it is read (the
// folder's lock); when it returns false the sequence ends there and returns false.
bool RunStartupSequence(TForm1& form, const std::string& executableFolder,
                        const std::string& userDataLocation, std::function<bool()> minimise,
                        const std::function<void()>& bringToFront,
                        const std::function<bool(const std::string&)>& takeFolder = {});

// The whole program: the real platform objects, the main window with its web server, the
// tray form. Create it after the QApplication.
class DrevantoProgram {
  public:
    DrevantoProgram();
    ~DrevantoProgram();
    DrevantoProgram(const DrevantoProgram&) = delete;
    DrevantoProgram& operator=(const DrevantoProgram&) = delete;

    // Creates the main window (web server on `webPort`, then the start-up sequence) and the
    // tray form, and shows the window. Returns 0, or the exit code when the program cannot
    // run (the web port is taken: the web service's message is shown and written to stderr).
    int Start(int webPort);

    TForm1* Form() { return form_.get(); }
    TSystrayStuff* Tray() { return tray_.get(); }

  private:
    void BringToFront();

    SystemClock clock_;
    RegionalFormat format_;
    QtPrompter prompter_;
    QtFileDialog fileDialog_;
    QtEventPump events_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TSystrayStuff> tray_;
    std::unique_ptr<DataFolderLock> folderLock_;  // held for the program's life
};

}  // namespace drevanto
