// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "FeedLamp.h"
#include "FileRequests.h"
#include "RadarDisplay.h"
#include "TheoreticalRange.h"
#include "WindowMenu.h"
#include "WindowSettings.h"

namespace drevanto {

namespace {

const QColor kSilver(192, 192, 192);
const QColor kWhite(255, 255, 255);

void SetBoxColour(QLineEdit* box, const QColor& colour) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, colour);
    box->setPalette(palette);
}

// One control of the window: what it is, its object name, where it sits and what it says.
enum class Kind { Label, Edit, ReadOnlyEdit, Group, Frame, List, Check, Button, Led, Slider };
enum class Parent { Client, MaxGroup, RadarFrame, TrafficGroup };

struct ControlRow {
    Kind kind;
    const char* name;  // object name; empty for the plain captions
    Parent parent;
    QRect rect;  // in the parent's coordinates (a Led uses only the position)
    const char* text;
};

constexpr int kPanelLeft = MainWindow::kClientWidth - 229;

// The layout, parents before their children.
const ControlRow kControls[] = {
    // Left part: feed and home position.
    {Kind::Label, "", Parent::Client, {8, 10, 70, 16}, "IP BS/RB"},
    {Kind::Edit, "feedHostEdit", Parent::Client, {80, 8, 128, 20}, "127.0.0.1"},
    {Kind::Label, "", Parent::Client, {8, 34, 70, 16}, "Port"},
    {Kind::Edit, "feedPortEdit", Parent::Client, {80, 32, 60, 20}, "30003"},
    {Kind::Led, "feedLamp", Parent::Client, {148, 34, 16, 16}, ""},
    {Kind::Label, "", Parent::Client, {8, 58, 70, 16}, "Lat"},
    {Kind::Edit, "homeLatitudeEdit", Parent::Client, {80, 56, 128, 20}, ""},
    {Kind::Label, "", Parent::Client, {8, 82, 70, 16}, "Long"},
    {Kind::Edit, "homeLongitudeEdit", Parent::Client, {80, 80, 128, 20}, ""},
    // The max distance record.
    {Kind::Group, "maxDistanceGroup", Parent::Client, {6, 106, 206, 150}, "Max distance"},
    {Kind::Label, "", Parent::MaxGroup, {8, 22, 68, 16}, "Mode-S ID"},
    {Kind::ReadOnlyEdit, "maxModeSEdit", Parent::MaxGroup, {76, 20, 100, 19}, ""},
    {Kind::Label, "", Parent::MaxGroup, {8, 43, 68, 16}, "Lat"},
    {Kind::ReadOnlyEdit, "maxLatitudeEdit", Parent::MaxGroup, {76, 41, 100, 19}, ""},
    {Kind::Label, "", Parent::MaxGroup, {8, 64, 68, 16}, "Long"},
    {Kind::ReadOnlyEdit, "maxLongitudeEdit", Parent::MaxGroup, {76, 62, 100, 19}, ""},
    {Kind::Label, "", Parent::MaxGroup, {8, 85, 68, 16}, "Altitude"},
    {Kind::ReadOnlyEdit, "maxAltitudeEdit", Parent::MaxGroup, {76, 83, 100, 19}, ""},
    {Kind::Label, "", Parent::MaxGroup, {180, 85, 22, 16}, "ft"},
    {Kind::Label, "", Parent::MaxGroup, {8, 106, 68, 16}, "Dist"},
    {Kind::ReadOnlyEdit, "maxDistanceEdit", Parent::MaxGroup, {76, 104, 100, 19}, ""},
    {Kind::Label, "", Parent::MaxGroup, {180, 106, 22, 16}, "NM"},
    {Kind::Label, "", Parent::MaxGroup, {8, 127, 68, 16}, "Trk"},
    {Kind::ReadOnlyEdit, "maxTrackEdit", Parent::MaxGroup, {76, 125, 100, 19}, ""},
    {Kind::Label, "", Parent::MaxGroup, {180, 127, 22, 16}, "\u00b0"},
    // Filter, log and the feed button.
    {Kind::Label, "", Parent::Client, {8, 266, 100, 16}, "Ignore beyond"},
    {Kind::List, "ignoreBeyondList", Parent::Client, {108, 262, 72, 22}, ""},
    {Kind::Label, "", Parent::Client, {186, 266, 24, 16}, "NM"},
    {Kind::Check, "logIgnoredCheck", Parent::Client, {8, 292, 204, 20}, "Log ignored messages"},
    {Kind::Button, "startStopButton", Parent::Client, {8, 322, 100, 28}, "START"},
    // Right part: the radar picture, its track bars and the web service's traffic.
    {Kind::Frame, "radarFrame", Parent::Client, {kPanelLeft + (229 - 188) / 2, 6, 188, 188}, ""},
    {Kind::Slider, "rangeSlider", Parent::Client, {kPanelLeft + 12, 198, 205, 24}, ""},
    {Kind::Label,
     "rangeScaleLabel",
     Parent::Client,
     {kPanelLeft + 14, 222, 205, 14},
     "60      180       360"},
    {Kind::Label, "rangeCaption", Parent::Client, {kPanelLeft, 236, 229, 14}, "Range (NM)"},
    {Kind::Slider, "bandSlider", Parent::Client, {kPanelLeft + 12, 254, 205, 24}, ""},
    {Kind::Label,
     "bandScaleLabel",
     Parent::Client,
     {kPanelLeft + 14, 278, 205, 14},
     "<100 <200 <300 +300 all"},
    {Kind::Label, "bandCaption", Parent::Client, {kPanelLeft, 292, 229, 14}, "Level Band"},
    {Kind::Group,
     "trafficGroup",
     Parent::Client,
     {kPanelLeft + 4, 310, 221, 72},
     "Port 30080 traffic"},
    {Kind::Label, "trafficText", Parent::TrafficGroup, {8, 18, 205, 48}, ""},
};

