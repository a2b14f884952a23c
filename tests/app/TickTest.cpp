// SPDX-License-Identifier: GPL-3.0-or-later
// The one-second tick: the time text, the rate history, the statistics line, and the
// housekeeping step that runs on every 61st tick of the running state only.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTest>

#include "RadarDisplay.h"
#include "WindowTestSupport.h"

namespace drevanto::test {
namespace {

TEST(ShortCountText, ThousandsMillionsAndThousandMillions) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"},           {999, "999"},    {1000, "1k"},        {512345, "512k"},
        {999999, "999k"},   {1000000, "1M"}, {999999999, "999M"}, {1000000000, "1G"},
        {2147483647, "2G"}, {-5, "-5"},
    };
    for (const auto& [count, text] : cases) EXPECT_EQ(ShortCountText(count), text) << count;
}

TEST(Tick, StatisticsLineAndTimeText) {
    WindowFixture w;
    // Set from the clock when the station is made: a line that arrives before the first tick
    // gets a time too.
    EXPECT_EQ(w.form->Engine().CurrentTimeText(), std::to_string(w.clock.UnixNow()));
    w.clock.local = {2024, 12, 11, 18, 0, 0, 0};  // the fake clock's UTC is the same
    MessageCounters& counters = w.form->Engine().Counters();
    counters.secondMsgCount = 370;
    counters.totalMsgCount = 512345;
    counters.ignoredMsgCount = 84;
    w.form->Tick();
    EXPECT_EQ(w.form->Engine().CurrentTimeText(), "1733940000");
    EXPECT_EQ(w.Panel("statisticsBar", 0),
              "Msg rate: 37 msgs/sec - Total msgs: 512k - Ignored msgs: 84");
    EXPECT_EQ(w.Panel("statisticsBar", 1), "");
    EXPECT_EQ(counters.secondMsgCount, 0);
}

TEST(Tick, RateIsTheMeanOfTheLastTenSecondsAndHistorySurvivesStop) {
    WindowFixture w;
    MessageCounters& counters = w.form->Engine().Counters();
    std::vector<std::int64_t> rates;
    for (int tick = 0; tick < 12; ++tick) {
        counters.secondMsgCount = 50;
        w.form->Tick();
        const QString line = w.Panel("statisticsBar", 0);
        rates.push_back(line.section(' ', 2, 2).toLongLong());
    }
    EXPECT_EQ(rates, (std::vector<std::int64_t>{5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 50, 50}));
    // Nothing more arrives: the rate falls to 0 within ten ticks.
    for (int tick = 0; tick < 10; ++tick) w.form->Tick();
    EXPECT_TRUE(w.Panel("statisticsBar", 0).startsWith("Msg rate: 0 msgs/sec"));
}

TEST(Tick, TenLargeCountsDoNotOverflowTheRate) {
    WindowFixture w;
    for (int tick = 0; tick < 10; ++tick) {
        w.form->Engine().Counters().secondMsgCount = 2000000000;
        w.form->Tick();
    }
    EXPECT_TRUE(w.Panel("statisticsBar", 0).startsWith("Msg rate: 2000000000 msgs/sec"));
}

TEST(Tick, RedrawsTheRadarFromTheStoreEveryTick) {
    WindowFixture w;
    w.form->Tick();
    const QImage empty = w.Find<RadarDisplay>("radarDisplay")->Image();
    w.form->Engine().Plot().rangePlot[2][0].distanceNm = 120.0;
    w.form->Tick();
    const QImage drawn = w.Find<RadarDisplay>("radarDisplay")->Image();
    EXPECT_NE(empty, drawn);
    EXPECT_EQ(drawn, RenderRadar(w.form->Engine().Plot().rangePlot, 240, 4));
}

TEST(Tick, HousekeepingOnlyOnTheSixtyFirstRunningTick) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    WindowFixture w;
    int reloads = 0;
    w.form->Core().Hooks().reloadBlacklist = [&] { ++reloads; };

    // Stopped: the count does not move, nothing is reloaded, no events are let run.
    for (int tick = 0; tick < 100; ++tick) w.form->Tick();
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(w.form->HousekeepingCount(), 0);
    EXPECT_EQ(w.pump.calls, 0);

    w.Edit("homeLatitudeEdit")->setText("52");
    w.Edit("homeLongitudeEdit")->setText("4");
    w.Edit("feedPortEdit")->setText(QString::number(server.serverPort()));
    w.Button()->click();
    ASSERT_EQ(w.Button()->text(), "STOP");
    const int pumpsAtStart = w.pump.calls;
    for (int tick = 0; tick < 60; ++tick) w.form->Tick();
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(w.pump.calls - pumpsAtStart, 60);
    w.form->Tick();
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(w.form->HousekeepingCount(), 0);

    // The count is not reset by STOP and START.
    for (int tick = 0; tick < 30; ++tick) w.form->Tick();
    w.Button()->click();
    for (int tick = 0; tick < 50; ++tick) w.form->Tick();
    EXPECT_EQ(w.form->HousekeepingCount(), 30);
    w.Button()->click();
    ASSERT_EQ(w.Button()->text(), "STOP");
    for (int tick = 0; tick < 30; ++tick) w.form->Tick();
    EXPECT_EQ(reloads, 1);
    w.form->Tick();
    EXPECT_EQ(reloads, 2);
}

TEST(Tick, HousekeepingRunsTheDueAutoSave) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    WindowFixture w;
    w.Item("autoSave1HourItem")->trigger();
    w.Item("autoSaveOutlineItem")->trigger();  // plot file only
    w.Edit("homeLatitudeEdit")->setText("52");
    w.Edit("homeLongitudeEdit")->setText("4");
    w.Edit("feedPortEdit")->setText(QString::number(server.serverPort()));
    w.Button()->click();
    ASSERT_EQ(w.Button()->text(), "STOP");
    for (int tick = 0; tick < 61; ++tick) w.form->Tick();
    EXPECT_FALSE(FileExists(w.folder.File("kelvadrome1.2024-03-09.11-01.dat")));

    w.clock.local.hour = 11;
    w.clock.local.minute = 1;
    for (int tick = 0; tick < 61; ++tick) w.form->Tick();
    EXPECT_TRUE(FileExists(w.folder.File("kelvadrome1.2024-03-09.11-01.dat")));
    EXPECT_EQ(w.Panel("autoSaveBar", 4), "Next AutoSave: 09/03/24 12:01 LT");
    EXPECT_FALSE(w.form->Engine().IntakeSuspended());
}

}  // namespace
}  // namespace drevanto::test
