// SPDX-License-Identifier: GPL-3.0-or-later
// START and STOP: the checks and their messages, the connection against a real local server,
// the locks of the running state, and the LED on the connection events.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <optional>
#include <string>

#include "ClosedPort.h"
#include "FeedLamp.h"
#include "WindowTestSupport.h"

namespace drevanto::test {
namespace {

constexpr const char* kIntervalItems[] = {"noAutoSaveItem", "autoSave1HourItem",
                                          "autoSave6HoursItem", "autoSave12HoursItem",
                                          "autoSave24HoursItem"};

struct RefusedStart {
    std::string latitude;
    const char* longitude;
    const char* port;
    const char* message;
    std::optional<double> homeLatitude;  // after the refusal; nothing for a text no number
    std::optional<double> homeLongitude;
};

class StartRefused : public testing::TestWithParam<RefusedStart> {};

TEST_P(StartRefused, ShowsOneMessageAndStaysStopped) {
    const RefusedStart& c = GetParam();
    WindowFixture w;
    w.Edit("homeLatitudeEdit")->setText(QString::fromStdString(c.latitude));
    w.Edit("homeLongitudeEdit")->setText(c.longitude);
    w.Edit("feedPortEdit")->setText(c.port);
    QTest::mouseClick(w.Button(), Qt::LeftButton);
    ASSERT_EQ(w.prompter.shown.size(), 1u);
    EXPECT_EQ(w.prompter.shown[0].text, c.message);
    EXPECT_EQ(w.prompter.shown[0].caption, "Drevanto");
    EXPECT_EQ(w.prompter.shown[0].icon, MessageIcon::Error);
    EXPECT_FALSE(w.prompter.shown[0].question);
    EXPECT_EQ(w.Button()->text(), "START");
    EXPECT_FALSE(w.form->FeedRunning());
    EXPECT_FALSE(w.Edit("homeLatitudeEdit")->isReadOnly());
    EXPECT_EQ(w.form->Settings().homeLatitude, c.homeLatitude);
    EXPECT_EQ(w.form->Settings().homeLongitude, c.homeLongitude);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartRefused,
    // Every row of the check is in the station's tests; these two show that the window asks
    // the same check, for the home position and for the port.
    testing::Values(RefusedStart{"", "", "30003", "Please add a valid SBS Home Position", 0, 0},
                    RefusedStart{"52.1", "4.5", "3 0", "'3 0' is not a valid integer value", 52.1,
                                 4.5}));

TEST(FeedControl, NoRangeCheckOnTheHomePosition) {
    // A latitude of 95 passes the checks; with nothing listening START then ends silently.
    const quint16 port = PortNobodyListensOn();
    ASSERT_NE(port, 0);
    WindowFixture w;
    w.Edit("homeLatitudeEdit")->setText("95");
    w.Edit("homeLongitudeEdit")->setText("200");
    w.Edit("feedPortEdit")->setText(QString::number(port));
    w.Find<QComboBox>("ignoreBeyondList")->setCurrentIndex(8);  // "250"
    w.Button()->click();
    EXPECT_TRUE(w.prompter.shown.empty());
    EXPECT_EQ(w.Button()->text(), "START");
    EXPECT_FALSE(w.Find<FeedLamp>("feedLamp")->Value());
    EXPECT_FALSE(w.Edit("homeLatitudeEdit")->isReadOnly());
    EXPECT_EQ(w.form->Settings().homeLatitude, 95);
    EXPECT_EQ(w.form->Settings().filterRangeNm, 250);
}

TEST(FeedControl, PortTextsMayHaveLeadingBlanksASignOrAHexadecimalPrefix) {
    // Blanks before the number, a sign and hexadecimal forms are whole numbers.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const QString hex = QString::number(server.serverPort(), 16);
    for (const QString& text : {QStringLiteral("  ") + QString::number(server.serverPort()),
                                QStringLiteral("+") + QString::number(server.serverPort()),
                                QStringLiteral("$") + hex, QStringLiteral("0x") + hex}) {
        SCOPED_TRACE(text.toStdString());
        WindowFixture w;
        w.Edit("homeLatitudeEdit")->setText("52");
        w.Edit("homeLongitudeEdit")->setText("4");
        w.Edit("feedPortEdit")->setText(text);
        w.Button()->click();
        EXPECT_TRUE(w.prompter.shown.empty());
        EXPECT_EQ(w.Button()->text(), "STOP");
        w.Button()->click();
    }
}

class RunningFeed : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        w.Edit("homeLatitudeEdit")->setText("52.3");
        w.Edit("homeLongitudeEdit")->setText("4.8");
        w.Edit("feedPortEdit")->setText(QString::number(server.serverPort()));
    }
    // The server's end of the window's connection (waits for it with a deadline).
    QTcpSocket* Accepted() {
        if (!peer && server.waitForNewConnection(5000)) peer = server.nextPendingConnection();
        return peer;
    }
    QTcpServer server;
    QTcpSocket* peer = nullptr;
    WindowFixture w;
};

