// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MainWindow: the operator's main window, a view of the running station. It builds its controls
// from a table (name, kind, rectangle, text), shows the station's state in them, and turns the
// operator's commands into calls of the Station it owns. The behaviour itself (START/STOP,
// the tick, the saves, the closing steps, the web service) lives in the station.
//
// Controls, menu items and slots are named for what they hold and do; their object names are
// the member names without the trailing underscore (`feedHostEdit`, `exitItem`), and tests find
// them by those names. The table above the class leads from the form's original names to them.

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "MaxDistanceReadout.h"
#include "RangeWindows.h"
#include "Station.h"
#include "StationIndicators.h"
#include "TStatusBar.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;

namespace drevanto {

class FeedLamp;
class RadarDisplay;
class WindowMenu;

// The outside world the window's station uses; all of it must outlive the window.
using WindowPlatform = StationPlatform;

// What the window asks of the program around it.
struct WindowHooks {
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

// The form's original names and what they are here (object names; slots as called):
//
//   Form1 ............. MainWindow            MainMenu1 ......... mainMenu (ui/WindowMenu.h)
//   Edit2 ............. feedHostEdit          Edit1 ............. feedPortEdit
//   Edit3 ............. homeLatitudeEdit      Edit4 ............. homeLongitudeEdit
//   GroupBox1 ......... maxDistanceGroup      Edit10 ............ maxModeSEdit
//   Edit5 ............. maxLatitudeEdit       Edit6 ............. maxLongitudeEdit
//   Edit7 ............. maxAltitudeEdit       Edit8 ............. maxDistanceEdit
//   Edit9 ............. maxTrackEdit          ComboBox1 ......... ignoreBeyondList
//   CheckBox1 ......... logIgnoredCheck       Button1 ........... startStopButton
//   ledbs (TALed) ..... feedLamp (FeedLamp)   Panel1 ............ radarFrame
//   Image1 ............ radarDisplay          tbrange ........... rangeSlider
//   tbalt ............. bandSlider            Label14 ........... rangeScaleLabel
//   Label15 ........... rangeCaption          Label16 ........... bandScaleLabel
//   Label17 ........... bandCaption           GroupBox2 ......... trafficGroup
//   Label20 ........... trafficText           StatusBar1 ........ autoSaveBar
//   StatusBar2 ........ statisticsBar         TSystrayStuff ..... TrayIcon (ui/TrayIcon.h)
//   Unit11 ............ ui/MainWindow         TForm1 ............ MainWindow
//
//   File1 ................. fileMenu               Loadfile1 ............. loadPlotItem
//   Loadplotfilewithname1 . loadPickedPlotItem     Save1 ................. savePlotItem
//   Saveplotfilewithdate1 . saveDatedPlotItem      Saveoutfile1 .......... exportOutlineItem
//   Saveoutfilewithdate1 .. exportDatedOutlineItem ExportKml1 ............ exportKmlItem
//   ExportGeoJson1 ........ exportGeoJsonItem      Loadtheoreticalrange1 . loadTheoreticalRangeItem
//   N1, N5, N6 ............ fileSeparator1..3      Auto1 ................. autoSaveMenu
//   Noautosave1 ........... noAutoSaveItem         Saveevery1hour1 ....... autoSave1HourItem
//   Saveevery6hours1 ...... autoSave6HoursItem     Saveevery12hours1 ..... autoSave12HoursItem
//   Saveevery24hours1 ..... autoSave24HoursItem    Saveplotfile1 ......... autoSavePlotItem
//   SaveOUTfile2 .......... autoSaveOutlineItem    clear2 ................ clearOnAutoSaveItem
//   N2, N4 ................ autoSaveSeparator1..2  Data1 ................. dataMenu
//   Clear1 ................ clearItem              N7 .................... dataSeparator
//   Rejectimplausible1 .... rejectImplausibleItem  View1 ................. viewMenu
//   Sincelastclear1 ....... sinceClearItem         Last24hours1 .......... last24HoursItem
//   Last7days1 ............ last7DaysItem          Exit1 ................. exitItem
//
//   FormCreate ........ the constructor, then RunStartupSequence (app/Application.h)
//   FormCloseQuery .... RunClosingSteps       FormDestroy (tray) ... ~TrayIcon
//   Button1Click ...... StartOrStop           Timer1Timer ....... Tick
//   tbrangeChange ..... ShowDisplayRange      Button2Click ...... AskAndClear
//   Loadfile1Click .... LoadPlot              Loadplotfilewithname1Click ... LoadPickedPlot
//   Save1Click ........ SavePlot              Saveplotfilewithdate1Click ... SaveDatedPlot
//   Saveoutfile1Click . ExportOutline, ExportDatedOutline (the timed export: the station's)
//   SaveOUTfile2Click . WindowMenu (ui/WindowMenu.h), ShowAutoSaveState
//   Clear1Click ....... AskAndClear           Exit1Click ........ Exit
//   ExportKml1Click ... ExportKml             ExportGeoJson1Click ... ExportGeoJson
//   Loadtheoreticalrange1Click ... LoadTheoreticalRange
//   Rejectimplausible1Click ...... ApplyRejectImplausible
//   IdTelnet1, IdHTTPServer1, OpenDialog1, list1, Memo1 and their handlers: the station's
//   feed connection, web service, file dialog, intake and blacklist (station/Station.h)
class MainWindow : public QMainWindow {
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
    explicit MainWindow(const WindowPlatform& platform, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The station the window shows, and short ways to its parts.
    Station& Core() { return *station_; }
    FeedEngine& Engine() { return station_->Engine(); }
    OperatingSettings& Settings() { return station_->Settings(); }
    WindowHooks& Hooks() { return hooks_; }
    bool FeedRunning() const { return station_->FeedRunning(); }
    const std::array<std::int32_t, kRateHistory>& RateHistory() const {
        return station_->RateHistory();
    }
    int HousekeepingCount() const { return station_->HousekeepingCount(); }

    // Starts the flight status web service on `port` (0: any free port); why not when it
    // cannot listen.
    Result<void> StartWebServer(int port) { return station_->StartWebService(port); }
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

    // The operator's commands, forwarding to the station.
    void StartOrStop() { station_->ToggleFeed(); }
    void Tick() { station_->Tick(); }
    void ShowDisplayRange();
    void LoadPlot() { station_->LoadDefaultPlot(); }
    void LoadPickedPlot() { station_->LoadPickedPlot(); }
    void SavePlot() { station_->SaveDefaultPlot(); }
    void SaveDatedPlot() { station_->SaveDatedPlot(); }
    void ExportOutline() { station_->ExportPlainOutline(); }
    void ExportDatedOutline() { station_->ExportDatedOutline(); }
    void AskAndClear() { station_->AskAndClear(); }
    void ExportKml() { ExportMap(MapFormat::Kml); }
    void ExportGeoJson() { ExportMap(MapFormat::GeoJson); }
    void LoadTheoreticalRange() { PickTheoreticalRange(); }
    // Asks for a file name through the save dialog (the feed's intake held meanwhile) and has
    // the station write the map export there; true when written.
    bool ExportMap(MapFormat format);
    // Asks for an "upintheair.json" through the open dialog (intake held) and has the station
    // load it, keeping a copy in the data folder; true when loaded.
    bool PickTheoreticalRange();
    void ApplyRejectImplausible();
    // Exit: closes the window, so the closing steps run as for any close; the program ends.
    void Exit();
    // The closing steps; always allows the close.
    bool RunClosingSteps();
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

    // The plot the radar display shows: since the last clear, or a rolling window.
    void ChooseShownPlot(RangeWindowChoice choice);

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
    void BindStation();
    // Gives every control whose texts would be cut at the window font a font size at which
    // they fit its fixed rectangle.
    void FitTexts();
    void ShowAutoSavePanels();
    // The autosave menu's marks and the panels from the station's autosave state.
    void ShowAutoSaveState();
    void ShowFeedRunning(bool running);
    void RedrawRadar();
    void ShowTheoreticalRange();

    Station* station_ = nullptr;  // owned as a Qt child
    WindowHooks hooks_;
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
    QLineEdit* feedPortEdit_ = nullptr;                // port
    QLineEdit* feedHostEdit_ = nullptr;                // host
    QLineEdit* homeLatitudeEdit_ = nullptr;            // home latitude
    QLineEdit* homeLongitudeEdit_ = nullptr;           // home longitude
    std::unique_ptr<MaxDistanceReadout> maxDistance_;  // the max distance group's boxes
    QComboBox* ignoreBeyondList_ = nullptr;
    QCheckBox* logIgnoredCheck_ = nullptr;
    QPushButton* startStopButton_ = nullptr;
    FeedLamp* feedLamp_ = nullptr;
    RadarDisplay* radarDisplay_ = nullptr;
    QSlider* rangeSlider_ = nullptr;
    QSlider* bandSlider_ = nullptr;
    QLabel* rangeCaption_ = nullptr;
    QLabel* trafficText_ = nullptr;
    TStatusBar* autoSaveBar_ = nullptr;
    TStatusBar* statisticsBar_ = nullptr;
    std::unique_ptr<WindowMenu> menu_;
    AutoSavePanels autoPanels_;
    RangeWindowChoice shownChoice_;
    RangePlot shownPlot_{};  // the rolling window the radar draws (rebuilt at each tick)
};

}  // namespace drevanto
