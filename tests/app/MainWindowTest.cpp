// SPDX-License-Identifier: GPL-3.0-or-later
// The window's content, its fixed size, and leaving it (Exit runs the closing steps too).
#include <gtest/gtest.h>

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QSlider>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "FeedLamp.h"
#include "PlotFile.h"
#include "RadarDisplay.h"
#include "WindowTestSupport.h"

namespace drevanto::test {
namespace {

TEST(MainWindow, EveryControlExistsWithItsInitialContent) {
    WindowFixture w;
    struct Box {
        const char* name;
        const char* text;
        bool readOnly;
    };
    const Box boxes[] = {
        {"feedHostEdit", "127.0.0.1", false}, {"feedPortEdit", "30003", false},
        {"homeLatitudeEdit", "", false},      {"homeLongitudeEdit", "", false},
        {"maxModeSEdit", "", true},           {"maxLatitudeEdit", "", true},
        {"maxLongitudeEdit", "", true},       {"maxAltitudeEdit", "", true},
        {"maxDistanceEdit", "", true},        {"maxTrackEdit", "", true},
    };
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.name);
        QLineEdit* edit = w.Edit(box.name);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text().toStdString(), box.text);
        EXPECT_EQ(edit->isReadOnly(), box.readOnly);
        EXPECT_EQ(edit->palette().color(QPalette::Base),
                  box.readOnly ? QColor(192, 192, 192) : QColor(255, 255, 255));
    }
    EXPECT_EQ(w.Button()->text(), "START");
    EXPECT_FALSE(w.Find<QCheckBox>("logIgnoredCheck")->isChecked());
    EXPECT_EQ(w.Find<QCheckBox>("logIgnoredCheck")->text(), "Log ignored messages");

    FeedLamp* led = w.Find<FeedLamp>("feedLamp");
    ASSERT_NE(led, nullptr);
    EXPECT_FALSE(led->Value());
    EXPECT_EQ(led->size(), QSize(16, 16));
    ASSERT_NE(w.Find<RadarDisplay>("radarDisplay"), nullptr);
    EXPECT_EQ(w.Find<RadarDisplay>("radarDisplay")->size(), QSize(180, 180));

    QSlider* range = w.Find<QSlider>("rangeSlider");
    EXPECT_EQ(range->minimum(), 60);
    EXPECT_EQ(range->maximum(), 360);
    EXPECT_EQ(range->singleStep(), 60);
    EXPECT_EQ(range->pageStep(), 60);
    EXPECT_EQ(range->tickInterval(), 60);
    QSlider* band = w.Find<QSlider>("bandSlider");
    EXPECT_EQ(band->minimum(), 0);
    EXPECT_EQ(band->maximum(), 4);
    EXPECT_EQ(band->singleStep(), 1);

    const std::pair<const char*, const char*> labels[] = {
        {"rangeScaleLabel", "60      180       360"},
        {"rangeCaption", "Range (NM)"},
        {"bandScaleLabel", "<100 <200 <300 +300 all"},
        {"bandCaption", "Level Band"},
        {"trafficText", ""},
    };
    for (const auto& [name, text] : labels) {
        ASSERT_NE(w.Find<QLabel>(name), nullptr) << name;
        EXPECT_EQ(w.Find<QLabel>(name)->text().toStdString(), text) << name;
    }
    EXPECT_EQ(w.Find<TStatusBar>("statisticsBar")->PanelCount(), 2);
    EXPECT_EQ(w.Find<TStatusBar>("autoSaveBar")->PanelCount(), 5);
    // The autosave indicators of the default choices.
    EXPECT_EQ(w.Panel("autoSaveBar", 0), "AUTO OFF");
    EXPECT_EQ(w.Panel("autoSaveBar", 1), "PLOT");
    EXPECT_EQ(w.Panel("autoSaveBar", 2), "OUT");
    EXPECT_EQ(w.Panel("autoSaveBar", 3), "");
    EXPECT_EQ(w.Panel("autoSaveBar", 4), "");
}

