// SPDX-License-Identifier: GPL-3.0-or-later
// The real main window against a misbehaving feed server on a free loopback port: the server
// closes the connection, sends binary garbage, NUL bytes, a megabyte without a line break,
// telnet commands in the middle of lines, or stalls. After every fault the window must still
// run its event loop, the LED and the START/STOP control must show what the connection did
// (a remote close darkens the LED but leaves the control running until the operator presses
// STOP), nothing of the garbage may reach the flight table or the range plot, and a valid
// position line sent after it must be processed exactly.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "EngineSupport.h"
#include "FeedLamp.h"
#include "NetSupport.h"
#include "QtPlatform.h"
#include "TelnetFeedClient.h"
#include "WindowTestSupport.h"

namespace drevanto {
namespace {

using namespace std::chrono_literals;
using hardening::FilledRangeEntries;
using hardening::ListenLoopback;
using hardening::OccupiedSlots;
using hardening::Socket;

constexpr char IAC = char(255);
constexpr char SB = char(250);
constexpr char SE = char(240);
constexpr char NOP = char(241);
constexpr char GA = char(249);
constexpr char WILL = char(251);
constexpr char DO = char(253);
constexpr char TTYPE = char(24);
constexpr char SGA = char(3);
constexpr char ECHO = char(1);
constexpr char SEND = char(1);
constexpr char IS = char(0);

// The position line that must survive every fault, and what it files.
const std::string kValidLine =
    "MSG,3,1,1,4CA2D5,1,2024/03/09,10:00:00.000,2024/03/09,10:00:00.000,,35000,,,53.123,5.2,,,"
    "0,0,0,0\r\n";
constexpr const char* kValidIdent = "4CA2D5";

// Runs the event loop until `done` holds; false after `timeoutMs`.
bool RunUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The event loop still turns: a queued call posted now runs.
bool EventLoopResponds() {
    auto ran = std::make_shared<bool>(false);
    QTimer::singleShot(0, [ran] { *ran = true; });
    return RunUntil([&] { return *ran; }, 5000);
}

std::string Bytes(std::initializer_list<char> bytes) {
    return std::string(bytes);
}

// Deterministic garbage: `size` bytes from a fixed generator start, without the bytes in
// `excluded`.
std::string Garbage(std::size_t size, std::uint32_t start, const std::string& excluded) {
    std::mt19937 random(start);
    std::string out;
    out.reserve(size);
    while (out.size() < size) {
        const char c = static_cast<char>(random() & 0xFF);
        if (excluded.find(c) == std::string::npos) out.push_back(c);
    }
    return out;
}

// One thing the server does.
struct Step {
    enum Kind { Send, Pause, Close } kind = Send;
    std::string bytes;
    std::chrono::milliseconds pause{0};
};
Step SendStep(std::string bytes) {
    return {Step::Send, std::move(bytes), {}};
}
Step PauseStep(std::chrono::milliseconds pause) {
    return {Step::Pause, {}, pause};
}
Step CloseStep() {
    return {Step::Close, {}, {}};
}

// The real window on a scratch data folder, with the program's own event pump (pending events
// really run inside the position handler and the connection events), and the feed server's
// end of the connection.
class FaultRig {
  public:
    FaultRig() {
        form = std::make_unique<MainWindow>(
            WindowPlatform{clock, format, prompter, dialog, pump, DefaultFileWriter()});
        form->Settings().dataFolder = folder.Path();
        form->Settings().outlinesFolder = folder.Path() + "outlines/";
        listener = ListenLoopback(port);
    }
    ~FaultRig() {
        if (sender.joinable()) sender.join();
    }

