// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QStringList>

namespace drevanto {

namespace {

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::Exclamation:
            return QMessageBox::Warning;
        case MessageIcon::Information:
            return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// A single-byte character of a locale string, or nothing when it needs more than one byte
// (the file formats and RegionalFormat hold plain chars).
std::optional<char> SingleByte(const QString& text) {
    if (text.size() != 1) return std::nullopt;
    const QChar c = text.at(0);
    if (c.unicode() == 0 || c.unicode() > 0x7e) return std::nullopt;
    return static_cast<char>(c.unicode());
}

}  // namespace

void QtPrompter::ShowMessage(const std::string& caption, const std::string& text,
                             MessageIcon icon) {
    QMessageBox box(ToQtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, parent_);
    box.exec();
}

bool QtPrompter::AskYesNo(const std::string& caption, const std::string& text, MessageIcon icon) {
    QMessageBox box(ToQtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, parent_);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> QtFileDialog::PickFileToOpen(const OpenFileRequest& request) {
    QFileDialog dialog(parent_, QString(), QString::fromStdString(request.initialFolder),
                       QtFileFilter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!request.defaultExtension.empty()) {
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    }
    if (request.hideReadOnly) dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.first().toStdString();
}

std::optional<std::string> QtFileDialog::PickFileToSave(const SaveFileRequest& request) {
    const QString folder = QString::fromStdString(request.initialFolder);
    QString start = folder;
    if (!request.suggestedName.empty()) {
        start = folder.isEmpty()
                    ? QString::fromStdString(request.suggestedName)
                    : QDir(folder).filePath(QString::fromStdString(request.suggestedName));
    }
    QFileDialog dialog(parent_, QString::fromStdString(request.caption), start,
                       QtFileFilter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.defaultExtension.empty()) {
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
    return files.first().toStdString();
}

void QtEventPump::ProcessPendingEvents() {
    if (sinceLastRound_.isValid() && sinceLastRound_.nsecsElapsed() < 1'000'000) return;
    QCoreApplication::processEvents();
    sinceLastRound_.start();
}

QString QtFileFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(u'|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        entries << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') +
                       QLatin1Char(')');
    }
    if (entries.isEmpty() && !filter.empty()) entries << QString::fromStdString(filter);
    return entries.join(u";;");
}

std::string TranslateQtPattern(const QString& qtPattern, bool isDate, char& separator) {
    std::string out;
    std::optional<char> sep;
    bool afterField = false;  // a separator is only taken between two fields
    std::string pendingLiteral;
    for (qsizetype i = 0; i < qtPattern.size();) {
        const QChar c = qtPattern.at(i);
        qsizetype run = 1;
        while (i + run < qtPattern.size() && qtPattern.at(i + run) == c) ++run;
        const char16_t u = c.unicode();
        std::string token;
        if (u == u'\'') {
            // A quoted literal (or a doubled quote): left out.
            qsizetype end = i + 1;
            while (end < qtPattern.size() && qtPattern.at(end) != u'\'') ++end;
            i = end + 1;
            continue;
        }
        if (u == u'd') {
            token = run <= 2 ? "dd" : "";  // ddd and dddd are day names
        } else if (u == u'M') {
            token = "mm";
        } else if (u == u'y') {
            token = run >= 4 ? "yyyy" : "yy";
        } else if (u == u'h' || u == u'H') {
            token = "hh";
        } else if (u == u'm') {
            token = "nn";
        } else if (u == u's') {
            token = "ss";
        } else if (u == u'z' || u == u'a' || u == u'A' || u == u'p' || u == u'P' || u == u't') {
            i += run;  // milliseconds, am/pm marker, time zone: not in the program's patterns
            continue;
        } else {
            if (afterField) pendingLiteral += qtPattern.mid(i, run).toStdString();
            i += run;
            continue;
        }
        i += run;
        if (token.empty()) continue;
        if (!pendingLiteral.empty()) {
            const std::string trimmed = pendingLiteral;
            if (!sep && trimmed.size() == 1) sep = trimmed[0];
            for (char ch : trimmed) {
                if (sep && ch == *sep) {
                    out += isDate ? '/' : ':';
                } else {
                    out += ch;
                }
            }
            pendingLiteral.clear();
        }
        out += token;
        afterField = true;
    }
    if (sep) separator = *sep;
    return out;
}

RegionalFormat SystemRegionalFormat() {
    RegionalFormat format;
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C) return format;  // no regional formats configured
    if (const auto decimal = SingleByte(locale.decimalPoint())) format.decimalSeparator = *decimal;
    std::string date =
        TranslateQtPattern(locale.dateFormat(QLocale::ShortFormat), true, format.dateSeparator);
    std::string time =
        TranslateQtPattern(locale.timeFormat(QLocale::LongFormat), false, format.timeSeparator);
    if (!date.empty()) format.shortDatePattern = std::move(date);
    if (!time.empty()) format.longTimePattern = std::move(time);
    return format;
}

}  // namespace drevanto
