// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit11.h"

#include <QAction>
#include <QActionGroup>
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
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "ALed.h"
#include "FileRequests.h"
#include "RadarDisplay.h"
#include "TheoreticalRange.h"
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

constexpr int kPanelLeft = TForm1::kClientWidth - 229;

// The layout, parents before their children.
const ControlRow kControls[] = {
    // Left part: feed and home position.
    {Kind::Label, "", Parent::Client, {8, 10, 70, 16}, "IP BS/RB"},
    {Kind::Edit, "Edit2", Parent::Client, {80, 8, 128, 20}, "127.0.0.1"},
    {Kind::Label, "", Parent::Client, {8, 34, 70, 16}, "Port"},
    {Kind::Edit, "Edit1", Parent::Client, {80, 32, 60, 20}, "30003"},
    {Kind::Led, "ledbs", Parent::Client, {148, 34, 16, 16}, ""},
    {Kind::Label, "", Parent::Client, {8, 58, 70, 16}, "Lat"},
    {Kind::Edit, "Edit3", Parent::Client, {80, 56, 128, 20}, ""},
    {Kind::Label, "", Parent::Client, {8, 82, 70, 16}, "Long"},
    {Kind::Edit, "Edit4", Parent::Client, {80, 80, 128, 20}, ""},
    // The max distance record.
    {Kind::Group, "GroupBox1", Parent::Client, {6, 106, 206, 150}, "Max distance"},
    {Kind::Label, "", Parent::MaxGroup, {8, 22, 68, 16}, "Mode-S ID"},
    {Kind::ReadOnlyEdit, "Edit10", Parent::MaxGroup, {76, 20, 100, 19}, ""},
    {Kind::Label, "", Parent::MaxGroup, {8, 43, 68, 16}, "Lat"},
    {Kind::ReadOnlyEdit, "Edit5", Parent::MaxGroup, {76, 41, 100, 19}, ""},
    {Kind::Label, "", Parent::MaxGroup, {8, 64, 68, 16}, "Long"},
    {Kind::ReadOnlyEdit, "Edit6", Parent::MaxGroup, {76, 62, 100, 19}, ""},
    {Kind::Label, "", Parent::MaxGroup, {8, 85, 68, 16}, "Altitude"},
    {Kind::ReadOnlyEdit, "Edit7", Parent::MaxGroup, {76, 83, 100, 19}, ""},
    {Kind::Label, "", Parent::MaxGroup, {180, 85, 22, 16}, "ft"},
    {Kind::Label, "", Parent::MaxGroup, {8, 106, 68, 16}, "Dist"},
    {Kind::ReadOnlyEdit, "Edit8", Parent::MaxGroup, {76, 104, 100, 19}, ""},
    {Kind::Label, "", Parent::MaxGroup, {180, 106, 22, 16}, "NM"},
    {Kind::Label, "", Parent::MaxGroup, {8, 127, 68, 16}, "Trk"},
    {Kind::ReadOnlyEdit, "Edit9", Parent::MaxGroup, {76, 125, 100, 19}, ""},
    {Kind::Label, "", Parent::MaxGroup, {180, 127, 22, 16}, "\u00b0"},
    // Filter, log and the feed button.
    {Kind::Label, "", Parent::Client, {8, 266, 100, 16}, "Ignore beyond"},
    {Kind::List, "ComboBox1", Parent::Client, {108, 262, 72, 22}, ""},
    {Kind::Label, "", Parent::Client, {186, 266, 24, 16}, "NM"},
    {Kind::Check, "CheckBox1", Parent::Client, {8, 292, 204, 20}, "Log ignored messages"},
    {Kind::Button, "Button1", Parent::Client, {8, 322, 100, 28}, "START"},
    // Right part: the radar picture, its track bars and the web service's traffic.
    {Kind::Frame, "Panel1", Parent::Client, {kPanelLeft + (229 - 188) / 2, 6, 188, 188}, ""},
    {Kind::Slider, "tbrange", Parent::Client, {kPanelLeft + 12, 198, 205, 24}, ""},
    {Kind::Label,
     "Label14",
     Parent::Client,
     {kPanelLeft + 14, 222, 205, 14},
     "60      180       360"},
    {Kind::Label, "Label15", Parent::Client, {kPanelLeft, 236, 229, 14}, "Range (NM)"},
    {Kind::Slider, "tbalt", Parent::Client, {kPanelLeft + 12, 254, 205, 24}, ""},
    {Kind::Label,
     "Label16",
     Parent::Client,
     {kPanelLeft + 14, 278, 205, 14},
     "<100 <200 <300 +300 all"},
    {Kind::Label, "Label17", Parent::Client, {kPanelLeft, 292, 229, 14}, "Level Band"},
    {Kind::Group,
     "GroupBox2",
     Parent::Client,
     {kPanelLeft + 4, 310, 221, 72},
     "Port 30080 traffic"},
    {Kind::Label, "Label20", Parent::TrafficGroup, {8, 18, 205, 48}, ""},
};

