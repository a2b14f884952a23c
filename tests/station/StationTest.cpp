// The station without a window: the start check, START/STOP against real local servers, the
// connection that a receiver closes at once, reconnecting, the tick and the closing steps.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "DataFolder.h"
#include "FakeClock.h"
#include "PlotFile.h"
#include "SafeFile.h"
#include "ScratchFolder.h"
#include "ScriptedPrompter.h"
#include "Station.h"
#include "TelnetFeedClient.h"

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
    double homeLatitude;
    double homeLongitude;
    double filterRangeNm;
    std::int32_t portValue;
};

TEST(StartCheck, TextsGiveValuesOrTheOneMessage) {
    const StartCase cases[] = {
        {"", "4.5", "NEVER", "30003", '.', "Please add a valid SBS Home Position", false, false, 0,
         0, 999, 0},
        {"52.1", "", "NEVER", "30003", '.', "Please add a valid SBS Home Position", false, false, 0,
         0, 999, 0},
        {"north", "east", "NEVER", "30003", '.', "Please check your SBS Home Latitude", true, false,
         -999, -999, 999, 0},
        {"52.1", "4.5x", "NEVER", "30003", '.', "Please check your SBS Home Longitude", true, false,
         52.1, -999, 999, 0},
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
         -999, 4.5, 999, 0},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(std::string(c.latitude) + " | " + c.longitude + " | " + c.filter + " | " +
                     c.port + " | " + c.decimal);
        const StartCheck check =
            CheckStartInputs(StartInputs{c.latitude, c.longitude, c.filter, c.port}, c.decimal);
        EXPECT_EQ(check.message, c.message);
        EXPECT_EQ(check.values.has_value(), std::string(c.message).empty());
        EXPECT_EQ(check.homeParsed, c.homeParsed);
        EXPECT_EQ(check.homeAccepted, c.homeAccepted);
        if (check.homeParsed) {
            EXPECT_DOUBLE_EQ(check.homeValues.homeLatitude, c.homeLatitude);
            EXPECT_DOUBLE_EQ(check.homeValues.homeLongitude, c.homeLongitude);
        }
        if (check.homeAccepted) {
            EXPECT_DOUBLE_EQ(check.homeValues.filterRangeNm, c.filterRangeNm);
        }
        if (check.values) {
            EXPECT_DOUBLE_EQ(check.values->homeLatitude, c.homeLatitude);
            EXPECT_DOUBLE_EQ(check.values->homeLongitude, c.homeLongitude);
            EXPECT_DOUBLE_EQ(check.values->filterRangeNm, c.filterRangeNm);
            EXPECT_EQ(check.values->port, c.portValue);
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

// Lets events run until `done` says so (or a deadline passes), as the real event pump lets
// the socket's close arrive while the station handles Connected.
class WaitingPump final : public EventPump {
  public:
    std::function<bool()> done;
    void ProcessPendingEvents() override {
        QDeadlineTimer deadline(5000);
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } while (done && !done() && !deadline.hasExpired());
    }
};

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

TEST(Station, AReceiverThatClosesAtOnceLeavesTheFeedRunningWithTheLedDark) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket* peer = server.nextPendingConnection()) {
            peer->close();
            peer->deleteLater();
        }
    });
    StationFixture f;
    f.UsePort(server.serverPort());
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
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    StationFixture f;
    f.UsePort(port);
    EXPECT_FALSE(f.station->StartFeed());
    EXPECT_FALSE(f.station->FeedRunning());
    EXPECT_TRUE(f.prompter.shown.empty());
}

TEST(Station, ReconnectingConnectsAgainByItselfAfterARefusalAndADrop) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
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
    QSignalSpy statistics(f.station.get(), &Station::StatisticsChanged);
    f.station->Tick();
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
              (std::vector<std::string>{"kelvadrome1.dat", "kelvadrome1.hex", "kelvadrome1.max"}));
    EXPECT_FALSE(f.station->Engine().IntakeSuspended());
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

}  // namespace
}  // namespace drevanto::test
