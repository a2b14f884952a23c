// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "FailingFileWriter.h"
#include "OutlineExport.h"
#include "PlotTestSupport.h"

namespace drevanto {
namespace {

using test::FailingFileWriter;

using test::FakeClock;
using test::kPlotTestTime;
using test::Read;
using test::ScratchFolder;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// Line index (0-based) of degree d's comment in layer block `layer` (0..4).
std::size_t CommentLine(int layer, int degree) {
    return 2 + static_cast<std::size_t>(layer) * 725 + 2 + static_cast<std::size_t>(degree) * 2;
}

TEST(OutlineText, HasTheLayerBlocksAndExactLineTexts) {
    RangePlot plot{};
    plot[0][0] = {45.66, 51.5, -0.12};
    plot[0][1] = {1000.0, 52.0625, 13.4};
    plot[1][2] = {12.25, 53.0, 9.0};  // band 1 and band 3 tie in degree 2: band 1 wins
    plot[3][2] = {12.25, 54.0, 10.0};
    plot[2][3] = {0.0, 50.0, 7.0};  // distance 0 with a position: an empty degree
    const auto lines = Lines(OutlineFileText(plot, 52.5, 13.4, "kelvadrome.out", '.'));
    ASSERT_EQ(lines.size(), 3627u);
    EXPECT_EQ(lines[0], "{ Drevanto - radar plot data - autocreated - Drevanto 1.0 }");
    EXPECT_EQ(lines[1], "{ kelvadrome.out }");
    const char* comments[] = {"{ Layer 25 = GND to 9999 ft }", "{ Layer 26 = 10000 to 19999 ft }",
                              "{ Layer 27 = 20000 to 29999 ft }", "{ Layer 28 = above 30000 ft }",
                              "{ Layer 29 = all data }"};
    for (int layer = 0; layer < 5; ++layer) {
        const std::size_t start = 2 + static_cast<std::size_t>(layer) * 725;
        EXPECT_EQ(lines[start], comments[layer]);
        EXPECT_EQ(lines[start + 1], "$TYPE=" + std::to_string(25 + layer));
        for (int d = 0; d < 360; ++d) {
            char expected[32];
            std::snprintf(expected, sizeof expected, "trk=%03d - d=", d);
            EXPECT_NE(lines[CommentLine(layer, d)].find(expected), std::string::npos);
        }
        // The closing point repeats the first point line.
        EXPECT_EQ(lines[start + 722], lines[start + 3]) << "layer " << 25 + layer;
        EXPECT_EQ(lines[start + 723], "-1");
        EXPECT_EQ(lines[start + 724], "{ =============================}");
    }
    EXPECT_EQ(lines[CommentLine(0, 0)], "{               trk=000 - d= 45.7}");
    EXPECT_EQ(lines[CommentLine(0, 0) + 1], "51.500+-0.120");
    EXPECT_EQ(lines[CommentLine(0, 1)], "{               trk=001 - d=1000.0}");
    EXPECT_EQ(lines[CommentLine(0, 1) + 1], "52.063+13.400");
    EXPECT_EQ(lines[CommentLine(0, 2)], "{               trk=002 - d=  0.0}");
    EXPECT_EQ(lines[CommentLine(0, 2) + 1], "52.500+13.400");
    EXPECT_EQ(lines[CommentLine(2, 3)], "{               trk=003 - d=  0.0}");
    EXPECT_EQ(lines[CommentLine(2, 3) + 1], "52.500+13.400");
    EXPECT_EQ(lines[CommentLine(4, 2)], "{               trk=002 - d= 12.3}");
    EXPECT_EQ(lines[CommentLine(4, 2) + 1], "53.000+9.000");
    EXPECT_EQ(lines[CommentLine(4, 1) + 1], "52.063+13.400");
    EXPECT_EQ(lines[CommentLine(4, 359)], "{               trk=359 - d=  0.0}");
}

TEST(OutlineText, EmptyStoreIsWrittenAtHome) {
    for (const auto& [lat, lon, point] : std::vector<std::tuple<double, double, std::string>>{
             {0, 0, "0.000+0.000"}, {52.5, 13.4, "52.500+13.400"}}) {
        const auto lines = Lines(OutlineFileText(RangePlot{}, lat, lon, "x.out", '.'));
        for (int layer = 0; layer < 5; ++layer) {
            for (int d = 0; d < 360; ++d) {
                ASSERT_EQ(lines[CommentLine(layer, d) + 1], point);
                ASSERT_EQ(lines[CommentLine(layer, d)].substr(26), "d=  0.0}");
            }
        }
    }
}

TEST(OutlineText, ClearedEntriesAreEmptyDegreesAndACommaLocaleStillWritesPoints) {
    RangePlotStore store;
    UpdateRange(store, 5000, 80.25, 10.0, 53.25, -9.5);
    ClearRangePlot(store);
    UpdateRange(store, 5000, 30.5, 20.0, 52.75, 13.125);
    const std::string text = OutlineFileText(store.rangePlot, 52.5, 13.4, "k.out", ',');
    EXPECT_EQ(text.find(','), std::string::npos);
    const auto lines = Lines(text);
    // The degree that had no position since Clear does not redraw the old shape.
    EXPECT_EQ(lines[CommentLine(0, 10)], "{               trk=010 - d=  0.0}");
    EXPECT_EQ(lines[CommentLine(0, 10) + 1], "52.500+13.400");
    EXPECT_EQ(lines[CommentLine(0, 20)], "{               trk=020 - d= 30.5}");
    EXPECT_EQ(lines[CommentLine(0, 20) + 1], "52.750+13.125");
    EXPECT_EQ(text, OutlineFileText(store.rangePlot, 52.5, 13.4, "k.out", '.'));
}

struct TargetRig {
    ScratchFolder root;
    RangePlot plot{};
    FakeClock clock{kPlotTestTime};
    RegionalFormat regional;
    DiskFileWriter writer;