// The menu items of the File menu, in order; a null name is a separator.
struct MenuRow {
    const char* name;
    const char* caption;
    void (TForm1::*handler)();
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
            widget = new TALed(parent);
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
// TForm1

TForm1::TForm1(const FormPlatform& platform, QWidget* parent)
    : QMainWindow(parent), shownChoice_(RangeWindowChoice::SinceClear) {
    setObjectName(QStringLiteral("Form1"));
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
    connect(placementTimer_, &QTimer::timeout, this, &TForm1::CheckPlacement);

    BuildMenu();
    BuildControls();
    FitTexts();
    BindStation();

    ShowAutoSaveState();
    Button1->setFocus();
}

TForm1::~TForm1() {
    // The web service's workers read the station's table; they stop before anything goes. The
    // controls go before the station does: nothing it reports from now on reaches them.
    station_->StopWebService();
    station_->disconnect(this);
}

void TForm1::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    BuildFileMenu(bar);
    BuildAutoSaveMenu(bar);
    BuildDataMenu(bar);
    BuildViewMenu(bar);

    // The top-level item is itself the command.
    QAction* exitItem = bar->addAction(QStringLiteral("&Exit"));
    exitItem->setObjectName(QStringLiteral("Exit1"));
    connect(exitItem, &QAction::triggered, this, &TForm1::Exit1Click);
}

void TForm1::BuildFileMenu(QMenuBar* bar) {
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    const MenuRow fileItems[] = {
        {"Loadfile1", "&Load plot file (default)", &TForm1::Loadfile1Click},
        {"Loadplotfilewithname1", "L&oad plot file with date", &TForm1::Loadplotfilewithname1Click},
        {"Save1", "&Save plot file (default)", &TForm1::Save1Click},
        {"Saveplotfilewithdate1", "Sa&ve plot file with date", &TForm1::Saveplotfilewithdate1Click},
        {"N1", nullptr, nullptr},
        {"Saveoutfile1", "&Save \"OUT\" file", &TForm1::SaveoutfilePlainClick},
        {"Saveoutfilewithdate1", "Save \"OUT\" &file with date", &TForm1::SaveoutfileDatedClick},
        {"N5", nullptr, nullptr},
        {"ExportKml1", "Export map as &KML...", &TForm1::ExportKml1Click},
        {"ExportGeoJson1", "Export map as &GeoJSON...", &TForm1::ExportGeoJson1Click},
        {"N6", nullptr, nullptr},
        {"Loadtheoreticalrange1", "Load theoretical range...", &TForm1::Loadtheoreticalrange1Click},
    };
    for (const MenuRow& row : fileItems) {
        if (row.caption == nullptr) {
            file->addSeparator()->setObjectName(QString::fromLatin1(row.name));
            continue;
        }
        connect(AddMenuItem(file, QString::fromUtf8(row.caption), QString::fromLatin1(row.name)),
                &QAction::triggered, this, row.handler);
    }
}