// Gives `widget` the largest font size (not above its own) at which `texts` fit `width`.
void FitFont(QWidget* widget, const QStringList& texts, int width) {
    const int pixelSize = FittingPixelSize(widget->font(), texts, width);
    if (pixelSize == widget->font().pixelSize()) return;
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    widget->setFont(font);
}

// One control of the table, made on `parent` (its name and place are set by the caller).
QWidget* MakeControl(const ControlRow& row, QWidget* parent) {
    const QString text = QString::fromUtf8(row.text);
    QWidget* widget = nullptr;
    switch (row.kind) {
        case Kind::Label: {
            auto* label = new QLabel(text, parent);
            label->setTextFormat(Qt::PlainText);
            widget = label;
            break;
        }
        case Kind::Edit:
        case Kind::ReadOnlyEdit: {
            auto* edit = new QLineEdit(text, parent);
            const bool readOnly = row.kind == Kind::ReadOnlyEdit;
            edit->setReadOnly(readOnly);
            if (readOnly) edit->setFocusPolicy(Qt::ClickFocus);
            SetBoxColour(edit, readOnly ? kSilver : kWhite);
            widget = edit;
            break;
        }
        case Kind::Group:
            widget = new QGroupBox(text, parent);
            break;
        case Kind::Frame: {
            auto* frame = new QFrame(parent);
            frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
            frame->setLineWidth(4);
            widget = frame;
            break;
        }
        case Kind::List:
            widget = new QComboBox(parent);
            break;
        case Kind::Check:
            widget = new QCheckBox(text, parent);
            break;
        case Kind::Button:
            widget = new QPushButton(text, parent);
            break;
        case Kind::Led:
            widget = new FeedLamp(parent);
            break;
        case Kind::Slider:
            widget = new QSlider(Qt::Horizontal, parent);
            break;
    }
    return widget;
}

}  // namespace

QString WidestStatisticsText() {
    return QString::fromStdString(StatisticsText(99999, 999999, 999999));
}

int FittingPixelSize(const QFont& font, const QStringList& texts, int width) {
    constexpr int kSmallest = 6;
    QFont candidate = font;
    int pixelSize = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    for (; pixelSize > kSmallest; --pixelSize) {
        candidate.setPixelSize(pixelSize);
        const QFontMetrics metrics(candidate);
        const bool fits = std::all_of(texts.begin(), texts.end(), [&](const QString& text) {
            return metrics.horizontalAdvance(text) <= width;
        });
        if (fits) break;
    }
    return pixelSize;
}