TEST_F(RunningFeed, StartLocksTheInputsAndStopUnlocksThem) {
    w.Item("autoSave1HourItem")->trigger();
    QTest::mouseClick(w.Button(), Qt::LeftButton);
    ASSERT_EQ(w.Button()->text(), "STOP") << (w.Messages().empty() ? "" : w.Messages()[0]);
    EXPECT_TRUE(w.form->FeedRunning());
    EXPECT_TRUE(w.Find<FeedLamp>("feedLamp")->Value());
    EXPECT_NE(Accepted(), nullptr);
    EXPECT_EQ(w.form->Settings().homeLatitude, 52.3);
    EXPECT_EQ(w.form->Settings().homeLongitude, 4.8);
    EXPECT_EQ(w.form->Settings().filterRangeNm, 999.0);
    for (const char* name :
         {"feedPortEdit", "feedHostEdit", "homeLatitudeEdit", "homeLongitudeEdit"}) {
        EXPECT_TRUE(w.Edit(name)->isReadOnly()) << name;
        EXPECT_EQ(w.Edit(name)->palette().color(QPalette::Base), QColor(192, 192, 192)) << name;
    }
    EXPECT_FALSE(w.Find<QComboBox>("ignoreBeyondList")->isEnabled());
    EXPECT_FALSE(w.Find<QCheckBox>("logIgnoredCheck")->isEnabled());
    for (const char* name : kIntervalItems) EXPECT_FALSE(w.Item(name)->isEnabled()) << name;
    for (const char* name :
         {"autoSavePlotItem", "autoSaveOutlineItem", "clearOnAutoSaveItem", "loadPlotItem",
          "savePlotItem", "exportOutlineItem", "clearItem", "exitItem"}) {
        EXPECT_TRUE(w.Item(name)->isEnabled()) << name;
    }
    // Autosave counted from START: 10:00 + 1 hour.
    EXPECT_EQ(w.Panel("autoSaveBar", 4), "Next AutoSave: 09/03/24 11:00 LT");

    w.Button()->click();
    EXPECT_EQ(w.Button()->text(), "START");
    EXPECT_FALSE(w.form->FeedRunning());
    for (const char* name :
         {"feedPortEdit", "feedHostEdit", "homeLatitudeEdit", "homeLongitudeEdit"}) {
        EXPECT_FALSE(w.Edit(name)->isReadOnly()) << name;
        EXPECT_EQ(w.Edit(name)->palette().color(QPalette::Base), QColor(255, 255, 255)) << name;
    }
    EXPECT_TRUE(w.Find<QComboBox>("ignoreBeyondList")->isEnabled());
    EXPECT_TRUE(w.Find<QCheckBox>("logIgnoredCheck")->isEnabled());
    for (const char* name : kIntervalItems) EXPECT_TRUE(w.Item(name)->isEnabled()) << name;
    EXPECT_EQ(w.Panel("autoSaveBar", 4), "");
    EXPECT_EQ(w.Panel("autoSaveBar", 0), "AUTO 1HR");
    EXPECT_FALSE(w.Find<FeedLamp>("feedLamp")->Value());
    QTcpSocket* remote = Accepted();
    QTRY_VERIFY_WITH_TIMEOUT(
        remote->state() == QAbstractSocket::UnconnectedState ||
            (remote->waitForReadyRead(20),
             remote->atEnd() && remote->state() != QAbstractSocket::ConnectedState),
        5000);
}

TEST_F(RunningFeed, WithNoAutoSaveTheNextTimeStaysEmpty) {
    w.Button()->click();
    ASSERT_EQ(w.Button()->text(), "STOP");
    EXPECT_EQ(w.Panel("autoSaveBar", 4), "");
    EXPECT_EQ(w.Panel("autoSaveBar", 0), "AUTO OFF");
}

