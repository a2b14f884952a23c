// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of drevantod around the station: its log lines, its folder check and the signal
// relay (real signals raised in this process).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <string>
#include <vector>

#include "EventLog.h"
#include "FakeClock.h"
#include "FastClock.h"
#include "ScratchFolder.h"
#include "ServiceFolders.h"
#include "SignalRelay.h"

namespace drevanto {
namespace {

using test::ReadBytes;
using test::ScratchFolder;
using test::StillClock;
using test::WriteBytes;

std::string ReadAll(int fd) {
    std::string text;
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
    return text;
}

TEST(FastClockTest, RunsItsRateTimesAsFastFromWhenItWasMade) {
    // The wrapped clock is moved by hand; the fast clock's UTC and local time follow it.
    const char* oldZone = std::getenv("TZ");
    const std::string savedZone = oldZone != nullptr ? oldZone : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    test::FakeClock base(DateTime{2024, 3, 9, 10, 0, 0, 0});
    const FastClock fast(base, 168.0);
    EXPECT_EQ(fast.UtcTicksSince1601(), base.UtcTicksSince1601());
    base.local = DateTime{2024, 3, 9, 10, 1, 0, 0};  // a real minute: 168 minutes fast
    EXPECT_EQ(fast.UtcTicksSince1601(), TicksFromUtcDateTime(DateTime{2024, 3, 9, 12, 48, 0, 0}));
    EXPECT_EQ(fast.LocalNow(), (DateTime{2024, 3, 9, 12, 48, 0, 0}));
    base.local = DateTime{2024, 3, 9, 11, 0, 0, 0};  // a real hour: a week of station time
    EXPECT_EQ(fast.LocalNow(), (DateTime{2024, 3, 16, 10, 0, 0, 0}));
    if (oldZone != nullptr) {
        ::setenv("TZ", savedZone.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

TEST(EventLogTest, OneStampedLinePerEvent) {
    const StillClock clock(DateTime{2026, 1, 2, 3, 4, 5, 678});
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_NONBLOCK), 0);
    {
        const EventLog stamped(pipeFds[1], true, clock);
        stamped.Line("connected to 127.0.0.1:30003");
        // A text from outside (a platform message) never breaks the one-line-per-event rule.
        stamped.Line("cannot listen:\r\nport taken");
        const EventLog journal(pipeFds[1], false, clock);
        journal.Line("stopping");
    }
    ::close(pipeFds[1]);
    EXPECT_EQ(ReadAll(pipeFds[0]),
              "2026-01-02T03:04:05Z drevantod: connected to 127.0.0.1:30003\n"
              "2026-01-02T03:04:05Z drevantod: cannot listen:  port taken\n"
              "drevantod: stopping\n");
    ::close(pipeFds[0]);
}

// The journal reads a line's priority from a "<N>" prefix.
TEST(EventLogTest, JournalLinesCarryTheirPriority) {
    const StillClock clock;
    const EventLog journal(-1, false, clock, true);
    EXPECT_EQ(journal.Format("plot file not written: x", EventLog::kError),
              "<3>drevantod: plot file not written: x\n");
    EXPECT_EQ(journal.Format("disconnected", EventLog::kWarning), "<4>drevantod: disconnected\n");
    EXPECT_EQ(journal.Format("connected"), "<6>drevantod: connected\n");
    const EventLog byHand(-1, false, clock);
    EXPECT_EQ(byHand.Format("plot file not written: x", EventLog::kError),
              "drevantod: plot file not written: x\n");
}

TEST(ServiceFoldersTest, MakesMissingFoldersAndRefusesUnusableOnes) {
    ScratchFolder scratch;
    WriteBytes(scratch.File("plain-file"), "x");

    struct Case {
        std::string folder;
        bool ok;
        std::string reason;
    };
    const Case cases[] = {
        {scratch.Path(), true, ""},
        {scratch.Path() + "a/b/c/", true, ""},
        {scratch.File("plain-file"), false, "is not a folder"},
        {scratch.File("plain-file") + "/", false, "is not a folder"},
        {scratch.File("plain-file") + "/below/", false, "cannot make the data folder"},
        // Permissions do not stop root; a folder of the process file system does.
        {"/proc/self/", false, "cannot write into the data folder"},
    };
    for (const Case& c : cases) {
        const FolderCheck check = PrepareWritableFolder(c.folder, "data folder");
        EXPECT_EQ(check.ok, c.ok) << c.folder << ": " << check.message;
        if (c.ok) {
            EXPECT_TRUE(std::filesystem::is_directory(c.folder)) << c.folder;
        } else {
            EXPECT_NE(check.message.find(c.reason), std::string::npos) << check.message;
            EXPECT_NE(check.message.find(c.folder), std::string::npos) << check.message;
        }
    }
    // The probe file leaves nothing behind.
    EXPECT_EQ(scratch.Files(), (std::vector<std::string>{"a", "plain-file"}));
}

// The outlines folder is made only by the first outline file: the check at the start makes
// nothing, and refuses only a folder that could not be made or written.
TEST(ServiceFoldersTest, AFolderForLaterIsCheckedButNotMade) {
    ScratchFolder scratch;
    WriteBytes(scratch.File("plain-file"), "x");
    struct Case {
        std::string folder;
        bool ok;
        std::string reason;
    };
    const Case cases[] = {
        {scratch.Path(), true, ""},
        {scratch.Path() + "outlines/", true, ""},
        {scratch.Path() + "a/b/outlines/", true, ""},
        {scratch.File("plain-file"), false,
         "the outlines folder " + scratch.File("plain-file") + " is not a folder"},
        {scratch.File("plain-file") + "/out/", false, "cannot make the outlines folder"},
        {"/proc/self/outlines/", false, "cannot make the outlines folder"},
    };
    for (const Case& c : cases) {
        const FolderCheck check = CheckFolderForLater(c.folder, "outlines folder");
        EXPECT_EQ(check.ok, c.ok) << c.folder << ": " << check.message;
        if (!c.ok) {
            EXPECT_NE(check.message.find(c.reason), std::string::npos) << check.message;
            EXPECT_NE(check.message.find(c.folder), std::string::npos) << check.message;
        }
    }
    // Nothing was made, and the probe left nothing behind.
    EXPECT_EQ(scratch.Files(), (std::vector<std::string>{"plain-file"}));
}

TEST(ServiceFoldersTest, ReadOnlyFolderIsRefusedWherePermissionsApply) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    ScratchFolder scratch;
    const std::string folder = scratch.Path() + "locked/";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0500);
    const FolderCheck check = PrepareWritableFolder(folder, "data folder");
    ::chmod(folder.c_str(), 0700);
    EXPECT_FALSE(check.ok);
    EXPECT_NE(check.message.find("cannot write into the data folder"), std::string::npos)
        << check.message;
}

// Polls the event loop until `done` holds (a generous bound keeps a fault from hanging).
template <typename Condition>
bool ProcessEventsUntil(Condition done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return done();
}

TEST(SignalRelayTest, SignalsArriveOnTheEventLoopInOrder) {
    int argc = 1;
    char name[] = "service_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    std::vector<int> seen;
    {
        SignalRelay relay;
        ASSERT_TRUE(relay.Installed());
        QObject::connect(&relay, &SignalRelay::StopRequested, [&](int n) { seen.push_back(n); });
        QObject::connect(&relay, &SignalRelay::ReloadRequested, [&] { seen.push_back(SIGHUP); });

        // Raised signals only write into the pair; nothing is delivered before the loop runs.
        ASSERT_EQ(::raise(SIGHUP), 0);
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_EQ(::raise(SIGINT), 0);
        EXPECT_TRUE(seen.empty());
        EXPECT_TRUE(ProcessEventsUntil([&] { return seen.size() >= 3; }));
        EXPECT_EQ(seen, (std::vector<int>{SIGHUP, SIGTERM, SIGINT}));
    }
    // The relay gone, the default actions are back.
    struct sigaction current {};
    ::sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace drevanto
