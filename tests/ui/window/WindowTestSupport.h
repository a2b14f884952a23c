/*
 * Supplies test doubles for the clock, message boxes, file dialog and event pump that TForm1
 * takes, plus a fixture that wires them into a real form. WindowFixture hands them to the form
 * through FormPlatform, then points the form's data folder at a fresh temporary folder and its
 * outlines folder inside it. Tests script the prompter's answers and the dialog's pick before
 * acting, then read back prompter.shown, pump.calls or the folder's files. Widgets and actions are
 * looked up by object name.
 */
#pragma once
// The main window under test: a fake clock, scripted message boxes and file dialog, a scratch
// data folder, and the real TForm1 built on them.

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

#include "Platform.h"
#include "SafeFile.h"
#include "TimeText.h"
#include "Unit11.h"

namespace drevanto::test {

// Both UTC ticks and local time come from the one settable local field, so local time and UTC
// coincide; tests move the clock by assigning local.
class FakeClock final : public Clock {
  public:
    DateTime local{2024, 3, 9, 10, 0, 0, 0};
    std::int64_t UtcTicksSince1601() const override { return TicksFromUtcDateTime(local); }
    DateTime LocalNow() const override { return local; }
};

struct Prompt {
    std::string caption;
    std::string text;
    MessageIcon icon;
    bool question;
};

class ScriptedPrompter final : public Prompter {
  public:
    std::deque<bool> answers;  // Yes/No in order; No once the script runs out
    // Every message box and question in the order shown; question is false for ShowMessage
    // entries.
    std::vector<Prompt> shown;
    void ShowMessage(const std::string& caption, const std::string& text,
                     MessageIcon icon) override {
        shown.push_back({caption, text, icon, false});
    }
    bool AskYesNo(const std::string& caption, const std::string& text, MessageIcon icon) override {
        shown.push_back({caption, text, icon, true});
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class ScriptedDialog final : public FileDialog {
  public:
    std::optional<std::string> pick;
    // The request is ignored: every open returns pick as set, and leaving pick unset returns no
    // file.
    std::optional<std::string> PickFileToOpen(const OpenFileRequest&) override { return pick; }
};

class CountingPump final : public EventPump {
  public:
    int calls = 0;
    void ProcessPendingEvents() override { ++calls; }
};

class ScratchFolder {
  public:
    ScratchFolder() {
        // The process id and a per-process counter keep apart the folders of parallel test
        // processes and of successive fixtures; remove_all clears any leftover folder of the same
        // name.
        path_ =
            std::filesystem::temp_directory_path() /
            ("drevanto-window-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    // The trailing slash lets callers append names by plain concatenation, as WindowFixture does
    // for the outlines folder.
    std::string Path() const { return path_.string() + "/"; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // The names of the files in the folder (not recursive), sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

// A window on a scratch data folder (and outlines folder inside it).
struct WindowFixture {
    FakeClock clock;
    RegionalFormat format;
    ScriptedPrompter prompter;
    ScriptedDialog dialog;
    CountingPump pump;
    ScratchFolder folder;
    // Declared last, so it is destroyed first, while the fakes and folder it was built on still
    // exist.
    std::unique_ptr<TForm1> form;

    WindowFixture() {
        form = std::make_unique<TForm1>(
            FormPlatform{clock, format, prompter, dialog, pump, DefaultFileWriter()});
        form->Settings().dataFolder = folder.Path();
        form->Settings().outlinesFolder = folder.Path() + "outlines/";
    }

    template <typename T>
    T* Find(const char* name) const {
        // Yields null when no child of type T has that name; Panel uses the result unchecked, so
        // the bar name must exist.
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    QLineEdit* Edit(const char* name) const { return Find<QLineEdit>(name); }
    QPushButton* Button() const { return Find<QPushButton>("Button1"); }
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