TEST(MainWindow, FilterListHasTheTwentyNineChoicesAndNoTyping) {
    WindowFixture w;
    QComboBox* list = w.Find<QComboBox>("ignoreBeyondList");
    ASSERT_EQ(list->count(), 29);
    EXPECT_EQ(list->itemText(0), "NEVER");
    EXPECT_EQ(list->itemText(1), "180");
    EXPECT_EQ(list->itemText(28), "450");
    EXPECT_FALSE(list->isEditable());
    EXPECT_EQ(list->currentText(), "NEVER");
}

// What each menu item does, seen from outside: the files it writes, what it asks, what it
// changes in the station.
TEST(MainWindow, EveryMenuItemDoesItsJob) {
    const auto dataFiles = [](const WindowFixture& w) {
        std::vector<std::string> files;
        for (const std::string& name : w.folder.Files()) {
            if (!std::filesystem::is_directory(w.folder.File(name))) files.push_back(name);
        }
        return files;
    };
    const auto outlineFiles = [](const WindowFixture& w) {
        std::error_code ec;
        std::size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(w.folder.File("outlines"), ec);
             !ec && it != std::filesystem::directory_iterator(); ++it) {
            ++n;
        }
        return n;
    };
    struct Case {
        const char* item;
        std::function<void(const WindowFixture&)> check;
    };
    const Case cases[] = {
        {"savePlotItem",
         [&](const WindowFixture& w) {
             EXPECT_EQ(dataFiles(w), (std::vector<std::string>{"kelvadrome1.dat", "kelvadrome1.hex",
                                                               "kelvadrome1.max"}));
         }},
        {"saveDatedPlotItem",
         [&](const WindowFixture& w) {
             const std::vector<std::string> files = dataFiles(w);
             ASSERT_FALSE(files.empty());
             for (const std::string& name : files) {
                 EXPECT_EQ(name.rfind("kelvadrome1.", 0), 0u) << name;
                 EXPECT_NE(name, "kelvadrome1.dat") << "a dated name";
             }
         }},
        {"exportOutlineItem", [&](const WindowFixture& w) { EXPECT_EQ(outlineFiles(w), 1u); }},
        {"exportDatedOutlineItem", [&](const WindowFixture& w) { EXPECT_EQ(outlineFiles(w), 1u); }},
        {"loadPickedPlotItem",
         [](const WindowFixture& w) { EXPECT_EQ(w.dialog.requests.size(), 1u); }},
        {"loadTheoreticalRangeItem",
         [](const WindowFixture& w) { EXPECT_EQ(w.dialog.requests.size(), 1u); }},
        {"exportKmlItem",
         [](const WindowFixture& w) { EXPECT_EQ(w.dialog.saveRequests.size(), 1u); }},
        {"exportGeoJsonItem",
         [](const WindowFixture& w) { EXPECT_EQ(w.dialog.saveRequests.size(), 1u); }},
        {"clearItem",
         [](const WindowFixture& w) {
             EXPECT_EQ(
                 w.Messages(),
                 (std::vector<std::string>{"Are you sure to clear all plotted data in memory?"}));
         }},
        {"autoSave6HoursItem",
         [](const WindowFixture& w) {
             EXPECT_EQ(w.form->Settings().autoInterval, AutoInterval::Hours6);
             EXPECT_EQ(w.Panel("autoSaveBar", 0), "AUTO 6HRS");
         }},
        {"clearOnAutoSaveItem",
         [](const WindowFixture& w) { EXPECT_TRUE(w.form->Settings().autoClear); }},
        {"autoSavePlotItem",
         [](const WindowFixture& w) { EXPECT_FALSE(w.form->Settings().autoSavePlot); }},
        {"rejectImplausibleItem",
         [](const WindowFixture& w) { EXPECT_TRUE(w.form->Core().RejectImplausible()); }},
        {"exitItem",
         [](const WindowFixture& w) {
             EXPECT_TRUE(w.form->ClosingStepsRan());
             EXPECT_FALSE(w.form->isVisible());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        WindowFixture w;
        w.form->show();
        w.Edit("homeLatitudeEdit")->setText("52.0");
        w.Edit("homeLongitudeEdit")->setText("4.0");
        std::filesystem::create_directories(w.folder.File("outlines"));
        QAction* item = w.Item(c.item);
        ASSERT_NE(item, nullptr);
        item->trigger();
        c.check(w);
    }
}

TEST(MainWindow, MenuItemsInOrderWithCaptionsAndMarks) {
    WindowFixture w;
    struct Item {
        const char* menu;
        const char* name;
        const char* caption;
        bool checkable;
        bool checked;
    };
    const Item items[] = {
        {"fileMenu", "loadPlotItem", "&Load plot file (default)", false, false},
        {"fileMenu", "loadPickedPlotItem", "L&oad plot file with date", false, false},
        {"fileMenu", "savePlotItem", "&Save plot file (default)", false, false},
        {"fileMenu", "saveDatedPlotItem", "Sa&ve plot file with date", false, false},
        {"fileMenu", "exportOutlineItem", "&Save \"OUT\" file", false, false},
        {"fileMenu", "exportDatedOutlineItem", "Save \"OUT\" &file with date", false, false},
        {"fileMenu", "exportKmlItem", "Export map as &KML...", false, false},
        {"fileMenu", "exportGeoJsonItem", "Export map as &GeoJSON...", false, false},
        {"fileMenu", "loadTheoreticalRangeItem", "Load theoretical range...", false, false},
        {"autoSaveMenu", "noAutoSaveItem", "No auto save", true, true},
        {"autoSaveMenu", "autoSave1HourItem", "Save every 1 hour", true, false},
        {"autoSaveMenu", "autoSave6HoursItem", "Save every 6 hours", true, false},
        {"autoSaveMenu", "autoSave12HoursItem", "Save every 12 hours", true, false},
        {"autoSaveMenu", "autoSave24HoursItem", "Save every 24 hours", true, false},
        {"autoSaveMenu", "autoSavePlotItem", "Save plot file with date/time", true, true},
        {"autoSaveMenu", "autoSaveOutlineItem", "Save \"OUT\" file with date/time", true, true},
        {"autoSaveMenu", "clearOnAutoSaveItem", "Clear data on AutoSave", true, false},
        {"dataMenu", "clearItem", "&Clear", false, false},
        {"dataMenu", "rejectImplausibleItem", "Reject implausible positions", true, false},
        {"viewMenu", "sinceClearItem", "Since last clear", true, true},
        {"viewMenu", "last24HoursItem", "Last 24 hours", true, false},
        {"viewMenu", "last7DaysItem", "Last 7 days", true, false},
    };
    std::map<std::string, std::vector<std::string>> order;
    for (const Item& item : items) {
        SCOPED_TRACE(item.name);
        QAction* action = w.Item(item.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text().toStdString(), item.caption);
        EXPECT_EQ(action->isCheckable(), item.checkable);
        EXPECT_EQ(action->isChecked(), item.checked);
        order[item.menu].push_back(item.name);
    }
    for (const auto& [menuName, names] : order) {
        QMenu* menu = w.form->findChild<QMenu*>(QString::fromStdString(menuName));
        ASSERT_NE(menu, nullptr) << menuName;
        std::vector<std::string> shown;
        for (QAction* a : menu->actions()) {
            if (!a->isSeparator()) shown.push_back(a->objectName().toStdString());
        }
        EXPECT_EQ(shown, names) << menuName;
    }
    // The top-level order of the menu bar, Exit being a command of its own.
    std::vector<std::string> top;
    for (QAction* a : w.form->menuBar()->actions()) top.push_back(a->text().toStdString());
    EXPECT_EQ(top, (std::vector<std::string>{"&File", "AutoSave", "&Data", "&View", "&Exit"}));
    EXPECT_EQ(w.Item("exitItem")->menu(), nullptr);
}

// What a menu command can change that the operator sees: files in the data and outline
// folders, messages and questions, file dialogs, the marks of the menu, the status bar and
// the radar.
struct Observed {
    std::vector<std::string> files;
    std::size_t prompts = 0;
    std::size_t dialogs = 0;
    std::vector<bool> marks;
    std::vector<QString> panels;
    QImage radar;
    bool operator==(const Observed&) const = default;
};

Observed Observe(const WindowFixture& w) {
    Observed o;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(w.folder.Root())) {
        o.files.push_back(entry.path().string());
    }
    std::sort(o.files.begin(), o.files.end());
    o.prompts = w.prompter.shown.size();
    o.dialogs = w.dialog.requests.size() + w.dialog.saveRequests.size();
    for (const QAction* a : w.form->findChildren<QAction*>()) o.marks.push_back(a->isChecked());
    for (int i = 0; i < 5; ++i) o.panels.push_back(w.Panel("autoSaveBar", i));
    o.radar = w.Find<RadarDisplay>("radarDisplay")->grab().toImage();
    return o;
}

