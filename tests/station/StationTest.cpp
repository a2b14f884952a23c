// SPDX-License-Identifier: GPL-3.0-or-later
// The station without a window: the start check, START/STOP against real local servers, the
// connection that a receiver closes at once, reconnecting, the tick and the closing steps.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ClosedPort.h"
#include "ClosingFeedServer.h"
#include "DataFolder.h"
#include "FailingFileWriter.h"
#include "FakeClock.h"
#include "FileQuestions.h"
#include "PlotFile.h"
#include "RangeWindows.h"
#include "SafeFile.h"
#include "ScratchFolder.h"
#include "ScriptedPrompter.h"
#include "SettingsFile.h"
#include "Station.h"
#include "StationStatus.h"
#include "TelnetFeedClient.h"
#include "TheoreticalRange.h"
#include "WaitingPump.h"

namespace drevanto::test {
namespace {

// ---------------------------------------------------------------------------------------------
// The start check

struct StartCase {
    const char* latitude;
    const char* longitude;
    const char* filter;
    const char* port;
    char decimal;
    const char* message;  // empty: accepted
    bool homeParsed;
    bool homeAccepted;
    std::optional<double> homeLatitude;  // nothing for a text that is no number
    std::optional<double> homeLongitude;
    double filterRangeNm;
    std::int32_t portValue;
};

TEST(StartCheck, TextsGiveValuesOrTheOneMessage) {
    const std::string noHomeText = std::to_string(static_cast<int>(HomeFigure(std::nullopt)));
    const StartCase cases[] = {
        {"", "4.5", "NEVER", "30003", '.', "Please add a valid SBS Home Position", false, false, 0,
         0, 999, 0},
        {"52.1", "", "NEVER", "30003", '.', "Please add a valid SBS Home Position", false, false, 0,
         0, 999, 0},
        {"north", "east", "NEVER", "30003", '.', "Please check your SBS Home Latitude", true, false,
         std::nullopt, std::nullopt, 999, 0},
        {"52.1", "4.5x", "NEVER", "30003", '.', "Please check your SBS Home Longitude", true, false,
         52.1, std::nullopt, 999, 0},
        {"52.1", "4.5", "250", "300x", '.', "'300x' is not a valid integer value", true, true, 52.1,
         4.5, 250, 0},
        {"52.1", "4.5", "NEVER", "", '.', "'' is not a valid integer value", true, true, 52.1, 4.5,
         999, 0},
        // Accepted, also with a port that is no TCP port (START then ends without a message).
        {"52.1", "4.5", "NEVER", "30003", '.', "", true, true, 52.1, 4.5, 999, 30003},
        {"52,1", "4,5", "180", "0x10", ',', "", true, true, 52.1, 4.5, 180, 16},
        {"95", "200", "NEVER", "70000", '.', "", true, true, 95, 200, 999, 70000},
        // The comma is no decimal separator where the point is.
        {"52,1", "4.5", "NEVER", "30003", '.', "Please check your SBS Home Latitude", true, false,
         std::nullopt, 4.5, 999, 0},
        // The figure the stored files write for "no number", typed in, is refused as one.
        {noHomeText.c_str(), "4.5", "NEVER", "30003", '.', "Please check your SBS Home Latitude",
         true, false, HomeFigure(std::nullopt), 4.5, 999, 0},
        // A blank inside the port is no whole number.
        {"52.1", "4.5", "NEVER", "3 0", '.', "'3 0' is not a valid integer value", true, true, 52.1,
         4.5, 999, 0},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(std::string(c.latitude) + " | " + c.longitude + " | " + c.filter + " | " +
                     c.port + " | " + c.decimal);
        const StartCheck check =
            CheckStartInputs(StartInputs{c.latitude, c.longitude, c.filter, c.port}, c.decimal);
        EXPECT_EQ(check.message, c.message);
        EXPECT_EQ(check.value.has_value(), std::string(c.message).empty());
        EXPECT_EQ(check.homeParsed, c.homeParsed);
        EXPECT_EQ(check.homeAccepted, c.homeAccepted);
        if (check.homeParsed) {
            EXPECT_EQ(check.homeValues.homeLatitude, c.homeLatitude);
            EXPECT_EQ(check.homeValues.homeLongitude, c.homeLongitude);
        }
        if (check.homeAccepted) {
            EXPECT_DOUBLE_EQ(check.homeValues.filterRangeNm, c.filterRangeNm);
        }
        if (check.value) {
            EXPECT_EQ(check.value->homeLatitude, c.homeLatitude);
            EXPECT_EQ(check.value->homeLongitude, c.homeLongitude);
            EXPECT_DOUBLE_EQ(check.value->filterRangeNm, c.filterRangeNm);
            EXPECT_EQ(check.value->port, c.portValue);
        }
    }
}

TEST(StationTexts, StatisticsLineAndCleanUpQuestion) {
    EXPECT_EQ(StatisticsText(12, 113456, 999),
              "Msg rate: 12 msgs/sec - Total msgs: 113k - Ignored msgs: 999");
    EXPECT_EQ(StatisticsText(0, 2000000000, 1000000),
              "Msg rate: 0 msgs/sec - Total msgs: 2G - Ignored msgs: 1M");
    EXPECT_EQ(CleanUpQuestion(3, 250), "3 values exceeding 250 NM range. Clean up?");
    EXPECT_EQ(CleanUpQuestion(1, 999), "1 values exceeding 999 NM range. Clean up?");
}

// ---------------------------------------------------------------------------------------------
// A station on real sockets

struct StationFixture {
    FakeClock clock;
    RegionalFormat format;
    ScriptedPrompter prompter;
    ScriptedDialog dialog;
    WaitingPump pump;
    ScratchFolder folder;
    std::unique_ptr<Station> station;

