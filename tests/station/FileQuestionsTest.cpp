// SPDX-License-Identifier: GPL-3.0-or-later
// The plot load's and the outline export's questions: the window's answers ask the operator
// with the captions and texts the window has always shown; the fixed answers of drevantod and
// drevanto-replay reload, replace and note a missing folder, and never ask.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FailingFileWriter.h"
#include "FakeClock.h"
#include "FileQuestions.h"
#include "PlotFile.h"
#include "ScratchFolder.h"
#include "ScriptedPrompter.h"

namespace drevanto {
namespace {

using test::FailingFileWriter;
using test::FakeClock;
using test::ScratchFolder;
using test::ScriptedDialog;
using test::ScriptedPrompter;

constexpr DateTime kTime{2024, 3, 9, 17, 45, 0, 0};

std::string Read(const std::string& path) {
    return ReadFileBytes(path).value_or("<missing>");
}

std::size_t LineCount(const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2)) {
        ++n;
    }
    return n;
}

RangePlotStore SampleStore() {
    RangePlotStore s;
    s.rangePlot[0][0] = {12.25, -33.8688, 151.2093};
    s.rangePlot[3][359] = {1000.5, 60.0, -170.25};
    s.maxDistance = {1000.5, 359.4, 60.0, -170.25, 39999.0};
    s.texts.modeS = "4CA2D6";
    return s;
}

// ---- The plot load

TEST(PlotLoadQuestions, DefaultLoadAsksOnlyWhenTheDatExistsAndNoChangesNothing) {
    ScratchFolder dir;
    ScriptedPrompter prompter;
    ScriptedDialog dialog;
    RangePlotStore s = SampleStore();
    const std::string before = RangePlotBytes(s.rangePlot);
    s.texts.latitude = "keep";
    EXPECT_FALSE(LoadPlotFile(PlotLoadMode::Default, s, dir.Path(), prompter, dialog));
    EXPECT_TRUE(prompter.shown.empty());

    DiskFileWriter disk;
    FakeClock clock{kTime};
    ASSERT_TRUE(SavePlotFile(PlotNaming::Default, RangePlotStore{}, dir.Path(), clock, disk));
    prompter.answers = {false};
    EXPECT_FALSE(LoadPlotFile(PlotLoadMode::Default, s, dir.Path(), prompter, dialog));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "kelvadrome1");
    EXPECT_EQ(prompter.shown[0].text, "Do you want to reload the last saved radar plot?");
    EXPECT_EQ(prompter.shown[0].icon, MessageIcon::Question);
    EXPECT_TRUE(prompter.shown[0].question);
    EXPECT_EQ(RangePlotBytes(s.rangePlot), before);
    EXPECT_EQ(s.texts.latitude, "keep");

    prompter.answers = {true};
    EXPECT_TRUE(LoadPlotFile(PlotLoadMode::Default, s, dir.Path(), prompter, dialog));
    EXPECT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(RangePlotBytes(s.rangePlot), RangePlotBytes(RangePlot{}));
    EXPECT_TRUE(dialog.requests.empty()) << "the default load shows no dialog";
}

TEST(PlotLoadQuestions, PickedLoadUsesTheNameOnlyAndAlwaysTheDataFolder) {
    ScratchFolder data;
    ScratchFolder elsewhere;
    FakeClock clock{kTime};
    DiskFileWriter disk;
    const RangePlotStore dated = SampleStore();
    ASSERT_TRUE(SavePlotFile(PlotNaming::Dated, dated, data.Path(), clock, disk));
    RangePlotStore decoy;
    decoy.rangePlot[0][5] = {5.0, 5.0, 5.0};
    ASSERT_TRUE(SavePlotFile(PlotNaming::Dated, decoy, elsewhere.Path(), clock, disk));

    ScriptedPrompter prompter;
    ScriptedDialog dialog;
    dialog.pick = elsewhere.File("kelvadrome1.2024-03-09.max");
    RangePlotStore s;
    ASSERT_TRUE(LoadPlotFile(PlotLoadMode::Picked, s, data.Path(), prompter, dialog));
    EXPECT_TRUE(prompter.shown.empty()) << "picked mode does not ask";
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].initialFolder, data.Path());
    EXPECT_EQ(dialog.requests[0].filter, "Kelvadrome1 plot files|*.max");
    EXPECT_EQ(dialog.requests[0].defaultExtension, "max");
    EXPECT_TRUE(dialog.requests[0].hideReadOnly);
    EXPECT_TRUE(dialog.requests[0].mustExist);
    EXPECT_EQ(RangePlotBytes(s.rangePlot), RangePlotBytes(dated.rangePlot));

    // Capitals are kept: "kelvadrome1.2024-03-09.MAX.dat" does not exist, nothing changes.
    RangePlotStore untouched;
    dialog.pick = data.File("kelvadrome1.2024-03-09.MAX");
    EXPECT_FALSE(LoadPlotFile(PlotLoadMode::Picked, untouched, data.Path(), prompter, dialog));
    EXPECT_EQ(RangePlotBytes(untouched.rangePlot), RangePlotBytes(RangePlot{}));
    // Cancel.
    dialog.pick.reset();
    EXPECT_FALSE(LoadPlotFile(PlotLoadMode::Picked, untouched, data.Path(), prompter, dialog));
    EXPECT_TRUE(prompter.shown.empty());
}