TEST(MainWindow, EveryMenuCommandReachesItsHandler) {
    // Each command of the four menus, chosen on a fresh window with a home position typed in,
    // changes something the operator sees. A command already marked in a group of its own
    // kind (the View choices) is chosen after another of its group.
    for (const char* menuName : {"fileMenu", "autoSaveMenu", "dataMenu", "viewMenu"}) {
        const WindowFixture probe;
        QMenu* menu = probe.form->findChild<QMenu*>(QString::fromLatin1(menuName));
        ASSERT_NE(menu, nullptr) << menuName;
        for (const QAction* listed : menu->actions()) {
            if (listed->isSeparator()) continue;
            const std::string name = listed->objectName().toStdString();
            SCOPED_TRACE(name);
            WindowFixture w;
            w.form->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
            w.Edit("homeLatitudeEdit")->setText("52.0");
            w.Edit("homeLongitudeEdit")->setText("4.0");
            QAction* action = w.Item(name.c_str());
            ASSERT_NE(action, nullptr);
            if (name == "loadPlotItem") {
                // The default plot file to load: one entry due north in the lowest band.
                RangePlotStore saved;
                saved.rangePlot[0][0] = RangeEntry{100.0, 53.4, 4.0};
                ASSERT_TRUE(SavePlotFile(PlotNaming::Default, saved, w.folder.Path(), w.clock,
                                         DefaultFileWriter()));
            }
            if (action->isChecked() && action->actionGroup() != nullptr &&
                action->actionGroup()->exclusionPolicy() ==
                    QActionGroup::ExclusionPolicy::Exclusive) {
                for (QAction* other : action->actionGroup()->actions()) {
                    if (other != action) {
                        other->trigger();
                        break;
                    }
                }
            }
            QCoreApplication::processEvents();
            const Observed before = Observe(w);
            action->trigger();
            QCoreApplication::processEvents();
            EXPECT_FALSE(Observe(w) == before) << "nothing the operator sees changed";
        }
    }
}