    StationFixture() {
        station = std::make_unique<Station>(
            StationPlatform{clock, format, prompter, dialog, pump, DefaultFileWriter()});
        OperatingSettings& s = station->Settings();
        s.dataFolder = folder.Path();
        s.outlinesFolder = folder.Path() + "outlines/";
        s.homeLatitudeText = "52.3";
        s.homeLongitudeText = "4.8";
    }
    void UsePort(quint16 port) { station->Settings().feedPort = std::to_string(port); }
};

TEST(Station, StartTellsWhyItRefusedAndTheCheckAloneChangesNothing) {
    struct Case {
        const char* latitude;
        const char* port;
        std::optional<StartRefusal> refusal;
        const char* message;  // shown by START, and named by the check
    };
    const Case cases[] = {
        {"north", "30003", StartRefusal::Inputs, "Please check your SBS Home Latitude"},
        {"52.3", "port", StartRefusal::Inputs, "'port' is not a valid integer value"},
        {"52.3", "70000", StartRefusal::NoTcpPort, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        StationFixture f;
        f.station->Settings().homeLatitudeText = c.latitude;
        f.station->Settings().feedPort = c.port;
        const StartOutcome checked = f.station->CheckStart();
        EXPECT_EQ(checked.refusal, c.refusal);
        EXPECT_EQ(checked.message, c.message);
        EXPECT_TRUE(f.prompter.shown.empty()) << "the check alone shows nothing";
        EXPECT_EQ(f.station->Settings().homeLatitude, 0.0) << "the check alone keeps nothing";

        const StartOutcome started = f.station->StartFeed();
        EXPECT_FALSE(started);
        EXPECT_EQ(started.refusal, c.refusal);
        EXPECT_FALSE(f.station->FeedRunning());
        EXPECT_EQ(f.prompter.shown.size(), *c.message == '\0' ? 0u : 1u);
    }
}

TEST(Station, AReceiverThatClosesAtOnceLeavesTheFeedRunningWithTheLedDark) {
    test::ClosingFeedServer server;
    ASSERT_TRUE(server.Listening());
    StationFixture f;
    f.UsePort(server.Port());
    // The close reaches the station while it handles the connect, as on a real desktop.
    f.pump.done = [&f] { return !f.station->FeedConnected(); };
    QSignalSpy running(f.station.get(), &Station::FeedRunningChanged);
    QSignalSpy connected(f.station.get(), &Station::FeedConnectedChanged);

    EXPECT_TRUE(f.station->StartFeed());
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 2, 5000);
    EXPECT_TRUE(connected[0][0].toBool());
    EXPECT_FALSE(connected[1][0].toBool());
    EXPECT_TRUE(f.station->FeedRunning());
    ASSERT_EQ(running.count(), 1);
    EXPECT_TRUE(running[0][0].toBool());
    EXPECT_TRUE(f.prompter.shown.empty());

    // Only STOP ends it.
    f.station->ToggleFeed();
    EXPECT_FALSE(f.station->FeedRunning());
    ASSERT_EQ(running.count(), 2);
    EXPECT_FALSE(running[1][0].toBool());
}

TEST(Station, WithoutReconnectingARefusedFeedEndsStartAndNothingIsTriedAgain) {
    const quint16 port = PortNobodyListensOn();
    ASSERT_NE(port, 0);
    StationFixture f;
    f.UsePort(port);
    EXPECT_FALSE(f.station->StartFeed());
    EXPECT_FALSE(f.station->FeedRunning());
    EXPECT_TRUE(f.prompter.shown.empty());
}

TEST(Station, ReconnectingConnectsAgainByItselfAfterARefusalAndADrop) {
    const quint16 port = PortNobodyListensOn();
    ASSERT_NE(port, 0);
    StationFixture f;
    f.UsePort(port);
    f.station->SetReconnecting(true);
    QSignalSpy notes(f.station.get(), &Station::EventNoted);

    // Refused: START still runs, and tries again by itself.
    EXPECT_TRUE(f.station->StartFeed());
    EXPECT_TRUE(f.station->FeedRunning());
    EXPECT_FALSE(f.station->FeedConnected());
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    QTRY_VERIFY_WITH_TIMEOUT(f.station->FeedConnected(), 10000);
    ASSERT_TRUE(server.hasPendingConnections() || server.waitForNewConnection(5000));
    QTcpSocket* peer = server.nextPendingConnection();
    ASSERT_NE(peer, nullptr);

    // Dropped by the receiver: connected again.
    peer->close();
    QTRY_VERIFY_WITH_TIMEOUT(!f.station->FeedConnected(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(f.station->FeedConnected(), 10000);
    EXPECT_TRUE(f.prompter.shown.empty());
    bool retryNoted = false;
    for (const QList<QVariant>& note : notes) {
        retryNoted = retryNoted || note[0].toString().startsWith(QStringLiteral("retrying in"));
    }
    EXPECT_TRUE(retryNoted);

    // STOP ends the retries too.
    f.station->StopFeed();
    EXPECT_FALSE(f.station->FeedConnected());
}

TEST(Station, ReceivedLinesReachTheTableAndTheTickReportsThem) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    StationFixture f;
    f.UsePort(server.serverPort());
    ASSERT_TRUE(f.station->StartFeed());
    ASSERT_TRUE(server.hasPendingConnections() || server.waitForNewConnection(5000));
    QTcpSocket* peer = server.nextPendingConnection();
    f.station->Tick();
    peer->write(
        "MSG,3,1,1,4CA2D6,1,2024/03/09,10:00:00.000,2024/03/09,10:00:00.000,,36000,,,"
        "52.5,5.2,,,0,0,0,0\r\n");
    peer->flush();
    QTRY_COMPARE_WITH_TIMEOUT(f.station->Engine().Counters().totalMsgCount, 1, 5000);
    peer->write("AIR,,333,48210,45BC52,48210,2024/03/09,10:00:00.000,2024/03/09,10:00:00.000\r\n");
    peer->flush();
    QTRY_VERIFY_WITH_TIMEOUT(
        f.station->Engine().Flights().FindFlight("45BC52") < FlightTable::kSlots, 5000);
    QSignalSpy statistics(f.station.get(), &Station::StatisticsChanged);
    f.station->Tick();
    // Every line counts for the web's "lines received"; the statistics count positions.
    EXPECT_EQ(f.station->Status().Get().linesReceived, 2);
    ASSERT_EQ(statistics.count(), 1);
    EXPECT_EQ(statistics[0][0].toString(),
              QStringLiteral("Msg rate: 0 msgs/sec - Total msgs: 1 - Ignored msgs: 0"));
    EXPECT_EQ(f.station->StatisticsLine(),
              "Msg rate: 0 msgs/sec - Total msgs: 1 - Ignored msgs: 0");
    f.station->StopFeed();
}

TEST(Station, ClosingStepsSaveThePlotEvenWhenTheSettingsWriteFails) {
    StationFixture f;
    int writes = 0;
    f.station->Hooks().writeSettings = [&writes] {
        ++writes;
        return false;
    };
    f.station->Engine().Plot().rangePlot[1][90] = RangeEntry{100.0, 52.0, 7.0};
    f.station->RunClosingSteps();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(f.folder.Files(),
              (std::vector<std::string>{"coverageheat.dat", "kelvadrome1.dat", "kelvadrome1.hex",
                                        "kelvadrome1.max", "rangedays.dat", "rangeowners.dat",
                                        "rangewindows.dat"}));
    EXPECT_FALSE(f.station->Engine().IntakeSuspended());
}

TEST(Station, ClosingStepsReportAFailedSaveWithTheFileAndTheReason) {
    FakeClock clock;
    RegionalFormat format;
    ScriptedPrompter prompter;
    ScriptedDialog dialog;
    WaitingPump pump;
    ScratchFolder folder;
    FailingFileWriter full(0);  // a full disk
    Station station(StationPlatform{clock, format, prompter, dialog, pump, full});
    station.Settings().dataFolder = folder.Path();
    QSignalSpy notes(&station, &Station::EventNoted);
    EXPECT_FALSE(station.RunClosingSteps());
    std::vector<std::string> errors;
    for (const auto& note : notes) {
        if (note[1].toInt() == kNoteError) errors.push_back(note[0].toString().toStdString());
    }
    const std::vector<std::string> expected{
        "plot file not written: " + folder.Path() + "kelvadrome1.dat: No space left on device",
        "rolling windows file not written: " + folder.Path() +
            "rangewindows.dat: No space left on device",
        "coverage heatmap file not written: " + folder.Path() +
            "coverageheat.dat: No space left on device",
        "record owners file not written: " + folder.Path() +
            "rangeowners.dat: No space left on device",
        "daily history file not written: " + folder.Path() +
            "rangedays.dat: No space left on device"};
    EXPECT_EQ(errors, expected);
    EXPECT_TRUE(folder.Files().empty());
}

// Checkpoints write the plot and windows files at their interval of the station's clock, and
// only when something in them changed.
TEST(Station, CheckpointsWriteOnlyWhatChanged) {
    StationFixture f;
    f.station->Settings().homeLatitude = 52.3;
    f.station->Settings().homeLongitude = 4.8;
    f.station->SetCheckpointSeconds(300);
    f.station->MarkCheckpointed();
    const auto advance = [&f](int seconds) {
        f.clock.local = UtcDateTimeFromTicks(TicksFromUtcDateTime(f.clock.local) +
                                             std::int64_t{seconds} * 10'000'000);
        f.station->Tick();
    };
    advance(300);
    EXPECT_EQ(f.station->CheckpointsWritten(), 0) << "nothing changed";
    EXPECT_TRUE(f.folder.Files().empty());

    f.station->Engine().Intake().ProcessFeedChunk(
        "MSG,3,1,1,4CA2D6,1,,,,,,35000,,,52.9,5.9,,,0,0,0,0\r\n");
    advance(299);
    EXPECT_EQ(f.station->CheckpointsWritten(), 0) << "before the interval";
    advance(1);
    EXPECT_EQ(f.station->CheckpointsWritten(), 1);
    EXPECT_EQ(f.folder.Files(),
              (std::vector<std::string>{"coverageheat.dat", "kelvadrome1.dat", "kelvadrome1.hex",
                                        "kelvadrome1.max", "quality.dat", "rangedays.dat",
                                        "rangeowners.dat", "rangewindows.dat"}));
    RangePlotStore loaded;
    ScriptedPrompter yes;
    yes.answers = {true};
    ASSERT_TRUE(LoadPlotFile(PlotLoadMode::Default, loaded, f.folder.Path(), yes, f.dialog));
    EXPECT_EQ(RangePlotBytes(loaded.rangePlot),
              RangePlotBytes(f.station->Engine().Plot().rangePlot));

    advance(300);
    EXPECT_EQ(f.station->CheckpointsWritten(), 1) << "nothing new";
    // A clear is a change too.
    f.prompter.answers = {true};
    ASSERT_TRUE(f.station->AskAndClear());
    advance(300);
    EXPECT_EQ(f.station->CheckpointsWritten(), 2);
    // Off: nothing, whatever changes.
    f.station->SetCheckpointSeconds(0);
    f.station->Engine().Intake().ProcessFeedChunk(
        "MSG,3,1,1,4CA2D6,1,,,,,,35000,,,52.9,5.9,,,0,0,0,0\r\n");
    advance(3600);
    EXPECT_EQ(f.station->CheckpointsWritten(), 2);
}

// One question, two faces: the station asks its operator through the prompter unless the
// program sets fixed answers, which reload and replace without a word to the prompter.
TEST(Station, FileQuestionsGoToTheOperatorOrTheFixedAnswers) {
    StationFixture f;
    f.station->Settings().homeLatitude = 52.3;
    f.station->Settings().homeLongitude = 4.8;
    ASSERT_TRUE(std::filesystem::create_directories(f.station->Settings().outlinesFolder));
    f.station->Engine().Intake().ProcessFeedChunk(
        "MSG,3,1,1,4CA2D6,1,,,,,,35000,,,52.9,5.9,,,0,0,0,0\r\n");
    const std::string saved = RangePlotBytes(f.station->Engine().Plot().rangePlot);
    ASSERT_NE(saved, RangePlotBytes(RangePlot{}));
    ASSERT_TRUE(f.station->SaveDefaultPlot());
    ASSERT_TRUE(f.station->ExportPlainOutline());
    f.prompter.answers = {true};
    ASSERT_TRUE(f.station->AskAndClear());
    f.prompter.shown.clear();

    // The window's face: both questions, with the operator's No.
    f.prompter.answers = {false, false};
    EXPECT_FALSE(f.station->LoadDefaultPlot());
    EXPECT_FALSE(f.station->ExportPlainOutline());
    EXPECT_EQ(f.prompter.Texts(),
              (std::vector<std::string>{"Do you want to reload the last saved radar plot?",
                                        "Existing plot file will be overwritten. Continue?"}));
    EXPECT_NE(RangePlotBytes(f.station->Engine().Plot().rangePlot), saved);

    // drevantod's and the replay's face: the same steps, nobody asked.
    std::vector<std::string> notes;
    FixedAnswers fixed([&](const std::string& text) { notes.push_back(text); });
    f.station->AnswerFileQuestionsWith(fixed);
    f.prompter.shown.clear();
    EXPECT_TRUE(f.station->LoadDefaultPlot());
    EXPECT_EQ(RangePlotBytes(f.station->Engine().Plot().rangePlot), saved);
    EXPECT_TRUE(f.station->ExportPlainOutline());
    EXPECT_FALSE(f.station->LoadPickedPlot()) << "nobody picks a file";
    f.station->Settings().outlinesFolder = f.folder.Path() + "gone/";
    EXPECT_FALSE(f.station->ExportDatedOutline());
    EXPECT_EQ(notes, (std::vector<std::string>{"Cannot find outlines folder"}));
    EXPECT_TRUE(f.prompter.shown.empty());
    EXPECT_TRUE(f.dialog.requests.empty());
}

// A port that sends no SBS-1 text is named once per connection after 30 s of such data (the
// station's clock) or 64 KiB of it; a usable line clears the warning.
TEST(Station, AFeedWithoutTextIsNamedOncePerConnection) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    StationFixture f;
    f.UsePort(server.serverPort());
    QSignalSpy warnings(f.station.get(), &Station::FeedWarningChanged);
    QSignalSpy notes(f.station.get(), &Station::EventNoted);
    ASSERT_TRUE(f.station->StartFeed());
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 5000);
    QTcpSocket* peer = server.nextPendingConnection();
    ASSERT_NE(peer, nullptr);
    const auto send = [&](const QByteArray& bytes) {
        const std::uint64_t before = f.station->Engine().Intake().Counts().notText +
                                     f.station->Engine().Intake().Counts().usable;
        peer->write(bytes);
        peer->flush();
        QTRY_VERIFY_WITH_TIMEOUT(f.station->Engine().Intake().Counts().notText +
                                         f.station->Engine().Intake().Counts().usable >
                                     before,
                                 5000);
    };
    const auto advance = [&f](int seconds) {
        f.clock.local = UtcDateTimeFromTicks(TicksFromUtcDateTime(f.clock.local) +
                                             std::int64_t{seconds} * 10'000'000);
        f.station->Tick();
    };
    const std::string expected =
        "no SBS-1 text lines from 127.0.0.1:" + std::to_string(server.serverPort()) +
        " (is this the Beast or raw port? the text feed is usually port "
        "30003)";
    send(QByteArray("\x02\x33\xff\xfe\x80\x81 some binary frame\n", 25));
    advance(29);
    EXPECT_EQ(warnings.count(), 0);
    EXPECT_TRUE(f.station->FeedWarning().empty());
    advance(1);
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings[0][0].toString().toStdString(), expected);
    EXPECT_EQ(f.station->FeedWarning(), expected);
    EXPECT_FALSE(f.station->Status().Get().feedTextOk);
    EXPECT_EQ(f.station->Status().Get().feedWarning, expected);
    int logged = 0;
    for (const auto& note : notes) {
        if (note[0].toString().toStdString() == expected) {
            ++logged;
            EXPECT_EQ(note[1].toInt(), kNoteWarning);
        }
    }
    EXPECT_EQ(logged, 1);
    // More of it on the same connection: no second warning.
    send(QByteArray("\x02\x33\xff\xfe\x80\x81 some binary frame\n", 25));
    advance(60);
    EXPECT_EQ(warnings.count(), 1);
    // A usable line: the feed is fine again.
    send("MSG,3,1,1,4CA2D6,1,,,,,,35000,,,52.9,5.9,,,0,0,0,0\r\n");
    ASSERT_EQ(warnings.count(), 2);
    EXPECT_EQ(warnings[1][0].toString(), QString());
    EXPECT_TRUE(f.station->Status().Get().feedTextOk);
    f.station->StopFeed();
}

