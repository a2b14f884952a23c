// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The questions a plot load or an outline export raises, and who answers them. The plot
// library only says what is there (the saved plot exists, the outline file exists, the
// outlines folder is missing); the decision is made here, once per face: the window asks the
// operator (AskingAnswers), drevantod and drevanto-replay, with nobody to ask, answer alike by
// a fixed rule (FixedAnswers).

#include <functional>
#include <optional>
#include <string>

#include "OutlineExport.h"
#include "Platform.h"
#include "RangePlot.h"

namespace drevanto {

class FileQuestions {
  public:
    virtual ~FileQuestions() = default;
    // The saved plot file `base` is in the data folder: load it over the plot in memory?
    virtual bool ReloadSavedPlot(const std::string& base) = 0;
    // The outline file `fileName` is there already: replace it?
    virtual bool OverwriteOutline(const std::string& fileName) = 0;
    // The outlines folder of a plain or dated export is missing; the export is not made.
    virtual void OutlinesFolderMissing() = 0;
    // The plot file to load, picked by whoever can pick; nothing when cancelled or nobody can.
    virtual std::optional<std::string> PickPlotFile(const OpenFileRequest& request) = 0;
};

// The window's answers: the operator is asked, with the message boxes and the open-file dialog.
class AskingAnswers final : public FileQuestions {
  public:
    AskingAnswers(Prompter& prompter, FileDialog& dialog) : prompter_(prompter), dialog_(dialog) {}
    bool ReloadSavedPlot(const std::string& base) override;
    bool OverwriteOutline(const std::string& fileName) override;
    void OutlinesFolderMissing() override;
    std::optional<std::string> PickPlotFile(const OpenFileRequest& request) override;

  private:
    Prompter& prompter_;
    FileDialog& dialog_;
};

// The answers of a program without an operator: the saved plot is reloaded, an existing
// outline file is replaced, a missing outlines folder is told to `note` (the log or stderr),
// and no file is picked.
class FixedAnswers final : public FileQuestions {
  public:
    explicit FixedAnswers(std::function<void(const std::string& text)> note = {})
        : note_(std::move(note)) {}
    bool ReloadSavedPlot(const std::string&) override { return true; }
    bool OverwriteOutline(const std::string&) override { return true; }
    void OutlinesFolderMissing() override;
    std::optional<std::string> PickPlotFile(const OpenFileRequest&) override {
        return std::nullopt;
    }

  private:
    std::function<void(const std::string& text)> note_;
};

// Default: the default plot file, if `questions` wants it reloaded; Picked: the file
// `questions` picks (its name only, always from the data folder).
enum class PlotLoadMode { Default, Picked };

// Loads a plot file from `dataFolder` into `store` as `questions` decides. Without a ".dat"
// nothing is asked and nothing changes. True when the ".dat" was read.
bool LoadPlotFile(PlotLoadMode mode, RangePlotStore& store, const std::string& dataFolder,
                  FileQuestions& questions);
// The same, asking the operator through `prompter` and `dialog`.
bool LoadPlotFile(PlotLoadMode mode, RangePlotStore& store, const std::string& dataFolder,
                  Prompter& prompter, FileDialog& dialog);

// Exports the outline file as `questions` decides. `context.exportRunning` hears true at the
// start and false on every path out, including a missing folder and No at the overwrite
// question. True when the file was written.
bool ExportOutlineFile(OutlineCaller caller, const OutlineExportContext& context,
                       FileQuestions& questions);

}  // namespace drevanto