void TForm1::BuildAutoSaveMenu(QMenuBar* bar) {
    QMenu* autoMenu = bar->addMenu(QStringLiteral("AutoSave"));
    autoMenu->setObjectName(QStringLiteral("Auto1"));
    const std::array<std::pair<const char*, const char*>, 5> intervals = {{
        {"No auto save", "Noautosave1"},
        {"Save every 1 hour", "Saveevery1hour1"},
        {"Save every 6 hours", "Saveevery6hours1"},
        {"Save every 12 hours", "Saveevery12hours1"},
        {"Save every 24 hours", "Saveevery24hours1"},
    }};
    // The five interval items are radio items of one group; the group allows none marked,
    // as the autosave model does.
    intervalGroup_ = new QActionGroup(this);
    intervalGroup_->setObjectName(QStringLiteral("AutoIntervalGroup"));
    intervalGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        QAction* item = AddMenuItem(autoMenu, QString::fromLatin1(intervals[i].first),
                                    QString::fromLatin1(intervals[i].second));
        item->setCheckable(true);
        intervalGroup_->addAction(item);
        intervalItems_[i] = item;
    }
    autoMenu->addSeparator()->setObjectName(QStringLiteral("N2"));
    Saveplotfile1 = AddMenuItem(autoMenu, QStringLiteral("Save plot file with date/time"),
                                QStringLiteral("Saveplotfile1"));
    SaveOUTfile2 = AddMenuItem(autoMenu, QStringLiteral("Save \"OUT\" file with date/time"),
                               QStringLiteral("SaveOUTfile2"));
    autoMenu->addSeparator()->setObjectName(QStringLiteral("N4"));
    clear2 =
        AddMenuItem(autoMenu, QStringLiteral("Clear data on AutoSave"), QStringLiteral("clear2"));
    for (QAction* item : {Saveplotfile1, SaveOUTfile2, clear2}) item->setCheckable(true);
    for (QAction* item : autoMenu->actions()) {
        if (item->isSeparator()) continue;
        // The mark is kept in the station's settings; the radio group's rule (clicking the
        // marked interval item leaves none marked) is ClickedInterval's, and Qt's own toggle
        // is undone by ShowAutoSaveMarks.
        connect(item, &QAction::triggered, this, [this, item] { OnAutoSaveItemClicked(item); });
    }
}

void TForm1::BuildDataMenu(QMenuBar* bar) {
    QMenu* data = bar->addMenu(QStringLiteral("&Data"));
    data->setObjectName(QStringLiteral("Data1"));
    connect(AddMenuItem(data, QStringLiteral("&Clear"), QStringLiteral("Clear1")),
            &QAction::triggered, this, &TForm1::Clear1Click);
    data->addSeparator()->setObjectName(QStringLiteral("N7"));
    Rejectimplausible1 = AddMenuItem(data, QStringLiteral("Reject implausible positions"),
                                     QStringLiteral("Rejectimplausible1"));
    Rejectimplausible1->setCheckable(true);
    connect(Rejectimplausible1, &QAction::triggered, this, &TForm1::Rejectimplausible1Click);
}

// What the radar display shows.
void TForm1::BuildViewMenu(QMenuBar* bar) {
    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("View1"));
    viewGroup_ = new QActionGroup(this);
    viewGroup_->setObjectName(QStringLiteral("ShownPlotGroup"));
    struct ViewRow {
        const char* name;
        const char* caption;
        RangeWindowChoice choice;
    };
    for (const ViewRow& row :
         {ViewRow{"Sincelastclear1", "Since last clear", RangeWindowChoice::SinceClear},
          ViewRow{"Last24hours1", "Last 24 hours", RangeWindowChoice::Last24Hours},
          ViewRow{"Last7days1", "Last 7 days", RangeWindowChoice::Last7Days}}) {
        QAction* item =
            AddMenuItem(view, QString::fromLatin1(row.caption), QString::fromLatin1(row.name));
        item->setCheckable(true);
        item->setChecked(row.choice == RangeWindowChoice::SinceClear);
        viewGroup_->addAction(item);
        const RangeWindowChoice choice = row.choice;
        connect(item, &QAction::triggered, this, [this, choice] { ChooseShownPlot(choice); });
    }
}