// Lines that arrive before the first tick still get a time: every path can read it.
TEST(Station, ASlotHeardBeforeTheFirstTickHasATime) {
    StationFixture f;
    f.station->Engine().Intake().ProcessFeedChunk(
        "MSG,3,1,1,4CA2D6,1,,,,,,35000,,,52.9,5.9,,,0,0,0,0\r\n");
    const TFlight& slot = f.station->Engine().Flights().Slot(0);
    EXPECT_EQ(slot.lastSeen, std::to_string(f.clock.UnixNow()));
    EXPECT_EQ(slot.lastPositionSeen, slot.lastSeen);
    EXPECT_EQ(slot.messages, 1);
}

TEST(Station, AnInstalledProgramExportsTheOutlineIntoTheUserDataLocation) {
    // The program's folder cannot be written: the data and outlines folders go to the user's
    // data location, and a plain export finds its folder there without the operator making it.
    ScratchFolder program;
    ScratchFolder user;
    WriteBytes(program.File("drevanto"), "binary");
    const ProgramFolders folders =
        PrepareProgramFolders(program.File("drevanto") + "/bin", user.Path() + "drevanto");
    StationFixture f;
    f.station->UseFolders(folders.dataFolder, folders.outlinesFolder);
    EXPECT_TRUE(f.station->ExportPlainOutline());
    EXPECT_TRUE(f.prompter.shown.empty()) << f.prompter.Texts().front();
    EXPECT_TRUE(FileExists(user.Path() + "drevanto/outlines/kelvadrome.out"));
}

