// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FeedIntake.h"

namespace drevanto {
namespace {

// Records every dispatch as "<kind>:<line>".
class Recorder final : public LineHandlers {
  public:
    std::vector<std::string> calls;
    void HandleMsgLine(std::string_view line) override {
        calls.push_back("MSG:" + std::string(line));
    }
    void HandleAirLine(std::string_view line) override {
        calls.push_back("AIR:" + std::string(line));
    }
    void HandleIdLine(std::string_view line) override {
        calls.push_back("ID:" + std::string(line));
    }
    void HandleStaLine(std::string_view line) override {
        calls.push_back("STA:" + std::string(line));
    }
};

using Calls = std::vector<std::string>;
const std::string kPos1 =
    "MSG,3,1,1,4CA2D6,1,2024/01/01,10:00:00.000,2024/01/"
    "01,10:00:00.000,,35000,,,53.97,-6.42,,,0,0,0,0";
const std::string kPos2 =
    "MSG,3,1,1,400C7D,1,2024/01/01,10:00:01.000,2024/01/"
    "01,10:00:01.000,,12000,,,51.47,-0.46,,,0,0,0,0";

// What the intake drops is counted by reason, wherever the chunks are cut.
TEST(FeedIntake, CountsUsableAndDroppedLinesByReason) {
    struct Row {
        std::string chunk;
        IntakeCounts expected;  // usable, too short, too long, unknown kind, not text
    };
    // Binary bytes that are not a Beast frame (those are decoded, see ModeSTest).
    const std::string binaryFrame = "\x02\x33\x01\x02\x03\x04\x05\x06\xc8\x8d\x4c\xa2\xd6\x58";
    const std::vector<Row> rows = {
        {kPos1 + "\r\n" + kPos2 + "\r\n", {2, 0, 0, 0, 0}},
        {"MSG,3,45678\r\n\r\nX\n", {0, 2, 0, 0, 0}},  // empty lines are no lines
        {std::string(5000, 'M') + "\r\n", {0, 0, 1, 0, 0}},
        {"HELLO FROM A TERMINAL\r\n", {0, 0, 0, 1, 0}},
        {"tab\tseparated\tis text\n", {0, 0, 0, 1, 0}},
        {binaryFrame + "\n", {0, 0, 0, 0, 1}},
        {"Caf\xc3\xa9 au lait line\n", {0, 0, 0, 0, 1}},
    };
    for (const Row& row : rows) {
        for (std::size_t cut = 1; cut <= row.chunk.size(); cut += 997) {
            Recorder recorder;
            FeedIntake intake(recorder);
            intake.ProcessFeedChunk(std::string_view(row.chunk).substr(0, cut));
            intake.ProcessFeedChunk(std::string_view(row.chunk).substr(cut));
            const IntakeCounts& c = intake.Counts();
            EXPECT_EQ((std::vector<std::uint64_t>{c.usable, c.tooShort, c.tooLong, c.unknownKind,
                                                  c.notText}),
                      (std::vector<std::uint64_t>{row.expected.usable, row.expected.tooShort,
                                                  row.expected.tooLong, row.expected.unknownKind,
                                                  row.expected.notText}))
                << row.chunk.substr(0, 40) << " cut at " << cut;
        }
    }
}

TEST(FeedIntake, DispatchTable) {
    struct Row {
        std::string chunk;
        Calls expected;
    };
    const std::vector<Row> rows = {
        {kPos1 + "\r\n" + kPos2 + "\r\n", {"MSG:" + kPos1, "MSG:" + kPos2}},
        {"MSG,3,456789\r\n", {"MSG:MSG,3,456789"}},  // 12 characters: considered
        {"MSG,3,45678\r\n", {}},                     // 11 characters: skipped
        {"msg,3,1,1,4CA2D6\r\n", {}},                // case-sensitive
        {" MSG,3,1,1,4CA2D6\r\n", {}},               // leading blank
        {"IDX,1,1,4CA2D6,,\r\n", {}},                // "ID" needs its comma
        {"MSGX,3,1,1,4CA2D6\r\n", {"MSG:MSGX,3,1,1,4CA2D6"}},
        {"AIR,,1,1,4CA2D6,1\r\nID,,1,1,4CA2D6,1,,,,,KLM\r\nSTA,,1,1,4CA2D6,1,,,,,OK\r\n",
         {"AIR:AIR,,1,1,4CA2D6,1", "ID:ID,,1,1,4CA2D6,1,,,,,KLM", "STA:STA,,1,1,4CA2D6,1,,,,,OK"}},
        {"", {}},
        {"\r\n\r\n\n\r", {}},
        // LF only, lone CR and CR LF all end a line.
        {kPos1 + "\n" + kPos2 + "\r" + kPos1 + "\r\n",
         {"MSG:" + kPos1, "MSG:" + kPos2, "MSG:" + kPos1}},
        // NUL: the rest of the chunk is lost; the unterminated text before it is a line.
        {kPos1 + "\r\n" + std::string(1, '\0') + kPos2 + "\r\n", {"MSG:" + kPos1}},
        {kPos1 + std::string(1, '\0') + "\r\n", {"MSG:" + kPos1}},
    };
    for (const auto& row : rows) {
        Recorder rec;
        FeedIntake intake(rec);
        intake.ReceiveChunk(row.chunk);
        EXPECT_EQ(rec.calls, row.expected) << row.chunk;
    }
}

TEST(FeedIntake, LineCutAtEveryPositionIsDispatchedOnceWhole) {
    const std::string text = kPos1 + "\r\n" + kPos2 + "\r\n";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        Recorder rec;
        FeedIntake intake(rec);
        intake.ProcessFeedChunk(std::string_view(text).substr(0, cut));
        intake.ProcessFeedChunk(std::string_view(text).substr(cut));
        EXPECT_EQ(rec.calls, (Calls{"MSG:" + kPos1, "MSG:" + kPos2})) << "cut at " << cut;
    }
    // Also byte by byte, and with LF-only line ends.
    const std::string lfText = kPos1 + "\n" + kPos2 + "\n";
    Recorder rec;
    FeedIntake intake(rec);
    for (const char c : lfText) intake.ProcessFeedChunk(std::string_view(&c, 1));
    EXPECT_EQ(rec.calls, (Calls{"MSG:" + kPos1, "MSG:" + kPos2}));
}

TEST(FeedIntake, CarriedTailIsDroppedOnSuspendDisconnectAndNul) {
    const std::string head = kPos1.substr(0, 40);
    const std::string rest = kPos1.substr(40) + "\r\n";
    {  // a discarded chunk breaks the line
        Recorder rec;
        FeedIntake intake(rec);
        intake.ReceiveChunk(head);
        intake.Suspend();
        intake.ReceiveChunk(kPos2 + "\r\n");
        intake.Resume();
        intake.ReceiveChunk(rest + kPos2 + "\r\n");
        EXPECT_EQ(rec.calls, (Calls{"MSG:" + kPos2}));
    }
    {  // connect / disconnect
        Recorder rec;
        FeedIntake intake(rec);
        intake.ProcessFeedChunk(head);
        intake.DropCarriedTail();
        intake.ProcessFeedChunk(rest);
        EXPECT_EQ(rec.calls, Calls{});
    }
    {  // a NUL-cut chunk joins the carried tail with its text and carries nothing
        Recorder rec;
        FeedIntake intake(rec);
        intake.ProcessFeedChunk(head);
        intake.ProcessFeedChunk(kPos1.substr(40, 10) + std::string(1, '\0') + "junk");
        intake.ProcessFeedChunk(kPos1.substr(50) + "\r\n");
        EXPECT_EQ(rec.calls, (Calls{"MSG:" + kPos1.substr(0, 50)}));
    }
    {  // end of input: the tail is the last line
        Recorder rec;
        FeedIntake intake(rec);
        intake.ProcessFeedChunk(kPos1);
        EXPECT_EQ(rec.calls, Calls{});
        intake.EndOfInput();
        intake.EndOfInput();
        EXPECT_EQ(rec.calls, (Calls{"MSG:" + kPos1}));
    }
}

TEST(FeedIntake, OverlongTailIsDroppedWithTheRestOfItsLine) {
    Recorder rec;
    FeedIntake intake(rec);
    const std::string longLine = "MSG," + std::string(FeedIntake::kMaxCarriedTail, 'x');
    intake.ProcessFeedChunk(longLine.substr(0, 3000));
    intake.ProcessFeedChunk(longLine.substr(3000, 2000));
    intake.ProcessFeedChunk("MSG,tail of the long line\r\n" + kPos2 + "\r\n");
    EXPECT_EQ(rec.calls, (Calls{"MSG:" + kPos2}));
    // A tail of exactly the bound still joins.
    Recorder rec2;
    FeedIntake intake2(rec2);
    const std::string bound = "MSG," + std::string(FeedIntake::kMaxCarriedTail - 4, 'y');
    intake2.ProcessFeedChunk(bound);
    intake2.ProcessFeedChunk("\r\n");
    EXPECT_EQ(rec2.calls, (Calls{"MSG:" + bound}));
}

// A handler that disconnects in the middle of a chunk (as a pending event may): the chunk's
// own tail must not be carried into the next connection.
class DroppingHandler final : public LineHandlers {
  public:
    FeedIntake* intake = nullptr;
    std::vector<std::string> calls;
    void HandleMsgLine(std::string_view line) override {
        calls.emplace_back(line);
        intake->DropCarriedTail();
    }
    void HandleAirLine(std::string_view) override {}
    void HandleIdLine(std::string_view) override {}
    void HandleStaLine(std::string_view) override {}
};

TEST(FeedIntake, DisconnectDuringAChunkDropsItsTail) {
    DroppingHandler handler;
    FeedIntake intake(handler);
    handler.intake = &intake;
    intake.ProcessFeedChunk(kPos1 + "\r\n" + kPos2.substr(0, 30));
    intake.ProcessFeedChunk(kPos2.substr(30) + "\r\n");
    EXPECT_EQ(handler.calls, (std::vector<std::string>{kPos1}));
}

}  // namespace
}  // namespace drevanto
