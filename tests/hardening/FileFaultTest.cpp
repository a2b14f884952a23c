// SPDX-License-Identifier: GPL-3.0-or-later
// The program's files under faults: a data folder that cannot be written (a path below a
// regular file, which stops root as well), a missing outlines folder, a full disk (a writer
// whose writes fail after N bytes, and a real 64 KiB tmpfs where mounting is permitted), a
// process killed with SIGKILL at random moments while it saves the plot file, and corrupt or
// truncated plot and settings files on load. Every write either leaves the previous file
// intact byte for byte or replaces it whole; nothing crashes, and a failure is reported only
// where the program reports it (the missing outlines folder).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DataFolder.h"
#include "FailingFileWriter.h"
#include "FaultChild.h"
#include "FeedEngine.h"
#include "FileQuestions.h"
#include "OutlineExport.h"
#include "PlotFile.h"
#include "SafeFile.h"
#include "SettingsFile.h"
#include "Station.h"
#include "WindowTestSupport.h"

extern char** environ;

namespace drevanto {
namespace hardening {

using drevanto::test::FailingFileWriter;
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A plot file version: every value of the store, the record and the id is derived from `v`,
// so a file on disk tells which version it is and must equal that version byte for byte.
RangePlotStore VersionStore(int v) {
    RangePlotStore store;
    for (int b = 0; b < kBands; ++b) {
        for (int d = 0; d < kDegrees; ++d) {
            RangeEntry& e = store.rangePlot[b][d];
            e.distanceNm = v + d / 1000.0 + b / 10.0;
            e.latitude = -40.0 + (v % 80) + d / 7.0;
            e.longitude = 170.0 - d - (v % 13);
        }
    }
    store.maxDistance = MaxDistanceRecord{static_cast<double>(v), 12.5, 51.5, -0.12, 35000};
    store.texts.modeS = "V" + std::to_string(v);
    return store;
}

struct PlotVersionBytes {
    std::string dat, max, hex;
};
PlotVersionBytes VersionBytes(int v) {
    const RangePlotStore store = VersionStore(v);
    return {RangePlotBytes(store.rangePlot), MaxRecordBytes(store.maxDistance),
            store.texts.modeS + "\r\n"};
}

// The version a ".dat" or ".max" file claims (its first double), or -1.
int ClaimedVersion(const std::optional<std::string>& bytes) {
    if (!bytes || bytes->size() < 8) return -1;
    double value = 0;
    std::memcpy(&value, bytes->data(), sizeof value);
    return static_cast<int>(std::floor(value));
}
int ClaimedHexVersion(const std::optional<std::string>& bytes) {
    if (!bytes || bytes->size() < 2 || (*bytes)[0] != 'V') return -1;
    return std::atoi(bytes->c_str() + 1);
}

// Temporary files of the replace-by-rename layer left in a folder.
int TemporaryFiles(const std::string& folder) {
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        count += entry.path().filename().string().find(".tmp-") != std::string::npos ? 1 : 0;
    }
    return count;
}

void RemoveTemporaryFiles(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) {
            fs::remove(entry.path(), ec);
        }
    }
}

std::string Garbage(std::size_t size, std::uint32_t start) {
    std::mt19937 random(start);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(random() & 0xFF);
    return out;
}

std::string DoublesBytes(std::initializer_list<double> values, std::size_t totalBytes) {
    std::string out;
    while (out.size() < totalBytes) {
        for (double v : values) {
            out.append(reinterpret_cast<const char*>(&v), sizeof v);
            if (out.size() >= totalBytes) break;
        }
    }
    out.resize(totalBytes);
    return out;
}

std::size_t CountLines(const std::string& text) {
    std::size_t lines = 0;
    for (std::size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2)) {
        ++lines;
    }
    return lines;
}

// A path below a regular file: nothing can be created there, also not by root (ENOTDIR).
struct BlockedFolder {
    test::ScratchFolder scratch;
    std::string path;
    BlockedFolder() {
        EXPECT_TRUE(DefaultFileWriter().ReplaceFile(scratch.File("plain-file"), "x"));
        path = scratch.File("plain-file") + "/kelvadrome1/";
    }
};

// ---------------------------------------------------------------------------------------------
// Full disk: a writer that fails after N bytes in total.

struct DiskBudget {
    const char* name;
    std::size_t budget;
    bool dat, max, hex;  // which files the new version reaches
};
void PrintTo(const DiskBudget& b, std::ostream* os) {
    *os << b.name;
}

class PlotSaveOnAFullDisk : public testing::TestWithParam<DiskBudget> {};

TEST_P(PlotSaveOnAFullDisk, EachFileIsOldOrNewWhole) {
    const DiskBudget& c = GetParam();
    test::ScratchFolder folder;
    test::FakeClock clock;
    ASSERT_TRUE(SavePlotFile(PlotNaming::Default, VersionStore(1), folder.Path(), clock,
                             DefaultFileWriter()));
    FailingFileWriter full(c.budget);
    const bool all = SavePlotFile(PlotNaming::Default, VersionStore(2), folder.Path(), clock, full);
    EXPECT_EQ(all, c.dat && c.max && c.hex);
    const PlotVersionBytes before = VersionBytes(1);
    const PlotVersionBytes after = VersionBytes(2);
    EXPECT_EQ(ReadFileBytes(folder.File("kelvadrome1.dat")), c.dat ? after.dat : before.dat);
    EXPECT_EQ(ReadFileBytes(folder.File("kelvadrome1.max")), c.max ? after.max : before.max);
    EXPECT_EQ(ReadFileBytes(folder.File("kelvadrome1.hex")), c.hex ? after.hex : before.hex);
    EXPECT_EQ(TemporaryFiles(folder.Path()), 0);
    EXPECT_EQ(folder.Files().size(), 3u);
}

