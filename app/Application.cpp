#include "Application.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <iostream>

#include "BlacklistFile.h"
#include "DataFolder.h"
#include "FieldReader.h"
#include "FlightStatusServer.h"
#include "NumberFormat.h"
#include "PlotFile.h"
#include "SettingsFile.h"
#include "Systray.h"
#include "Unit11.h"

namespace drevanto {

std::string ProgramHomeFolder() {
    const QByteArray home = qgetenv(kHomeDirVariable);
    if (!home.isEmpty()) return home.toStdString();
    return ExecutableFolder();
}

std::string CleanUpQuestion(int count, double filterRangeNm) {
    return std::to_string(count) + " values exceeding " + FormatFixed(filterRangeNm, 3, 0) +
           " NM range. Clean up?";
}

void RunStartupSequence(TForm1& form, const std::string& executableFolder,
                        const std::string& userDataLocation, Prompter& prompter, FileWriter& writer,
                        std::function<bool()> minimise, const std::function<void()>& bringToFront) {
    OperatingSettings& settings = form.Settings();
    FeedEngine& engine = form.Engine();

    // The data folder (created with the one-time move of older files).
    const ProgramFolders folders = PrepareProgramFolders(executableFolder, userDataLocation);
    settings.dataFolder = folders.dataFolder;
    settings.outlinesFolder = folders.outlinesFolder;
    // Saves interrupted by a kill or a power cut left their temporary files behind; the files
    // they were replacing are whole.
    RemoveLeftoverTemporaryFiles(settings.dataFolder);
    RemoveLeftoverTemporaryFiles(settings.outlinesFolder);

    // The blacklist.
    CreateDefaultBlacklistIfMissing(settings.dataFolder, writer);
    std::string blacklist = engine.BlacklistText();
    if (LoadBlacklist(settings.dataFolder, blacklist)) engine.SetBlacklistText(blacklist);

    // The settings with the home position fallback, shown in the window.
    ReadSettings(settings);
    form.ShowSettings();

    // The last plot, if the operator wants it back.
    form.Loadfile1Click();

    // The filter range that the clean-up question uses.
    settings.filterRangeNm = FilterRangeNm(settings.filterChoice);

    // Entries beyond the filter range, removed only if the operator agrees.
    RangePlotStore& store = engine.Plot();
    RangePlot cleaned = store.rangePlot;
    const int count = CleanUpBeyond(cleaned, settings.filterRangeNm, settings.homeLatitude,
                                    settings.homeLongitude);
    if (count > 0) {
        if (bringToFront) bringToFront();
        if (prompter.AskYesNo("Drevanto", CleanUpQuestion(count, settings.filterRangeNm),
                              MessageIcon::Exclamation)) {
            store.rangePlot = cleaned;
            store.maxDistance =
                FindMaxDistance(store.rangePlot, settings.homeLatitude, settings.homeLongitude);
        }
    }

    // The minimise hook; and what the window asks of the program from now on.
    FormHooks& hooks = form.Hooks();
    hooks.minimise = std::move(minimise);
    hooks.reloadBlacklist = [&engine, &settings] {
        std::string text = engine.BlacklistText();
        if (LoadBlacklist(settings.dataFolder, text)) engine.SetBlacklistText(std::move(text));
    };
    hooks.writeSettings = [&settings, &writer] { return WriteSettings(settings, writer); };

    // The feed port box, and the window in front.
    form.ShowFeedPort();
    if (bringToFront) bringToFront();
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

    RunStartupSequence(
        *form_, ProgramHomeFolder(), UserDataLocation(), prompter_, DefaultFileWriter(),
        [this] { return tray_ && tray_->Minimise(); }, [this] { BringToFront(); });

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
