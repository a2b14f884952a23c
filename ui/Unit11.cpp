#include "Unit11.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <algorithm>

#include "ALed.h"
#include "AutoSave.h"
#include "FieldReader.h"
#include "FlightStatusServer.h"
#include "OutlineExport.h"
#include "PlotFile.h"
#include "RadarDisplay.h"
#include "TelnetFeedClient.h"
#include "TimeText.h"
#include "WebRequest.h"

namespace drevanto {

namespace {

const QColor kSilver(192, 192, 192);
const QColor kWhite(255, 255, 255);
constexpr const char* kCaption = "Drevanto";

void SetBoxColour(QLineEdit* box, const QColor& colour) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, colour);
    box->setPalette(palette);
}

QLabel* MakeLabel(const QString& text, QWidget* parent, int x, int y, int w, int h,
                  const QString& name = QString()) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(x, y, w, h);
    if (!name.isEmpty()) label->setObjectName(name);
    return label;
}

QLineEdit* MakeEdit(const QString& name, QWidget* parent, int x, int y, int w, int h) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(x, y, w, h);
    return edit;
}

}  // namespace

std::string ShortCountText(std::int32_t count) {
    if (count < 1000) return std::to_string(count);
    if (count < 1000000) return std::to_string(count / 1000) + "k";
    if (count < 1000000000) return std::to_string(count / 1000000) + "M";
    return std::to_string(count / 1000000000) + "G";
}

// ---------------------------------------------------------------------------------------------
// TStatusBar

TStatusBar::TStatusBar(const QString& name, const std::vector<int>& widths, bool lastStretches,
                       QWidget* parent)
    : QFrame(parent) {
    setObjectName(name);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(name + QStringLiteral(".Panel") + QString::number(i));
        panel->setTextFormat(Qt::PlainText);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setIndent(2);
        const bool stretch = lastStretches && i + 1 == widths.size();
        if (stretch) {
            panel->setMinimumWidth(widths[i]);
        } else {
            panel->setFixedWidth(widths[i]);
        }
        layout->addWidget(panel, stretch ? 1 : 0);
        panels_.push_back(panel);
    }
    if (!lastStretches) layout->addStretch(1);
}

void TStatusBar::SetPanelText(int panel, const QString& text) {
    if (panel < 0 || panel >= PanelCount()) return;
    QLabel* label = panels_[static_cast<std::size_t>(panel)];
    if (label->text() != text) label->setText(text);
}

QString TStatusBar::PanelText(int panel) const {
    if (panel < 0 || panel >= PanelCount()) return {};
    return panels_[static_cast<std::size_t>(panel)]->text();
}

// ---------------------------------------------------------------------------------------------
// TForm1