TEST(MainWindow, ClientAreaIsFixedAndResizingIsRefused) {
    WindowFixture w;
    w.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
    const QSize before = w.form->size();
    EXPECT_EQ(w.form->centralWidget()->size(), QSize(448, 427));
    w.form->resize(before.width() + 150, before.height() + 90);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.form->size(), before);
    EXPECT_EQ(w.form->centralWidget()->size(), QSize(448, 427));
    EXPECT_EQ(w.form->minimumSize(), w.form->maximumSize());
}

TEST(MainWindow, StartButtonHasTheFocusWhenTheWindowOpens) {
    WindowFixture w;
    w.form->show();
    w.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    QTRY_VERIFY(w.Button()->hasFocus());
}

TEST(MainWindow, FontIsElevenPixelMonospace) {
    WindowFixture w;
    EXPECT_EQ(w.form->font().family(), "Lucida Console");
    EXPECT_EQ(w.form->font().pixelSize(), 11);
    EXPECT_EQ(w.form->font().styleHint(), QFont::Monospace);
}

TEST(MainWindow, LevelBandTrackBarMovesOneStepPerArrowKey) {
    WindowFixture w;
    QSlider* band = w.Find<QSlider>("bandSlider");
    band->setValue(2);
    QTest::keyClick(band, Qt::Key_Right);
    EXPECT_EQ(band->value(), 3);
    QTest::keyClick(band, Qt::Key_Left);
    QTest::keyClick(band, Qt::Key_Left);
    EXPECT_EQ(band->value(), 1);
    EXPECT_EQ(w.form->Settings().displayBand, 1);
}