QAction* TForm1::AddMenuItem(QMenu* menu, const QString& caption, const QString& name) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(name);
    return item;
}

void TForm1::BuildControls() {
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

QWidget* TForm1::MakeControls(QWidget* client) {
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
        if (name == QLatin1String("GroupBox1")) parents[1] = widget;
        if (name == QLatin1String("Panel1")) parents[2] = widget;
        if (name == QLatin1String("GroupBox2")) parents[3] = widget;
    }
    return parents[2];
}

void TForm1::FindControls(QWidget* client) {
    const auto find = [client]<typename T>(T*& field, const char* name) {
        field = client->findChild<T*>(QString::fromLatin1(name));
    };
    find(Edit1, "Edit1");
    find(Edit2, "Edit2");
    find(Edit3, "Edit3");
    find(Edit4, "Edit4");
    find(Edit5, "Edit5");
    find(Edit6, "Edit6");
    find(Edit7, "Edit7");
    find(Edit8, "Edit8");
    find(Edit9, "Edit9");
    find(Edit10, "Edit10");
    find(ComboBox1, "ComboBox1");
    find(CheckBox1, "CheckBox1");
    find(Button1, "Button1");
    find(ledbs, "ledbs");
    find(tbrange, "tbrange");
    find(tbalt, "tbalt");
    find(Label15, "Label15");
    find(Label20, "Label20");
}

