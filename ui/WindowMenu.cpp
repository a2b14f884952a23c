// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowMenu.h"

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "MainWindow.h"

namespace drevanto {

namespace {

// The menu items of the File menu, in order; a null name is a separator.
struct MenuRow {
    const char* name;
    const char* caption;
    void (MainWindow::*handler)();
};

}  // namespace

WindowMenu::WindowMenu(MainWindow& window, Station& station) : window_(window), station_(station) {
    QMenuBar* bar = window_.menuBar();
    bar->setObjectName(QStringLiteral("mainMenu"));
    BuildFileMenu(bar);
    BuildAutoSaveMenu(bar);
    BuildDataMenu(bar);
    BuildViewMenu(bar);

    // The top-level item is itself the command.
    QAction* exitItem = bar->addAction(QStringLiteral("&Exit"));
    exitItem->setObjectName(QStringLiteral("exitItem"));
    QObject::connect(exitItem, &QAction::triggered, &window_, &MainWindow::Exit);
}

void WindowMenu::BuildFileMenu(QMenuBar* bar) {
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    const MenuRow fileItems[] = {
        {"loadPlotItem", "&Load plot file (default)", &MainWindow::LoadPlot},
        {"loadPickedPlotItem", "L&oad plot file with date", &MainWindow::LoadPickedPlot},
        {"savePlotItem", "&Save plot file (default)", &MainWindow::SavePlot},
        {"saveDatedPlotItem", "Sa&ve plot file with date", &MainWindow::SaveDatedPlot},
        {"fileSeparator1", nullptr, nullptr},
        {"exportOutlineItem", "&Save \"OUT\" file", &MainWindow::ExportOutline},
        {"exportDatedOutlineItem", "Save \"OUT\" &file with date", &MainWindow::ExportDatedOutline},
        {"fileSeparator2", nullptr, nullptr},
        {"exportKmlItem", "Export map as &KML...", &MainWindow::ExportKml},
        {"exportGeoJsonItem", "Export map as &GeoJSON...", &MainWindow::ExportGeoJson},
        {"fileSeparator3", nullptr, nullptr},
        {"loadTheoreticalRangeItem", "Load theoretical range...",
         &MainWindow::LoadTheoreticalRange},
    };
    for (const MenuRow& row : fileItems) {
        if (row.caption == nullptr) {
            file->addSeparator()->setObjectName(QString::fromLatin1(row.name));
            continue;
        }
        QObject::connect(
            AddMenuItem(file, QString::fromUtf8(row.caption), QString::fromLatin1(row.name)),
            &QAction::triggered, &window_, row.handler);
    }
}

void WindowMenu::BuildAutoSaveMenu(QMenuBar* bar) {
    QMenu* autoMenu = bar->addMenu(QStringLiteral("AutoSave"));
    autoMenu->setObjectName(QStringLiteral("autoSaveMenu"));
    const std::array<std::pair<const char*, const char*>, 5> intervals = {{
        {"No auto save", "noAutoSaveItem"},
        {"Save every 1 hour", "autoSave1HourItem"},
        {"Save every 6 hours", "autoSave6HoursItem"},
        {"Save every 12 hours", "autoSave12HoursItem"},
        {"Save every 24 hours", "autoSave24HoursItem"},
    }};
    // The five interval items are radio items of one group; the group allows none marked,
    // as the autosave model does.
    intervalGroup_ = new QActionGroup(&window_);
    intervalGroup_->setObjectName(QStringLiteral("AutoIntervalGroup"));
    intervalGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        QAction* item = AddMenuItem(autoMenu, QString::fromLatin1(intervals[i].first),
                                    QString::fromLatin1(intervals[i].second));
        item->setCheckable(true);
        intervalGroup_->addAction(item);
        intervalItems_[i] = item;
    }
    autoMenu->addSeparator()->setObjectName(QStringLiteral("autoSaveSeparator1"));
    autoSavePlotItem_ = AddMenuItem(autoMenu, QStringLiteral("Save plot file with date/time"),
                                    QStringLiteral("autoSavePlotItem"));
    autoSaveOutlineItem_ = AddMenuItem(autoMenu, QStringLiteral("Save \"OUT\" file with date/time"),
                                       QStringLiteral("autoSaveOutlineItem"));
    autoMenu->addSeparator()->setObjectName(QStringLiteral("autoSaveSeparator2"));
    clearOnAutoSaveItem_ = AddMenuItem(autoMenu, QStringLiteral("Clear data on AutoSave"),
                                       QStringLiteral("clearOnAutoSaveItem"));
    for (QAction* item : {autoSavePlotItem_, autoSaveOutlineItem_, clearOnAutoSaveItem_})
        item->setCheckable(true);
    for (QAction* item : autoMenu->actions()) {
        if (item->isSeparator()) continue;
        // The mark is kept in the station's settings; the radio group's rule (clicking the
        // marked interval item leaves none marked) is ClickedInterval's, and Qt's own toggle
        // is undone by ShowAutoSaveMarks.
        QObject::connect(item, &QAction::triggered, &window_,
                         [this, item] { OnAutoSaveItemClicked(item); });
    }
}

