// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TForm1: the operator's main window, a view of the running station. It builds its controls
// from a table (name, kind, rectangle, text), shows the station's state in them, and turns the
// operator's commands into calls of the Station it owns. The behaviour itself (START/STOP,
// the tick, the saves, the closing steps, the web service) lives in the station.
//
// Control names are the widgets' object names (Edit1..Edit10, ComboBox1, CheckBox1, Button1,
// ledbs, Image1, tbrange, tbalt, Label14..Label17, Label20, StatusBar1, StatusBar2) and the
// menu items' QAction object names (Loadfile1, Saveoutfile1, Noautosave1, Exit1, ...), so tests
// and the operator's documentation speak of the same things. The handlers keep the names of
// the control and the event (Button1Click, Timer1Timer, ...) and forward to the station.

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "RangeWindows.h"
#include "Station.h"
#include "StationIndicators.h"
#include "TStatusBar.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QSlider;
class QTimer;

namespace drevanto {

class RadarDisplay;
class TALed;

// The outside world the window's station uses; all of it must outlive the window.
using FormPlatform = StationPlatform;

// What the window asks of the program around it.
struct FormHooks {
    // The minimise hook, once start-up has installed it: true when the window went to the
    // tray, false when it stays minimised normally.
    std::function<bool()> minimise;
};

// The widest statistics line the window must show whole: a five-digit rate and both counts
// at their widest short form.
QString WidestStatisticsText();

// The largest pixel size, from `font`'s own down to a floor of 6, at which every one of
// `texts` is at most `width` pixels wide.
int FittingPixelSize(const QFont& font, const QStringList& texts, int width);

// Where a window whose frame has `frame` size and wants its top left corner at `wanted` goes
// so that all of it lies on `area` (a screen's available area), moved as little as possible;
// a window larger than the area keeps its top left corner on it. An empty area changes
// nothing.
QPoint OnScreenPosition(QPoint wanted, QSize frame, const QRect& area);

class TForm1 : public QMainWindow {
    Q_OBJECT

  public:
    static constexpr int kClientWidth = 448;
    static constexpr int kClientHeight = 427;
    static constexpr int kRateHistory = Station::kRateHistory;
    // How long a shown window waits for the window manager's frame before its placement is
    // taken as final.
    static constexpr int kPlacementWaitMs = 2000;
    static constexpr int kPlacementCheckMs = 20;

    // Creates every control in its initial state and the station (with its flight table, feed
    // client and one-second timer). The web service is started separately (StartWebServer).
    explicit TForm1(const FormPlatform& platform, QWidget* parent = nullptr);
    ~TForm1() override;

    // The station the window shows, and short ways to its parts.
    Station& Core() { return *station_; }
    FeedEngine& Engine() { return station_->Engine(); }
    OperatingSettings& Settings() { return station_->Settings(); }
    FormHooks& Hooks() { return hooks_; }
    bool FeedRunning() const { return station_->FeedRunning(); }
    const std::array<std::int32_t, kRateHistory>& RateHistory() const {
        return station_->RateHistory();
    }
    int HousekeepingCount() const { return station_->HousekeepingCount(); }

    // Starts the flight status web service on `port` (0: any free port). False with the
    // message when it cannot listen.
    bool StartWebServer(int port, std::string& errorMessage) {
        return station_->StartWebService(port, errorMessage);
    }
    // The port the web service listens on, 0 when it does not run.
    int WebServerPort() const { return station_->WebServicePort(); }
    // Shows a web service port other than the usual 30080 (given, or picked by the system):
    // in the caption of the traffic box and in the second panel of the upper status bar.
    void ShowWebPort(int port);

    // Start-up: puts the operating settings into the controls (host, window position, home
    // position, filter and log choice, track bars with the range caption, autosave marks with
    // their indicators). The port box is filled separately, as the last step of start-up.
    void ShowSettings();
    void ShowFeedPort();
    // The "Max distance" read-outs from the store's texts.
    void ShowMaxDistance();
    // Copies the controls' current values (and the window position) into the settings record,
    // as the settings write on close needs them.
    void TakeSettingsFromControls();

    // Handlers (named after the control and the event), forwarding to the station.
    void Button1Click() { station_->ToggleFeed(); }
    void Timer1Timer() { station_->Tick(); }
    void tbrangeChange();
    void Loadfile1Click() { station_->LoadDefaultPlot(); }
    void Loadplotfilewithname1Click() { station_->LoadPickedPlot(); }
    void Save1Click() { station_->SaveDefaultPlot(); }
    void Saveplotfilewithdate1Click() { station_->SaveDatedPlot(); }
    void SaveoutfilePlainClick() { station_->ExportPlainOutline(); }
    void SaveoutfileDatedClick() { station_->ExportDatedOutline(); }
    void Clear1Click() { station_->AskAndClear(); }
    void ExportKml1Click() { ExportMap(MapFormat::Kml); }
    void ExportGeoJson1Click() { ExportMap(MapFormat::GeoJson); }
    void Loadtheoreticalrange1Click() { PickTheoreticalRange(); }
    // Asks for a file name through the save dialog (the feed's intake held meanwhile) and has
    // the station write the map export there; true when written.
    bool ExportMap(MapFormat format);
    // Asks for an "upintheair.json" through the open dialog (intake held) and has the station
    // load it, keeping a copy in the data folder; true when loaded.
    bool PickTheoreticalRange();
    void Rejectimplausible1Click();
    void Exit1Click();
    // The closing steps; always allows the close.
    bool FormCloseQuery();
    // Whether the closing steps have run, and whether every file was written then.
    bool ClosingStepsRan() const { return closing_; }
    bool ClosingStepsSaved() const { return closingSaved_; }
    // What could not be written by the closing steps ("plot file not written", ...).
    const QStringList& ClosingFailures() const { return closingFailures_; }

