// SPDX-License-Identifier: GPL-3.0-or-later
// The window on a Linux desktop: every text whole at the default font (and at a scale factor of
// 2, when the suite runs with QT_SCALE_FACTOR=2), the AutoSave interval items as one radio
// group, Enter on the focused START/STOP button, and a receiver that closes at once.
#include <gtest/gtest.h>

#include <QActionGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWindow>

#include "ClosingFeedServer.h"
#include "FeedLamp.h"
#include "WaitingPump.h"
#include "WindowTestSupport.h"

namespace drevanto::test {
namespace {

// Where a label's text starts: its indent, when it has one, on the side it is aligned to.
int LabelRoom(const QLabel* label) {
    return label->contentsRect().width() - std::max(label->indent(), 0);
}

void ExpectFits(const QWidget* widget, const QString& text, int room) {
    const QFontMetrics metrics(widget->font());
    EXPECT_LE(metrics.horizontalAdvance(text), room)
        << widget->objectName().toStdString() << " cuts \"" << text.toStdString() << "\" at "
        << widget->font().pixelSize() << " px";
    EXPECT_LE(metrics.ascent() + metrics.descent(), widget->height())
        << widget->objectName().toStdString() << ": \"" << text.toStdString() << "\"";
}

struct ShownWindow : WindowFixture {
    ShownWindow() {
        form->show();
        // The status bars' panels get their widths from their layouts.
        QCoreApplication::processEvents();
    }
};

TEST(DesktopFit, EveryCaptionAndLabelIsWhole) {
    ShownWindow w;
    for (QLabel* label : w.form->centralWidget()->findChildren<QLabel*>()) {
        if (label->objectName() == QLatin1String("trafficText")) continue;  // request text, cut
        if (label->text().isEmpty()) continue;
        SCOPED_TRACE(label->objectName().toStdString() + " " + label->text().toStdString());
        ExpectFits(label, label->text(), LabelRoom(label));
    }
    QCheckBox* check = w.Find<QCheckBox>("logIgnoredCheck");
    const int indicator =
        check->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check) +
        check->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, check);
    ExpectFits(check, check->text(), check->width() - indicator);
    for (const char* caption : {"START", "STOP"}) {
        ExpectFits(w.Button(), QString::fromLatin1(caption), w.Button()->width() - 8);
    }
    for (QGroupBox* group : w.form->centralWidget()->findChildren<QGroupBox*>()) {
        ExpectFits(group, group->title(), group->width() - 16);
    }
    // The range caption at its widest.
    w.Find<QSlider>("rangeSlider")->setValue(360);
    QLabel* range = w.Find<QLabel>("rangeCaption");
    ExpectFits(range, range->text(), LabelRoom(range));
}

TEST(DesktopFit, StatisticsLineIsWholeAtLargeCounts) {
    ShownWindow w;
    MessageCounters& counters = w.form->Engine().Counters();
    struct Counts {
        std::int32_t perSecond, total, ignored;
    };
    // The line the operator saw cut ("Total msgs: 113k" hid the ignored count), and the widest.
    for (const Counts& c : {Counts{37, 113456, 84}, Counts{4000, 999999, 999999},
                            Counts{99999, 999999999, 999999999}}) {
        for (int tick = 0; tick < MainWindow::kRateHistory; ++tick) {
            counters.secondMsgCount = c.perSecond;
            w.form->Tick();
        }
        counters.totalMsgCount = c.total;
        counters.ignoredMsgCount = c.ignored;
        counters.secondMsgCount = c.perSecond;
        w.form->Tick();
        const QString line = w.Panel("statisticsBar", 0);
        SCOPED_TRACE(line.toStdString());
        EXPECT_TRUE(line.endsWith(QString::fromStdString(ShortCountText(c.ignored))));
        ExpectFits(w.Find<QLabel>("statisticsBar.Panel0"), line,
                   LabelRoom(w.Find<QLabel>("statisticsBar.Panel0")));
    }
    ExpectFits(w.Find<QLabel>("statisticsBar.Panel0"), WidestStatisticsText(),
               LabelRoom(w.Find<QLabel>("statisticsBar.Panel0")));
}

TEST(DesktopFit, AutoSaveIndicatorsAreWhole) {
    ShownWindow w;
    const std::pair<const char*, const char*> panels[] = {
        {"autoSaveBar.Panel0", "AUTO 12HRS"},
        {"autoSaveBar.Panel0", "AUTO 24HRS"},
        {"autoSaveBar.Panel1", "PLOT"},
        {"autoSaveBar.Panel2", "OUT"},
        {"autoSaveBar.Panel3", "CLR"},
        {"autoSaveBar.Panel4", "Next AutoSave: 31/12/24 23:59 LT"},
    };
    for (const auto& [name, text] : panels) {
        QLabel* panel = w.Find<QLabel>(name);
        ASSERT_NE(panel, nullptr) << name;
        ExpectFits(panel, QString::fromLatin1(text), LabelRoom(panel));
    }
}

