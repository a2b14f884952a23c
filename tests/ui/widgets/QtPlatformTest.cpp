// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "QtPlatform.h"
#include "ScratchFolder.h"

namespace drevanto {
namespace {

TEST(QtPlatform, QtDateAndTimePatternsBecomeRegionalPatterns) {
    struct Case {
        const char* qtPattern;
        bool isDate;
        const char* expected;
        char separator;  // '?' where the pattern has none and the given value stays
    };
    const Case cases[] = {
        {"dd/MM/yyyy", true, "dd/mm/yyyy", '/'},
        {"d.M.yy", true, "dd/mm/yy", '.'},
        {"M/d/yy", true, "mm/dd/yy", '/'},
        {"yyyy-MM-dd", true, "yyyy/mm/dd", '-'},
        {"dd.MM.yyyy.", true, "dd/mm/yyyy", '.'},  // a trailing separator is left out
        {"dddd d MMMM yyyy", true, "dd/mm/yyyy", ' '},
        {"HH:mm:ss", false, "hh:nn:ss", ':'},
        {"HH.mm.ss", false, "hh:nn:ss", '.'},
        {"h:mm:ss AP", false, "hh:nn:ss", ':'},
        {"'kl'. HH:mm:ss t", false, "hh:nn:ss", ':'},
        {"HHmmss", false, "hhnnss", '?'},
    };
    for (const Case& c : cases) {
        char separator = '?';
        EXPECT_EQ(TranslateQtPattern(QString::fromLatin1(c.qtPattern), c.isDate, separator),
                  c.expected)
            << c.qtPattern;
        EXPECT_EQ(separator, c.separator) << c.qtPattern;
    }
}

TEST(QtPlatform, DialogFiltersInQtForm) {
    struct Case {
        const char* filter;
        const char* expected;
    };
    const Case cases[] = {
        {"Outline files|*.out", "Outline files (*.out)"},
        {"GeoJSON|*.geojson|KML|*.kml", "GeoJSON (*.geojson);;KML (*.kml)"},
        {"Plot files|*.dat;*.max", "Plot files (*.dat *.max)"},
        {"no pairs", "no pairs"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QtFileFilter(c.filter).toStdString(), c.expected) << c.filter;
    }
}

// Runs `act` on the file dialog once it is shown (polled on the event loop that the dialog's
// own exec() runs), then lets the caller's pick return.
class DialogDriver {
  public:
    explicit DialogDriver(std::function<void(QFileDialog&)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) return;
            timer_.stop();
            act_(*dialog);
        });
        timer_.start(10);
    }

  private:
    std::function<void(QFileDialog&)> act_;
    QTimer timer_;
};

// What the operator types into the name box (which has the focus in a save dialog).
void TypeFileName(QFileDialog& dialog, const char* name) {
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->clear();
    QTest::keyClicks(edit, QString::fromLatin1(name));
}

// The dialogs are driven as Qt's own widgets; a desktop's native dialog (a platform theme's)
// cannot be, so those runs leave the dialog tests out.
bool DialogsAreQtWidgets() {
    return QGuiApplication::platformName() == QStringLiteral("offscreen");
}

struct SeenDialog {
    std::string title, folder, typedName, suffix;
    QStringList filters;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
};

SeenDialog Look(const QFileDialog& dialog) {
    SeenDialog seen;
    seen.title = dialog.windowTitle().toStdString();
    seen.folder = QDir(dialog.directory()).canonicalPath().toStdString();
    seen.suffix = dialog.defaultSuffix().toStdString();
    seen.filters = dialog.nameFilters();
    seen.mode = dialog.acceptMode();
    const QStringList picked = dialog.selectedFiles();
    seen.typedName = picked.isEmpty() ? "" : QFileInfo(picked.first()).fileName().toStdString();
    return seen;
}