TEST(MainWindow, RangeTrackBarChangesItsCaptionAtOnce) {
    WindowFixture w;
    QSlider* range = w.Find<QSlider>("rangeSlider");
    range->setValue(120);
    EXPECT_EQ(w.Find<QLabel>("rangeCaption")->text(), "Range: 120 NM");
    EXPECT_EQ(w.form->Settings().displayRangeNm, 120);
}

// The menu bar's Exit and closing the window run the same closing steps: the settings with
// what was typed, then the plot files.
TEST(MainWindow, ExitAndClosingBothWriteTheSettingsAndThePlot) {
    const std::function<void(WindowFixture&)> ways[] = {
        [](WindowFixture& w) { w.Item("exitItem")->trigger(); },
        [](WindowFixture& w) { EXPECT_TRUE(w.form->close()); },
    };
    for (const auto& leave : ways) {
        WindowFixture w;
        int settingsWrites = 0;
        std::string latitudeWritten;
        w.form->Core().Hooks().writeSettings = [&] {
            ++settingsWrites;
            latitudeWritten = w.form->Settings().homeLatitudeText;
            return true;
        };
        w.form->show();
        w.Edit("homeLatitudeEdit")->setText("52.5");
        leave(w);
        EXPECT_TRUE(w.form->ClosingStepsRan());
        EXPECT_FALSE(w.form->isVisible());
        EXPECT_EQ(settingsWrites, 1);
        EXPECT_EQ(latitudeWritten, "52.5");
        EXPECT_EQ(w.folder.Files(),
                  (std::vector<std::string>{"coverageheat.dat", "kelvadrome1.dat",
                                            "kelvadrome1.hex", "kelvadrome1.max", "rangedays.dat",
                                            "rangeowners.dat", "rangewindows.dat"}));
    }
}