    // Puts the window's top left corner (its frame's, as the settings keep it) at `position`,
    // moved as little as needed to show the whole window on the available area of the screen
    // it lies on (or the nearest one). Before the window is shown the position is applied
    // when it is, once the window manager's frame is known.
    void PlaceWindow(QPoint position);
    // Where the window's frame is, as the settings keep it: the position placed last until
    // the window has been shown and placed, the frame's position afterwards.
    QPoint WindowPosition() const;

    // The menu item of an object name, for the start-up and tests.
    QAction* Action(const QString& objectName) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

    void changeEvent(QEvent* event) override;

  private:
    // The client area and its controls, in these steps.
    void BuildControls();
    // Makes the controls of the table; returns the radar's panel.
    QWidget* MakeControls(QWidget* client);
    void FindControls(QWidget* client);
    // Lists, button, radar, track bars, captions and status bars as the window starts.
    void SetUpControls(QWidget* client, QWidget* radarPanel);
    // Keeps the settings record in step with the boxes the operator edits.
    void FollowEditedSettings();
    // The menu bar, one menu each.
    void BuildMenu();
    void BuildFileMenu(QMenuBar* bar);
    void BuildAutoSaveMenu(QMenuBar* bar);
    void BuildDataMenu(QMenuBar* bar);
    void BuildViewMenu(QMenuBar* bar);
    void BindStation();
    // Gives every control whose texts would be cut at the window font a font size at which
    // they fit its fixed rectangle.
    void FitTexts();
    QAction* AddMenuItem(QMenu* menu, const QString& caption, const QString& name);
    void ShowAutoSaveMarks();
    void ShowAutoSavePanels();
    // The autosave menu's marks and the panels from the station's autosave state.
    void ShowAutoSaveState();
    void ShowFeedRunning(bool running);
    void OnAutoSaveItemClicked(QAction* item);
    void RedrawRadar();
    void ShowTheoreticalRange();
    // The plot the radar display shows: since the last clear, or a rolling window.
    void ChooseShownPlot(RangeWindowChoice choice);

    Station* station_ = nullptr;  // owned as a Qt child
    FormHooks hooks_;
    bool closing_ = false;
    bool closingSaved_ = true;
    QStringList closingFailures_;
    QPoint wantedPosition_;
    bool placementPending_ = false;     // the wanted position waits for the frame to be known
    QTimer* placementTimer_ = nullptr;  // owned as a Qt child
    int placementChecks_ = 0;
    void CheckPlacement();
    void FinishPlacement();

    // Controls (owned by Qt parents).
    QLineEdit* Edit1 = nullptr;   // port
    QLineEdit* Edit2 = nullptr;   // host
    QLineEdit* Edit3 = nullptr;   // home latitude
    QLineEdit* Edit4 = nullptr;   // home longitude
    QLineEdit* Edit5 = nullptr;   // max distance latitude
    QLineEdit* Edit6 = nullptr;   // max distance longitude
    QLineEdit* Edit7 = nullptr;   // altitude
    QLineEdit* Edit8 = nullptr;   // distance
    QLineEdit* Edit9 = nullptr;   // track
    QLineEdit* Edit10 = nullptr;  // Mode-S id
    QComboBox* ComboBox1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    TALed* ledbs = nullptr;
    RadarDisplay* Image1 = nullptr;
    QSlider* tbrange = nullptr;
    QSlider* tbalt = nullptr;
    QLabel* Label15 = nullptr;
    QLabel* Label20 = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    TStatusBar* StatusBar2 = nullptr;
    std::array<QAction*, 5> intervalItems_{};
    QActionGroup* intervalGroup_ = nullptr;
    QAction* Saveplotfile1 = nullptr;
    QAction* SaveOUTfile2 = nullptr;
    QAction* clear2 = nullptr;
    QAction* Rejectimplausible1 = nullptr;
    QActionGroup* viewGroup_ = nullptr;
    AutoSavePanels autoPanels_;
    RangeWindowChoice shownChoice_;
    RangePlot shownPlot_{};  // the rolling window the radar draws (rebuilt at each tick)
};

}  // namespace drevanto
