// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "FailingFileWriter.h"
#include "PlotFile.h"
#include "PlotTestSupport.h"

namespace drevanto {
namespace {

using test::FailingFileWriter;

using test::FakeClock;
using test::kPlotTestTime;
using test::Read;
using test::ScratchFolder;

RangePlotStore SampleStore() {
    RangePlotStore s;
    s.rangePlot[0][0] = {12.25, -33.8688, 151.2093};
    s.rangePlot[1][90] = {0.0, 51.5, -0.12};  // distance 0 with a position
    s.rangePlot[2][180] = {245.66, -52.0625, -13.4};
    s.rangePlot[3][359] = {1000.5, 60.0, -170.25};
    s.maxDistance = {1000.5, 359.4, 60.0, -170.25, 39999.0};
    s.texts.modeS = "4CA2D6";
    return s;
}

TEST(PlotFile, SavesThreeRawFilesAndLoadsThemBackByteForByte) {
    ScratchFolder dir;
    FakeClock clock{kPlotTestTime};
    DiskFileWriter writer;
    const RangePlotStore saved = SampleStore();
    ASSERT_TRUE(SavePlotFile(PlotNaming::Default, saved, dir.Path(), clock, writer));
    EXPECT_EQ(Read(dir.File("kelvadrome1.dat")), RangePlotBytes(saved.rangePlot));
    EXPECT_EQ(Read(dir.File("kelvadrome1.max")), MaxRecordBytes(saved.maxDistance));
    EXPECT_EQ(Read(dir.File("kelvadrome1.hex")), "4CA2D6\r\n");

    RangePlotStore loaded;
    loaded.texts.latitude = "old";
    EXPECT_TRUE(PlotFileExists(dir.Path(), "kelvadrome1"));
    ASSERT_TRUE(LoadPlotFile("kelvadrome1", loaded, dir.Path()));
    EXPECT_EQ(RangePlotBytes(loaded.rangePlot), RangePlotBytes(saved.rangePlot));
    EXPECT_EQ(MaxRecordBytes(loaded.maxDistance), MaxRecordBytes(saved.maxDistance));
    EXPECT_EQ(loaded.texts.modeS, "4CA2D6");
    EXPECT_EQ(loaded.texts.latitude, "60.00");
    EXPECT_EQ(loaded.texts.longitude, "-170.25");
    EXPECT_EQ(loaded.texts.altitude, "39999");
    EXPECT_EQ(loaded.texts.distance, "1000.5");
    EXPECT_EQ(loaded.texts.track, "359.4");
}

TEST(PlotFile, NamesFilesFromTheLocalClock) {
    ScratchFolder dir;
    FakeClock clock{kPlotTestTime};
    DiskFileWriter writer;
    const RangePlotStore s = SampleStore();
    ASSERT_TRUE(SavePlotFile(PlotNaming::Dated, s, dir.Path(), clock, writer));
    for (const char* ext : {"dat", "max", "hex"}) {
        EXPECT_TRUE(FileExists(dir.File(std::string("kelvadrome1.2024-03-09.") + ext))) << ext;
    }
    clock.local = {2024, 3, 9, 7, 5, 59, 0};
    ASSERT_TRUE(SavePlotFile(PlotNaming::Timed, s, dir.Path(), clock, writer));
    EXPECT_TRUE(FileExists(dir.File("kelvadrome1.2024-03-09.07-05.hex")));
    EXPECT_EQ(PlotBaseName(PlotNaming::Default, clock.local), "kelvadrome1");
}

TEST(PlotFile, AFailedWriteLeavesThePreviousFilesIntact) {
    ScratchFolder dir;
    FakeClock clock{kPlotTestTime};
    DiskFileWriter disk;
    const RangePlotStore first = SampleStore();
    ASSERT_TRUE(SavePlotFile(PlotNaming::Default, first, dir.Path(), clock, disk));
    RangePlotStore second;
    second.rangePlot[0][1] = {99.0, 1.0, 2.0};
    second.texts.modeS = "ABCDEF";
    // The disk fills up in the middle of the ".dat": that file fails, the other two are
    // still attempted (and fail too with no budget left).
    FailingFileWriter full(1000);
    EXPECT_FALSE(SavePlotFile(PlotNaming::Default, second, dir.Path(), clock, full));
    EXPECT_EQ(Read(dir.File("kelvadrome1.dat")), RangePlotBytes(first.rangePlot));
    EXPECT_EQ(Read(dir.File("kelvadrome1.max")), MaxRecordBytes(first.maxDistance));
    EXPECT_EQ(Read(dir.File("kelvadrome1.hex")), "4CA2D6\r\n");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 3u) << "no temporary file may be left behind";
}

TEST(PlotFile, AMissingDatIsNoPlotFileAndChangesNothing) {
    ScratchFolder dir;
    RangePlotStore s = SampleStore();
    const std::string before = RangePlotBytes(s.rangePlot);
    s.texts.latitude = "keep";
    EXPECT_FALSE(PlotFileExists(dir.Path(), "kelvadrome1"));
    EXPECT_FALSE(LoadPlotFile("kelvadrome1", s, dir.Path()));
    EXPECT_EQ(RangePlotBytes(s.rangePlot), before);
    EXPECT_EQ(s.texts.latitude, "keep");
}

TEST(PlotFile, APickedFileGivesItsNameWithoutFolderAndFirstMax) {
    const struct {
        const char* picked;
        const char* base;
    } cases[] = {
        {"/elsewhere/kelvadrome1.2024-03-09.max", "kelvadrome1.2024-03-09"},
        {"kelvadrome1.max", "kelvadrome1"},
        {"/a/kelvadrome1.MAX", "kelvadrome1.MAX"},  // exact letter case
        {"/a/x.max.max", "x.max"},                  // the first ".max" only
        {"/a/kelvadrome1", "kelvadrome1"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlotBaseOfPickedFile(c.picked), c.base) << c.picked;
}

TEST(PlotFile, PartialLongerAndMissingFilesFillOnlyWhatTheyHold) {
    ScratchFolder dir;
    DiskFileWriter disk;
    RangePlotStore source = SampleStore();
    const std::string full = RangePlotBytes(source.rangePlot);

    // A ".dat" cut after the first entry and no ".max"/".hex": only that entry changes.
    ASSERT_TRUE(disk.ReplaceFile(dir.File("kelvadrome1.dat"), full.substr(0, 24)));
    RangePlotStore s;
    s.rangePlot[3][359] = {7.0, 7.0, 7.0};
    s.maxDistance.distanceNm = 3.0;
    s.texts = {"OLDID", "1.00", "2.00", "3", "4.0", "5.0"};
    ASSERT_TRUE(LoadPlotFile("kelvadrome1", s, dir.Path()));
    EXPECT_EQ(s.rangePlot[0][0].distanceNm, 12.25);
    EXPECT_EQ(s.rangePlot[3][359].distanceNm, 7.0);
    EXPECT_EQ(s.maxDistance.distanceNm, 3.0);
    EXPECT_EQ(s.texts.modeS, "OLDID");
    EXPECT_EQ(s.texts.distance, "4.0");

    // Longer files: only the blocks' sizes are read; the ".hex" gives its first line only,
    // whatever line end it has.
    ASSERT_TRUE(disk.ReplaceFile(dir.File("kelvadrome1.dat"), full + "trailing"));
    ASSERT_TRUE(
        disk.ReplaceFile(dir.File("kelvadrome1.max"), MaxRecordBytes(source.maxDistance) + "xx"));
    ASSERT_TRUE(disk.ReplaceFile(dir.File("kelvadrome1.hex"), "3C6586\nsecond\r\n"));
    ASSERT_TRUE(LoadPlotFile("kelvadrome1", s, dir.Path()));
    EXPECT_EQ(RangePlotBytes(s.rangePlot), full);
    EXPECT_EQ(MaxRecordBytes(s.maxDistance), MaxRecordBytes(source.maxDistance));
    EXPECT_EQ(s.texts.modeS, "3C6586");

    // An empty id is saved as an empty line and loads back empty.
    source.texts.modeS.clear();
    FakeClock clock{kPlotTestTime};
    ASSERT_TRUE(SavePlotFile(PlotNaming::Default, source, dir.Path(), clock, disk));
    EXPECT_EQ(Read(dir.File("kelvadrome1.hex")), "\r\n");
    ASSERT_TRUE(LoadPlotFile("kelvadrome1", s, dir.Path()));
    EXPECT_EQ(s.texts.modeS, "");
}

TEST(PlotFile, BoxTextsUseTheLoadFormatsWithAPoint) {
    struct Case {
        MaxDistanceRecord r;
        MaxDistanceTexts expected;
    };
    const Case cases[] = {
        {{245.66, 12.25, 52.3149, 13.4, 950}, {"", "52.31", "13.40", "950", "245.7", "12.3"}},
        {{0, 0, 0, 0, 0}, {"", "0.00", "0.00", "0", "0.0", "0.0"}},
        {{1.05, 359.96, -52.0625, -0.125, 12345.5},
         {"", "-52.06", "-0.13", "12346", "1.1", "360.0"}},
    };
    for (const auto& c : cases) {
        MaxDistanceTexts t;
        SetMaxDistanceTextsFromRecord(t, c.r);
        EXPECT_EQ(t.latitude, c.expected.latitude);
        EXPECT_EQ(t.longitude, c.expected.longitude);
        EXPECT_EQ(t.altitude, c.expected.altitude);
        EXPECT_EQ(t.distance, c.expected.distance);
        EXPECT_EQ(t.track, c.expected.track);
    }
}

}  // namespace
}  // namespace drevanto