TEST(MainWindow, PlacementIsReadFromTheSettingsFileAndWrittenBackInItsPlace) {
    struct Case {
        const char* before;                // the settings file before start-up ("": none)
        std::vector<const char*> written;  // parts of the file written on close, in order
    };
    const Case cases[] = {
        // No file: the default corner, the section right after the feed's keys.
        {"", {"port=30003\r\n", "[window]\r\ntop=100\r\nleft=100\r\n", "[homestation]"}},
        // Stored in any case and in hexadecimal; a value that is no integer gives the default.
        {"[Window]\r\nTop=$DC\r\nleft=x\r\n", {"[Window]\r\nTop=220\r\nleft=100\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        WindowFixture w;
        if (*c.before != '\0') WriteBytes(w.folder.File(kSettingsFileName), c.before);
        w.form->Core().ReadSettingsFile();
        w.form->ShowSettings();
        // Before the window is shown it reports the position it was placed at.
        w.form->TakeSettingsFromControls();
        ASSERT_TRUE(w.form->Core().WriteSettingsFile());
        const std::string text = ReadBytes(w.folder.File(kSettingsFileName));
        std::size_t last = 0;
        for (const char* part : c.written) {
            const std::size_t at = text.find(part, last);
            ASSERT_NE(at, std::string::npos) << part << "\n" << text;
            last = at;
        }
    }
}

TEST(MainWindow, ClosingSavesThePlotEvenWhenTheSettingsWriteFails) {
    WindowFixture w;
    w.form->Core().Hooks().writeSettings = [] { return false; };
    w.form->Engine().Plot().rangePlot[1][90].distanceNm = 123.5;
    w.form->show();
    EXPECT_TRUE(w.form->close());
    const auto dat = ReadFileBytes(w.folder.File("kelvadrome1.dat"));
    ASSERT_TRUE(dat.has_value());
    EXPECT_EQ(dat->size(), kRangePlotBytes);
    EXPECT_FALSE(w.form->Engine().IntakeSuspended());
}

TEST(MainWindow, ClearAsksFirstAndClearsOnlyOnYes) {
    WindowFixture w;
    RangePlotStore& store = w.form->Engine().Plot();
    store.rangePlot[0][10].distanceNm = 50.0;
    store.texts.modeS = "4CA123";
    w.form->ShowMaxDistance();
    w.prompter.answers = {false};
    w.Item("clearItem")->trigger();
    ASSERT_EQ(w.prompter.shown.size(), 1u);
    EXPECT_EQ(w.prompter.shown[0].text, "Are you sure to clear all plotted data in memory?");
    EXPECT_EQ(w.prompter.shown[0].caption, "Drevanto");
    EXPECT_EQ(store.rangePlot[0][10].distanceNm, 50.0);
    w.prompter.answers = {true};
    w.Item("clearItem")->trigger();
    EXPECT_EQ(store.rangePlot[0][10].distanceNm, 0.0);
    EXPECT_EQ(w.Edit("maxModeSEdit")->text(), "");
}

TEST(MainWindow, AutoSaveMenuMarksAndIndicators) {
    WindowFixture w;
    w.Item("autoSave6HoursItem")->trigger();
    EXPECT_TRUE(w.Item("autoSave6HoursItem")->isChecked());
    EXPECT_FALSE(w.Item("noAutoSaveItem")->isChecked());
    EXPECT_EQ(w.Panel("autoSaveBar", 0), "AUTO 6HRS");
    // Clicking the marked interval item again leaves none marked; the indicator stays.
    w.Item("autoSave6HoursItem")->trigger();
    for (const char* name : {"noAutoSaveItem", "autoSave1HourItem", "autoSave6HoursItem",
                             "autoSave12HoursItem", "autoSave24HoursItem"}) {
        EXPECT_FALSE(w.Item(name)->isChecked()) << name;
    }
    EXPECT_EQ(w.form->Settings().autoInterval, AutoInterval::Unset);
    EXPECT_EQ(w.Panel("autoSaveBar", 0), "AUTO 6HRS");
    w.Item("clearOnAutoSaveItem")->trigger();
    w.Item("autoSavePlotItem")->trigger();
    EXPECT_EQ(w.Panel("autoSaveBar", 1), "");
    EXPECT_EQ(w.Panel("autoSaveBar", 3), "CLR");
    EXPECT_TRUE(w.form->Settings().autoClear);
    EXPECT_FALSE(w.form->Settings().autoSavePlot);
}

TEST(MainWindow, WebTrafficIsShownAsPlainTextFromTheWorkerThread) {
    WindowFixture w;
    const Result<void> started = w.form->StartWebServer(0);
    ASSERT_TRUE(started) << started.message;
    const int port = w.form->WebServerPort();
    ASSERT_GT(port, 0);

    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("GET /?%3Cb%3Ebold%3C/b%3E=1&x=2 HTTP/1.0\r\n\r\n");
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT(
        (socket.waitForReadyRead(50), answer += socket.readAll(),
         socket.state() == QAbstractSocket::UnconnectedState || answer.contains("\r\n\r\n")),
        10000);
    EXPECT_TRUE(answer.startsWith("HTTP/1.0 200") || answer.startsWith("HTTP/1.1 200"))
        << answer.toStdString();

    QLabel* label = w.Find<QLabel>("trafficText");
    QTRY_VERIFY_WITH_TIMEOUT(label->text().endsWith("\n<b>bold</b>=1"), 10000);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST(MainWindow, WebServerReportsATakenPort) {
    WindowFixture first;
    const Result<void> started = first.form->StartWebServer(0);
    ASSERT_TRUE(started) << started.message;
    WindowFixture second;
    const Result<void> refused = second.form->StartWebServer(first.form->WebServerPort());
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.message, "Could not bind socket. Address and port are already in use.");
    EXPECT_EQ(second.form->WebServerPort(), 0);
}

}  // namespace
}  // namespace drevanto::test