// ---------------------------------------------------------------------------------------------
// The range beyond the plot since its last clear

// The body of a GET answered by the station's web service on 127.0.0.1.
std::string Get(int port, const std::string& target) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!socket.waitForConnected(5000)) return "<no connection>";
    socket.write(QByteArray::fromStdString("GET " + target + " HTTP/1.0\r\n\r\n"));
    socket.waitForBytesWritten(5000);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000)) {
        answer += socket.readAll();
    }
    answer += socket.readAll();
    const qsizetype body = answer.indexOf("\r\n\r\n");
    return body < 0 ? "<no body>" : answer.mid(body + 4).toStdString();
}

TEST(StationRange, WebServiceServesTheStationsPlotWindowsStatusAndSite) {
    StationFixture f;
    f.clock.local = DateTime{2024, 3, 9, 10, 30, 0, 0};
    const Result<void> started = f.station->StartWebService(0);
    ASSERT_TRUE(started) << started.message;
    const int port = f.station->WebServicePort();
    ASSERT_GT(port, 0);

    // A position through the feed engine, filed at its arrival on the station's clock.
    f.station->Settings().homeLatitude = 52.3;
    f.station->Settings().homeLongitude = 4.8;
    f.station->Tick();
    f.station->Engine().Intake().ReceiveChunk(
        "MSG,3,1,1,4CA2D6,1,2024/03/09,10:30:00.000,2024/03/09,10:30:00.000,,36000,,,53.3,4.8,,,"
        "0,0,0,0\r\n");
    f.station->SetRejectImplausible(true);
    f.station->Tick();

    const nlohmann::json range = nlohmann::json::parse(Get(port, "/data/range.json"));
    EXPECT_DOUBLE_EQ(range["site"]["lat"].get<double>(), 52.3);
    EXPECT_DOUBLE_EQ(range["site"]["lon"].get<double>(), 4.8);
    EXPECT_EQ(range["updated"].get<std::int64_t>(), f.clock.UnixNow());
    // Band 3 (36000 ft), degree 0: one degree of latitude due north, 60 NM.
    EXPECT_NEAR(range["bands"][3]["degrees"][0]["nm"].get<double>(), 60.0, 0.1);

    const nlohmann::json day = nlohmann::json::parse(Get(port, "/data/range.json?window=24h"));
    EXPECT_NEAR(day["bands"][3]["degrees"][0]["nm"].get<double>(), 60.0, 0.1);
    const nlohmann::json history = nlohmann::json::parse(Get(port, "/data/history.json"));
    ASSERT_EQ(history["hours"].size(), 168u);
    EXPECT_EQ(history["hours"][167]["start"].get<std::int64_t>(), f.clock.UnixNow() / 3600 * 3600);
    EXPECT_EQ(history["hours"][167]["positions"].get<int>(), 1);

    const StationStatus::Values status = f.station->Status().Get();
    EXPECT_TRUE(status.plausibilityGateOn);
    EXPECT_EQ(status.positionsEntered, 1);
    EXPECT_FALSE(status.feedConnected);
    f.station->StopWebService();
    EXPECT_EQ(f.station->WebServicePort(), 0);
}