// ---------------------------------------------------------------------------------------------
// MainWindow

MainWindow::MainWindow(const WindowPlatform& platform, QWidget* parent)
    : QMainWindow(parent), shownChoice_(RangeWindowChoice::SinceClear) {
    setObjectName(QStringLiteral("mainWindow"));
    station_ = new Station(platform, this);

    // "Drevanto", a blank and the maker notice. The notice begins like the application title, so
    // that Qt does not append that title to the caption (it does for captions that do not
    // start with it), and the whole caption fits the fixed window width.
    setWindowTitle(QString::fromLatin1(kProgramCaption) + QStringLiteral(" - Kelvadrome"));
    QFont font(QStringLiteral("Lucida Console"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::Monospace);
    setFont(font);

    placementTimer_ = new QTimer(this);
    placementTimer_->setInterval(kPlacementCheckMs);
    connect(placementTimer_, &QTimer::timeout, this, &MainWindow::CheckPlacement);

    menu_ = std::make_unique<WindowMenu>(*this, *station_);
    BuildControls();
    FitTexts();
    BindStation();

    ShowAutoSaveState();
    startStopButton_->setFocus();
}

MainWindow::~MainWindow() {
    // The web service's workers read the station's table; they stop before anything goes. The
    // controls go before the station does: nothing it reports from now on reaches them.
    station_->StopWebService();
    station_->disconnect(this);
}

void MainWindow::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    QWidget* radarPanel = MakeControls(client);
    FindControls(client);
    SetUpControls(client, radarPanel);
    FollowEditedSettings();

    // The window keeps its size: the client area is fixed and the frame follows it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* MainWindow::MakeControls(QWidget* client) {
    std::array<QWidget*, 4> parents{client, nullptr, nullptr, nullptr};
    for (const ControlRow& row : kControls) {
        const QString name = QString::fromLatin1(row.name);
        QWidget* widget = MakeControl(row, parents[static_cast<std::size_t>(row.parent)]);
        if (!name.isEmpty()) widget->setObjectName(name);
        if (row.kind == Kind::Led) {
            widget->move(row.rect.topLeft());
        } else {
            widget->setGeometry(row.rect);
        }
        if (name == QLatin1String("maxDistanceGroup")) parents[1] = widget;
        if (name == QLatin1String("radarFrame")) parents[2] = widget;
        if (name == QLatin1String("trafficGroup")) parents[3] = widget;
    }
    return parents[2];
}

void MainWindow::FindControls(QWidget* client) {
    const auto find = [client]<typename T>(T*& field, const char* name) {
        field = client->findChild<T*>(QString::fromLatin1(name));
    };
    find(feedPortEdit_, "feedPortEdit");
    find(feedHostEdit_, "feedHostEdit");
    find(homeLatitudeEdit_, "homeLatitudeEdit");
    find(homeLongitudeEdit_, "homeLongitudeEdit");
    maxDistance_ = std::make_unique<MaxDistanceReadout>(
        client->findChild<QWidget*>(QStringLiteral("maxDistanceGroup")));
    find(ignoreBeyondList_, "ignoreBeyondList");
    find(logIgnoredCheck_, "logIgnoredCheck");
    find(startStopButton_, "startStopButton");
    find(feedLamp_, "feedLamp");
    find(rangeSlider_, "rangeSlider");
    find(bandSlider_, "bandSlider");
    find(rangeCaption_, "rangeCaption");
    find(trafficText_, "trafficText");
}

