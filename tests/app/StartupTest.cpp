// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up sequence: data folder with the one-time move, blacklist, settings shown in the
// window, the reload and clean-up questions; and the hooks it leaves for closing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>

#include "Application.h"
#include "PlotFile.h"
#include "WindowTestSupport.h"

namespace drevanto::test {
namespace {

struct StartupFixture : WindowFixture {
    ScratchFolder home;  // stands for the executable's folder
    ScratchFolder user;  // the per-user fallback location
    int bringToFront = 0;
    std::string DataFile(const std::string& name) const { return home.File("kelvadrome1/" + name); }
    void Write(const std::string& path, const std::string& content) {
        ASSERT_TRUE(DefaultFileWriter().ReplaceFile(path, content)) << path;
    }
    void Run() {
        RunStartupSequence(
            *form, home.Path(), user.Path(), [] { return false; }, [this] { ++bringToFront; });
    }
};

TEST(Startup, FirstStartWithoutFilesAsksNothingAndShowsDefaults) {
    StartupFixture s;
    s.Run();
    EXPECT_TRUE(s.prompter.shown.empty());
    EXPECT_EQ(s.form->Settings().dataFolder, s.home.Path() + "kelvadrome1/");
    EXPECT_EQ(s.form->Settings().outlinesFolder, s.home.Path() + "outlines/");
    EXPECT_TRUE(FileExists(s.DataFile("kelvadrome1.blacklist.txt")));
    EXPECT_EQ(s.Edit("feedHostEdit")->text(), "127.0.0.1");
    EXPECT_EQ(s.Edit("feedPortEdit")->text(), "30003");
    EXPECT_EQ(s.Edit("homeLatitudeEdit")->text(), "");
    EXPECT_EQ(s.Edit("homeLongitudeEdit")->text(), "");
    EXPECT_EQ(s.Find<QComboBox>("ignoreBeyondList")->currentText(), "NEVER");
    EXPECT_EQ(s.Find<QSlider>("rangeSlider")->value(), 240);
    EXPECT_EQ(s.Find<QSlider>("bandSlider")->value(), 4);
    EXPECT_EQ(s.Find<QLabel>("rangeCaption")->text(), "Range: 240 NM");
    EXPECT_EQ(s.form->Settings().filterRangeNm, 999.0);
    EXPECT_EQ(s.Panel("autoSaveBar", 0), "AUTO OFF");
    EXPECT_GE(s.bringToFront, 1);
}

TEST(Startup, OldFilesBesideTheProgramAreMovedOnceIntoTheNewDataFolder) {
    StartupFixture s;
    for (const char* name : {"kelvadrome.ini", "kelvadrome1.dat", "kelvadrome1.max",
                             "kelvadrome1.log", "kelvadrome1.hex"}) {
        s.Write(s.home.File(name), std::string("old ") + name);
    }
    s.Run();
    for (const char* name :
         {"kelvadrome.ini", "kelvadrome1.dat", "kelvadrome1.max", "kelvadrome1.log"}) {
        EXPECT_FALSE(FileExists(s.home.File(name))) << name;
        EXPECT_TRUE(FileExists(s.DataFile(name))) << name;
    }
    EXPECT_TRUE(FileExists(s.home.File("kelvadrome1.hex")));
    EXPECT_FALSE(FileExists(s.DataFile("kelvadrome1.hex")));

    // A second start moves nothing, even when such files appear again.
    s.Write(s.home.File("kelvadrome.ini"), "newer");
    WindowFixture second;
    RunStartupSequence(
        *second.form, s.home.Path(), s.user.Path(), [] { return false; }, [] {});
    EXPECT_TRUE(FileExists(s.home.File("kelvadrome.ini")));
    EXPECT_EQ(ReadFileBytes(s.DataFile("kelvadrome.ini")),
              std::optional<std::string>("old kelvadrome.ini"));
}

// The data folder's lock comes before anything in the folder is read: a refused lock leaves the
// folder and the window untouched.
TEST(Startup, ARefusedDataFolderLockEndsTheSequenceBeforeAnythingIsRead) {
    StartupFixture s;
    std::filesystem::create_directories(s.home.File("kelvadrome1"));
    s.Write(s.DataFile("kelvadrome1.dat.tmp-abc123"), "left by a crash");
    std::string lockedFolder;
    EXPECT_FALSE(RunStartupSequence(
        *s.form, s.home.Path(), s.user.Path(), [] { return false; }, [] {},
        [&](const std::string& folder) {
            lockedFolder = folder;
            return false;
        }));
    EXPECT_EQ(lockedFolder, s.home.Path() + "kelvadrome1/");
    EXPECT_TRUE(FileExists(s.DataFile("kelvadrome1.dat.tmp-abc123")));
    EXPECT_FALSE(FileExists(s.DataFile("kelvadrome1.blacklist.txt")));
    EXPECT_TRUE(s.prompter.shown.empty());
}

TEST(Startup, TemporaryFilesOfInterruptedSavesAreRemovedAndTheSavedFilesKept) {
    StartupFixture s;
    std::filesystem::create_directories(s.home.File("kelvadrome1"));
    std::filesystem::create_directories(s.home.File("outlines"));
    s.Write(s.DataFile("kelvadrome1.dat"), "whole");
    s.Write(s.DataFile("kelvadrome1.dat.tmp-Ab12Cd"), "half");
    s.Write(s.home.File("outlines/kelvadrome1.out.tmp-xyz789"), "half");
    s.Run();
    EXPECT_FALSE(FileExists(s.DataFile("kelvadrome1.dat.tmp-Ab12Cd")));
    EXPECT_FALSE(FileExists(s.home.File("outlines/kelvadrome1.out.tmp-xyz789")));
    EXPECT_EQ(ReadFileBytes(s.DataFile("kelvadrome1.dat")), std::optional<std::string>("whole"));
}

TEST(Startup, SettingsAndBaseStationFallbackAreShownInTheWindow) {
    StartupFixture s;
    std::filesystem::create_directories(s.home.File("kelvadrome1"));
    s.Write(s.DataFile("kelvadrome.ini"),
            "[telnet]\r\nip=10.0.0.7\r\nport=0x7533\r\n[filter]\r\nrange=8\r\nlogfile=1\r\n"
            "[display]\r\nrange=120\r\nband=2\r\n[auto]\r\nevery6hrs=1\r\nclearonsave=1\r\n");
    s.Write(s.DataFile("basestation.ini"),
            "[homestation]\r\nlatitude=51.4775\r\nlongitude=-0.4614\r\n");
    s.Run();
    EXPECT_EQ(s.Edit("feedHostEdit")->text(), "10.0.0.7");
    EXPECT_EQ(s.Edit("feedPortEdit")->text(), "30003");
    EXPECT_EQ(s.Edit("homeLatitudeEdit")->text(), "51.4775");
    EXPECT_EQ(s.Edit("homeLongitudeEdit")->text(), "-0.4614");
    EXPECT_EQ(s.Find<QComboBox>("ignoreBeyondList")->currentText(), "250");
    EXPECT_TRUE(s.Find<QCheckBox>("logIgnoredCheck")->isChecked());
    EXPECT_EQ(s.Find<QSlider>("rangeSlider")->value(), 120);
    EXPECT_EQ(s.Find<QLabel>("rangeCaption")->text(), "Range: 120 NM");
    EXPECT_EQ(s.Find<QSlider>("bandSlider")->value(), 2);
    EXPECT_TRUE(s.Item("autoSave6HoursItem")->isChecked());
    EXPECT_FALSE(s.Item("noAutoSaveItem")->isChecked());
    EXPECT_TRUE(s.Item("clearOnAutoSaveItem")->isChecked());
    EXPECT_EQ(s.Panel("autoSaveBar", 0), "AUTO 6HRS");
    EXPECT_EQ(s.Panel("autoSaveBar", 3), "CLR");
    EXPECT_EQ(s.form->Settings().filterRangeNm, 250.0);

    // Closing writes what the window shows, through the hook start-up installed.
    s.Edit("feedHostEdit")->setText("10.0.0.8");
    s.form->show();
    EXPECT_TRUE(s.form->close());
    const auto ini = ReadFileBytes(s.DataFile("kelvadrome.ini"));
    ASSERT_TRUE(ini.has_value());
    EXPECT_NE(ini->find("ip=10.0.0.8\r\n"), std::string::npos) << *ini;
    EXPECT_NE(ini->find("latitude=51.4775\r\n"), std::string::npos) << *ini;
    EXPECT_TRUE(FileExists(s.DataFile("kelvadrome1.dat")));
}

// A stored plot with entries at 300 NM, filter "250": the reload question, then the clean-up
// question with the range written as 250.
void StorePlotWithFarEntries(StartupFixture& s) {
    std::filesystem::create_directories(s.home.File("kelvadrome1"));
    RangePlotStore stored;
    stored.rangePlot[0][10] = {300.0, 55.0, 1.0};
    stored.rangePlot[3][200] = {300.5, 48.0, -3.0};
    stored.rangePlot[1][45] = {120.0, 53.0, 2.0};
    stored.maxDistance = {300.5, 200.0, 48.0, -3.0, 35000.0};
    stored.texts.modeS = "4CA123";
    ASSERT_TRUE(SavePlotFile(PlotNaming::Default, stored, s.home.Path() + "kelvadrome1/", s.clock,
                             DefaultFileWriter()));
    s.Write(s.DataFile("kelvadrome.ini"), "[filter]\r\nrange=8\r\n");
}

TEST(Startup, CleanUpQuestionAfterTheReloadNoKeepsTheEntries) {
    StartupFixture s;
    StorePlotWithFarEntries(s);
    s.prompter.answers = {true, false};
    s.Run();
    ASSERT_EQ(s.prompter.shown.size(), 2u);
    EXPECT_EQ(s.prompter.shown[0].text, "Do you want to reload the last saved radar plot?");
    EXPECT_EQ(s.prompter.shown[1].text, "2 values exceeding 250 NM range. Clean up?");
    EXPECT_EQ(s.prompter.shown[1].caption, "Drevanto");
    EXPECT_EQ(s.prompter.shown[1].icon, MessageIcon::Exclamation);
    EXPECT_TRUE(s.prompter.shown[1].question);
    EXPECT_EQ(s.form->Engine().Plot().rangePlot[0][10].distanceNm, 300.0);
    EXPECT_EQ(s.form->Engine().Plot().maxDistance.distanceNm, 300.5);
    EXPECT_EQ(s.Edit("maxModeSEdit")->text(), "4CA123");
}

TEST(Startup, CleanUpYesRemovesTheEntriesAndRebuildsTheRecord) {
    StartupFixture s;
    StorePlotWithFarEntries(s);
    s.prompter.answers = {true, true};
    s.Run();
    const RangePlotStore& store = s.form->Engine().Plot();
    EXPECT_EQ(store.rangePlot[0][10].distanceNm, 0.0);
    EXPECT_EQ(store.rangePlot[3][200].distanceNm, 0.0);
    EXPECT_EQ(store.rangePlot[1][45].distanceNm, 120.0);
    EXPECT_EQ(store.maxDistance.distanceNm, 120.0);
    EXPECT_EQ(store.maxDistance.course, 45.0);
}

TEST(Startup, NoToTheReloadAsksNoCleanUp) {
    StartupFixture s;
    StorePlotWithFarEntries(s);
    s.prompter.answers = {false};
    s.Run();
    ASSERT_EQ(s.prompter.shown.size(), 1u);
    EXPECT_EQ(s.form->Engine().Plot().rangePlot[0][10].distanceNm, 0.0);
}

TEST(Startup, CleanUpQuestionText) {
    EXPECT_EQ(CleanUpQuestion(12, 250.0), "12 values exceeding 250 NM range. Clean up?");
    EXPECT_EQ(CleanUpQuestion(1, 999.0), "1 values exceeding 999 NM range. Clean up?");
    EXPECT_EQ(CleanUpQuestion(3, 9.0), "3 values exceeding   9 NM range. Clean up?");
}

}  // namespace
}  // namespace drevanto::test