constexpr std::size_t kDat = kRangePlotBytes;
constexpr std::size_t kMax = kMaxRecordBytes;
constexpr std::size_t kHex = 4;  // "V2" CR LF

INSTANTIATE_TEST_SUITE_P(
    Budgets, PlotSaveOnAFullDisk,
    testing::Values(DiskBudget{"NothingFits", 0, false, false, false},
                    DiskBudget{"OneByte", 1, false, false, false},
                    DiskBudget{"OneByteShortOfTheStore", kDat - 1, false, false, false},
                    DiskBudget{"StoreOnly", kDat, true, false, false},
                    DiskBudget{"RecordCut", kDat + kMax - 1, true, false, false},
                    DiskBudget{"StoreAndRecord", kDat + kMax, true, true, false},
                    DiskBudget{"IdCut", kDat + kMax + kHex - 1, true, true, false},
                    DiskBudget{"Everything", kDat + kMax + kHex, true, true, true}),
    [](const testing::TestParamInfo<DiskBudget>& info) { return std::string(info.param.name); });

TEST(FileFaults, SettingsOnAFullDiskKeepThePreviousFile) {
    test::ScratchFolder folder;
    OperatingSettings settings;
    settings.dataFolder = folder.Path();
    settings.homeLatitudeText = "52.5";
    ASSERT_TRUE(WriteSettings(settings));
    const auto before = ReadFileBytes(folder.File(kSettingsFileName));
    ASSERT_TRUE(before);
    for (std::size_t budget :
         {std::size_t{0}, std::size_t{1}, before->size() / 2, before->size() - 1}) {
        SCOPED_TRACE(budget);
        settings.homeLatitudeText = "-33.9";
        settings.displayRangeNm = 120;
        FailingFileWriter full(budget);
        EXPECT_FALSE(WriteSettings(settings, full));
        EXPECT_EQ(ReadFileBytes(folder.File(kSettingsFileName)), before);
        EXPECT_EQ(TemporaryFiles(folder.Path()), 0);
    }
    OperatingSettings read;
    read.dataFolder = folder.Path();
    ReadSettings(read);
    EXPECT_EQ(read.homeLatitudeText, "52.5");
    EXPECT_EQ(read.displayRangeNm, 240);
}

// A full disk while positions are logged: lines are lost, counting and the plot go on.
TEST(FileFaults, IgnoredLogOnAFullDiskLosesLinesOnly) {
    test::ScratchFolder folder;
    test::FakeClock clock;
    RegionalFormat format;
    OperatingSettings settings;
    settings.homeLatitude = 52.0;
    settings.homeLongitude = 4.0;
    settings.filterRangeNm = 180.0;
    settings.logIgnored = true;
    FailingFileWriter full(150);
    FeedEngine engine(settings, format, clock, full);
    engine.Flights().MarkAllFree();
    engine.SetIgnoredLogPath(folder.File("kelvadrome1.log"));
    const std::string far =
        "MSG,3,1,1,AAAAAA,1,2024/03/09,10:00:00.000,2024/03/09,10:00:00.000,,30000,,,40.0,4.0,,,"
        "0,0,0,0\r\n";
    const std::string near =
        "MSG,3,1,1,BBBBBB,1,2024/03/09,10:00:00.000,2024/03/09,10:00:00.000,,30000,,,53.0,4.0,,,"
        "0,0,0,0\r\n";
    for (int i = 0; i < 5; ++i) engine.Intake().ReceiveChunk(far + near);
    EXPECT_EQ(engine.Counters().ignoredMsgCount, 5);
    EXPECT_EQ(engine.Counters().totalMsgCount, 10);
    EXPECT_GT(engine.Plot().maxDistance.distanceNm, 50.0);
    const auto log = ReadFileBytes(folder.File("kelvadrome1.log"));
    ASSERT_TRUE(log);
    EXPECT_LE(log->size(), 150u);
}

// ---------------------------------------------------------------------------------------------
// A data folder that cannot be written, an outlines folder that is missing.

TEST(FileFaults, UnwritableDataFolderFailsSilently) {
    BlockedFolder blocked;
    test::FakeClock clock;
    test::ScriptedPrompter prompter;
    prompter.answers = {true, true};
    test::ScriptedDialog dialog;
    dialog.pick = blocked.path + "kelvadrome1.max";

    EXPECT_FALSE(SavePlotFile(PlotNaming::Default, VersionStore(3), blocked.path, clock,
                              DefaultFileWriter()));
    EXPECT_FALSE(
        SavePlotFile(PlotNaming::Timed, VersionStore(3), blocked.path, clock, DefaultFileWriter()));
    RangePlotStore store = VersionStore(4);
    EXPECT_FALSE(LoadPlotFile(PlotLoadMode::Default, store, blocked.path, prompter, dialog));
    EXPECT_FALSE(LoadPlotFile(PlotLoadMode::Picked, store, blocked.path, prompter, dialog));
    EXPECT_EQ(RangePlotBytes(store.rangePlot), VersionBytes(4).dat);
    EXPECT_EQ(store.texts.modeS, "V4");

    OperatingSettings settings;
    settings.dataFolder = blocked.path;
    EXPECT_FALSE(WriteSettings(settings));
    settings.displayRangeNm = 77;
    ReadSettings(settings);
    EXPECT_EQ(settings.displayRangeNm, 240);  // defaults
    EXPECT_EQ(settings.feedPort, "30003");
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_FALSE(DefaultFileWriter().AppendToFile(blocked.path + "kelvadrome1.log", "x\r\n"));
}