TEST(StationRange, ClearStampsTheLastChangeAndLeavesTheWindows) {
    StationFixture f;
    f.station->Engine().Plot().rangePlot[0][10] = RangeEntry{50.0, 53.0, 5.0};
    const std::int64_t now = f.clock.UnixNow();
    f.station->Engine().Windows().Enter(now, 0, 10, 50.0, 53.0, 5.0);
    f.clock.local.minute = 20;
    f.prompter.answers = {true};
    ASSERT_TRUE(f.station->AskAndClear());
    EXPECT_EQ(f.station->Status().Get().lastPlotChangeUnix, f.clock.UnixNow());
    EXPECT_EQ(f.station->PlotFor(RangeWindowChoice::SinceClear)[0][10].distanceNm, 0.0);
    EXPECT_EQ(f.station->PlotFor(RangeWindowChoice::Last24Hours)[0][10].distanceNm, 50.0);
    EXPECT_EQ(f.station->PlotFor(RangeWindowChoice::Last7Days)[0][10].distanceNm, 50.0);
}

TEST(StationRange, RollingWindowsAreSavedWhenClosingAndLoadedAtStart) {
    ScratchFolder shared;
    const DateTime time{2024, 3, 9, 23, 50, 0, 0};
    {
        StationFixture f;
        f.clock.local = time;
        f.station->UseFolders(shared.Path(), shared.Path() + "outlines/");
        f.station->Engine().Windows().Enter(f.clock.UnixNow(), 2, 180, 150.0, 50.0, 4.8);
        f.station->RunClosingSteps();
    }
    ASSERT_TRUE(FileExists(shared.File(kRangeWindowsFileName)));
    StationFixture g;
    g.clock.local = time;
    g.station->UseFolders(shared.Path(), shared.Path() + "outlines/");
    EXPECT_EQ(g.station->LoadRangeWindows(), 1);
    EXPECT_EQ(g.station->PlotFor(RangeWindowChoice::Last24Hours)[2][180].distanceNm, 150.0);
    // The plot since its last clear is the plot file's, not the windows'.
    EXPECT_EQ(g.station->PlotFor(RangeWindowChoice::SinceClear)[2][180].distanceNm, 0.0);
    // A week later the hour has aged out of both windows.
    g.clock.local.day += 7;
    EXPECT_EQ(g.station->PlotFor(RangeWindowChoice::Last7Days)[2][180].distanceNm, 0.0);
}