TEST(DesktopFit, ScaleFactorScalesTheWholeWindow) {
    // Run by the suite once as it is and once with QT_SCALE_FACTOR=2.
    ShownWindow w;
    const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                             ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                             : 1.0;
    EXPECT_DOUBLE_EQ(w.form->devicePixelRatioF(), scale);
    // The layout keeps its logical sizes; the picture has scale times the pixels.
    EXPECT_EQ(w.form->centralWidget()->size(),
              QSize(MainWindow::kClientWidth, MainWindow::kClientHeight));
    const QPixmap picture = w.form->centralWidget()->grab();
    EXPECT_EQ(picture.width(), static_cast<int>(MainWindow::kClientWidth * scale));
}

TEST(DesktopFit, IntervalItemsAreRadioItemsOfOneGroupThatAllowsNoneMarked) {
    WindowFixture w;
    QActionGroup* group = w.Item("noAutoSaveItem")->actionGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isExclusive());
    for (const char* name : {"noAutoSaveItem", "autoSave1HourItem", "autoSave6HoursItem",
                             "autoSave12HoursItem", "autoSave24HoursItem"}) {
        EXPECT_EQ(w.Item(name)->actionGroup(), group) << name;
    }
    EXPECT_EQ(group->actions().size(), 5);
    for (const char* name : {"autoSavePlotItem", "autoSaveOutlineItem", "clearOnAutoSaveItem"}) {
        EXPECT_EQ(w.Item(name)->actionGroup(), nullptr) << name;
    }
    // Clicking the marked item leaves none marked, as the AutoSave menu allows.
    w.Item("noAutoSaveItem")->trigger();
    EXPECT_EQ(group->checkedAction(), nullptr);
    EXPECT_EQ(w.form->Settings().autoInterval, AutoInterval::Unset);
    w.Item("autoSave6HoursItem")->trigger();
    EXPECT_EQ(group->checkedAction(), w.Item("autoSave6HoursItem"));
}

TEST(DesktopFit, EnterPressesTheFocusedStartStopButtonAsSpaceDoes) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        WindowFixture w;
        w.form->show();
        w.Button()->setFocus();
        // Without a home position START refuses with its message: the press reached START.
        QTest::keyClick(w.Button(), key);
        ASSERT_EQ(w.prompter.shown.size(), 1u);
        EXPECT_EQ(w.prompter.shown[0].text, "Please add a valid SBS Home Position");
    }
    // Enter elsewhere does not press it.
    WindowFixture w;
    w.form->show();
    QTest::keyClick(w.Edit("homeLatitudeEdit"), Qt::Key_Return);
    EXPECT_TRUE(w.prompter.shown.empty());
}

TEST(DesktopFit, AReceiverThatClosesAtOnceLeavesStopShownAndTheLedDark) {
    test::ClosingFeedServer server;
    ASSERT_TRUE(server.Listening());
    FakeClock clock;
    RegionalFormat format;
    ScriptedPrompter prompter;
    ScriptedDialog dialog;
    WaitingPump pump;
    ScratchFolder folder;
    MainWindow form(WindowPlatform{clock, format, prompter, dialog, pump, DefaultFileWriter()});
    form.Settings().dataFolder = folder.Path();
    pump.done = [&form] { return !form.Core().FeedConnected(); };
    auto* button = form.findChild<QPushButton*>(QStringLiteral("startStopButton"));
    auto* led = form.findChild<FeedLamp*>(QStringLiteral("feedLamp"));
    form.findChild<QLineEdit*>(QStringLiteral("homeLatitudeEdit"))->setText(QStringLiteral("52.3"));
    form.findChild<QLineEdit*>(QStringLiteral("homeLongitudeEdit"))->setText(QStringLiteral("4.8"));
    form.findChild<QLineEdit*>(QStringLiteral("feedPortEdit"))
        ->setText(QString::number(server.Port()));

    button->click();
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(button->text(), "STOP");
    EXPECT_FALSE(led->Value());
    EXPECT_TRUE(form.FeedRunning());
    EXPECT_TRUE(form.findChild<QLineEdit*>(QStringLiteral("homeLatitudeEdit"))->isReadOnly());
    button->click();
    EXPECT_EQ(button->text(), "START");
    EXPECT_FALSE(form.FeedRunning());
}

}  // namespace
}  // namespace drevanto::test