TEST(FileFaults, DataFolderBesideAnUnwritableProgramGoesToTheUserLocation) {
    BlockedFolder blocked;
    test::ScratchFolder user;
    const ProgramFolders folders = PrepareProgramFolders(
        blocked.scratch.File("plain-file") + "/bin/", user.Path() + "Drevanto/");
    EXPECT_TRUE(folders.dataFolderUsable);
    EXPECT_EQ(folders.dataFolder.rfind(user.Path(), 0), 0u) << folders.dataFolder;
    EXPECT_TRUE(DirectoryExists(folders.dataFolder));
    EXPECT_EQ(folders.outlinesFolder.rfind(user.Path(), 0), 0u) << folders.outlinesFolder;
    test::FakeClock clock;
    EXPECT_TRUE(SavePlotFile(PlotNaming::Default, VersionStore(5), folders.dataFolder, clock,
                             DefaultFileWriter()));
}

// Without root, a folder without write permission behaves like the blocked one.
TEST(FileFaults, ReadOnlyDataFolderKeepsItsFiles) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    test::ScratchFolder folder;
    test::FakeClock clock;
    ASSERT_TRUE(SavePlotFile(PlotNaming::Default, VersionStore(6), folder.Path(), clock,
                             DefaultFileWriter()));
    fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(SavePlotFile(PlotNaming::Default, VersionStore(7), folder.Path(), clock,
                              DefaultFileWriter()));
    OperatingSettings settings;
    settings.dataFolder = folder.Path();
    EXPECT_FALSE(WriteSettings(settings));
    fs::permissions(folder.Path(), fs::perms::owner_all);
    EXPECT_EQ(ReadFileBytes(folder.File("kelvadrome1.dat")), VersionBytes(6).dat);
    EXPECT_EQ(TemporaryFiles(folder.Path()), 0);
}

enum class OutlinesFolder { Missing, Blocked, HoldsOldFile };

struct OutlineFault {
    const char* name;
    OutlinesFolder folder;
    OutlineCaller caller;
    std::size_t budget;  // bytes the disk takes
    bool written;
    const char* message;  // the one message box, or nullptr
    bool asked;           // the overwrite question was asked
};
void PrintTo(const OutlineFault& f, std::ostream* os) {
    *os << f.name;
}

constexpr std::size_t kRoomy = std::numeric_limits<std::size_t>::max();

class OutlineExportFaults : public testing::TestWithParam<OutlineFault> {};

