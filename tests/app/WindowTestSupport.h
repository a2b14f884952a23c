// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window under test: a fake clock, scripted message boxes and file dialog, a scratch
// data folder, and the real MainWindow built on them.

#include <unistd.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "MainWindow.h"
#include "Platform.h"
#include "SafeFile.h"
#include "ScratchFolder.h"
#include "ScriptedPrompter.h"
#include "TimeText.h"

namespace drevanto::test {

// A window on a scratch data folder (and outlines folder inside it).
struct WindowFixture {
    FakeClock clock;
    RegionalFormat format;
    ScriptedPrompter prompter;
    ScriptedDialog dialog;
    CountingPump pump;
    ScratchFolder folder;
    std::unique_ptr<MainWindow> form;

    WindowFixture() {
        form = std::make_unique<MainWindow>(
            WindowPlatform{clock, format, prompter, dialog, pump, DefaultFileWriter()});
        form->Settings().dataFolder = folder.Path();
        form->Settings().outlinesFolder = folder.Path() + "outlines/";
    }

    template <typename T>
    T* Find(const char* name) const {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    QLineEdit* Edit(const char* name) const { return Find<QLineEdit>(name); }
    QPushButton* Button() const { return Find<QPushButton>("startStopButton"); }
    QAction* Item(const char* name) const { return form->Action(QString::fromLatin1(name)); }
    QString Panel(const char* bar, int panel) const {
        return Find<TStatusBar>(bar)->PanelText(panel);
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const Prompt& p : prompter.shown) texts.push_back(p.text);
        return texts;
    }
};

}  // namespace drevanto::test
