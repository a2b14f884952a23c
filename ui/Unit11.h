#pragma once
// TForm1: the operator's main window. It shows the operating settings and the state of the
// feed, the range plot and the web service, and turns the operator's commands into calls of
// the logic objects it owns (the feed engine with the flight table and the range plot store,
// the autosave schedule, the feed client, the web server). The behaviour itself lives in
// those objects; the window binds and delegates.
//
// Control names are the widgets' object names (Edit1..Edit10, ComboBox1, CheckBox1, Button1,
// ledbs, Image1, tbrange, tbalt, Label14..Label17, Label20, StatusBar1, StatusBar2) and the
// menu items' QAction object names (Loadfile1, Saveoutfile1, Noautosave1, Exit1, ...), so tests
// and the operator's documentation speak of the same things.
//
// Everything runs on the user-interface thread; only the web server's traffic label text
// arrives from worker threads, and it is handed over with a queued call.

#include <QFrame>
#include <QMainWindow>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AutoSave.h"
#include "FeedEngine.h"
#include "OperatingSettings.h"
#include "OutlineExport.h"
#include "Platform.h"
#include "SafeFile.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;

namespace drevanto {

class FlightStatusServer;
class RadarDisplay;
class TALed;
class TelnetFeedClient;

// The outside world the window uses; all of it must outlive the window.
struct FormPlatform {
    const Clock& clock;
    const RegionalFormat& format;
    Prompter& prompter;
    FileDialog& fileDialog;
    EventPump& events;
    FileWriter& writer;
};

// What the window asks of the program around it (app/ binds these; they are optional).
struct FormHooks {
    // The housekeeping step's blacklist reload; a failure leaves the blacklist text as it was.
    std::function<void()> reloadBlacklist;
    // The closing steps' settings write; false when it failed.
    std::function<bool()> writeSettings;
    // The minimise hook, once start-up has installed it: true when the window went to the
    // tray, false when it stays minimised normally.
    std::function<bool()> minimise;
};

// A status bar of fixed-width panels. Each panel is a QLabel named "<bar>.Panel<i>"; the last
// panel may stretch to the right edge.
class TStatusBar : public QFrame {
    Q_OBJECT

  public:
    TStatusBar(const QString& name, const std::vector<int>& widths, bool lastStretches,
               QWidget* parent);
    void SetPanelText(int panel, const QString& text);
    QString PanelText(int panel) const;
    int PanelCount() const { return static_cast<int>(panels_.size()); }

  private:
    std::vector<QLabel*> panels_;
};

// "Msg rate: ..." short form of a count: below 1000 in decimal, then whole thousands "k",
// millions "M" and milliards "G".
std::string ShortCountText(std::int32_t count);

class TForm1 : public QMainWindow {
    Q_OBJECT

  public:
    static constexpr int kClientWidth = 448;
    static constexpr int kClientHeight = 427;
    static constexpr int kRateHistory = 10;

    // Creates every control in its initial state, the feed engine with its flight table (every
    // slot marked free before anything else can read it), the feed client and the one-second
    // timer, which starts at once. The web server is started separately (StartWebServer).
    TForm1(const FormPlatform& platform, QWidget* parent = nullptr);
    ~TForm1() override;

    // The state the window owns.
    FeedEngine& Engine() { return *engine_; }
    OperatingSettings& Settings() { return settings_; }
    AutoSaveSchedule& AutoSave() { return *autoSave_; }
    // The window's texts of the lower status bar's five panels (the autosave indicators).
    const AutoSavePanels& AutoSavePanelTexts() const { return autoPanels_; }
    TelnetFeedClient& FeedClient() { return *IdTelnet1; }
    FormHooks& Hooks() { return hooks_; }
    bool FeedRunning() const { return feedRunning_; }
    const std::array<std::int32_t, kRateHistory>& RateHistory() const { return rateHistory_; }
    int HousekeepingCount() const { return housekeepingCount_; }

    // Starts the flight status web service on `port` (0: any free port). False with the
    // platform's message when it cannot listen.
    bool StartWebServer(int port, std::string& errorMessage);
    // The port the web service listens on, 0 when it does not run.
    int WebServerPort() const;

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

    // Handlers (named after the control and the event).
    void Button1Click();
    void Timer1Timer();
    void IdTelnet1Connected();
    void IdTelnet1Disconnected();
    void tbrangeChange();
    void SaveOUTfile2Click();
    void Loadfile1Click();
    void Loadplotfilewithname1Click();
    void Save1Click();
    void Saveplotfilewithdate1Click();
    void SaveoutfilePlainClick();
    void SaveoutfileDatedClick();
    void Clear1Click();
    void Exit1Click();
    // The closing steps; always allows the close.
    bool FormCloseQuery();

    // The menu item of an object name, for the start-up and tests.
    QAction* Action(const QString& objectName) const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void BuildControls();
    void BuildMenu();
    QAction* AddMenuItem(QMenu* menu, const QString& caption, const QString& name);
    void ShowAutoSaveMarks();
    void ShowAutoSavePanels();
    // The outline export for one of its three callers; true when the file was written.
    bool Saveoutfile1Click(OutlineCaller caller);
    void OnAutoSaveItemClicked(QAction* item);
    void SetInputsRunning(bool running);
    void SetTrafficText(const QString& text);
    bool StartFeed();
    void StopFeed();

    FormPlatform platform_;
    FormHooks hooks_;
    OperatingSettings settings_;
    std::unique_ptr<FeedEngine> engine_;
    std::unique_ptr<AutoSaveSchedule> autoSave_;
    AutoSavePanels autoPanels_;

    bool feedRunning_ = false;
    std::array<std::int32_t, kRateHistory> rateHistory_{};
    std::int32_t housekeepingCount_ = 0;
    bool closing_ = false;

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
    QTimer* Timer1 = nullptr;
    TelnetFeedClient* IdTelnet1 = nullptr;
    std::array<QAction*, 5> intervalItems_{};
    QAction* Saveplotfile1 = nullptr;
    QAction* SaveOUTfile2 = nullptr;
    QAction* clear2 = nullptr;

    // Last: stopped (and its workers joined) before anything it reports to goes away.
    std::unique_ptr<FlightStatusServer> IdHTTPServer1;
};

}  // namespace drevanto