TEST_F(RunningFeed, RemoteCloseDarkensTheLedButKeepsRunning) {
    w.Button()->click();
    ASSERT_EQ(w.Button()->text(), "STOP");
    Accepted()->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(!w.Find<FeedLamp>("feedLamp")->Value(), 5000);
    EXPECT_EQ(w.Button()->text(), "STOP");
    EXPECT_TRUE(w.form->FeedRunning());
    EXPECT_TRUE(w.Edit("homeLatitudeEdit")->isReadOnly());
    // No reconnection is attempted: the lamp stays dark while the event loop runs.
    QSignalSpy lamp(&w.form->Core(), &Station::FeedConnectedChanged);
    EXPECT_FALSE(lamp.wait(200));
    EXPECT_FALSE(server.hasPendingConnections());
    w.Button()->click();
    EXPECT_EQ(w.Button()->text(), "START");
    EXPECT_FALSE(w.Edit("homeLatitudeEdit")->isReadOnly());
}

TEST_F(RunningFeed, ReceivedLinesReachTheFlightTable) {
    w.Button()->click();
    ASSERT_EQ(w.Button()->text(), "STOP");
    w.form->Tick();  // currentTimeText for the flights
    const FlightTable& table = w.form->Engine().Flights();
    // A line cut in two by the TCP stream is processed whole once its rest arrives. A whole
    // line before the cut shows when the first part has been taken in.
    const MessageCounters& counters = w.form->Engine().Counters();
    Accepted()->write(
        "MSG,3,1,1,3C6586,1,2024/03/09,10:00:00.000,2024/03/09,10:00:00.000,,30000,,,52.9,"
        "5.0,,,0,0,0,0\r\n"
        "MSG,3,1,1,4CA2D5,1,2024/03/09,10:00:00.000,2024/03/09,10:00:00.000,,"
        "35000,,,53.1");
    Accepted()->flush();
    QTRY_COMPARE_WITH_TIMEOUT(counters.totalMsgCount, 1, 5000);
    EXPECT_EQ(table.FindFlight("4CA2D5"), FlightTable::kSlots);
    Accepted()->write("23,5.2,,,0,0,0,0\r\n");
    Accepted()->flush();
    QTRY_VERIFY_WITH_TIMEOUT(table.FindFlight("4CA2D5") < FlightTable::kSlots &&
                                 table.Slot(table.FindFlight("4CA2D5")).longitude == "5.2",
                             5000);
    const TFlight& flight = table.Slot(table.FindFlight("4CA2D5"));
    EXPECT_EQ(flight.latitude, "53.123");
    EXPECT_EQ(flight.altitude, "35000");
    EXPECT_EQ(counters.totalMsgCount, 2);
}

TEST_F(RunningFeed, StartCreatesTheIgnoredMessageLogOnlyWhenMissing) {
    w.Find<QCheckBox>("logIgnoredCheck")->setChecked(true);
    w.Button()->click();
    ASSERT_EQ(w.Button()->text(), "STOP");
    EXPECT_EQ(ReadFileBytes(w.folder.File("kelvadrome1.log")), std::optional<std::string>(""));
    EXPECT_EQ(w.form->Engine().IgnoredLogPath(), w.folder.File("kelvadrome1.log"));
    w.Button()->click();

    ASSERT_TRUE(DefaultFileWriter().ReplaceFile(w.folder.File("kelvadrome1.log"), "old line\r\n"));
    w.Button()->click();
    ASSERT_EQ(w.Button()->text(), "STOP");
    EXPECT_EQ(ReadFileBytes(w.folder.File("kelvadrome1.log")),
              std::optional<std::string>("old line\r\n"));
}

TEST_F(RunningFeed, ClosingWhileRunningDisconnectsAndSaves) {
    bool wrote = false;
    w.form->Core().Hooks().writeSettings = [&] {
        wrote = true;
        return true;
    };
    w.form->show();
    w.Button()->click();
    ASSERT_EQ(w.Button()->text(), "STOP");
    QTcpSocket* remote = Accepted();
    EXPECT_TRUE(w.form->close());
    EXPECT_TRUE(wrote);
    EXPECT_TRUE(FileExists(w.folder.File("kelvadrome1.dat")));
    QTRY_VERIFY_WITH_TIMEOUT(
        remote->state() == QAbstractSocket::UnconnectedState ||
            (remote->waitForReadyRead(20), remote->state() != QAbstractSocket::ConnectedState),
        5000);
}

}  // namespace
}  // namespace drevanto::test