void TForm1::SetUpControls(QWidget* client, QWidget* radarPanel) {
    for (std::string_view text : kFilterChoiceTexts) {
        ComboBox1->addItem(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    }
    ComboBox1->setEditable(false);
    ComboBox1->setMaxVisibleItems(29);

    Button1->setDefault(false);
    Button1->setAutoDefault(false);
    // Enter presses the focused button, as Space does.
    Button1->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    Image1 = new RadarDisplay(radarPanel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(4, 4, kRadarSize, kRadarSize);

    struct SliderRow {
        QSlider* slider;
        int minimum, maximum, step, value;
    };
    for (const SliderRow& s :
         {SliderRow{tbrange, 60, 360, 60, 240}, SliderRow{tbalt, 0, 4, 1, 4}}) {
        s.slider->setRange(s.minimum, s.maximum);
        s.slider->setSingleStep(s.step);
        s.slider->setPageStep(s.step);
        s.slider->setTickInterval(s.step);
        s.slider->setTickPosition(QSlider::TicksBelow);
        s.slider->setValue(s.value);
    }
    connect(tbrange, &QSlider::valueChanged, this, &TForm1::tbrangeChange);
    Label15->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    client->findChild<QLabel*>(QStringLiteral("Label17"))
        ->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Request text is shown as it came, never interpreted as rich text.
    Label20->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label20->setWordWrap(false);

    StatusBar2 = new TStatusBar(QStringLiteral("StatusBar2"), {380, 50}, false, client);
    StatusBar2->setGeometry(0, kClientHeight - 40, kClientWidth, 20);
    StatusBar1 = new TStatusBar(QStringLiteral("StatusBar1"), {80, 40, 40, 40, 50}, true, client);
    StatusBar1->setGeometry(0, kClientHeight - 20, kClientWidth, 20);
}

void TForm1::FollowEditedSettings() {
    OperatingSettings& settings = Settings();
    connect(Edit2, &QLineEdit::textChanged, this,
            [&settings](const QString& text) { settings.feedHost = text.toStdString(); });
    connect(Edit1, &QLineEdit::textChanged, this,
            [&settings](const QString& text) { settings.feedPort = text.toStdString(); });
    connect(Edit3, &QLineEdit::textChanged, this,
            [&settings](const QString& text) { settings.homeLatitudeText = text.toStdString(); });
    connect(Edit4, &QLineEdit::textChanged, this,
            [&settings](const QString& text) { settings.homeLongitudeText = text.toStdString(); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            [&settings](int index) { settings.filterChoice = std::max(index, 0); });
    connect(CheckBox1, &QCheckBox::toggled, this,
            [&settings](bool on) { settings.logIgnored = on; });
    connect(tbalt, &QSlider::valueChanged, this,
            [&settings](int value) { settings.displayBand = value; });
}

void TForm1::FitTexts() {
    QStyle* style = this->style();
    for (QLabel* label : centralWidget()->findChildren<QLabel*>()) {
        if (label == Label20 || label->parent() == StatusBar1 || label->parent() == StatusBar2) {
            continue;
        }
        QStringList texts{label->text()};
        if (label == Label15) texts = {RangeLabelText(360), QStringLiteral("Range (NM)")};
        FitFont(label, texts, label->width());
    }
    const int indicator = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, CheckBox1) +
                          style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, CheckBox1);
    FitFont(CheckBox1, {CheckBox1->text()}, CheckBox1->width() - indicator);
    const int buttonChrome =
        2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, Button1) +
             style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, Button1));
    FitFont(Button1, {QStringLiteral("START"), QStringLiteral("STOP")},
            Button1->width() - buttonChrome);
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
    fitPanel(StatusBar2, 0, {WidestStatisticsText()});
    fitPanel(StatusBar1, 0,
             {QStringLiteral("AUTO OFF"), QStringLiteral("AUTO 1HR"), QStringLiteral("AUTO 6HRS"),
              QStringLiteral("AUTO 12HRS"), QStringLiteral("AUTO 24HRS")});
    fitPanel(StatusBar1, 1, {QStringLiteral("PLOT")});
    fitPanel(StatusBar1, 2, {QStringLiteral("OUT")});
    fitPanel(StatusBar1, 3, {QStringLiteral("CLR")});
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Button1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            Button1->isEnabled()) {
            Button1->click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::BindStation() {
    connect(station_, &Station::FeedRunningChanged, this, &TForm1::ShowFeedRunning);
    connect(station_, &Station::FeedConnectedChanged, this,
            [this](bool connected) { ledbs->SetValue(connected); });
    connect(station_, &Station::OutlineExportRunningChanged, this, [this](bool running) {
        ledbs->SetTrueColor(QColor::fromRgb(static_cast<QRgb>(LampColour(running))));
        // The lamp shows the export at once, not at the next paint.
        ledbs->repaint();
    });
    connect(station_, &Station::StatisticsChanged, this,
            [this](const QString& text) { StatusBar2->SetPanelText(0, text); });
    connect(station_, &Station::MaxDistanceChanged, this, &TForm1::ShowMaxDistance);
    connect(station_, &Station::Ticked, this, &TForm1::RedrawRadar);
    connect(station_, &Station::AutoSaveStateChanged, this, &TForm1::ShowAutoSaveState);
    connect(station_, &Station::TrafficTextChanged, Label20, &QLabel::setText);
    connect(station_, &Station::TheoreticalRangeChanged, this, &TForm1::ShowTheoreticalRange);
    // The lower bar's free panel names a feed that sends no SBS-1 text (the wrong port).
    connect(station_, &Station::FeedWarningChanged, this,
            [this](const QString& text) { StatusBar2->SetPanelText(1, text); });
}

QAction* TForm1::Action(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

// ---------------------------------------------------------------------------------------------
// Settings shown in the window

void TForm1::ShowSettings() {
    const OperatingSettings& settings = Settings();
    Edit2->setText(QString::fromStdString(settings.feedHost));
    const WindowSettings window = ReadWindowSettings(settings.dataFolder);
    station_->SetWindowKeys(WindowSettingsKeys(window));
    PlaceWindow(QPoint(window.left, window.top));
    Edit3->setText(QString::fromStdString(settings.homeLatitudeText));
    Edit4->setText(QString::fromStdString(settings.homeLongitudeText));
    const int choice = settings.filterChoice;
    ComboBox1->setCurrentIndex(choice >= 0 && choice < ComboBox1->count() ? choice : 0);
    CheckBox1->setChecked(settings.logIgnored);
    tbrange->setValue(settings.displayRangeNm);
    tbrangeChange();
    tbalt->setValue(settings.displayBand);
    ShowAutoSaveState();
    Rejectimplausible1->setChecked(station_->RejectImplausible());
}

void TForm1::ShowFeedPort() {
    Edit1->setText(QString::fromStdString(Settings().feedPort));
}

void TForm1::ShowMaxDistance() {
    const MaxDistanceTexts& texts = Engine().Plot().texts;
    const std::array<std::pair<QLineEdit*, const std::string*>, 6> boxes = {{
        {Edit10, &texts.modeS},
        {Edit5, &texts.latitude},
        {Edit6, &texts.longitude},
        {Edit7, &texts.altitude},
        {Edit8, &texts.distance},
        {Edit9, &texts.track},
    }};
    for (const auto& [box, text] : boxes) {
        const QString value = QString::fromStdString(*text);
        if (box->text() != value) box->setText(value);
    }
}

void TForm1::TakeSettingsFromControls() {
    OperatingSettings& settings = Settings();
    settings.feedHost = Edit2->text().toStdString();
    settings.feedPort = Edit1->text().toStdString();
    settings.homeLatitudeText = Edit3->text().toStdString();
    settings.homeLongitudeText = Edit4->text().toStdString();
    settings.filterChoice = std::max(ComboBox1->currentIndex(), 0);
    settings.logIgnored = CheckBox1->isChecked();
    settings.displayRangeNm = tbrange->value();
    settings.displayBand = tbalt->value();
    const QPoint position = WindowPosition();
    station_->SetWindowKeys(WindowSettingsKeys(WindowSettings{position.y(), position.x()}));
}

void TForm1::tbrangeChange() {
    Settings().displayRangeNm = tbrange->value();
    Label15->setText(RangeLabelText(tbrange->value()));
}

void TForm1::RedrawRadar() {
    if (shownChoice_ == RangeWindowChoice::SinceClear) {
        Image1->Redraw(Engine().Plot().rangePlot, tbrange->value(), tbalt->value());
        return;
    }
    shownPlot_ = station_->PlotFor(shownChoice_);
    Image1->Redraw(shownPlot_, tbrange->value(), tbalt->value());
}

void TForm1::ChooseShownPlot(RangeWindowChoice choice) {
    shownChoice_ = choice;
    RedrawRadar();
}

void TForm1::ShowTheoreticalRange() {
    std::vector<RangeRing> rings;
    for (const TheoreticalRing& ring : station_->Theoretical().rings) rings.push_back(ring);
    Image1->SetTheoreticalRings(std::move(rings));
}

void TForm1::Rejectimplausible1Click() {
    station_->SetRejectImplausible(Rejectimplausible1->isChecked());
}

// ---------------------------------------------------------------------------------------------
// Feed connection control

void TForm1::ShowFeedRunning(bool running) {
    Button1->setText(running ? QStringLiteral("STOP") : QStringLiteral("START"));
    for (QLineEdit* box : {Edit3, Edit4, Edit1, Edit2}) {
        box->setReadOnly(running);
        SetBoxColour(box, running ? kSilver : kWhite);
    }
    ComboBox1->setEnabled(!running);
    CheckBox1->setEnabled(!running);
    for (QAction* item : intervalItems_) item->setEnabled(!running);
}

// ---------------------------------------------------------------------------------------------
// Autosave menu

void TForm1::ShowAutoSaveMarks() {
    const OperatingSettings& settings = Settings();
    const std::array<AutoInterval, 5> intervals = {AutoInterval::None, AutoInterval::Hour1,
                                                   AutoInterval::Hours6, AutoInterval::Hours12,
                                                   AutoInterval::Hours24};
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        intervalItems_[i]->setChecked(settings.autoInterval == intervals[i]);
    }
    Saveplotfile1->setChecked(settings.autoSavePlot);
    SaveOUTfile2->setChecked(settings.autoSaveOut);
    clear2->setChecked(settings.autoClear);
}

void TForm1::OnAutoSaveItemClicked(QAction* item) {
    const std::array<AutoInterval, 5> intervals = {AutoInterval::None, AutoInterval::Hour1,
                                                   AutoInterval::Hours6, AutoInterval::Hours12,
                                                   AutoInterval::Hours24};
    const OperatingSettings& settings = Settings();
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        if (item == intervalItems_[i]) {
            station_->SetAutoInterval(ClickedInterval(settings.autoInterval, intervals[i]));
        }
    }
    if (item == Saveplotfile1) station_->SetAutoSavePlot(!settings.autoSavePlot);
    if (item == SaveOUTfile2) station_->SetAutoSaveOut(!settings.autoSaveOut);
    if (item == clear2) station_->SetAutoClear(!settings.autoClear);
    // Qt's own toggle is undone even when the model changed nothing.
    ShowAutoSaveMarks();
}

