// SPDX-License-Identifier: GPL-3.0-or-later
// The tray icon: minimising goes to the notification area only where one exists, and the
// icon's left click brings the window back.
#include <gtest/gtest.h>

#include <QTest>

#include "TrayIcon.h"
#include "WindowTestSupport.h"

namespace drevanto::test {
namespace {

struct TrayFixture : WindowFixture {
    bool available = true;
    TrayIcon tray{*form, [this] { return available; }};
    TrayFixture() {
        form->Hooks().minimise = [this] { return tray.Minimise(); };
        form->show();
    }
};

TEST(Tray, MinimiseHidesTheWindowAndPutsUpOneIcon) {
    TrayFixture t;
    EXPECT_FALSE(t.tray.IconPresent());
    EXPECT_EQ(t.tray.Icon().toolTip(), "Drevanto");
    EXPECT_EQ(t.tray.Icon().contextMenu(), nullptr);
    t.form->showMinimized();
    QTRY_VERIFY(t.tray.IconPresent());
    QTRY_VERIFY(!t.form->isVisible());
    // A second minimise event adds no second icon.
    EXPECT_TRUE(t.tray.Minimise());
    EXPECT_TRUE(t.tray.IconPresent());
}

TEST(Tray, OnlyALeftClickOrDoubleClickRestores) {
    TrayFixture t;
    ASSERT_TRUE(t.tray.Minimise());
    for (auto reason :
         {QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown}) {
        emit t.tray.Icon().activated(reason);
        EXPECT_TRUE(t.tray.IconPresent());
        EXPECT_FALSE(t.form->isVisible());
    }
    emit t.tray.Icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(t.tray.IconPresent());
    EXPECT_TRUE(t.form->isVisible());
    EXPECT_FALSE(t.form->isMinimized());

    ASSERT_TRUE(t.tray.Minimise());
    emit t.tray.Icon().activated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(t.tray.IconPresent());
    EXPECT_TRUE(t.form->isVisible());
}

TEST(Tray, WithoutANotificationAreaTheWindowMinimisesNormally) {
    TrayFixture t;
    t.available = false;
    int asked = 0;
    t.form->Hooks().minimise = [&] {
        ++asked;
        return t.tray.Minimise();
    };
    t.form->showMinimized();
    // The window asks its hook right after the state change; the tray declines.
    QTRY_COMPARE(asked, 1);
    EXPECT_FALSE(t.tray.IconPresent());
    EXPECT_TRUE(t.form->isVisible());
    EXPECT_TRUE(t.form->isMinimized());
}

TEST(Tray, EndingTheProgramRemovesThePresentIcon) {
    WindowFixture w;
    auto tray = std::make_unique<TrayIcon>(*w.form, [] { return true; });
    tray->TaskBarAddIcon();
    tray->TaskBarAddIcon();
    EXPECT_TRUE(tray->IconPresent());
    tray->TaskBarRemoveIcon();
    EXPECT_FALSE(tray->IconPresent());
    tray->TaskBarRemoveIcon();  // absent: nothing happens
    EXPECT_FALSE(tray->IconPresent());
    tray.reset();
}

}  // namespace
}  // namespace drevanto::test