    OutlineExportContext Context(const std::string& folder, FileWriter& out) {
        return OutlineExportContext{plot, 52.5, 13.4, folder, clock, regional, out, {}};
    }
};

// The library says what stands in the way; what that means is the caller's decision.
TEST(OutlineExport, TheTargetSaysWhetherTheFolderIsMissingOrTheFileExists) {
    TargetRig rig;
    const std::string missing = rig.root.Path() + "a/outlines/";
    for (const auto caller : {OutlineCaller::Plain, OutlineCaller::Dated}) {
        const OutlineTarget target = FindOutlineTarget(caller, rig.Context(missing, rig.writer));
        EXPECT_EQ(target.state, OutlineTargetState::FolderMissing);
        EXPECT_FALSE(DirectoryExists(missing));
    }
    const OutlineTarget timed =
        FindOutlineTarget(OutlineCaller::Timed, rig.Context(missing, rig.writer));
    EXPECT_EQ(timed.state, OutlineTargetState::Ready);
    EXPECT_TRUE(DirectoryExists(missing)) << "a timed export creates the folder";
    EXPECT_EQ(timed.fileName, "kelvadrome.2024-03-09.17-45.out");
    EXPECT_EQ(timed.path, missing + "kelvadrome.2024-03-09.17-45.out");

    const std::string folder = rig.root.Path();
    const struct {
        OutlineCaller caller;
        const char* fileName;
        OutlineTargetState whenThere;
    } cases[] = {
        {OutlineCaller::Plain, "kelvadrome.out", OutlineTargetState::FileExists},
        {OutlineCaller::Dated, "kelvadrome.2024-03-09.out", OutlineTargetState::FileExists},
        {OutlineCaller::Timed, "kelvadrome.2024-03-09.17-45.out", OutlineTargetState::Ready},
    };
    for (const auto& c : cases) {
        const OutlineTarget before = FindOutlineTarget(c.caller, rig.Context(folder, rig.writer));
        EXPECT_EQ(before.state, OutlineTargetState::Ready) << c.fileName;
        EXPECT_EQ(before.fileName, c.fileName);
        ASSERT_TRUE(rig.writer.ReplaceFile(folder + c.fileName, "previous"));
        EXPECT_EQ(FindOutlineTarget(c.caller, rig.Context(folder, rig.writer)).state, c.whenThere)
            << c.fileName;
        EXPECT_EQ(Read(folder + c.fileName), "previous") << "finding the target writes nothing";
    }
}

TEST(OutlineExport, TheWriteReplacesTheFileAndAFullDiskKeepsThePreviousOne) {
    TargetRig rig;
    const std::string folder = rig.root.Path();
    const std::string path = folder + "kelvadrome.out";
    ASSERT_TRUE(rig.writer.ReplaceFile(path, "previous"));
    const auto context = rig.Context(folder, rig.writer);
    const OutlineTarget target = FindOutlineTarget(OutlineCaller::Plain, context);
    FailingFileWriter full(4096);
    EXPECT_FALSE(WriteOutlineFile(target, rig.Context(folder, full)));
    EXPECT_EQ(Read(path), "previous");
    EXPECT_TRUE(WriteOutlineFile(target, context));
    EXPECT_EQ(Lines(Read(path)).size(), 3627u);
    EXPECT_EQ(Lines(Read(path))[1], "{ kelvadrome.out }");
}

}  // namespace
}  // namespace drevanto