void TForm1::ShowAutoSavePanels() {
    FillAutoSavePanels(station_->AutoSaveStatus(), station_->Platform().format, autoPanels_);
    for (int i = 0; i < static_cast<int>(autoPanels_.size()); ++i) {
        StatusBar1->SetPanelText(i,
                                 QString::fromStdString(autoPanels_[static_cast<std::size_t>(i)]));
    }
}

void TForm1::ShowAutoSaveState() {
    ShowAutoSaveMarks();
    ShowAutoSavePanels();
}

// ---------------------------------------------------------------------------------------------
// File dialogs

bool TForm1::ExportMap(MapFormat format) {
    std::optional<std::string> path;
    {
        const FeedIntake::Suspension held = station_->SuspendIntake();
        path = station_->Platform().fileDialog.PickFileToSave(
            MapExportRequest(format, Settings().outlinesFolder));
    }
    return path && station_->ExportMapTo(format, *path);
}

bool TForm1::PickTheoreticalRange() {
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

void TForm1::Exit1Click() {
    // Ends the event loop at once: no closing steps, nothing written.
    QCoreApplication::exit(0);
}

bool TForm1::FormCloseQuery() {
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

void TForm1::ShowWebPort(int port) {
    if (port == kDefaultWebPort || port <= 0) return;
    const QString number = QString::number(port);
    if (auto* group = centralWidget()->findChild<QGroupBox*>(QStringLiteral("GroupBox2"))) {
        group->setTitle(QStringLiteral("Port %1 traffic").arg(number));
    }
    StatusBar2->SetPanelText(1, number);
    StatusBar2->Panel(1)->setToolTip(QStringLiteral("Port of the web service"));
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

void TForm1::PlaceWindow(QPoint position) {
    wantedPosition_ = position;
    placementPending_ = true;
    // Before the window is on screen its frame is not known: the client area goes on screen
    // now, and the frame's corner is put in place once the window manager has framed it.
    const QRect area = AvailableAreaFor(QRect(position, size()));
    move(OnScreenPosition(position, size(), area));
    if (isVisible()) FinishPlacement();
}

QPoint TForm1::WindowPosition() const {
    return placementPending_ ? wantedPosition_ : pos();
}

void TForm1::FinishPlacement() {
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

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!placementPending_) return;
    // The window manager frames the window after it is shown, and Qt reports no event for
    // it: look for the frame a few times, and take the placement as final after a while when
    // none comes (a window manager that does not frame its windows).
    placementChecks_ = 0;
    placementTimer_->start();
}

void TForm1::CheckPlacement() {
    const QWindow* window = windowHandle();
    const bool framed = window != nullptr && !window->frameMargins().isNull();
    if (!framed && ++placementChecks_ * kPlacementCheckMs < kPlacementWaitMs) return;
    placementTimer_->stop();
    FinishPlacement();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        closing_ = true;
        FormCloseQuery();
    }
    event->accept();
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    if (!(windowState() & Qt::WindowMinimized) || !hooks_.minimise) return;
    // Hiding from inside the state change confuses some window managers; do it right after.
    QTimer::singleShot(0, this, [this] {
        if ((windowState() & Qt::WindowMinimized) && hooks_.minimise) hooks_.minimise();
    });
}

}  // namespace drevanto
