#include "Application.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <iostream>

#include "DataFolder.h"
#include "DataFolderLock.h"
#include "Systray.h"
#include "Unit11.h"

namespace drevanto {

std::string ProgramHomeFolder() {
    const QByteArray home = qgetenv(kHomeDirVariable);
    if (!home.isEmpty()) return home.toStdString();
    return ExecutableFolder();
}

bool RunStartupSequence(TForm1& form, const std::string& executableFolder,
                        const std::string& userDataLocation, std::function<bool()> minimise,
                        const std::function<void()>& bringToFront,
                        const std::function<bool(const std::string&)>& takeFolder) {
    Station& station = form.Core();

    // The data folder (created with the one-time move of older files), the blacklist, and the
    // settings with the home position fallback, shown in the window.
    const ProgramFolders folders = PrepareProgramFolders(executableFolder, userDataLocation);
    if (takeFolder && !takeFolder(folders.dataFolder)) return false;
    station.UseFolders(folders.dataFolder, folders.outlinesFolder);
    station.PrepareBlacklist();
    station.ReadSettingsFile();
    form.ShowSettings();

    // The last plot, if the operator wants it back; then the entries beyond the filter range,
    // removed only if the operator agrees.
    form.Loadfile1Click();
    station.OfferCleanUp(bringToFront);
    // The rolling windows and the theoretical range kept from earlier runs.
    station.LoadRangeWindows();
    station.LoadKeptTheoreticalRange();

    // The minimise hook; and what the station asks of the program from now on.
    form.Hooks().minimise = std::move(minimise);
    StationHooks& hooks = station.Hooks();
    hooks.reloadBlacklist = [&station] { station.ReloadBlacklist(); };
    hooks.writeSettings = [&station] { return station.WriteSettingsFile(); };

    // The feed port box, and the window in front.
    form.ShowFeedPort();
    if (bringToFront) bringToFront();
    return true;
}

DrevantoProgram::DrevantoProgram() : format_(SystemRegionalFormat()) {}

DrevantoProgram::~DrevantoProgram() = default;

int DrevantoProgram::Start(int webPort) {
    // The application title is the name a task bar shows. On X11 desktops a task bar shows the
    // main window's caption, which is this title. It is not made Qt's application display name:
    // Qt would append that to every other caption, and the message boxes must read "Drevanto".

    const FormPlatform platform{clock_,      format_, prompter_,
                                fileDialog_, events_, DefaultFileWriter()};
    form_ = std::make_unique<TForm1>(platform);
    form_->setWindowIcon(ProgramIcon());
    prompter_.SetParentWindow(form_.get());
    fileDialog_.SetParentWindow(form_.get());

    // The web service listens from the creation of the window; without its port the program
    // does not run.
    std::string error;
    if (!form_->StartWebServer(webPort, error)) {
        std::cerr << "drevanto: " << error << '\n';
        prompter_.ShowMessage("Drevanto", error, MessageIcon::Error);
        return 1;
    }

    // One program per data folder: a second one says who has it, then ends.
    std::string lockMessage;
    if (!RunStartupSequence(
            *form_, ProgramHomeFolder(), UserDataLocation(),
            [this] { return tray_ && tray_->Minimise(); }, [this] { BringToFront(); },
            [this, &lockMessage](const std::string& folder) {
                folderLock_ = DataFolderLock::Take(folder, lockMessage);
                return folderLock_ != nullptr;
            })) {
        std::cerr << "drevanto: " << lockMessage << '\n';
        prompter_.ShowMessage("Drevanto", lockMessage, MessageIcon::Error);
        return 1;
    }

    tray_ = std::make_unique<TSystrayStuff>(*form_);
    form_->show();
    BringToFront();
    return 0;
}

void DrevantoProgram::BringToFront() {
    if (!form_ || !form_->isVisible()) return;
    form_->raise();
    form_->activateWindow();
}

}  // namespace drevanto