TEST(StationRange, GateChoiceIsKeptInTheSettingsFileOnlyOnceTurnedOn) {
    struct Case {
        const char* before;  // the settings file before
        bool gate;           // the choice when closing
        bool keyWritten;
        const char* line = "";  // what the file holds afterwards
    };
    const Case cases[] = {
        {"", false, false},
        {"", true, true, "rejectimplausible=1"},
        {"[filter]\r\nrejectimplausible=1\r\n", false, true, "rejectimplausible=0"},
        {"[filter]\r\nrejectimplausible=yes\r\n", false, true, "rejectimplausible=0"},
        // A value the program cannot read stays the operator's until a choice is made.
        {"[filter]\r\nrejectimplausible=maybe\r\n", false, true, "rejectimplausible=maybe"},
        {"[filter]\r\nrejectimplausible=maybe\r\n", true, true, "rejectimplausible=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + (c.gate ? " on" : " off"));
        StationFixture f;
        if (*c.before != '\0') WriteBytes(f.folder.File(kSettingsFileName), c.before);
        f.station->ReadSettingsFile();
        f.station->SetRejectImplausible(c.gate);
        ASSERT_TRUE(f.station->WriteSettingsFile());
        const std::string text = ReadBytes(f.folder.File(kSettingsFileName));
        EXPECT_EQ(text.find("rejectimplausible") != std::string::npos, c.keyWritten) << text;
        EXPECT_NE(text.find(c.line), std::string::npos) << text;

        StationFixture g;
        g.station->UseFolders(f.folder.Path(), f.folder.Path() + "outlines/");
        g.station->ReadSettingsFile();
        EXPECT_EQ(g.station->RejectImplausible(), c.gate);
        EXPECT_EQ(g.station->Engine().RejectImplausible(), c.gate);
    }
}

TEST(StationRange, TheoreticalRingsFollowTheHomePositionStartAccepts) {
    const quint16 port = PortNobodyListensOn();
    ASSERT_NE(port, 0);
    StationFixture f;
    f.UsePort(port);
    f.station->Settings().homeLatitudeText = "52.3";
    f.station->Settings().homeLongitudeText = "4.8";
    ScratchFolder elsewhere;
    const std::string file = elsewhere.File("site.json");
    WriteBytes(file, R"({"rings":[{"alt":3048,"points":[[53.3,4.8],[52.3,6.4],[51.3,4.8]]}]})");
    ASSERT_TRUE(f.station->LoadTheoreticalRange(file, true));
    EXPECT_NEAR(f.station->Theoretical().rings[0].nm[0], 60.0, 0.1);
    QSignalSpy changed(f.station.get(), &Station::TheoreticalRangeChanged);

    // START at the same place leaves the rings alone.
    EXPECT_FALSE(f.station->StartFeed());
    EXPECT_EQ(changed.count(), 0);

    // Home moved to the ring's northern point: measured again from the kept copy.
    f.station->Settings().homeLatitudeText = "53.3";
    EXPECT_FALSE(f.station->StartFeed());
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(f.station->Theoretical().rings.size(), 1u);
    EXPECT_NEAR(f.station->Theoretical().rings[0].nm[0], 0.0, 0.5);

    // Moved again without a readable copy: rings from another site are dropped, not shown.
    std::filesystem::remove(f.folder.File(kTheoreticalFileName));
    f.station->Settings().homeLatitudeText = "51.3";
    EXPECT_FALSE(f.station->StartFeed());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(f.station->Theoretical().rings.empty());
}

TEST(StationRange, TheoreticalRangeIsLoadedKeptAsACopyAndRefusedWhenUnreadable) {
    StationFixture f;
    ScratchFolder elsewhere;
    const std::string file = elsewhere.File("site.json");
    WriteBytes(
        file, R"({"id":"X","rings":[{"alt":"3048","points":[[53.3,4.8],[52.3,6.4],[51.3,4.8]]}]})");
    QSignalSpy changed(f.station.get(), &Station::TheoreticalRangeChanged);
    ASSERT_TRUE(f.station->LoadTheoreticalRange(file, true));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(f.station->Theoretical().rings.size(), 1u);
    EXPECT_EQ(f.station->Theoretical().rings[0].altFt, 10000);
    EXPECT_NEAR(f.station->Theoretical().rings[0].nm[0], 60.0, 0.1);
    EXPECT_EQ(ReadBytes(f.folder.File(kTheoreticalFileName)), ReadBytes(file));
    EXPECT_TRUE(f.prompter.shown.empty());

    // Unreadable or missing: a message, and the rings and the copy stay.
    WriteBytes(file, "not json");
    EXPECT_FALSE(f.station->LoadTheoreticalRange(file, true));
    EXPECT_FALSE(f.station->LoadTheoreticalRange(elsewhere.File("missing.json"), true));
    ASSERT_EQ(f.prompter.shown.size(), 2u);
    EXPECT_EQ(f.prompter.shown[0].icon, MessageIcon::Error);
    EXPECT_FALSE(f.prompter.shown[0].text.empty());
    EXPECT_EQ(f.station->Theoretical().rings.size(), 1u);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_NE(ReadBytes(f.folder.File(kTheoreticalFileName)), "not json");

    // The kept copy comes back at the next start.
    StationFixture g;
    g.station->UseFolders(f.folder.Path(), f.folder.Path() + "outlines/");
    EXPECT_TRUE(g.station->LoadKeptTheoreticalRange());
    EXPECT_EQ(g.station->Theoretical().rings.size(), 1u);
}

}  // namespace
}  // namespace drevanto::test