TForm1::TForm1(const FormPlatform& platform, QWidget* parent)
    : QMainWindow(parent), platform_(platform) {
    setObjectName(QStringLiteral("Form1"));
    engine_ = std::make_unique<FeedEngine>(settings_, platform_.format, platform_.clock,
                                           platform_.events, platform_.writer);
    // Before anything can read the table (the web service answers only after this).
    engine_->Flights().MarkAllFree();
    engine_->onMaxDistanceShown = [this] { ShowMaxDistance(); };

    autoSave_ = std::make_unique<AutoSaveSchedule>();

    // "Drevanto", a blank and the maker notice. The notice begins like the application title, so
    // that Qt does not append that title to the caption (it does for captions that do not
    // start with it), and the whole caption fits the fixed window width.
    setWindowTitle(QStringLiteral("Drevanto - Kelvadrome"));
    QFont font(QStringLiteral("Lucida Console"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::Monospace);
    setFont(font);

    BuildMenu();
    BuildControls();

    IdTelnet1 = new TelnetFeedClient(this);
    IdTelnet1->setObjectName(QStringLiteral("IdTelnet1"));
    IdTelnet1->SetDataHandler(
        [this](std::string_view chunk) { engine_->Intake().IdTelnet1DataAvailable(chunk); });
    connect(IdTelnet1, &TelnetFeedClient::Connected, this, &TForm1::IdTelnet1Connected);
    connect(IdTelnet1, &TelnetFeedClient::Disconnected, this, &TForm1::IdTelnet1Disconnected);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1->start();

    ShowAutoSaveMarks();
    SaveOUTfile2Click();
    Button1->setFocus();
}

TForm1::~TForm1() {
    // The server's workers report to this window; they must be gone before it is.
    IdHTTPServer1.reset();
}

void TForm1::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    connect(
        AddMenuItem(file, QStringLiteral("&Load plot file (default)"), QStringLiteral("Loadfile1")),
        &QAction::triggered, this, &TForm1::Loadfile1Click);
    connect(AddMenuItem(file, QStringLiteral("L&oad plot file with date"),
                        QStringLiteral("Loadplotfilewithname1")),
            &QAction::triggered, this, &TForm1::Loadplotfilewithname1Click);
    connect(AddMenuItem(file, QStringLiteral("&Save plot file (default)"), QStringLiteral("Save1")),
            &QAction::triggered, this, &TForm1::Save1Click);
    connect(AddMenuItem(file, QStringLiteral("Sa&ve plot file with date"),
                        QStringLiteral("Saveplotfilewithdate1")),
            &QAction::triggered, this, &TForm1::Saveplotfilewithdate1Click);
    file->addSeparator()->setObjectName(QStringLiteral("N1"));
    connect(AddMenuItem(file, QStringLiteral("&Save \"OUT\" file"), QStringLiteral("Saveoutfile1")),
            &QAction::triggered, this, &TForm1::SaveoutfilePlainClick);
    connect(AddMenuItem(file, QStringLiteral("Save \"OUT\" &file with date"),
                        QStringLiteral("Saveoutfilewithdate1")),
            &QAction::triggered, this, &TForm1::SaveoutfileDatedClick);

    QMenu* autoMenu = bar->addMenu(QStringLiteral("AutoSave"));
    autoMenu->setObjectName(QStringLiteral("Auto1"));
    const std::array<std::pair<const char*, const char*>, 5> intervals = {{
        {"No auto save", "Noautosave1"},
        {"Save every 1 hour", "Saveevery1hour1"},
        {"Save every 6 hours", "Saveevery6hours1"},
        {"Save every 12 hours", "Saveevery12hours1"},
        {"Save every 24 hours", "Saveevery24hours1"},
    }};
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        QAction* item = AddMenuItem(autoMenu, QString::fromLatin1(intervals[i].first),
                                    QString::fromLatin1(intervals[i].second));
        item->setCheckable(true);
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
        // The mark is kept by the autosave model, which also decides the radio group's rule
        // (clicking the marked interval item leaves none marked); Qt's own toggle is undone
        // by ShowAutoSaveMarks.
        connect(item, &QAction::triggered, this, [this, item] { OnAutoSaveItemClicked(item); });
    }

    QMenu* data = bar->addMenu(QStringLiteral("&Data"));
    data->setObjectName(QStringLiteral("Data1"));
    connect(AddMenuItem(data, QStringLiteral("&Clear"), QStringLiteral("Clear1")),
            &QAction::triggered, this, &TForm1::Clear1Click);

    // The top-level item is itself the command.
    QAction* exitItem = bar->addAction(QStringLiteral("&Exit"));
    exitItem->setObjectName(QStringLiteral("Exit1"));
    connect(exitItem, &QAction::triggered, this, &TForm1::Exit1Click);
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

    // Left part: feed and home position.
    MakeLabel(QStringLiteral("IP BS/RB"), client, 8, 10, 70, 16);
    Edit2 = MakeEdit(QStringLiteral("Edit2"), client, 80, 8, 128, 20);
    Edit2->setText(QStringLiteral("127.0.0.1"));
    MakeLabel(QStringLiteral("Port"), client, 8, 34, 70, 16);
    Edit1 = MakeEdit(QStringLiteral("Edit1"), client, 80, 32, 60, 20);
    Edit1->setText(QStringLiteral("30003"));
    ledbs = new TALed(client);
    ledbs->setObjectName(QStringLiteral("ledbs"));
    ledbs->move(148, 34);
    MakeLabel(QStringLiteral("Lat"), client, 8, 58, 70, 16);
    Edit3 = MakeEdit(QStringLiteral("Edit3"), client, 80, 56, 128, 20);
    MakeLabel(QStringLiteral("Long"), client, 8, 82, 70, 16);
    Edit4 = MakeEdit(QStringLiteral("Edit4"), client, 80, 80, 128, 20);
    for (QLineEdit* box : {Edit1, Edit2, Edit3, Edit4}) SetBoxColour(box, kWhite);

    auto* maxGroup = new QGroupBox(QStringLiteral("Max distance"), client);
    maxGroup->setObjectName(QStringLiteral("GroupBox1"));
    maxGroup->setGeometry(6, 106, 206, 150);
    struct ReadOut {
        const char* label;
        const char* name;
        const char* unit;
        QLineEdit** box;
    };
    const std::array<ReadOut, 6> readOuts = {{
        {"Mode-S ID", "Edit10", "", &Edit10},
        {"Lat", "Edit5", "", &Edit5},
        {"Long", "Edit6", "", &Edit6},
        {"Altitude", "Edit7", "ft", &Edit7},
        {"Dist", "Edit8", "NM", &Edit8},
        {"Trk", "Edit9", "\u00b0", &Edit9},
    }};
    for (std::size_t i = 0; i < readOuts.size(); ++i) {
        const int y = 20 + static_cast<int>(i) * 21;
        MakeLabel(QString::fromLatin1(readOuts[i].label), maxGroup, 8, y + 2, 68, 16);
        QLineEdit* box = MakeEdit(QString::fromLatin1(readOuts[i].name), maxGroup, 76, y, 100, 19);
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::ClickFocus);
        SetBoxColour(box, kSilver);
        *readOuts[i].box = box;
        if (*readOuts[i].unit != '\0') {
            MakeLabel(QString::fromUtf8(readOuts[i].unit), maxGroup, 180, y + 2, 22, 16);
        }
    }

    MakeLabel(QStringLiteral("Ignore beyond"), client, 8, 266, 100, 16);
    ComboBox1 = new QComboBox(client);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    for (std::string_view text : kFilterChoiceTexts) {
        ComboBox1->addItem(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    }
    ComboBox1->setMaxVisibleItems(29);
    ComboBox1->setGeometry(108, 262, 72, 22);
    MakeLabel(QStringLiteral("NM"), client, 186, 266, 24, 16);

    CheckBox1 = new QCheckBox(QStringLiteral("Log ignored messages"), client);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(8, 292, 204, 20);

    Button1 = new QPushButton(QStringLiteral("START"), client);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(8, 322, 100, 28);
    Button1->setDefault(false);
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    // Right part: the radar picture, its track bars and the web service's traffic.
    constexpr int kPanelLeft = kClientWidth - 229;
    auto* radarFrame = new QFrame(client);
    radarFrame->setObjectName(QStringLiteral("Panel1"));
    radarFrame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    radarFrame->setLineWidth(4);
    radarFrame->setGeometry(kPanelLeft + (229 - 188) / 2, 6, 188, 188);
    Image1 = new RadarDisplay(radarFrame);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(4, 4, kRadarSize, kRadarSize);

    tbrange = new QSlider(Qt::Horizontal, client);
    tbrange->setObjectName(QStringLiteral("tbrange"));
    tbrange->setRange(60, 360);
    tbrange->setSingleStep(60);
    tbrange->setPageStep(60);
    tbrange->setTickInterval(60);
    tbrange->setTickPosition(QSlider::TicksBelow);
    tbrange->setValue(240);
    tbrange->setGeometry(kPanelLeft + 12, 198, 205, 24);
    connect(tbrange, &QSlider::valueChanged, this, &TForm1::tbrangeChange);
    MakeLabel(QStringLiteral("60      180       360"), client, kPanelLeft + 14, 222, 205, 14,
              QStringLiteral("Label14"));
    Label15 = MakeLabel(QStringLiteral("Range (NM)"), client, kPanelLeft, 236, 229, 14,
                        QStringLiteral("Label15"));
    Label15->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    tbalt = new QSlider(Qt::Horizontal, client);
    tbalt->setObjectName(QStringLiteral("tbalt"));
    tbalt->setRange(0, 4);
    tbalt->setSingleStep(1);
    tbalt->setPageStep(1);
    tbalt->setTickInterval(1);
    tbalt->setTickPosition(QSlider::TicksBelow);
    tbalt->setValue(4);
    tbalt->setGeometry(kPanelLeft + 12, 254, 205, 24);
    MakeLabel(QStringLiteral("<100 <200 <300 +300 all"), client, kPanelLeft + 14, 278, 205, 14,
              QStringLiteral("Label16"));
    auto* label17 = MakeLabel(QStringLiteral("Level Band"), client, kPanelLeft, 292, 229, 14,
                              QStringLiteral("Label17"));
    label17->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    auto* trafficGroup = new QGroupBox(QStringLiteral("Port 30080 traffic"), client);
    trafficGroup->setObjectName(QStringLiteral("GroupBox2"));
    trafficGroup->setGeometry(kPanelLeft + 4, 310, 221, 72);
    // Request text is shown as it came, never interpreted as rich text.
    Label20 = MakeLabel(QString(), trafficGroup, 8, 18, 205, 48, QStringLiteral("Label20"));
    Label20->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label20->setWordWrap(false);

    StatusBar2 = new TStatusBar(QStringLiteral("StatusBar2"), {380, 50}, false, client);
    StatusBar2->setGeometry(0, kClientHeight - 40, kClientWidth, 20);
    StatusBar1 = new TStatusBar(QStringLiteral("StatusBar1"), {80, 40, 40, 40, 50}, true, client);
    StatusBar1->setGeometry(0, kClientHeight - 20, kClientWidth, 20);

    // Keep the settings record in step with the boxes the operator edits.
    connect(Edit2, &QLineEdit::textChanged, this,
            [this](const QString& text) { settings_.feedHost = text.toStdString(); });
    connect(Edit1, &QLineEdit::textChanged, this,
            [this](const QString& text) { settings_.feedPort = text.toStdString(); });
    connect(Edit3, &QLineEdit::textChanged, this,
            [this](const QString& text) { settings_.homeLatitudeText = text.toStdString(); });
    connect(Edit4, &QLineEdit::textChanged, this,
            [this](const QString& text) { settings_.homeLongitudeText = text.toStdString(); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            [this](int index) { settings_.filterChoice = std::max(index, 0); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { settings_.logIgnored = on; });
    connect(tbalt, &QSlider::valueChanged, this,
            [this](int value) { settings_.displayBand = value; });

    // The window keeps its size: the client area is fixed and the frame follows it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

QAction* TForm1::Action(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

// ---------------------------------------------------------------------------------------------
// Settings shown in the window

void TForm1::ShowSettings() {
    Edit2->setText(QString::fromStdString(settings_.feedHost));
    move(settings_.windowLeft, settings_.windowTop);
    Edit3->setText(QString::fromStdString(settings_.homeLatitudeText));
    Edit4->setText(QString::fromStdString(settings_.homeLongitudeText));
    const int choice = settings_.filterChoice;
    ComboBox1->setCurrentIndex(choice >= 0 && choice < ComboBox1->count() ? choice : 0);
    CheckBox1->setChecked(settings_.logIgnored);
    tbrange->setValue(settings_.displayRangeNm);
    tbrangeChange();
    tbalt->setValue(settings_.displayBand);
    ShowAutoSaveMarks();
    SaveOUTfile2Click();
}

void TForm1::ShowFeedPort() {
    Edit1->setText(QString::fromStdString(settings_.feedPort));
}

void TForm1::ShowMaxDistance() {
    const MaxDistanceTexts& texts = engine_->Plot().texts;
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
    settings_.feedHost = Edit2->text().toStdString();
    settings_.feedPort = Edit1->text().toStdString();
    settings_.homeLatitudeText = Edit3->text().toStdString();
    settings_.homeLongitudeText = Edit4->text().toStdString();
    settings_.filterChoice = std::max(ComboBox1->currentIndex(), 0);
    settings_.logIgnored = CheckBox1->isChecked();
    settings_.displayRangeNm = tbrange->value();
    settings_.displayBand = tbalt->value();
    const QPoint position = pos();
    settings_.windowTop = position.y();
    settings_.windowLeft = position.x();
}

void TForm1::tbrangeChange() {
    settings_.displayRangeNm = tbrange->value();
    Label15->setText(RangeLabelText(tbrange->value()));
}

// ---------------------------------------------------------------------------------------------
// Feed connection control

void TForm1::Button1Click() {
    if (feedRunning_) {
        StopFeed();
    } else {
        StartFeed();
    }
}

bool TForm1::StartFeed() {
    Prompter& prompter = platform_.prompter;
    const std::string latitudeText = Edit3->text().toStdString();
    const std::string longitudeText = Edit4->text().toStdString();
    if (latitudeText.empty() || longitudeText.empty()) {
        prompter.ShowMessage(kCaption, "Please add a valid SBS Home Position", MessageIcon::Error);
        return false;
    }
    const char decimal = platform_.format.decimalSeparator;
    settings_.homeLatitude = ParseNumber(latitudeText, decimal);
    settings_.homeLongitude = ParseNumber(longitudeText, decimal);
    if (settings_.homeLatitude == -999) {
        prompter.ShowMessage(kCaption, "Please check your SBS Home Latitude", MessageIcon::Error);
        return false;
    }
    if (settings_.homeLongitude == -999) {
        prompter.ShowMessage(kCaption, "Please check your SBS Home Longitude", MessageIcon::Error);
        return false;
    }
    settings_.filterRangeNm =
        FilterRangeFromChoice(ComboBox1->currentText().toStdString(), decimal);

    if (CheckBox1->isChecked()) {
        const std::string logPath = settings_.dataFolder + "kelvadrome1.log";
        engine_->SetIgnoredLogPath(logPath);
        // Created empty when missing; an existing log keeps its content.
        if (!FileExists(logPath)) platform_.writer.AppendToFile(logPath, "");
    }

    const std::string portText = Edit1->text().toStdString();
    const std::optional<std::int32_t> port = ParseWholeNumber32(portText);
    if (!port) {
        prompter.ShowMessage(kCaption, NotAValidIntegerMessage(portText), MessageIcon::Error);
        return false;
    }
    // A number that is no TCP port cannot be connected to; like any other failed connect,
    // START then ends without a message.
    if (*port < 1 || *port > 65535) return false;
    IdTelnet1->SetHost(Edit2->text());
    IdTelnet1->SetPort(static_cast<quint16>(*port));
    if (!IdTelnet1->Connect()) return false;

    autoSave_->Start(settings_, platform_.clock, platform_.format, autoPanels_);
    ShowAutoSavePanels();
    for (QAction* item : intervalItems_) item->setEnabled(false);
    Button1->setText(QStringLiteral("STOP"));
    feedRunning_ = true;
    SetInputsRunning(true);
    return true;
}

void TForm1::StopFeed() {
    Button1->setText(QStringLiteral("START"));
    feedRunning_ = false;
    SetInputsRunning(false);
    for (QAction* item : intervalItems_) item->setEnabled(true);
    autoSave_->Stop(autoPanels_);
    ShowAutoSavePanels();
    IdTelnet1->Disconnect();
}

void TForm1::SetInputsRunning(bool running) {
    for (QLineEdit* box : {Edit3, Edit4, Edit1, Edit2}) {
        box->setReadOnly(running);
        SetBoxColour(box, running ? kSilver : kWhite);
    }
    ComboBox1->setEnabled(!running);
    CheckBox1->setEnabled(!running);
}

void TForm1::IdTelnet1Connected() {
    engine_->Intake().DropCarriedTail();
    ledbs->SetValue(true);
    platform_.events.ProcessPendingEvents();
}

void TForm1::IdTelnet1Disconnected() {
    engine_->Intake().DropCarriedTail();
    ledbs->SetValue(false);
    platform_.events.ProcessPendingEvents();
}

// ---------------------------------------------------------------------------------------------
// The tick

void TForm1::Timer1Timer() {
    engine_->SetCurrentTimeText(std::to_string(CurrentUnixTime(platform_.clock)));

    MessageCounters& counters = engine_->Counters();
    std::rotate(rateHistory_.begin(), rateHistory_.begin() + 1, rateHistory_.end());
    rateHistory_.back() = counters.secondMsgCount;
    counters.secondMsgCount = 0;
    std::int64_t sum = 0;  // ten 32-bit counts may not fit into 32 bits
    for (std::int32_t value : rateHistory_) sum += value;
    const std::int64_t rate = sum / kRateHistory;

    const std::string line = "Msg rate: " + std::to_string(rate) +
                             " msgs/sec - Total msgs: " + ShortCountText(counters.totalMsgCount) +
                             " - Ignored msgs: " + ShortCountText(counters.ignoredMsgCount);
    StatusBar2->SetPanelText(0, QString::fromStdString(line));

    ShowMaxDistance();
    Image1->Redraw(engine_->Plot().rangePlot, tbrange->value(), tbalt->value());

    if (!feedRunning_) return;
    ++housekeepingCount_;
    if (housekeepingCount_ > 60) {
        if (hooks_.reloadBlacklist) hooks_.reloadBlacklist();
        housekeepingCount_ = 0;
        const AutoSaveActions actions{
            .savePlot =
                [this] {
                    return SavePlotFile(PlotNaming::Timed, engine_->Plot(), settings_.dataFolder,
                                        platform_.clock, platform_.writer);
                },
            .saveOut = [this] { return Saveoutfile1Click(OutlineCaller::Timed); },
            .clear = [this] { ClearRangePlot(engine_->Plot()); },
        };
        autoSave_->Check(settings_, platform_.clock, platform_.format, engine_->IntakeSuspended(),
                         actions, autoPanels_);
        ShowAutoSavePanels();
        ShowMaxDistance();
    }
    platform_.events.ProcessPendingEvents();
}

// ---------------------------------------------------------------------------------------------
// Autosave menu

void TForm1::ShowAutoSaveMarks() {
    const std::array<AutoInterval, 5> intervals = {AutoInterval::None, AutoInterval::Hour1,
                                                   AutoInterval::Hours6, AutoInterval::Hours12,
                                                   AutoInterval::Hours24};
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        intervalItems_[i]->setChecked(settings_.autoInterval == intervals[i]);
    }
    Saveplotfile1->setChecked(settings_.autoSavePlot);
    SaveOUTfile2->setChecked(settings_.autoSaveOut);
    clear2->setChecked(settings_.autoClear);
}

void TForm1::OnAutoSaveItemClicked(QAction* item) {
    const std::array<AutoInterval, 5> intervals = {AutoInterval::None, AutoInterval::Hour1,
                                                   AutoInterval::Hours6, AutoInterval::Hours12,
                                                   AutoInterval::Hours24};
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        if (item == intervalItems_[i]) ClickIntervalItem(settings_, intervals[i]);
    }
    if (item == Saveplotfile1) ClickSavePlotItem(settings_);
    if (item == SaveOUTfile2) ClickSaveOutItem(settings_);
    if (item == clear2) ClickClearItem(settings_);
    ShowAutoSaveMarks();
    SaveOUTfile2Click();
}

void TForm1::SaveOUTfile2Click() {
    drevanto::SaveOUTfile2Click(settings_, autoPanels_);
    ShowAutoSavePanels();
}

void TForm1::ShowAutoSavePanels() {
    for (int i = 0; i < static_cast<int>(autoPanels_.size()); ++i) {
        StatusBar1->SetPanelText(i,
                                 QString::fromStdString(autoPanels_[static_cast<std::size_t>(i)]));
    }
}

// ---------------------------------------------------------------------------------------------
// File and data commands

void TForm1::Loadfile1Click() {
    drevanto::Loadfile1Click(engine_->IntakeSuspended(), engine_->Plot(), settings_.dataFolder,
                             platform_.prompter, platform_.fileDialog);
    ShowMaxDistance();
}

void TForm1::Loadplotfilewithname1Click() {
    drevanto::Loadplotfilewithname1Click(engine_->IntakeSuspended(), engine_->Plot(),
                                         settings_.dataFolder, platform_.prompter,
                                         platform_.fileDialog);
    ShowMaxDistance();
}

void TForm1::Save1Click() {
    drevanto::Save1Click(engine_->IntakeSuspended(), engine_->Plot(), settings_.dataFolder,
                         platform_.clock, platform_.writer);
}

void TForm1::Saveplotfilewithdate1Click() {
    drevanto::Saveplotfilewithdate1Click(engine_->IntakeSuspended(), engine_->Plot(),
                                         settings_.dataFolder, platform_.clock, platform_.writer);
}

bool TForm1::Saveoutfile1Click(OutlineCaller caller) {
    const OutlineExportContext context{
        .plot = engine_->Plot().rangePlot,
        .homeLatitude = settings_.homeLatitude,
        .homeLongitude = settings_.homeLongitude,
        .outlinesFolder = settings_.outlinesFolder,
        .clock = platform_.clock,
        .regional = platform_.format,
        .prompter = platform_.prompter,
        .writer = platform_.writer,
        .intakeSuspended = engine_->IntakeSuspended(),
        .setLedColour =
            [this](std::uint32_t rgb) {
                ledbs->SetTrueColor(QColor::fromRgb(static_cast<QRgb>(rgb)));
                // The lamp shows the export at once, not at the next paint.
                ledbs->repaint();
            },
    };
    return drevanto::Saveoutfile1Click(caller, context);
}

void TForm1::SaveoutfilePlainClick() {
    Saveoutfile1Click(OutlineCaller::Plain);
}
void TForm1::SaveoutfileDatedClick() {
    Saveoutfile1Click(OutlineCaller::Dated);
}

void TForm1::Clear1Click() {
    if (!platform_.prompter.AskYesNo(kCaption, "Are you sure to clear all plotted data in memory?",
                                     MessageIcon::Exclamation)) {
        return;
    }
    ClearRangePlot(engine_->Plot());
    ShowMaxDistance();
}

void TForm1::Exit1Click() {
    // Ends the event loop at once: no closing steps, nothing written.
    QCoreApplication::exit(0);
}

// ---------------------------------------------------------------------------------------------
// Closing, minimising

bool TForm1::FormCloseQuery() {
    IdTelnet1->Disconnect();
    TakeSettingsFromControls();
    // The plot is saved even when the settings could not be written: losing the range plot
    // because of a settings file problem would be the worse outcome.
    if (hooks_.writeSettings) hooks_.writeSettings();
    drevanto::Save1Click(engine_->IntakeSuspended(), engine_->Plot(), settings_.dataFolder,
                         platform_.clock, platform_.writer);
    return true;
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

// ---------------------------------------------------------------------------------------------
// Web service

bool TForm1::StartWebServer(int port, std::string& errorMessage) {
    IdHTTPServer1 = std::make_unique<FlightStatusServer>(
        engine_->Flights(), port, platform_.clock, platform_.format,
        [this](const std::string& text) {
            // Called on worker threads; the label belongs to the user-interface thread.
            QMetaObject::invokeMethod(
                this,
                [this,
                 label = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))] {
                    SetTrafficText(label);
                },
                Qt::QueuedConnection);
        });
    if (!IdHTTPServer1->Start(errorMessage)) {
        IdHTTPServer1.reset();
        return false;
    }
    return true;
}

int TForm1::WebServerPort() const {
    return IdHTTPServer1 ? IdHTTPServer1->Port() : 0;
}

void TForm1::SetTrafficText(const QString& text) {
    Label20->setText(text);
}

}  // namespace drevanto
