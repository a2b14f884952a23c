// SPDX-License-Identifier: GPL-3.0-or-later
// The range commands of the menu: which plot the radar shows (View), the plausibility gate
// (Data), the map exports and the theoretical range (File).
#include <gtest/gtest.h>

#include <QActionGroup>
#include <cmath>
#include <nlohmann/json.hpp>

#include "RadarDisplay.h"
#include "RangeWindows.h"
#include "TheoreticalRange.h"
#include "WindowTestSupport.h"

namespace drevanto::test {
namespace {

TEST(RangeMenu, ViewItemsPickThePlotTheRadarDraws) {
    WindowFixture w;
    const std::int64_t now = w.clock.UnixNow();
    // The store holds one entry, the last day another, the last week a third.
    w.form->Engine().Plot().rangePlot[0][45].distanceNm = 100.0;
    w.form->Engine().Windows().Enter(now - 3 * 24 * 3600, 2, 200, 150.0, 50.0, 3.0);
    w.form->Engine().Windows().Enter(now, 1, 90, 80.0, 52.0, 7.0);
    RadarDisplay* radar = w.Find<RadarDisplay>("radarDisplay");

    struct Case {
        const char* item;
        RangeWindowChoice choice;
    };
    for (const Case& c : {Case{"last24HoursItem", RangeWindowChoice::Last24Hours},
                          Case{"last7DaysItem", RangeWindowChoice::Last7Days},
                          Case{"sinceClearItem", RangeWindowChoice::SinceClear}}) {
        SCOPED_TRACE(c.item);
        w.Item(c.item)->trigger();
        EXPECT_TRUE(w.Item(c.item)->isChecked());
        EXPECT_EQ(w.Item(c.item)->actionGroup()->checkedAction(), w.Item(c.item));
        w.form->Tick();
        EXPECT_EQ(radar->Image(), RenderRadar(w.form->Core().PlotFor(c.choice), 240, 4));
    }
    // The three pictures differ: each item shows its own plot.
    EXPECT_NE(RenderRadar(w.form->Core().PlotFor(RangeWindowChoice::Last24Hours), 240, 4),
              RenderRadar(w.form->Core().PlotFor(RangeWindowChoice::Last7Days), 240, 4));
    EXPECT_NE(RenderRadar(w.form->Core().PlotFor(RangeWindowChoice::Last24Hours), 240, 4),
              RenderRadar(w.form->Engine().Plot().rangePlot, 240, 4));
}

TEST(RangeMenu, RejectImplausibleTurnsTheGateOnAndOffAndIsShownFromTheSettings) {
    WindowFixture w;
    QAction* item = w.Item("rejectImplausibleItem");
    EXPECT_FALSE(w.form->Engine().RejectImplausible());
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(w.form->Engine().RejectImplausible());
    EXPECT_TRUE(w.form->Core().RejectImplausible());
    item->trigger();
    EXPECT_FALSE(w.form->Engine().RejectImplausible());

    // Start-up shows the choice read from the settings file.
    WriteBytes(w.folder.File("kelvadrome.ini"), "[filter]\r\nrejectimplausible=1\r\n");
    w.form->Core().ReadSettingsFile();
    w.form->ShowSettings();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(w.form->Engine().RejectImplausible());
}

TEST(RangeMenu, MapExportItemsAskForTheFileAndWriteIt) {
    WindowFixture w;
    for (int degree = 0; degree < 360; degree += 30) {
        const double a = degree * 3.14159265358979 / 180.0;
        w.form->Engine().Plot().rangePlot[3][degree] =
            RangeEntry{120.0, 52.0 + 2.0 * std::cos(a), 5.0 + 3.0 * std::sin(a)};
    }
    w.dialog.savePick = w.folder.File("coverage.kml");
    w.Item("exportKmlItem")->trigger();
    w.dialog.savePick = w.folder.File("coverage.geojson");
    w.Item("exportGeoJsonItem")->trigger();
    ASSERT_EQ(w.dialog.saveRequests.size(), 2u);
    EXPECT_EQ(w.dialog.saveRequests[0].defaultExtension, "kml");
    EXPECT_EQ(w.dialog.saveRequests[1].defaultExtension, "geojson");
    EXPECT_NE(ReadBytes(w.folder.File("coverage.kml")).find("<Polygon>"), std::string::npos);
    EXPECT_NE(ReadBytes(w.folder.File("coverage.geojson")).find("\"Polygon\""), std::string::npos);
    EXPECT_TRUE(w.prompter.shown.empty());
}

TEST(RangeMenu, MapExportsGoWhereTheSaveDialogSaysAndNowhereWhenCancelled) {
    struct Case {
        MapFormat format;
        const char* name;
        const char* begins;
        const char* extension;
    };
    for (const Case& c : {Case{MapFormat::Kml, "range.kml", "<?xml", "kml"},
                          Case{MapFormat::GeoJson, "range.geojson", "{", "geojson"}}) {
        SCOPED_TRACE(c.name);
        WindowFixture f;
        for (int degree = 0; degree < 360; degree += 90) {
            f.form->Engine().Plot().rangePlot[1][degree] = RangeEntry{60.0, 53.3, 4.8};
        }
        // Cancelled: nothing written.
        EXPECT_FALSE(f.form->ExportMap(c.format));
        ASSERT_EQ(f.dialog.saveRequests.size(), 1u);
        EXPECT_EQ(f.dialog.saveRequests[0].defaultExtension, c.extension);
        EXPECT_EQ(f.dialog.saveRequests[0].initialFolder, f.folder.Path() + "outlines/");
        EXPECT_EQ(f.folder.Files(), std::vector<std::string>{});
        f.dialog.savePick = f.folder.File(c.name);
        ASSERT_TRUE(f.form->ExportMap(c.format));
        const std::string text = ReadBytes(f.folder.File(c.name));
        EXPECT_EQ(text.rfind(c.begins, 0), 0u) << text.substr(0, 80);
        EXPECT_FALSE(f.form->Engine().IntakeSuspended());
        if (c.format == MapFormat::GeoJson) {
            const nlohmann::json doc = nlohmann::json::parse(text);
            EXPECT_EQ(doc["type"], "FeatureCollection");
        }
    }
}

TEST(RangeMenu, LoadedTheoreticalRangeIsDrawnAsRings) {
    WindowFixture w;
    w.Edit("homeLatitudeEdit")->setText("52.3");
    w.Edit("homeLongitudeEdit")->setText("4.8");
    ScratchFolder elsewhere;
    WriteBytes(
        elsewhere.File("upintheair.json"),
        R"({"rings":[{"alt":3048,"points":[[53.3,4.8],[52.3,6.4],[51.3,4.8],[52.3,3.2]]}]})");
    w.dialog.pick = elsewhere.File("upintheair.json");
    w.Item("loadTheoreticalRangeItem")->trigger();
    EXPECT_TRUE(w.prompter.shown.empty());
    ASSERT_EQ(w.dialog.requests.size(), 1u);
    EXPECT_EQ(w.dialog.requests[0].initialFolder, w.folder.Path());
    EXPECT_FALSE(w.form->Engine().IntakeSuspended()) << "the intake goes on after the dialog";
    RadarDisplay* radar = w.Find<RadarDisplay>("radarDisplay");
    ASSERT_EQ(radar->TheoreticalRings().size(), 1u);
    EXPECT_EQ(radar->TheoreticalRings()[0].nm, w.form->Core().Theoretical().rings[0].nm);
    EXPECT_NEAR(radar->TheoreticalRings()[0].nm[0], 60.0, 0.1);
    EXPECT_TRUE(FileExists(w.folder.File(kTheoreticalFileName)));
}

}  // namespace
}  // namespace drevanto::test