void MainWindow::SetUpControls(QWidget* client, QWidget* radarPanel) {
    for (std::string_view text : kFilterChoiceTexts) {
        ignoreBeyondList_->addItem(
            QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    }
    ignoreBeyondList_->setEditable(false);
    ignoreBeyondList_->setMaxVisibleItems(29);

    startStopButton_->setDefault(false);
    startStopButton_->setAutoDefault(false);
    // Enter presses the focused button, as Space does.
    startStopButton_->installEventFilter(this);
    connect(startStopButton_, &QPushButton::clicked, this, &MainWindow::StartOrStop);

    radarDisplay_ = new RadarDisplay(radarPanel);
    radarDisplay_->setObjectName(QStringLiteral("radarDisplay"));
    radarDisplay_->setGeometry(4, 4, kRadarSize, kRadarSize);

    struct SliderRow {
        QSlider* slider;
        int minimum, maximum, step, value;
    };
    for (const SliderRow& s :
         {SliderRow{rangeSlider_, 60, 360, 60, 240}, SliderRow{bandSlider_, 0, 4, 1, 4}}) {
        s.slider->setRange(s.minimum, s.maximum);
        s.slider->setSingleStep(s.step);
        s.slider->setPageStep(s.step);
        s.slider->setTickInterval(s.step);
        s.slider->setTickPosition(QSlider::TicksBelow);
        s.slider->setValue(s.value);
    }
    connect(rangeSlider_, &QSlider::valueChanged, this, &MainWindow::ShowDisplayRange);
    rangeCaption_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    client->findChild<QLabel*>(QStringLiteral("bandCaption"))
        ->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Request text is shown as it came, never interpreted as rich text.
    trafficText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    trafficText_->setWordWrap(false);

    statisticsBar_ = new TStatusBar(QStringLiteral("statisticsBar"), {380, 50}, false, client);
    statisticsBar_->setGeometry(0, kClientHeight - 40, kClientWidth, 20);
    autoSaveBar_ =
        new TStatusBar(QStringLiteral("autoSaveBar"), {80, 40, 40, 40, 50}, true, client);
    autoSaveBar_->setGeometry(0, kClientHeight - 20, kClientWidth, 20);
}

void MainWindow::FollowEditedSettings() {
    OperatingSettings& settings = Settings();
    connect(feedHostEdit_, &QLineEdit::textChanged, this,
            [&settings](const QString& text) { settings.feedHost = text.toStdString(); });
    connect(feedPortEdit_, &QLineEdit::textChanged, this,
            [&settings](const QString& text) { settings.feedPort = text.toStdString(); });
    connect(homeLatitudeEdit_, &QLineEdit::textChanged, this,
            [&settings](const QString& text) { settings.homeLatitudeText = text.toStdString(); });
    connect(homeLongitudeEdit_, &QLineEdit::textChanged, this,
            [&settings](const QString& text) { settings.homeLongitudeText = text.toStdString(); });
    connect(ignoreBeyondList_, &QComboBox::currentIndexChanged, this,
            [&settings](int index) { settings.filterChoice = std::max(index, 0); });
    connect(logIgnoredCheck_, &QCheckBox::toggled, this,
            [&settings](bool on) { settings.logIgnored = on; });
    connect(bandSlider_, &QSlider::valueChanged, this,
            [&settings](int value) { settings.displayBand = value; });
}

void MainWindow::FitTexts() {
    QStyle* style = this->style();
    for (QLabel* label : centralWidget()->findChildren<QLabel*>()) {
        if (label == trafficText_ || label->parent() == autoSaveBar_ ||
            label->parent() == statisticsBar_) {
            continue;
        }
        QStringList texts{label->text()};
        if (label == rangeCaption_) texts = {RangeLabelText(360), QStringLiteral("Range (NM)")};
        FitFont(label, texts, label->width());
    }
    const int indicator =
        style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, logIgnoredCheck_) +
        style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, logIgnoredCheck_);
    FitFont(logIgnoredCheck_, {logIgnoredCheck_->text()}, logIgnoredCheck_->width() - indicator);
    const int buttonChrome =
        2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, startStopButton_) +
             style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, startStopButton_));
    FitFont(startStopButton_, {QStringLiteral("START"), QStringLiteral("STOP")},
            startStopButton_->width() - buttonChrome);
    for (QGroupBox* group : centralWidget()->findChildren<QGroupBox*>()) {
        // The title sits between the frame's corners.
        FitFont(group, {group->title()}, group->width() - 16);
    }
    // The status panels: the widest text each shows, inside its frame and indent.
    const auto fitPanel = [](TStatusBar* bar, int panel, const QStringList& texts) {
        QLabel* label = bar->Panel(panel);
        const int inner = label->maximumWidth() - 2 * label->frameWidth() - 2 * label->indent();
        FitFont(label, texts, inner);
    };
    fitPanel(statisticsBar_, 0, {WidestStatisticsText()});
    fitPanel(autoSaveBar_, 0,
             {QStringLiteral("AUTO OFF"), QStringLiteral("AUTO 1HR"), QStringLiteral("AUTO 6HRS"),
              QStringLiteral("AUTO 12HRS"), QStringLiteral("AUTO 24HRS")});
    fitPanel(autoSaveBar_, 1, {QStringLiteral("PLOT")});
    fitPanel(autoSaveBar_, 2, {QStringLiteral("OUT")});
    fitPanel(autoSaveBar_, 3, {QStringLiteral("CLR")});
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == startStopButton_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            startStopButton_->isEnabled()) {
            startStopButton_->click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::BindStation() {
    connect(station_, &Station::FeedRunningChanged, this, &MainWindow::ShowFeedRunning);
    connect(station_, &Station::FeedConnectedChanged, this,
            [this](bool connected) { feedLamp_->SetValue(connected); });
    connect(station_, &Station::OutlineExportRunningChanged, this, [this](bool running) {
        feedLamp_->SetTrueColor(QColor::fromRgb(static_cast<QRgb>(LampColour(running))));
        // The lamp shows the export at once, not at the next paint.
        feedLamp_->repaint();
    });
    connect(station_, &Station::StatisticsChanged, this,
            [this](const QString& text) { statisticsBar_->SetPanelText(0, text); });
    connect(station_, &Station::MaxDistanceChanged, this, &MainWindow::ShowMaxDistance);
    connect(station_, &Station::Ticked, this, &MainWindow::RedrawRadar);
    connect(station_, &Station::AutoSaveStateChanged, this, &MainWindow::ShowAutoSaveState);
    connect(station_, &Station::TrafficTextChanged, trafficText_, &QLabel::setText);
    connect(station_, &Station::TheoreticalRangeChanged, this, &MainWindow::ShowTheoreticalRange);
    // The lower bar's free panel names a feed that sends no SBS-1 text (the wrong port).
    connect(station_, &Station::FeedWarningChanged, this,
            [this](const QString& text) { statisticsBar_->SetPanelText(1, text); });
}

QAction* MainWindow::Action(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

// ---------------------------------------------------------------------------------------------
// Settings shown in the window

void MainWindow::ShowSettings() {
    const OperatingSettings& settings = Settings();
    feedHostEdit_->setText(QString::fromStdString(settings.feedHost));
    const WindowSettings window = ReadWindowSettings(settings.dataFolder);
    station_->SetWindowKeys(WindowSettingsKeys(window));
    PlaceWindow(QPoint(window.left, window.top));
    homeLatitudeEdit_->setText(QString::fromStdString(settings.homeLatitudeText));
    homeLongitudeEdit_->setText(QString::fromStdString(settings.homeLongitudeText));
    const int choice = settings.filterChoice;
    ignoreBeyondList_->setCurrentIndex(choice >= 0 && choice < ignoreBeyondList_->count() ? choice
                                                                                          : 0);
    logIgnoredCheck_->setChecked(settings.logIgnored);
    rangeSlider_->setValue(settings.displayRangeNm);
    ShowDisplayRange();
    bandSlider_->setValue(settings.displayBand);
    ShowAutoSaveState();
    menu_->ShowRejectImplausible(station_->RejectImplausible());
}

void MainWindow::ShowFeedPort() {
    feedPortEdit_->setText(QString::fromStdString(Settings().feedPort));
}

void MainWindow::ShowMaxDistance() {
    maxDistance_->Show(Engine().Plot().texts);
}

void MainWindow::TakeSettingsFromControls() {
    OperatingSettings& settings = Settings();
    settings.feedHost = feedHostEdit_->text().toStdString();
    settings.feedPort = feedPortEdit_->text().toStdString();
    settings.homeLatitudeText = homeLatitudeEdit_->text().toStdString();
    settings.homeLongitudeText = homeLongitudeEdit_->text().toStdString();
    settings.filterChoice = std::max(ignoreBeyondList_->currentIndex(), 0);
    settings.logIgnored = logIgnoredCheck_->isChecked();
    settings.displayRangeNm = rangeSlider_->value();
    settings.displayBand = bandSlider_->value();
    const QPoint position = WindowPosition();
    station_->SetWindowKeys(WindowSettingsKeys(WindowSettings{position.y(), position.x()}));
}

void MainWindow::ShowDisplayRange() {
    Settings().displayRangeNm = rangeSlider_->value();
    rangeCaption_->setText(RangeLabelText(rangeSlider_->value()));
}

void MainWindow::RedrawRadar() {
    if (shownChoice_ == RangeWindowChoice::SinceClear) {
        radarDisplay_->Redraw(Engine().Plot().rangePlot, rangeSlider_->value(),
                              bandSlider_->value());
        return;
    }
    shownPlot_ = station_->PlotFor(shownChoice_);
    radarDisplay_->Redraw(shownPlot_, rangeSlider_->value(), bandSlider_->value());
}

void MainWindow::ChooseShownPlot(RangeWindowChoice choice) {
    shownChoice_ = choice;
    RedrawRadar();
}

void MainWindow::ShowTheoreticalRange() {
    std::vector<RangeRing> rings;
    for (const TheoreticalRing& ring : station_->Theoretical().rings) rings.push_back(ring);
    radarDisplay_->SetTheoreticalRings(std::move(rings));
}

void MainWindow::ApplyRejectImplausible() {
    station_->SetRejectImplausible(menu_->RejectImplausibleMarked());
}

// ---------------------------------------------------------------------------------------------
// Feed connection control

void MainWindow::ShowFeedRunning(bool running) {
    startStopButton_->setText(running ? QStringLiteral("STOP") : QStringLiteral("START"));
    for (QLineEdit* box : {homeLatitudeEdit_, homeLongitudeEdit_, feedPortEdit_, feedHostEdit_}) {
        box->setReadOnly(running);
        SetBoxColour(box, running ? kSilver : kWhite);
    }
    ignoreBeyondList_->setEnabled(!running);
    logIgnoredCheck_->setEnabled(!running);
    menu_->LockIntervals(running);
}

// ---------------------------------------------------------------------------------------------
// Autosave menu

void MainWindow::ShowAutoSavePanels() {
    FillAutoSavePanels(station_->AutoSaveStatus(), station_->Platform().format, autoPanels_);
    for (int i = 0; i < static_cast<int>(autoPanels_.size()); ++i) {
        autoSaveBar_->SetPanelText(
            i, QString::fromStdString(autoPanels_[static_cast<std::size_t>(i)]));
    }
}

void MainWindow::ShowAutoSaveState() {
    menu_->ShowAutoSaveMarks(Settings());
    ShowAutoSavePanels();
}

// ---------------------------------------------------------------------------------------------
// File dialogs

bool MainWindow::ExportMap(MapFormat format) {
    std::optional<std::string> path;
    {
        const FeedIntake::Suspension held = station_->SuspendIntake();
        path = station_->Platform().fileDialog.PickFileToSave(
            MapExportRequest(format, Settings().outlinesFolder));
    }
    return path && station_->ExportMapTo(format, *path);
}

bool MainWindow::PickTheoreticalRange() {
    std::optional<std::string> path;
    {
        const FeedIntake::Suspension held = station_->SuspendIntake();
        path = station_->Platform().fileDialog.PickFileToOpen(
            TheoreticalRangeRequest(Settings().dataFolder));
    }
    return path && station_->LoadTheoreticalRange(*path, true);
}

// ---------------------------------------------------------------------------------------------
// Leaving, closing, minimising

void MainWindow::Exit() {
    // The same closing steps as closing the window (the plot, then the settings), so nothing
    // typed or measured is lost; then the program ends.
    close();
    QCoreApplication::exit(0);
}

bool MainWindow::RunClosingSteps() {
    TakeSettingsFromControls();
    closingFailures_.clear();
    const QMetaObject::Connection noting =
        connect(station_, &Station::EventNoted, this, [this](const QString& text) {
            if (text.contains(QLatin1String(" not written"))) closingFailures_ << text;
        });
    closingSaved_ = station_->RunClosingSteps();
    disconnect(noting);
    return true;
}

void MainWindow::ShowWebPort(int port) {
    if (port == kDefaultWebPort || port <= 0) return;
    const QString number = QString::number(port);
    if (auto* group = centralWidget()->findChild<QGroupBox*>(QStringLiteral("trafficGroup"))) {
        group->setTitle(QStringLiteral("Port %1 traffic").arg(number));
    }
    statisticsBar_->SetPanelText(1, number);
    statisticsBar_->Panel(1)->setToolTip(QStringLiteral("Port of the web service"));
}

// ---------------------------------------------------------------------------------------------
// Position on screen

namespace {

// The available area of the screen that holds most of `frame` (the nearest one when none
// does), or an empty rectangle without screens.
QRect AvailableAreaFor(const QRect& frame) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* best = nullptr;
    long long bestArea = -1;
    long long bestDistance = 0;
    for (QScreen* screen : screens) {
        const QRect area = screen->availableGeometry();
        const QRect common = area.intersected(frame);
        const long long covered =
            common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
        const QPoint d = area.center() - frame.center();
        const long long distance =
            static_cast<long long>(d.x()) * d.x() + static_cast<long long>(d.y()) * d.y();
        if (covered > bestArea ||
            (covered == bestArea && covered == 0 && distance < bestDistance)) {
            best = screen;
            bestArea = covered;
            bestDistance = distance;
        }
    }
    return best != nullptr ? best->availableGeometry() : QRect();
}

}  // namespace

QPoint OnScreenPosition(QPoint wanted, QSize frame, const QRect& area) {
    if (area.isEmpty()) return wanted;
    // Right and bottom edges first, so that a window larger than the area keeps its top left
    // corner (with the caption and the menu) on screen.
    int x = std::min(wanted.x(), area.x() + area.width() - frame.width());
    int y = std::min(wanted.y(), area.y() + area.height() - frame.height());
    x = std::max(x, area.x());
    y = std::max(y, area.y());
    return {x, y};
}

void MainWindow::PlaceWindow(QPoint position) {
    wantedPosition_ = position;
    placementPending_ = true;
    // Before the window is on screen its frame is not known: the client area goes on screen
    // now, and the frame's corner is put in place once the window manager has framed it.
    const QRect area = AvailableAreaFor(QRect(position, size()));
    move(OnScreenPosition(position, size(), area));
    if (isVisible()) FinishPlacement();
}

QPoint MainWindow::WindowPosition() const {
    return placementPending_ ? wantedPosition_ : pos();
}

void MainWindow::FinishPlacement() {
    if (!placementPending_ || !isVisible()) return;
    placementPending_ = false;
    QWindow* window = windowHandle();
    if (window == nullptr) return;
    // Right after the window manager framed the window, Qt's idea of the window's position
    // may still be the one before (or relative to the new frame); the frame's margins are
    // known, and the client area goes where the frame's corner then is at the wanted place.
    const QMargins margins = window->frameMargins();
    const QSize frame = size().grownBy(margins);
    const QRect area = AvailableAreaFor(QRect(wantedPosition_, frame));
    const QPoint target = OnScreenPosition(wantedPosition_, frame, area);
    window->setPosition(target + QPoint(margins.left(), margins.top()));
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!placementPending_) return;
    // The window manager frames the window after it is shown, and Qt reports no event for
    // it: look for the frame a few times, and take the placement as final after a while when
    // none comes (a window manager that does not frame its windows).
    placementChecks_ = 0;
    placementTimer_->start();
}

void MainWindow::CheckPlacement() {
    const QWindow* window = windowHandle();
    const bool framed = window != nullptr && !window->frameMargins().isNull();
    if (!framed && ++placementChecks_ * kPlacementCheckMs < kPlacementWaitMs) return;
    placementTimer_->stop();
    FinishPlacement();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        closing_ = true;
        RunClosingSteps();
    }
    event->accept();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    if (!(windowState() & Qt::WindowMinimized) || !hooks_.minimise) return;
    // Hiding from inside the state change confuses some window managers; do it right after.
    QTimer::singleShot(0, this, [this] {
        if ((windowState() & Qt::WindowMinimized) && hooks_.minimise) hooks_.minimise();
    });
}

}  // namespace drevanto