TEST_P(OutlineExportFaults, EndsCleanlyOnEveryPath) {
    const OutlineFault& c = GetParam();
    test::ScratchFolder scratch;
    test::FakeClock clock;
    RegionalFormat format;
    test::ScriptedPrompter prompter;
    prompter.answers = {true};
    std::string outlines = scratch.Path() + "outlines/";
    if (c.folder == OutlinesFolder::Blocked) {
        ASSERT_TRUE(DefaultFileWriter().ReplaceFile(scratch.File("outlines"), "not a folder"));
        outlines = scratch.File("outlines") + "/deeper/";
    }
    const std::string name = OutlineFileName(c.caller, clock.LocalNow());
    if (c.folder == OutlinesFolder::HoldsOldFile) {
        fs::create_directories(outlines);
        ASSERT_TRUE(DefaultFileWriter().ReplaceFile(outlines + name, "old outline\r\n"));
    }
    const RangePlotStore store = VersionStore(8);
    std::vector<bool> running;
    FailingFileWriter disk(c.budget);
    const OutlineExportContext context{.plot = store.rangePlot,
                                       .homeLatitude = 52.0,
                                       .homeLongitude = 4.0,
                                       .outlinesFolder = outlines,
                                       .clock = clock,
                                       .regional = format,
                                       .writer = disk,
                                       .exportRunning = [&](bool on) { running.push_back(on); }};
    test::ScriptedDialog noDialog;
    AskingAnswers asking(prompter, noDialog);
    EXPECT_EQ(ExportOutlineFile(c.caller, context, asking), c.written);
    EXPECT_EQ(running, (std::vector<bool>{true, false}));
    std::vector<std::string> messages;
    bool asked = false;
    for (const auto& p : prompter.shown) {
        if (p.question) {
            asked = true;
        } else {
            messages.push_back(p.text);
        }
    }
    EXPECT_EQ(asked, c.asked);
    if (c.message != nullptr) {
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
    } else {
        EXPECT_TRUE(messages.empty());
    }
    const auto file = ReadFileBytes(outlines + name);
    if (c.written) {
        ASSERT_TRUE(file);
        EXPECT_EQ(CountLines(*file), static_cast<std::size_t>(kOutlineLineCount));
    } else if (c.folder == OutlinesFolder::HoldsOldFile) {
        EXPECT_EQ(file, std::optional<std::string>("old outline\r\n"));
    } else {
        EXPECT_FALSE(file);
    }
    if (DirectoryExists(outlines)) {
        EXPECT_EQ(TemporaryFiles(outlines), 0);
    }
    if (c.folder == OutlinesFolder::Missing && c.caller != OutlineCaller::Timed) {
        EXPECT_FALSE(DirectoryExists(outlines));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutlineExportFaults,
    testing::Values(
        OutlineFault{"PlainMissingFolder", OutlinesFolder::Missing, OutlineCaller::Plain, kRoomy,
                     false, "Cannot find outlines folder", false},
        OutlineFault{"DatedMissingFolder", OutlinesFolder::Missing, OutlineCaller::Dated, kRoomy,
                     false, "Cannot find outlines folder", false},
        OutlineFault{"TimedCreatesTheFolder", OutlinesFolder::Missing, OutlineCaller::Timed, kRoomy,
                     true, nullptr, false},
        OutlineFault{"TimedFolderCannotBeMade", OutlinesFolder::Blocked, OutlineCaller::Timed,
                     kRoomy, false, nullptr, false},
        OutlineFault{"PlainBlockedFolder", OutlinesFolder::Blocked, OutlineCaller::Plain, kRoomy,
                     false, "Cannot find outlines folder", false},
        OutlineFault{"PlainFullDiskKeepsOldFile", OutlinesFolder::HoldsOldFile,
                     OutlineCaller::Plain, 1000, false, nullptr, true},
        OutlineFault{"TimedFullDiskKeepsOldFile", OutlinesFolder::HoldsOldFile,
                     OutlineCaller::Timed, 0, false, nullptr, false},
        OutlineFault{"TimedMissingFolderFullDisk", OutlinesFolder::Missing, OutlineCaller::Timed,
                     50000, false, nullptr, false}),
    [](const testing::TestParamInfo<OutlineFault>& info) { return std::string(info.param.name); });

// The closing steps on a full disk: the settings write and the plot save fail without asking
// anything, the steps say so, and the previous files stay as they were.
TEST(FileFaults, ClosingOnAFullDisk) {
    test::FakeClock clock;
    RegionalFormat format;
    test::ScriptedPrompter prompter;
    test::ScriptedDialog dialog;
    test::CountingPump pump;
    test::ScratchFolder folder;
    ASSERT_TRUE(SavePlotFile(PlotNaming::Default, VersionStore(9), folder.Path(), clock,
                             DefaultFileWriter()));
    OperatingSettings old;
    old.dataFolder = folder.Path();
    old.homeLatitudeText = "10.5";
    ASSERT_TRUE(WriteSettings(old));
    const auto oldIni = ReadFileBytes(folder.File(kSettingsFileName));

    FailingFileWriter full(100);
    Station station(StationPlatform{clock, format, prompter, dialog, pump, full});
    station.Settings().dataFolder = folder.Path();
    station.Settings().outlinesFolder = folder.Path() + "outlines/";
    station.Settings().homeLatitudeText = "20.5";
    int settingsWrites = 0;
    station.Hooks().writeSettings = [&] {
        ++settingsWrites;
        return WriteSettings(station.Settings(), full);
    };
    EXPECT_FALSE(station.RunClosingSteps());
    EXPECT_EQ(settingsWrites, 1);
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(ReadFileBytes(folder.File(kSettingsFileName)), oldIni);
    EXPECT_EQ(ReadFileBytes(folder.File("kelvadrome1.dat")), VersionBytes(9).dat);
    EXPECT_EQ(ReadFileBytes(folder.File("kelvadrome1.max")), VersionBytes(9).max);
    EXPECT_EQ(ReadFileBytes(folder.File("kelvadrome1.hex")), VersionBytes(9).hex);
    EXPECT_EQ(TemporaryFiles(folder.Path()), 0);
}

// A settings write that fails does not keep the closing steps from saving the plot file.
TEST(FileFaults, ClosingSavesThePlotWhenTheSettingsFail) {
    test::FakeClock clock;
    RegionalFormat format;
    test::ScriptedPrompter prompter;
    test::ScriptedDialog dialog;
    test::CountingPump pump;
    test::ScratchFolder folder;
    BlockedFolder blocked;
    Station station(StationPlatform{clock, format, prompter, dialog, pump, DefaultFileWriter()});
    station.Settings().dataFolder = folder.Path();
    station.Settings().outlinesFolder = folder.Path() + "outlines/";
    station.Engine().Plot() = VersionStore(11);
    station.Hooks().writeSettings = [&] {
        OperatingSettings elsewhere = station.Settings();
        elsewhere.dataFolder = blocked.path;
        return WriteSettings(elsewhere);
    };
    EXPECT_FALSE(station.RunClosingSteps()) << "the settings were not written";
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(ReadFileBytes(folder.File("kelvadrome1.dat")), VersionBytes(11).dat);
    EXPECT_EQ(ReadFileBytes(folder.File("kelvadrome1.hex")), VersionBytes(11).hex);
}

// Closing the window runs the station's closing steps once, with the controls' values taken
// into the settings first; on a full disk they fail without asking anything, the window still
// closes, names what was not written, and the previous files stay as they were.
TEST(FileFaults, ClosingTheWindowOnAFullDisk) {
    test::FakeClock clock;
    RegionalFormat format;
    test::ScriptedPrompter prompter;
    test::ScriptedDialog dialog;
    test::CountingPump pump;
    test::ScratchFolder folder;
    ASSERT_TRUE(SavePlotFile(PlotNaming::Default, VersionStore(9), folder.Path(), clock,
                             DefaultFileWriter()));
    OperatingSettings old;
    old.dataFolder = folder.Path();
    old.homeLatitudeText = "10.5";
    ASSERT_TRUE(WriteSettings(old));
    const auto oldIni = ReadFileBytes(folder.File(kSettingsFileName));

    FailingFileWriter full(100);
    MainWindow form(WindowPlatform{clock, format, prompter, dialog, pump, full});
    form.Settings().dataFolder = folder.Path();
    form.Settings().outlinesFolder = folder.Path() + "outlines/";
    form.show();
    form.findChild<QLineEdit*>("homeLatitudeEdit")->setText("20.5");
    int settingsWrites = 0;
    std::string latitudeWritten;
    form.Core().Hooks().writeSettings = [&] {
        ++settingsWrites;
        latitudeWritten = form.Settings().homeLatitudeText;
        return WriteSettings(form.Settings(), full);
    };
    EXPECT_TRUE(form.close());
    EXPECT_EQ(settingsWrites, 1);
    EXPECT_EQ(latitudeWritten, "20.5") << "the latitude shown is the one written";
    EXPECT_TRUE(form.ClosingStepsRan());
    EXPECT_FALSE(form.ClosingStepsSaved());
    EXPECT_FALSE(form.ClosingFailures().isEmpty());
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(ReadFileBytes(folder.File(kSettingsFileName)), oldIni);
    EXPECT_EQ(ReadFileBytes(folder.File("kelvadrome1.dat")), VersionBytes(9).dat);
    EXPECT_EQ(TemporaryFiles(folder.Path()), 0);
}

// ---------------------------------------------------------------------------------------------
// Corrupt and truncated plot files on load.

struct CorruptPlot {
    const char* name;
    std::optional<std::string> dat, max, hex;
};
void PrintTo(const CorruptPlot& c, std::ostream* os) {
    *os << c.name;
}

class CorruptPlotFiles : public testing::TestWithParam<CorruptPlot> {};

TEST_P(CorruptPlotFiles, LoadTakesWhatIsThereAndTheRestStays) {
    const CorruptPlot& c = GetParam();
    test::ScratchFolder folder;
    for (const auto& [ext, bytes] :
         {std::pair{".dat", c.dat}, std::pair{".max", c.max}, std::pair{".hex", c.hex}}) {
        if (bytes) {
            ASSERT_TRUE(DefaultFileWriter().ReplaceFile(folder.File("kelvadrome1") + ext, *bytes));
        }
    }
    RangePlotStore store = VersionStore(10);
    const RangePlotStore before = store;
    test::ScriptedPrompter prompter;
    prompter.answers = {true};
    test::ScriptedDialog dialog;
    const bool loaded = LoadPlotFile(PlotLoadMode::Default, store, folder.Path(), prompter, dialog);
    EXPECT_EQ(loaded, c.dat.has_value());

    // The file's bytes replace the start of the store or record; the rest keeps its content.
    auto overlay = [](std::string old, const std::optional<std::string>& file) {
        if (file) old.replace(0, std::min(file->size(), old.size()), file->substr(0, old.size()));
        return old;
    };
    EXPECT_EQ(RangePlotBytes(store.rangePlot), overlay(RangePlotBytes(before.rangePlot), c.dat));
    const bool recordRead = c.dat && c.max;
    EXPECT_EQ(MaxRecordBytes(store.maxDistance),
              recordRead ? overlay(MaxRecordBytes(before.maxDistance), c.max)
                         : MaxRecordBytes(before.maxDistance));
    if (c.dat && c.hex) {
        const std::string firstLine =
            c.hex->substr(0, std::min<std::size_t>(c.hex->find_first_of("\r\n"), 65536));
        EXPECT_EQ(store.texts.modeS, firstLine);
    } else {
        EXPECT_EQ(store.texts.modeS, before.texts.modeS);
    }
    if (recordRead) {
        for (const std::string* text :
             {&store.texts.latitude, &store.texts.longitude, &store.texts.altitude,
              &store.texts.distance, &store.texts.track}) {
            EXPECT_FALSE(text->empty());
            EXPECT_EQ(text->find(','), std::string::npos);
        }
    }
    // Whatever was loaded can be exported and shown.
    const std::string outline = OutlineFileText(store.rangePlot, 52.0, 4.0, "kelvadrome.out", ',');
    EXPECT_EQ(CountLines(outline), static_cast<std::size_t>(kOutlineLineCount));
    EXPECT_EQ(outline.find(','), std::string::npos);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kHuge = std::numeric_limits<double>::max();
const double kTiny = std::numeric_limits<double>::denorm_min();

INSTANTIATE_TEST_SUITE_P(
    Files, CorruptPlotFiles,
    testing::Values(
        CorruptPlot{"EmptyDat", std::string(), std::nullopt, std::nullopt},
        CorruptPlot{"OneByteDat", std::string("\x7f"), std::nullopt, std::nullopt},
        CorruptPlot{"OneEntryDat", DoublesBytes({300.5, 60.1, 10.2}, 24), std::nullopt,
                    std::nullopt},
        CorruptPlot{"DatOneByteShort", Garbage(kRangePlotBytes - 1, 1), std::nullopt, std::nullopt},
        CorruptPlot{"DatOneByteLong", Garbage(kRangePlotBytes + 1, 2), std::nullopt, std::nullopt},
        CorruptPlot{"MegabyteOfGarbage", Garbage(1 << 20, 3), Garbage(1 << 20, 4),
                    Garbage(1 << 20, 5)},
        CorruptPlot{"NotNumbers", DoublesBytes({kNaN, kInf, -kInf}, kRangePlotBytes),
                    DoublesBytes({kNaN, -kInf, kInf, kNaN, kInf}, kMaxRecordBytes),
                    std::string("\r\n")},
        CorruptPlot{"ExtremeNumbers", DoublesBytes({kHuge, -kHuge, kTiny}, kRangePlotBytes),
                    DoublesBytes({kHuge, -kHuge, kHuge, -kHuge, kHuge}, kMaxRecordBytes),
                    std::string("A\0B\r\n", 5)},
        CorruptPlot{"EmptyRecordAndId", Garbage(kRangePlotBytes, 6), std::string(), std::string()},
        CorruptPlot{"RecordCut", std::nullopt, DoublesBytes({1, 2, 3, 4, 5}, 39), std::nullopt},
        CorruptPlot{"RecordCutWithStore", Garbage(kRangePlotBytes, 7),
                    DoublesBytes({123.4, 2, 3, 4, 5}, 39), std::string("4CA2D5")},
        CorruptPlot{"RecordLong", Garbage(kRangePlotBytes, 8), DoublesBytes({99.9, 2, 3, 4, 5}, 41),
                    std::string("\r4CA2D5\r\n")},
        CorruptPlot{"LongIdLine", Garbage(kRangePlotBytes, 9), std::nullopt,
                    std::string(200000, 'A') + "\r\n"}),
    [](const testing::TestParamInfo<CorruptPlot>& info) { return std::string(info.param.name); });

// The window loads a plot of extreme numbers, draws it, ticks and exports it.
TEST(FileFaults, WindowShowsAPlotOfExtremeNumbers) {
    test::FakeClock clock;
    RegionalFormat format;
    test::ScriptedPrompter prompter;
    prompter.answers = {true, true};
    test::ScriptedDialog dialog;
    test::CountingPump pump;
    test::ScratchFolder folder;
    ASSERT_TRUE(DefaultFileWriter().ReplaceFile(
        folder.File("kelvadrome1.dat"),
        DoublesBytes({kHuge, kNaN, -kInf, 1e300, -1e-300, kInf}, kRangePlotBytes)));
    ASSERT_TRUE(DefaultFileWriter().ReplaceFile(
        folder.File("kelvadrome1.max"), DoublesBytes({kNaN, kHuge, -kInf, 1e300, kNaN}, 40)));
    ASSERT_TRUE(DefaultFileWriter().ReplaceFile(folder.File("kelvadrome1.hex"), Garbage(300, 12)));
    MainWindow form(WindowPlatform{clock, format, prompter, dialog, pump, DefaultFileWriter()});
    form.Settings().dataFolder = folder.Path();
    form.Settings().outlinesFolder = folder.Path() + "outlines/";
    form.resize(MainWindow::kClientWidth, MainWindow::kClientHeight);
    form.show();
    form.LoadPlot();
    EXPECT_EQ(RangePlotBytes(form.Engine().Plot().rangePlot),
              ReadFileBytes(folder.File("kelvadrome1.dat")));
    for (int band = 0; band <= 4; ++band) {
        form.Settings().displayBand = band;
        form.ShowSettings();
        form.Tick();
        EXPECT_FALSE(form.grab().isNull());
    }
    fs::create_directories(folder.Path() + "outlines");
    form.ExportOutline();
    const auto outline = ReadFileBytes(folder.File("outlines/kelvadrome.out"));
    ASSERT_TRUE(outline);
    EXPECT_EQ(CountLines(*outline), static_cast<std::size_t>(kOutlineLineCount));
    EXPECT_FALSE(form.Engine().IntakeSuspended());
}

// ---------------------------------------------------------------------------------------------
// Corrupt settings files on load.

struct CorruptSettings {
    const char* name;
    std::string ini;
    std::string baseStation;  // "basestation.ini", empty: none
    // Expected values; nothing: only the ranges are checked.
    std::optional<std::string> port;
    std::optional<int> displayRange;
    std::optional<int> displayBand;
    std::optional<int> filterChoice;
    std::optional<std::string> latitude;
};
void PrintTo(const CorruptSettings& c, std::ostream* os) {
    *os << c.name;
}

class CorruptSettingsFiles : public testing::TestWithParam<CorruptSettings> {};

TEST_P(CorruptSettingsFiles, ReadGivesSensibleValuesAndTheFileCanBeRewritten) {
    const CorruptSettings& c = GetParam();
    test::ScratchFolder folder;
    ASSERT_TRUE(DefaultFileWriter().ReplaceFile(folder.File(kSettingsFileName), c.ini));
    if (!c.baseStation.empty()) {
        ASSERT_TRUE(
            DefaultFileWriter().ReplaceFile(folder.File(kBaseStationFileName), c.baseStation));
    }
    OperatingSettings s;
    s.dataFolder = folder.Path();
    ReadSettings(s);
    EXPECT_GE(s.displayRangeNm, 60);
    EXPECT_LE(s.displayRangeNm, 360);
    EXPECT_GE(s.displayBand, 0);
    EXPECT_LE(s.displayBand, 4);
    EXPECT_GE(s.filterChoice, 0);
    EXPECT_LE(s.filterChoice, 28);
    EXPECT_FALSE(s.feedPort.empty());
    EXPECT_EQ(s.feedPort.find_first_not_of("-0123456789"), std::string::npos) << s.feedPort;
    if (c.port) {
        EXPECT_EQ(s.feedPort, *c.port);
    }
    if (c.displayRange) {
        EXPECT_EQ(s.displayRangeNm, *c.displayRange);
    }
    if (c.displayBand) {
        EXPECT_EQ(s.displayBand, *c.displayBand);
    }
    if (c.filterChoice) {
        EXPECT_EQ(s.filterChoice, *c.filterChoice);
    }
    if (c.latitude) {
        EXPECT_EQ(s.homeLatitudeText, *c.latitude);
    }

    // Closing the window writes over the corrupt file; what it wrote reads back.
    s.displayRangeNm = 130;
    s.displayBand = 2;
    s.homeLatitudeText = "48.1";
    s.homeLongitudeText = "11.6";
    if (WriteSettings(s)) {
        OperatingSettings again;
        again.dataFolder = folder.Path();
        ReadSettings(again);
        EXPECT_EQ(again.displayRangeNm, 130);
        EXPECT_EQ(again.displayBand, 2);
        EXPECT_EQ(again.homeLatitudeText, "48.1");
        EXPECT_EQ(again.homeLongitudeText, "11.6");
    } else {
        // Refused: the unreadable file stays as it was.
        EXPECT_EQ(ReadFileBytes(folder.File(kSettingsFileName)), c.ini);
    }
    EXPECT_EQ(TemporaryFiles(folder.Path()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CorruptSettingsFiles,
    testing::Values(
        CorruptSettings{"Empty", "", "", "30003", 240, 4, 0, ""},
        CorruptSettings{"BinaryGarbage", Garbage(4096, 21), "", std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt},
        CorruptSettings{"GarbageWithNuls", "[display]\r\nrange=1\0\0\0\r\nband=3\r\n"s, "",
                        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        CorruptSettings{"TruncatedInAKey", "[telnet]\r\nip=10.0.0.1\r\nport=300", "", "300", 240, 4,
                        0, std::nullopt},
        CorruptSettings{"TruncatedInASection", "[display]\r\nrange=100\r\n[filt", "", "30003", 100,
                        4, 0, std::nullopt},
        CorruptSettings{"OutOfRangeNumbers",
                        "[display]\r\nrange=-5\r\nband=-1\r\n[filter]\r\nrange=999\r\n", "",
                        std::nullopt, 60, 0, 0, std::nullopt},
        CorruptSettings{"HugeNumbers",
                        "[display]\r\nrange=99999999999999999999\r\nband=0x7fffffff\r\n"
                        "[telnet]\r\nport=0xFFFFFFFFFF\r\n[filter]\r\nrange=-2147483648\r\n",
                        "", "30003", 240, 4, 0, std::nullopt},
        CorruptSettings{"NotNumbers",
                        "[display]\r\nrange=far\r\nband=$\r\n[telnet]\r\nport=0x\r\n"
                        "[filter]\r\nlogfile=yes\r\n",
                        "", "30003", 240, 4, 0, std::nullopt},
        CorruptSettings{"MegabyteLine",
                        "[homestation]\r\nlatitude=" + std::string(1 << 20, '5') +
                            "\r\n[display]\r\nrange=300\r\n",
                        "", std::nullopt, 300, std::nullopt, std::nullopt,
                        std::string(1 << 20, '5')},
        CorruptSettings{"OnlyLineFeedsAndCarriageReturns", "\r\r\n\n\r[display]\rrange=90\r", "",
                        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        CorruptSettings{"GarbageBaseStation", "", Garbage(2048, 22), std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<CorruptSettings>& info) {
        return std::string(info.param.name);
    });

// ---------------------------------------------------------------------------------------------
// Killed during a save.

// Starts this test binary again as a fault child; its stdout is `stdoutFd` when given.
pid_t SpawnChild(const std::string& role, const std::string& folder, int version, int stdoutFd) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back(std::string(kFaultChildRole) + "=" + role);
    env.push_back(std::string(kFaultChildFolder) + "=" + folder);
    env.push_back(std::string(kFaultChildVersion) + "=" + std::to_string(version));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    char* argv[] = {self.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

TEST(KilledDuringSave, PreviousPlotFileStaysWhole) {
    constexpr int kKills = 40;
    test::ScratchFolder folder;
    test::FakeClock clock;
    ASSERT_TRUE(SavePlotFile(PlotNaming::Default, VersionStore(1), folder.Path(), clock,
                             DefaultFileWriter()));
    int onDisk[3] = {1, 1, 1};  // dat, max, hex
    std::mt19937 random(20261212);
    int killedInsideAWrite = 0;
    int savesCompleted = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        int pipeFds[2];
        ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        const int start = (kill + 1) * 100000;
        const pid_t child = SpawnChild("saver", folder.Path(), start, pipeFds[1]);
        ::close(pipeFds[1]);
        ASSERT_GT(child, 0);
        // Wait until the child is saving (it reports each finished save with one byte), then
        // let it run for a random moment.
        char byte = 0;
        pollfd p{pipeFds[0], POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 20000), 1);
        ASSERT_EQ(::read(pipeFds[0], &byte, 1), 1);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        char reports[4096];
        ssize_t n = 0;
        savesCompleted += 1;
        while ((n = ::read(pipeFds[0], reports, sizeof reports)) > 0) savesCompleted += int(n);
        ::close(pipeFds[0]);

        const auto dat = ReadFileBytes(folder.File("kelvadrome1.dat"));
        const auto max = ReadFileBytes(folder.File("kelvadrome1.max"));
        const auto hex = ReadFileBytes(folder.File("kelvadrome1.hex"));
        const int versions[3] = {ClaimedVersion(dat), ClaimedVersion(max), ClaimedHexVersion(hex)};
        for (int f = 0; f < 3; ++f) {
            // The file is the version it was before, or one the child wrote; never older.
            EXPECT_TRUE(versions[f] == onDisk[f] || versions[f] >= start)
                << "file " << f << " holds version " << versions[f];
        }
        // Each file is exactly its version, never a mix or truncated.
        ASSERT_EQ(dat, VersionBytes(versions[0]).dat);
        ASSERT_EQ(max, VersionBytes(versions[1]).max);
        ASSERT_EQ(hex, VersionBytes(versions[2]).hex);
        // The three files are written in order: the store leads by at most one save.
        EXPECT_TRUE(versions[0] >= versions[1] && versions[1] >= versions[2] &&
                    versions[0] - versions[2] <= 1)
            << versions[0] << " " << versions[1] << " " << versions[2];
        std::copy(std::begin(versions), std::end(versions), onDisk);

        // A kill inside a write leaves its temporary file (never the target) behind.
        killedInsideAWrite += TemporaryFiles(folder.Path()) > 0 ? 1 : 0;
        RemoveTemporaryFiles(folder.Path());
        // And the program loads what is there.
        RangePlotStore loaded;
        test::ScriptedPrompter yes;
        yes.answers = {true};
        test::ScriptedDialog dialog;
        ASSERT_TRUE(LoadPlotFile(PlotLoadMode::Default, loaded, folder.Path(), yes, dialog));
        EXPECT_EQ(loaded.texts.modeS, "V" + std::to_string(versions[2]));
    }
    std::printf("[ killed during save ] %d kills, %d inside a file write, %d saves completed\n",
                kKills, killedInsideAWrite, savesCompleted);
}

// A real full disk: a 64 KiB tmpfs in a private mount namespace (needs the right to mount;
// skipped where it is missing).
TEST(RealFullDisk, SmallTmpfs) {
    test::ScratchFolder folder;
    const pid_t child = SpawnChild("tmpfs", folder.Path(), 0, -1);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    // The codes name the first check that failed; see RunTmpfsChild.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---------------------------------------------------------------------------------------------
// The children.

int RunSaverChild(const std::string& folder, int version) {
    test::FakeClock clock;
    for (int v = version;; ++v) {
        SavePlotFile(PlotNaming::Default, VersionStore(v), folder, clock, DefaultFileWriter());
        const char done = 1;
        if (::write(STDOUT_FILENO, &done, 1) != 1) return 3;
    }
}

int RunTmpfsChild(const std::string& folder) {
    if (::unshare(CLONE_NEWNS) != 0) return 77;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) return 77;
    test::FakeClock clock;
    // The first plot file fits (three files of 9 + 1 + 1 pages).
    if (!SavePlotFile(PlotNaming::Default, VersionStore(1), folder, clock, DefaultFileWriter())) {
        return 10;
    }
    // The second store does not fit beside the first (its temporary file needs 9 more pages);
    // the record and the id, one page each, still do.
    if (SavePlotFile(PlotNaming::Default, VersionStore(2), folder, clock, DefaultFileWriter())) {
        return 11;
    }
    if (ReadFileBytes(folder + "kelvadrome1.dat") != VersionBytes(1).dat) return 12;
    if (ReadFileBytes(folder + "kelvadrome1.max") != VersionBytes(2).max) return 13;
    if (ReadFileBytes(folder + "kelvadrome1.hex") != VersionBytes(2).hex) return 14;
    if (TemporaryFiles(folder) != 0) return 15;
    // The outline file (about 100 KB) does not fit at all: no file, no temporary file.
    test::ScriptedPrompter prompter;
    RegionalFormat format;
    const RangePlotStore store = VersionStore(3);
    const OutlineExportContext context{.plot = store.rangePlot,
                                       .homeLatitude = 0,
                                       .homeLongitude = 0,
                                       .outlinesFolder = folder + "outlines/",
                                       .clock = clock,
                                       .regional = format,
                                       .writer = DefaultFileWriter(),
                                       .exportRunning = {}};
    test::ScriptedDialog noDialog;
    AskingAnswers asking(prompter, noDialog);
    if (ExportOutlineFile(OutlineCaller::Timed, context, asking)) return 16;
    if (!DirectoryExists(folder + "outlines/") || TemporaryFiles(folder + "outlines/") != 0 ||
        FileExists(folder + "outlines/" + OutlineFileName(OutlineCaller::Timed, clock.local))) {
        return 17;
    }
    if (!prompter.shown.empty()) return 18;
    // The settings file still fits; after it the disk is filled to the last byte, and then it
    // cannot be replaced, but stays whole.
    OperatingSettings settings;
    settings.dataFolder = folder;
    settings.homeLatitudeText = "1.5";
    if (!WriteSettings(settings)) return 19;
    const auto ini = ReadFileBytes(folder + kSettingsFileName);
    {
        std::ofstream filler(folder + "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    settings.homeLatitudeText = "2.5";
    if (WriteSettings(settings)) return 20;
    if (ReadFileBytes(folder + kSettingsFileName) != ini) return 21;
    if (TemporaryFiles(folder) != 0) return 22;
    return 0;
}

}  // namespace

std::optional<int> RunFaultChild() {
    const char* role = std::getenv(kFaultChildRole);
    const char* folder = std::getenv(kFaultChildFolder);
    if (role == nullptr || folder == nullptr) return std::nullopt;
    const char* version = std::getenv(kFaultChildVersion);
    if (std::string(role) == "saver") {
        return RunSaverChild(folder, version != nullptr ? std::atoi(version) : 1);
    }
    if (std::string(role) == "tmpfs") return RunTmpfsChild(folder);
    return 2;
}

}  // namespace hardening
}  // namespace drevanto