TEST(PlotLoadQuestions, FixedAnswersReloadWithoutAskingAndPickNothing) {
    ScratchFolder dir;
    DiskFileWriter disk;
    FakeClock clock{kTime};
    const RangePlotStore saved = SampleStore();
    ASSERT_TRUE(SavePlotFile(PlotNaming::Default, saved, dir.Path(), clock, disk));
    std::vector<std::string> notes;
    FixedAnswers fixed([&](const std::string& text) { notes.push_back(text); });
    RangePlotStore s;
    ASSERT_TRUE(LoadPlotFile(PlotLoadMode::Default, s, dir.Path(), fixed));
    EXPECT_EQ(RangePlotBytes(s.rangePlot), RangePlotBytes(saved.rangePlot));
    EXPECT_EQ(s.texts.modeS, "4CA2D6");
    RangePlotStore untouched;
    EXPECT_FALSE(LoadPlotFile(PlotLoadMode::Picked, untouched, dir.Path(), fixed));
    EXPECT_EQ(RangePlotBytes(untouched.rangePlot), RangePlotBytes(RangePlot{}));
    EXPECT_TRUE(notes.empty());
}

// ---- The outline export

struct ExportRig {
    ScratchFolder root;
    RangePlot plot{};
    FakeClock clock{kTime};
    RegionalFormat regional;
    ScriptedPrompter prompter;
    ScriptedDialog dialog;
    AskingAnswers asking{prompter, dialog};
    DiskFileWriter writer;
    std::vector<bool> running;

    OutlineExportContext Context(const std::string& folder) { return Context(folder, writer); }
    OutlineExportContext Context(const std::string& folder, FileWriter& out) {
        return OutlineExportContext{
            plot,  52.5,     13.4, folder,
            clock, regional, out,  [this](bool on) { running.push_back(on); }};
    }
    void ExpectStartedThenEnded() {
        EXPECT_EQ(running, (std::vector<bool>{true, false}));
        running.clear();
    }
};

TEST(OutlineExportQuestions, MissingFolderRefusesPlainAndDatedButTimedCreatesIt) {
    ExportRig rig;
    const std::string missing = rig.root.Path() + "a/outlines/";
    for (const auto caller : {OutlineCaller::Plain, OutlineCaller::Dated}) {
        EXPECT_FALSE(ExportOutlineFile(caller, rig.Context(missing), rig.asking));
        ASSERT_EQ(rig.prompter.shown.size(), 1u);
        EXPECT_EQ(rig.prompter.shown[0].caption, "Drevanto");
        EXPECT_EQ(rig.prompter.shown[0].text, "Cannot find outlines folder");
        EXPECT_EQ(rig.prompter.shown[0].icon, MessageIcon::Error);
        EXPECT_FALSE(rig.prompter.shown[0].question);
        EXPECT_FALSE(DirectoryExists(missing));
        rig.ExpectStartedThenEnded();
        rig.prompter.shown.clear();
    }
    EXPECT_TRUE(ExportOutlineFile(OutlineCaller::Timed, rig.Context(missing), rig.asking));
    EXPECT_TRUE(rig.prompter.shown.empty());
    const std::string text = Read(missing + "kelvadrome.2024-03-09.17-45.out");
    EXPECT_EQ(text, OutlineFileText(rig.plot, 52.5, 13.4, "kelvadrome.2024-03-09.17-45.out", '.'));
    rig.ExpectStartedThenEnded();
}

