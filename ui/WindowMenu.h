// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// WindowMenu: the main window's menu bar. File (plot files, outline exports, map exports, the
// theoretical range), AutoSave (interval, what is saved, clearing), Data (Clear, the
// plausibility gate), View (the plot the radar shows) and the top-level Exit command. Each
// item's object name tells its job (loadPlotItem, autoSave6HoursItem, exitItem, ...). The
// commands are the window's; the AutoSave choices go to the station, whose settings the marks
// show.

#include <QAction>
#include <array>

class QActionGroup;
class QMenu;
class QMenuBar;

namespace drevanto {

class MainWindow;
class Station;
struct OperatingSettings;

class WindowMenu {
  public:
    // Builds the menu bar of `window` and connects its items to the window's commands and to
    // `station`; both must outlive the menu.
    WindowMenu(MainWindow& window, Station& station);

    // The AutoSave marks from the settings.
    void ShowAutoSaveMarks(const OperatingSettings& settings);
    // The interval items are locked while the feed runs.
    void LockIntervals(bool running);
    // The plausibility gate's mark.
    void ShowRejectImplausible(bool on);
    bool RejectImplausibleMarked() const;

  private:
    void BuildFileMenu(QMenuBar* bar);
    void BuildAutoSaveMenu(QMenuBar* bar);
    void BuildDataMenu(QMenuBar* bar);
    void BuildViewMenu(QMenuBar* bar);
    // An item of `menu` with its caption and object name.
    static QAction* AddMenuItem(QMenu* menu, const QString& caption, const QString& name);
    // A click on an AutoSave item: the station's choice changes, and the marks show it (Qt's
    // own toggle is undone even when the choice did not change).
    void OnAutoSaveItemClicked(QAction* item);

    MainWindow& window_;
    Station& station_;
    std::array<QAction*, 5> intervalItems_{};  // owned by the menus
    QActionGroup* intervalGroup_ = nullptr;
    QAction* autoSavePlotItem_ = nullptr;
    QAction* autoSaveOutlineItem_ = nullptr;
    QAction* clearOnAutoSaveItem_ = nullptr;
    QAction* rejectImplausibleItem_ = nullptr;
    QActionGroup* viewGroup_ = nullptr;
};

}  // namespace drevanto
