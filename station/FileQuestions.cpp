// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileQuestions.h"

#include "DataFiles.h"
#include "PlotFile.h"

namespace drevanto {

bool AskingAnswers::ReloadSavedPlot(const std::string& base) {
    return prompter_.AskYesNo(base, "Do you want to reload the last saved radar plot?",
                              MessageIcon::Question);
}

bool AskingAnswers::OverwriteOutline(const std::string& fileName) {
    return prompter_.AskYesNo(fileName, "Existing plot file will be overwritten. Continue?",
                              MessageIcon::Exclamation);
}

void AskingAnswers::OutlinesFolderMissing() {
    prompter_.ShowMessage(kProgramCaption, kOutlinesFolderMissingText, MessageIcon::Error);
}

std::optional<std::string> AskingAnswers::PickPlotFile(const OpenFileRequest& request) {
    return dialog_.PickFileToOpen(request);
}

void FixedAnswers::OutlinesFolderMissing() {
    if (note_) note_(kOutlinesFolderMissingText);
}

bool LoadPlotFile(PlotLoadMode mode, RangePlotStore& store, const std::string& dataFolder,
                  FileQuestions& questions) {
    std::string base = kPlotBaseName;
    if (mode == PlotLoadMode::Picked) {
        OpenFileRequest request;
        request.initialFolder = dataFolder;
        request.filter = kPlotPickFilter;
        request.defaultExtension = kPlotPickExtension;
        request.hideReadOnly = true;
        request.mustExist = true;
        const auto picked = questions.PickPlotFile(request);
        if (!picked) return false;
        base = PlotBaseOfPickedFile(*picked);
    }
    if (!PlotFileExists(dataFolder, base)) return false;
    if (mode == PlotLoadMode::Default && !questions.ReloadSavedPlot(base)) return false;
    return LoadPlotFile(base, store, dataFolder);
}

bool LoadPlotFile(PlotLoadMode mode, RangePlotStore& store, const std::string& dataFolder,
                  Prompter& prompter, FileDialog& dialog) {
    AskingAnswers asking(prompter, dialog);
    return LoadPlotFile(mode, store, dataFolder, asking);
}

bool ExportOutlineFile(OutlineCaller caller, const OutlineExportContext& context,
                       FileQuestions& questions) {
    // Every path leaves through here: the export is told to have ended.
    struct Finish {
        const OutlineExportContext& c;
        ~Finish() {
            if (c.exportRunning) c.exportRunning(false);
        }
    };
    if (context.exportRunning) context.exportRunning(true);
    const Finish finish{context};
    const OutlineTarget target = FindOutlineTarget(caller, context);
    switch (target.state) {
        case OutlineTargetState::FolderMissing:
            questions.OutlinesFolderMissing();
            return false;
        case OutlineTargetState::FileExists:
            if (!questions.OverwriteOutline(target.fileName)) return false;
            break;
        case OutlineTargetState::Ready:
            break;
    }
    return static_cast<bool>(WriteOutlineFile(target, context));
}

}  // namespace drevanto