    // START against the listening port and take the server's end of the connection.
    bool Start() {
        if (!listener.ok()) return false;
        form->findChild<QLineEdit*>("homeLatitudeEdit")->setText("52.3");
        form->findChild<QLineEdit*>("homeLongitudeEdit")->setText("4.8");
        form->findChild<QLineEdit*>("feedPortEdit")->setText(QString::number(port));
        Button()->click();
        if (Button()->text() != "STOP") return false;
        pollfd p{listener.fd(), POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return false;
        peer = Socket(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        form->Tick();  // currentTimeText for lastSeen
        return peer.ok();
    }

    // Plays the server's script on a thread of its own, so that large sends never wait for the
    // UI thread that is meant to read them.
    void Play(std::vector<Step> steps) {
        if (sender.joinable()) sender.join();
        done = false;
        sender = std::thread([this, steps = std::move(steps)] {
            for (const Step& step : steps) {
                if (step.kind == Step::Send) {
                    peer.Send(step.bytes);
                } else if (step.kind == Step::Pause) {
                    std::this_thread::sleep_for(step.pause);
                } else {
                    ::shutdown(peer.fd(), SHUT_RDWR);
                }
            }
            done = true;
        });
    }
    bool PlayDone() {
        return RunUntil([this] { return done.load(); }, 30000);
    }

    QPushButton* Button() const { return form->findChild<QPushButton*>("startStopButton"); }
    bool Led() const { return form->findChild<FeedLamp*>("feedLamp")->Value(); }
    const FlightTable& Flights() { return form->Engine().Flights(); }
    bool Has(const char* ident) { return Flights().FindFlight(ident) < FlightTable::kSlots; }
    const TFlight& Flight(const char* ident) { return Flights().Slot(Flights().FindFlight(ident)); }

    test::FakeClock clock;
    RegionalFormat format;
    test::ScriptedPrompter prompter;
    test::ScriptedDialog dialog;
    QtEventPump pump;
    test::ScratchFolder folder;
    std::unique_ptr<MainWindow> form;
    int port = 0;
    Socket listener;
    Socket peer;
    std::thread sender;
    std::atomic<bool> done{false};
};

// The server's end sees the connection closed (after any telnet answers still unread).
bool ServerSeesTheEnd(const Socket& peer) {
    bool closed = false;
    peer.ReadUntilClosed(closed, 5000ms);
    return closed;
}

void ExpectValidLineFiled(FaultRig& rig) {
    ASSERT_TRUE(rig.Has(kValidIdent));
    const TFlight& f = rig.Flight(kValidIdent);
    EXPECT_EQ(f.altitude, "35000");
    EXPECT_EQ(f.latitude, "53.123");
    EXPECT_EQ(f.longitude, "5.2");
    EXPECT_EQ(f.lastSeen, rig.form->Engine().CurrentTimeText());
    // The one position went into the range plot, nothing else did.
    EXPECT_EQ(FilledRangeEntries(rig.form->Engine().Plot()), 1);
    EXPECT_GT(rig.form->Engine().Plot().maxDistance.distanceNm, 0.0);
}

struct FeedFault {
    const char* name;
    std::function<std::vector<Step>()> script;
    // The connection stays open (LED lit); otherwise the server closed it.
    bool stillConnected;
    // The valid line is sent after the fault and must be filed. When the fault may legally cut
    // it (a NUL ends its chunk, an IAC starts a telnet command), it is sent again until it
    // arrives, at most 50 times.
    bool expectValidLine;
    bool resendUntilFiled;
    // Flights the fault itself may leave in the table (besides the valid line's).
    int otherFlights;
};

void PrintTo(const FeedFault& f, std::ostream* os) {
    *os << f.name;
}

const FeedFault kFaults[] = {
    {"RemoteCloseAfterALine",
     [] {
         return std::vector<Step>{SendStep(kValidLine), CloseStep()};
     },
     false, true, false, 0},
    // A close right behind a flood: everything before it is read, then the LED goes dark.
    {"RemoteCloseAfterAFlood",
     [] {
         std::vector<Step> steps;
         for (int i = 0; i < 8; ++i) steps.push_back(SendStep(std::string(1 << 20, 'z') + "\n"));
         steps.push_back(SendStep(kValidLine));
         steps.push_back(CloseStep());
         return steps;
     },
     false, true, false, 0},
    // A line cut by the close is dropped, not filed as a position with missing fields.
    {"RemoteCloseMidLine",
     [] {
         return std::vector<Step>{SendStep(kValidLine.substr(0, 60)), PauseStep(100ms),
                                  CloseStep()};
     },
     false, false, false, 0},
    {"BinaryGarbage",
     [] {
         return std::vector<Step>{SendStep(Garbage(200000, 7, Bytes({'\0', IAC}))),
                                  SendStep("\r\n" + kValidLine)};
     },
     true, true, false, 0},
    // Every byte value, NUL and the telnet command byte included: a NUL ends its chunk and an
    // IAC may open a subnegotiation that swallows what follows, but the feed must recover.
    {"EveryByteValue", [] { return std::vector<Step>{SendStep(Garbage(200000, 11, ""))}; }, true,
     true, true, 0},
    {"NulBytes",
     [] {
         return std::vector<Step>{SendStep(std::string(5000, '\0')),
                                  SendStep("MSG,3,1,1,ABCDEF" + std::string(3, '\0') + "\r\n")};
     },
     true, true, true, 1},
    // A megabyte without a line break that starts like a position line: it is never
    // dispatched (the carried tail is bounded), and the line after its end is processed.
    {"MegabyteWithoutLineBreak",
     [] {
         std::string head =
             "MSG,3,1,1,ABCDEF,1,2024/03/09,10:00:00.000,2024/03/09,10:00:00.000,,"
             "1000,,,52.4,4.9,";
         return std::vector<Step>{SendStep(head + std::string(1 << 20, '7')),
                                  SendStep("\r\n" + kValidLine)};
     },
     true, true, false, 0},
    {"ManyMegabytesOfLetters",
     [] {
         std::vector<Step> steps;
         for (int i = 0; i < 16; ++i) steps.push_back(SendStep(std::string(1 << 20, 'x')));
         steps.push_back(SendStep("\n" + kValidLine));
         return steps;
     },
     true, true, false, 0},
    // Telnet commands inside a line are removed by the client; the line is filed whole.
    {"TelnetCommandsInsideALine",
     [] {
         std::string line = kValidLine;
         line.insert(60, Bytes({IAC, SB, TTYPE, SEND, IAC, SE}));
         line.insert(40, Bytes({IAC, WILL, SGA, IAC, DO, ECHO}));
         line.insert(20, Bytes({IAC, GA}));
         line.insert(5, Bytes({IAC, NOP}));
         line.insert(0, Bytes({IAC, DO, TTYPE}));
         return std::vector<Step>{SendStep(line)};
     },
     true, true, false, 0},
    // The server stops in the middle of a line and goes on later: the line is filed whole.
    {"StallMidLine",
     [] {
         return std::vector<Step>{SendStep(kValidLine.substr(0, 77)), PauseStep(1500ms),
                                  SendStep(kValidLine.substr(77))};
     },
     true, true, false, 0},
    // More aircraft than slots: the table stays at its 2000 slots and keeps the newest.
    {"MoreAircraftThanSlots",
     [] {
         std::string lines;
         for (int i = 0; i < 3000; ++i) {
             char ident[8];
             std::snprintf(ident, sizeof ident, "%06X", 0x100000 + i);
             lines += std::string("MSG,1,1,1,") + ident +
                      ",1,2024/03/09,10:00:00.000,2024/03/09,10:00:00.000,FLT" + std::to_string(i) +
                      ",,,,,,,,,,,0\r\n";
         }
         return std::vector<Step>{SendStep(lines), SendStep(kValidLine)};
     },
     true, true, false, FlightTable::kSlots - 1},
};

class FeedFaults : public testing::TestWithParam<FeedFault> {};

TEST_P(FeedFaults, WindowKeepsRunningAndRecovers) {
    const FeedFault& fault = GetParam();
    FaultRig rig;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Led());
    rig.Play(fault.script());
    ASSERT_TRUE(rig.PlayDone());
    ASSERT_TRUE(EventLoopResponds());

    if (fault.expectValidLine) {
        if (fault.resendUntilFiled) {
            for (int i = 0; i < 50 && !rig.Has(kValidIdent); ++i) {
                rig.Play({PauseStep(20ms), SendStep("\r\n" + kValidLine)});
                ASSERT_TRUE(rig.PlayDone());
                RunUntil([&] { return rig.Has(kValidIdent); }, 200);
            }
        }
        ASSERT_TRUE(RunUntil([&] { return rig.Has(kValidIdent); })) << "valid line not filed";
        ExpectValidLineFiled(rig);
    }

    if (fault.stillConnected) {
        EXPECT_TRUE(rig.Led());
        EXPECT_TRUE(rig.form->Core().FeedConnected());
    } else {
        // The receiver closed: LED dark, but the control stays running until STOP.
        EXPECT_TRUE(RunUntil([&] { return !rig.Led(); })) << "LED still lit after remote close";
        EXPECT_FALSE(rig.form->Core().FeedConnected());
        // No reconnection is attempted.
        pollfd p{rig.listener.fd(), POLLIN, 0};
        RunUntil([] { return false; }, 200);
        EXPECT_EQ(::poll(&p, 1, 0), 0);
    }
    EXPECT_EQ(rig.Button()->text(), "STOP");
    EXPECT_TRUE(rig.form->FeedRunning());
    EXPECT_TRUE(rig.form->findChild<QLineEdit*>("homeLatitudeEdit")->isReadOnly());

    EXPECT_LE(OccupiedSlots(rig.form->Engine()),
              fault.otherFlights + (fault.expectValidLine ? 1 : 0));
    EXPECT_TRUE(rig.prompter.shown.empty()) << "a fault of the feed shows no message";
    // The tick still runs and STOP still works.
    rig.form->Tick();
    EXPECT_TRUE(EventLoopResponds());
    rig.Button()->click();
    EXPECT_EQ(rig.Button()->text(), "START");
    EXPECT_FALSE(rig.form->FeedRunning());
    EXPECT_FALSE(rig.Led());
    EXPECT_FALSE(rig.form->findChild<QLineEdit*>("homeLatitudeEdit")->isReadOnly());
    if (fault.stillConnected) {
        EXPECT_TRUE(ServerSeesTheEnd(rig.peer));
    }
}

INSTANTIATE_TEST_SUITE_P(Server, FeedFaults, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FeedFault>& info) {
                             return std::string(info.param.name);
                         });

// The client answers the terminal-type question inside a line with "dumb", as the server asked.
TEST(FeedFaultTelnet, TerminalTypeIsAnsweredMidLine) {
    FaultRig rig;
    ASSERT_TRUE(rig.Start());
    std::string line = kValidLine;
    line.insert(30, Bytes({IAC, DO, TTYPE}));
    line.insert(50, Bytes({IAC, SB, TTYPE, SEND, IAC, SE}));
    rig.Play({SendStep(line)});
    ASSERT_TRUE(rig.PlayDone());
    ASSERT_TRUE(RunUntil([&] { return rig.Has(kValidIdent); }));
    ExpectValidLineFiled(rig);
    const std::string will = Bytes({IAC, WILL, TTYPE});
    const std::string is = Bytes({IAC, SB, TTYPE, IS}) + "dumb" + Bytes({IAC, SE});
    std::string answer;
    ASSERT_TRUE(RunUntil([&] {
        char buffer[256];
        const ssize_t n = ::recv(rig.peer.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) answer.append(buffer, static_cast<std::size_t>(n));
        const auto w = answer.find(will);
        return w != std::string::npos && answer.find(is, w) != std::string::npos;
    })) << "answer received: "
        << answer.size() << " bytes";
}

// While the server stalls, the window is not frozen: ticks run, and STOP ends the connection.
TEST(FeedFaultStall, StopDuringAStallEndsTheConnection) {
    FaultRig rig;
    ASSERT_TRUE(rig.Start());
    rig.Play({SendStep(kValidLine.substr(0, 50))});
    ASSERT_TRUE(rig.PlayDone());
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    ASSERT_TRUE(RunUntil([&] { return ticks >= 5; }));
    EXPECT_TRUE(rig.Led());
    EXPECT_EQ(OccupiedSlots(rig.form->Engine()), 0);
    rig.Button()->click();
    EXPECT_EQ(rig.Button()->text(), "START");
    EXPECT_FALSE(rig.Led());
    EXPECT_TRUE(ServerSeesTheEnd(rig.peer));
    // The half line is gone: a new connection starts clean, its first line is filed exactly.
    rig.peer.Close();
    ASSERT_TRUE(rig.Start());
    rig.Play({SendStep(kValidLine.substr(50))});
    ASSERT_TRUE(rig.PlayDone());
    rig.Play({SendStep(kValidLine)});
    ASSERT_TRUE(rig.PlayDone());
    ASSERT_TRUE(RunUntil([&] { return rig.Has(kValidIdent); }));
    ExpectValidLineFiled(rig);
    EXPECT_EQ(OccupiedSlots(rig.form->Engine()), 1);
}

// The operator presses STOP while a flood is arriving; nothing breaks and the server sees the
// connection end.
TEST(FeedFaultFlood, StopDuringAFlood) {
    FaultRig rig;
    ASSERT_TRUE(rig.Start());
    std::vector<Step> flood;
    for (int i = 0; i < 64; ++i)
        flood.push_back(SendStep(std::string(1 << 20, 'x') + "\n" + kValidLine));
    rig.Play(std::move(flood));
    ASSERT_TRUE(RunUntil([&] { return rig.Has(kValidIdent); }));
    rig.Button()->click();
    EXPECT_EQ(rig.Button()->text(), "START");
    EXPECT_FALSE(rig.Led());
    ASSERT_TRUE(rig.PlayDone());  // the sender's writes end once the window has closed
    EXPECT_TRUE(EventLoopResponds());
    EXPECT_EQ(OccupiedSlots(rig.form->Engine()), 1);
}

// Memory stays bounded: 64 MB without a line break, sent faster than the window reads it,
// neither grow the intake (its carried tail has a fixed 4096-byte buffer, the Beast framing and
// decoding a fixed state of their own) nor pile up in the client.
TEST(FeedFaultMemory, ResidentMemoryStaysBoundedUnderAFlood) {
    static_assert(sizeof(FeedIntake) < FeedIntake::kMaxCarriedTail + sizeof(BeastFramer) +
                                           sizeof(ModeSDecoder) + 2048,
                  "the intake holds its carried tail and the decoder's state in place");
    FaultRig rig;
    ASSERT_TRUE(rig.Start());
    // Warm up: the first megabytes allocate the socket's and the client's buffers.
    rig.Play({SendStep(std::string(4 << 20, 'x') + "\n" + kValidLine)});
    ASSERT_TRUE(RunUntil([&] { return rig.Has(kValidIdent); }));
    std::vector<Step> flood;
    for (int i = 0; i < 64; ++i) flood.push_back(SendStep(std::string(1 << 20, 'y')));
    flood.push_back(SendStep("\n" + kValidLine.substr(0, 10) + "5" + kValidLine.substr(11)));
    // Measured once the sender's own 64 MiB are in memory.
    const long before = hardening::ResidentKiB();
    rig.Play(std::move(flood));
    long peak = before;
    ASSERT_TRUE(RunUntil(
        [&] {
            peak = std::max(peak, hardening::ResidentKiB());
            return rig.Has("5CA2D5");
        },
        60000));
    ASSERT_TRUE(rig.PlayDone());
    const long grown = peak - before;
    std::printf("[ feed flood ] 64 MiB without a line break: resident memory grew by %ld KiB\n",
                grown);
    // Buffering the flood in the client would add up to 64 MiB (56 MiB were measured before the
    // socket's read buffer was bounded); 6 MiB are measured now, 11 MiB under AddressSanitizer.
    // AddressSanitizer keeps freed blocks in its quarantine (up to 256 MiB), so the resident
    // size there counts the sender's freed megabytes too; the bound is checked without it.
#if defined(__SANITIZE_ADDRESS__)
    std::printf("[ feed flood ] bound not checked under AddressSanitizer (quarantine)\n");
#else
    EXPECT_LT(grown, 32 * 1024) << "KiB";
#endif
    EXPECT_TRUE(rig.Led());
}

}  // namespace
}  // namespace drevanto