void WindowMenu::BuildDataMenu(QMenuBar* bar) {
    QMenu* data = bar->addMenu(QStringLiteral("&Data"));
    data->setObjectName(QStringLiteral("dataMenu"));
    QObject::connect(AddMenuItem(data, QStringLiteral("&Clear"), QStringLiteral("clearItem")),
                     &QAction::triggered, &window_, &MainWindow::AskAndClear);
    data->addSeparator()->setObjectName(QStringLiteral("dataSeparator"));
    rejectImplausibleItem_ = AddMenuItem(data, QStringLiteral("Reject implausible positions"),
                                         QStringLiteral("rejectImplausibleItem"));
    rejectImplausibleItem_->setCheckable(true);
    QObject::connect(rejectImplausibleItem_, &QAction::triggered, &window_,
                     &MainWindow::ApplyRejectImplausible);
}

// What the radar display shows.
void WindowMenu::BuildViewMenu(QMenuBar* bar) {
    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("viewMenu"));
    viewGroup_ = new QActionGroup(&window_);
    viewGroup_->setObjectName(QStringLiteral("ShownPlotGroup"));
    struct ViewRow {
        const char* name;
        const char* caption;
        RangeWindowChoice choice;
    };
    for (const ViewRow& row :
         {ViewRow{"sinceClearItem", "Since last clear", RangeWindowChoice::SinceClear},
          ViewRow{"last24HoursItem", "Last 24 hours", RangeWindowChoice::Last24Hours},
          ViewRow{"last7DaysItem", "Last 7 days", RangeWindowChoice::Last7Days}}) {
        QAction* item =
            AddMenuItem(view, QString::fromLatin1(row.caption), QString::fromLatin1(row.name));
        item->setCheckable(true);
        item->setChecked(row.choice == RangeWindowChoice::SinceClear);
        viewGroup_->addAction(item);
        const RangeWindowChoice choice = row.choice;
        QObject::connect(item, &QAction::triggered, &window_,
                         [this, choice] { window_.ChooseShownPlot(choice); });
    }
}

QAction* WindowMenu::AddMenuItem(QMenu* menu, const QString& caption, const QString& name) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(name);
    return item;
}

void WindowMenu::LockIntervals(bool running) {
    for (QAction* item : intervalItems_) item->setEnabled(!running);
}

void WindowMenu::ShowRejectImplausible(bool on) {
    rejectImplausibleItem_->setChecked(on);
}

bool WindowMenu::RejectImplausibleMarked() const {
    return rejectImplausibleItem_->isChecked();
}

void WindowMenu::ShowAutoSaveMarks(const OperatingSettings& settings) {
    const std::array<AutoInterval, 5> intervals = {AutoInterval::None, AutoInterval::Hour1,
                                                   AutoInterval::Hours6, AutoInterval::Hours12,
                                                   AutoInterval::Hours24};
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        intervalItems_[i]->setChecked(settings.autoInterval == intervals[i]);
    }
    autoSavePlotItem_->setChecked(settings.autoSavePlot);
    autoSaveOutlineItem_->setChecked(settings.autoSaveOut);
    clearOnAutoSaveItem_->setChecked(settings.autoClear);
}

void WindowMenu::OnAutoSaveItemClicked(QAction* item) {
    const std::array<AutoInterval, 5> intervals = {AutoInterval::None, AutoInterval::Hour1,
                                                   AutoInterval::Hours6, AutoInterval::Hours12,
                                                   AutoInterval::Hours24};
    const OperatingSettings& settings = station_.Settings();
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        if (item == intervalItems_[i]) {
            station_.SetAutoInterval(ClickedInterval(settings.autoInterval, intervals[i]));
        }
    }
    if (item == autoSavePlotItem_) station_.SetAutoSavePlot(!settings.autoSavePlot);
    if (item == autoSaveOutlineItem_) station_.SetAutoSaveOut(!settings.autoSaveOut);
    if (item == clearOnAutoSaveItem_) station_.SetAutoClear(!settings.autoClear);
    // Qt's own toggle is undone even when the model changed nothing.
    ShowAutoSaveMarks(settings);
}

}  // namespace drevanto
