// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TrayIcon: it owns the notification-area icon that stands in for the
// minimised program: a left click (or double click) on the icon brings the main window back
// and takes the icon away. The icon has the tooltip "Drevanto" and no menu.
//
// Where the desktop has no notification area (QSystemTrayIcon::isSystemTrayAvailable() is
// false: bare X servers, some Wayland desktops), minimising leaves the window minimised
// normally, so the operator can always bring it back from the task bar.

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>

class QWidget;

namespace drevanto {

// The program's icon: a 32 x 32 picture in 16 colours (a radar scope), used for the window
// and the tray.
QIcon ProgramIcon();

class TrayIcon : public QObject {
    Q_OBJECT

  public:
    // `mainWindow` must outlive this object. `trayAvailable` tells whether the desktop has a
    // notification area right now (tests replace it).
    explicit TrayIcon(QWidget& mainWindow,
                      std::function<bool()> trayAvailable = &QSystemTrayIcon::isSystemTrayAvailable,
                      QObject* parent = nullptr);
    // FormDestroy: no dead icon stays in the notification area.
    ~TrayIcon() override;

    // Adds the icon unless it is present already.
    void TaskBarAddIcon();
    // Removes the icon if it is present.
    void TaskBarRemoveIcon();
    // The icon-present flag: true exactly while the icon is in the notification area.
    bool IconPresent() const { return iconPresent_; }

    // The minimise hook: puts the icon up and hides the minimised main window, but only where
    // a notification area exists. Returns whether the window went to the tray.
    bool Minimise();
    // Brings the main window back (normal state, visible, in front) and removes the icon.
    void Restore();

    QSystemTrayIcon& Icon() { return icon_; }

  public slots:
    // The icon's notifications: a left click (Trigger) or a double click restores; every other
    // reason (context menu, middle click) is ignored.
    void OnActivated(QSystemTrayIcon::ActivationReason reason);

  private:
    QWidget& mainWindow_;
    std::function<bool()> trayAvailable_;
    QSystemTrayIcon icon_;
    bool iconPresent_ = false;
};

}  // namespace drevanto