TEST(OutlineExportQuestions, PlainAndDatedAskBeforeOverwritingTimedReplaces) {
    ExportRig rig;
    const std::string folder = rig.root.Path();
    EXPECT_TRUE(ExportOutlineFile(OutlineCaller::Dated, rig.Context(folder), rig.asking));
    EXPECT_TRUE(rig.prompter.shown.empty());
    rig.ExpectStartedThenEnded();
    const std::string path = folder + "kelvadrome.2024-03-09.out";
    ASSERT_TRUE(rig.writer.ReplaceFile(path, "previous"));

    rig.prompter.answers = {false};
    EXPECT_FALSE(ExportOutlineFile(OutlineCaller::Dated, rig.Context(folder), rig.asking));
    ASSERT_EQ(rig.prompter.shown.size(), 1u);
    EXPECT_EQ(rig.prompter.shown[0].caption, "kelvadrome.2024-03-09.out");
    EXPECT_EQ(rig.prompter.shown[0].text, "Existing plot file will be overwritten. Continue?");
    EXPECT_EQ(rig.prompter.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(Read(path), "previous");
    rig.ExpectStartedThenEnded();

    rig.prompter.answers = {true};
    EXPECT_TRUE(ExportOutlineFile(OutlineCaller::Dated, rig.Context(folder), rig.asking));
    EXPECT_EQ(LineCount(Read(path)), 3627u);
    rig.ExpectStartedThenEnded();

    rig.prompter.shown.clear();
    ASSERT_TRUE(rig.writer.ReplaceFile(folder + "kelvadrome.2024-03-09.17-45.out", "old"));
    EXPECT_TRUE(ExportOutlineFile(OutlineCaller::Timed, rig.Context(folder), rig.asking));
    EXPECT_TRUE(rig.prompter.shown.empty());
    EXPECT_EQ(LineCount(Read(folder + "kelvadrome.2024-03-09.17-45.out")), 3627u);
    rig.ExpectStartedThenEnded();

    EXPECT_TRUE(ExportOutlineFile(OutlineCaller::Plain, rig.Context(folder), rig.asking));
    EXPECT_NE(Read(folder + "kelvadrome.out").find("{ kelvadrome.out }\r\n"), std::string::npos);
    rig.ExpectStartedThenEnded();
}

TEST(OutlineExportQuestions, FixedAnswersReplaceAndNoteAMissingFolderWithoutAsking) {
    ExportRig rig;
    std::vector<std::string> notes;
    FixedAnswers fixed([&](const std::string& text) { notes.push_back(text); });
    const std::string missing = rig.root.Path() + "gone/";
    EXPECT_FALSE(ExportOutlineFile(OutlineCaller::Plain, rig.Context(missing), fixed));
    EXPECT_EQ(notes, (std::vector<std::string>{"Cannot find outlines folder"}));
    EXPECT_FALSE(DirectoryExists(missing));
    rig.ExpectStartedThenEnded();

    const std::string folder = rig.root.Path();
    const std::string path = folder + "kelvadrome.out";
    ASSERT_TRUE(rig.writer.ReplaceFile(path, "previous"));
    EXPECT_TRUE(ExportOutlineFile(OutlineCaller::Plain, rig.Context(folder), fixed));
    EXPECT_EQ(LineCount(Read(path)), 3627u);
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_TRUE(rig.prompter.shown.empty());
    rig.ExpectStartedThenEnded();
}

TEST(OutlineExportQuestions, AFullDiskKeepsThePreviousFileAndStillEndsTheExport) {
    ExportRig rig;
    const std::string folder = rig.root.Path();
    ASSERT_TRUE(rig.writer.ReplaceFile(folder + "kelvadrome.2024-03-09.17-45.out", "previous"));
    FailingFileWriter full(4096);
    EXPECT_FALSE(ExportOutlineFile(OutlineCaller::Timed, rig.Context(folder, full), rig.asking));
    EXPECT_EQ(Read(folder + "kelvadrome.2024-03-09.17-45.out"), "previous");
    rig.ExpectStartedThenEnded();
}

}  // namespace
}  // namespace drevanto