TEST(QtPlatform, SaveDialogOffersTheRequestAndAddsTheDefaultExtension) {
    if (!DialogsAreQtWidgets()) GTEST_SKIP() << "dialogs of the desktop, not Qt's";
    const test::ScratchFolder folder;
    const std::string canonical =
        QDir(QString::fromStdString(folder.Path())).canonicalPath().toStdString();
    const SaveFileRequest request{"Export range as GeoJSON", folder.Path(), "kelvadrome1.geojson",
                                  "GeoJSON files|*.geojson", "geojson"};
    struct Case {
        const char* typed;  // nullptr: accept the suggested name as offered
        const char* expectedName;
    };
    const Case cases[] = {
        {nullptr, "kelvadrome1.geojson"},
        {"coverage", "coverage.geojson"},
        {"coverage.json", "coverage.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed == nullptr ? "suggested" : c.typed);
        SeenDialog seen;
        QtFileDialog dialogs;
        const DialogDriver driver([&](QFileDialog& dialog) {
            seen = Look(dialog);
            if (c.typed != nullptr) TypeFileName(dialog, c.typed);
            static_cast<QDialog&>(dialog).accept();  // as the Save button does
        });
        const std::optional<std::string> picked = dialogs.PickFileToSave(request);
        EXPECT_EQ(seen.title, "Export range as GeoJSON");
        EXPECT_EQ(seen.mode, QFileDialog::AcceptSave);
        EXPECT_EQ(seen.folder, canonical);
        EXPECT_EQ(seen.typedName, "kelvadrome1.geojson");
        EXPECT_EQ(seen.suffix, "geojson");
        EXPECT_EQ(seen.filters, QStringList{QStringLiteral("GeoJSON files (*.geojson)")});
        ASSERT_TRUE(picked.has_value());
        const QFileInfo info(QString::fromStdString(*picked));
        EXPECT_EQ(info.fileName().toStdString(), c.expectedName);
        EXPECT_EQ(QDir(info.absolutePath()).canonicalPath().toStdString(), canonical);
    }
}

TEST(QtPlatform, CancelledDialogsPickNothing) {
    if (!DialogsAreQtWidgets()) GTEST_SKIP() << "dialogs of the desktop, not Qt's";
    const test::ScratchFolder folder;
    QtFileDialog dialogs;
    {
        const DialogDriver driver([](QFileDialog& dialog) { dialog.reject(); });
        EXPECT_FALSE(dialogs.PickFileToSave({"Save", folder.Path(), "a.kml", "KML|*.kml", "kml"})
                         .has_value());
    }
    {
        const DialogDriver driver([](QFileDialog& dialog) { dialog.reject(); });
        OpenFileRequest request;
        request.initialFolder = folder.Path();
        request.filter = "Plot files|*.dat";
        EXPECT_FALSE(dialogs.PickFileToOpen(request).has_value());
    }
}

TEST(QtPlatform, OpenDialogPicksAnExistingFile) {
    if (!DialogsAreQtWidgets()) GTEST_SKIP() << "dialogs of the desktop, not Qt's";
    const test::ScratchFolder folder;
    test::WriteBytes(folder.File("kelvadrome1.dat"), "x");
    OpenFileRequest request;
    request.initialFolder = folder.Path();
    request.filter = "Plot files|*.dat";
    request.defaultExtension = "dat";
    SeenDialog seen;
    QtFileDialog dialogs;
    const DialogDriver driver([&](QFileDialog& dialog) {
        seen = Look(dialog);
        dialog.selectFile(QStringLiteral("kelvadrome1.dat"));
        static_cast<QDialog&>(dialog).accept();
    });
    const std::optional<std::string> picked = dialogs.PickFileToOpen(request);
    EXPECT_EQ(seen.mode, QFileDialog::AcceptOpen);
    EXPECT_EQ(seen.folder,
              QDir(QString::fromStdString(folder.Path())).canonicalPath().toStdString());
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(
        QFileInfo(QString::fromStdString(*picked)).canonicalFilePath(),
        QFileInfo(QString::fromStdString(folder.File("kelvadrome1.dat"))).canonicalFilePath());
}

}  // namespace
}  // namespace drevanto
