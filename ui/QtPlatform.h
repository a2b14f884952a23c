// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real platform behind the interfaces of core/Platform.h: message boxes, the open-file
// dialog, "let pending events run" and the operator's regional formats, all taken from Qt.
// Only the program (app/) creates these; tests use scripted stand-ins.

#include <QElapsedTimer>
#include <QString>
#include <string>

#include "Platform.h"

class QWidget;

namespace drevanto {

// Message boxes as QMessageBox, parented to the main window once it exists so they stay on
// top of it.
class QtPrompter final : public Prompter {
  public:
    void SetParentWindow(QWidget* parent) { parent_ = parent; }
    void ShowMessage(const std::string& caption, const std::string& text,
                     MessageIcon icon) override;
    bool AskYesNo(const std::string& caption, const std::string& text, MessageIcon icon) override;

  private:
    QWidget* parent_ = nullptr;
};

// The open-file and save-file dialogs as QFileDialog.
class QtFileDialog final : public FileDialog {
  public:
    void SetParentWindow(QWidget* parent) { parent_ = parent; }
    std::optional<std::string> PickFileToOpen(const OpenFileRequest& request) override;
    // Starts in the request's folder with its suggested name; a name typed without extension
    // gets the default one; an existing file is replaced only after the dialog's own question.
    std::optional<std::string> PickFileToSave(const SaveFileRequest& request) override;

  private:
    QWidget* parent_ = nullptr;
};

// Runs the events that are waiting on the user-interface thread, once.
// Lets pending events run at most once a millisecond: a busy feed enters a position every few
// hundred microseconds, and each round costs the event loop a poll of all its sources, while a
// millisecond is far below what an operator can notice.
class QtEventPump final : public EventPump {
  public:
    void ProcessPendingEvents() override;

  private:
    QElapsedTimer sinceLastRound_;
};

// "Description|*.ext" (the dialog filter form of OpenFileRequest) as Qt writes it,
// "Description (*.ext)"; several pairs are joined with ";;".
QString QtFileFilter(const std::string& filter);

// A Qt date or time pattern (QLocale::dateFormat / timeFormat) in the tokens of
// RegionalFormat: d/dd -> dd, M..MMMM -> mm, yy, yyyy, h/hh/H/HH -> hh, m/mm -> nn, s/ss -> ss.
// The first character between two fields becomes the separator token ("/" for a date, ":" for
// a time) wherever it appears, and is returned in `separator`; an am/pm marker, day names and
// quoted literals are left out. When the pattern has no separator, `separator` keeps its value.
std::string TranslateQtPattern(const QString& qtPattern, bool isDate, char& separator);

// The regional formats of the operator's locale (QLocale::system()): decimal separator, date
// and time separators, short date and long time patterns. Only single-byte separators are
// taken; anything else keeps the default of RegionalFormat.
RegionalFormat SystemRegionalFormat();

}  // namespace drevanto
