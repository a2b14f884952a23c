// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrayIcon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "DataFiles.h"

namespace drevanto {

QIcon ProgramIcon() {
    // Drawn in the colours of the radar display, then reduced to 16 colours.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setPen(QColor(0, 0, 0));
        painter.setBrush(QColor(0, 128, 0));
        painter.drawEllipse(0, 0, 31, 31);
        painter.setPen(QColor(128, 128, 128));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(8, 8, 15, 15);
        painter.drawLine(16, 1, 16, 30);
        painter.drawLine(1, 16, 30, 16);
        painter.setPen(QColor(255, 255, 0));
        const QPoint outline[] = {{16, 4}, {25, 9}, {27, 17}, {21, 26}, {12, 24}, {6, 17}, {9, 8}};
        painter.drawPolygon(outline, 7);
    }
    const QImage reduced = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)
                               .convertToFormat(QImage::Format_ARGB32);
    return QIcon(QPixmap::fromImage(reduced));
}

TrayIcon::TrayIcon(QWidget& mainWindow, std::function<bool()> trayAvailable, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow), trayAvailable_(std::move(trayAvailable)) {
    setObjectName(QStringLiteral("trayIcon"));
    icon_.setObjectName(QStringLiteral("trayIconImage"));
    icon_.setIcon(ProgramIcon());
    icon_.setToolTip(QString::fromLatin1(kProgramCaption));
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::OnActivated);
}

TrayIcon::~TrayIcon() {
    TaskBarRemoveIcon();
}

void TrayIcon::TaskBarAddIcon() {
    if (iconPresent_) return;
    icon_.show();
    iconPresent_ = true;
}

void TrayIcon::TaskBarRemoveIcon() {
    if (!iconPresent_) return;
    icon_.hide();
    iconPresent_ = false;
}

bool TrayIcon::Minimise() {
    if (!trayAvailable_ || !trayAvailable_()) return false;
    TaskBarAddIcon();
    // Hiding withdraws the window and its task bar entry; only the icon is left.
    if (mainWindow_.isVisible()) mainWindow_.hide();
    return true;
}

void TrayIcon::Restore() {
    mainWindow_.setWindowState((mainWindow_.windowState() & ~Qt::WindowMinimized) |
                               Qt::WindowActive);
    mainWindow_.show();
    mainWindow_.raise();
    mainWindow_.activateWindow();
    TaskBarRemoveIcon();
}

void TrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
    // Only while the program is in the tray: the release of a double click's first press has
    // restored it already, so the double click itself changes nothing more.
    if (!iconPresent_) return;
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) Restore();
}

}  // namespace drevanto