namespace drevanto::test {
namespace {

// A Beast frame (type '3') of a long message given in hex, 0x1A doubled.
QByteArray BeastFrame(std::uint64_t counter, const char* hex) {
    QByteArray body;
    for (int shift = 40; shift >= 0; shift -= 8)
        body += static_cast<char>((counter >> shift) & 0xFF);
    body += static_cast<char>(0x80);
    body += QByteArray::fromHex(hex);
    QByteArray frame("\x1a\x33");
    for (const char c : body) {
        frame += c;
        if (c == '\x1a') frame += c;
    }
    return frame;
}

// A Beast port as the feed: decoded without being told (its 0xFF bytes pass the telnet layer
// untouched), positions enter the range, and no wrong-port warning comes however long it runs.
TEST(Station, ABeastFeedIsDecodedWithoutAWarning) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    StationFixture f;
    f.UsePort(server.serverPort());
    QSignalSpy warnings(f.station.get(), &Station::FeedWarningChanged);
    ASSERT_TRUE(f.station->StartFeed());
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 5000);
    QTcpSocket* peer = server.nextPendingConnection();
    ASSERT_NE(peer, nullptr);
    // A Mode A/C frame full of 0xFF first, then KLM1023's identification and a position pair.
    peer->write(QByteArray("\x1a\x31\xff\xff\xff\xff\xff\xff\xff\xff\xff", 11));
    peer->write(BeastFrame(0xFFFF00000000, "8D4840D6202CC371C32CE0576098"));
    peer->write(BeastFrame(0xFFFF00100000, "8D40621D58C386435CC412692AD6"));
    peer->write(BeastFrame(0xFFFF00200000, "8D40621D58C382D690C8AC2863A7"));
    peer->flush();
    QTRY_VERIFY_WITH_TIMEOUT(f.station->Engine().RangeCounts().positionsEntered == 2, 5000);
    EXPECT_EQ(f.station->Engine().Intake().CurrentFormat(), FeedFormat::Beast);
    EXPECT_EQ(f.station->Engine().Intake().FrameCounts().modeAC, 1u);
    EXPECT_EQ(f.station->Engine()
                  .Flights()
                  .Slot(f.station->Engine().Flights().FindFlight("4840D6"))
                  .flight,
              "KLM1023");
    // Undecodable frames for a long while: still no warning.
    for (int i = 0; i < 3; ++i) {
        peer->write(QByteArray("\x1a\x31\x00\x00\x00\x00\x00\x01\x10\x12\x34", 11));
        peer->flush();
        f.clock.local = UtcDateTimeFromTicks(TicksFromUtcDateTime(f.clock.local) +
                                             std::int64_t{40} * 10'000'000);
        f.station->Tick();
    }
    QTRY_VERIFY_WITH_TIMEOUT(f.station->Engine().Intake().FrameCounts().modeAC == 4u, 5000);
    f.clock.local =
        UtcDateTimeFromTicks(TicksFromUtcDateTime(f.clock.local) + std::int64_t{40} * 10'000'000);
    f.station->Tick();
    EXPECT_EQ(warnings.count(), 0);
    EXPECT_TRUE(f.station->FeedWarning().empty());
    f.station->StopFeed();
}

}  // namespace
}  // namespace drevanto::test
