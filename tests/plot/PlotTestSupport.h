#pragma once
// Scripted stand-ins for the clock, the message boxes and the file dialog, and a scratch
// folder that is removed at the end of a test.

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform.h"
#include "SafeFile.h"
#include "TimeText.h"

namespace drevanto::test {

class FakeClock final : public Clock {
  public:
    DateTime local{2024, 3, 9, 17, 45, 0, 0};
    std::int64_t UtcTicksSince1601() const override { return TicksFromUtcDateTime(local); }
    DateTime LocalNow() const override { return local; }
};

struct Prompt {
    std::string caption, text;
    MessageIcon icon;
    bool question;
};

class ScriptedPrompter final : public Prompter {
  public:
    std::deque<bool> answers;  // Yes/No answers in order; No when the script runs out
    std::vector<Prompt> shown;
    void ShowMessage(const std::string& caption, const std::string& text,
                     MessageIcon icon) override {
        shown.push_back({caption, text, icon, false});
    }
    bool AskYesNo(const std::string& caption, const std::string& text, MessageIcon icon) override {
        shown.push_back({caption, text, icon, true});
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
};

class ScriptedDialog final : public FileDialog {
  public:
    std::optional<std::string> pick;
    std::vector<OpenFileRequest> requests;
    std::optional<std::string> PickFileToOpen(const OpenFileRequest& request) override {
        requests.push_back(request);
        return pick;
    }
};

class ScratchFolder {
  public:
    ScratchFolder() {
        path_ = std::filesystem::temp_directory_path() /
                ("drevanto-plot-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    // With a trailing separator, as the program's folders are kept.
    std::string Path() const { return path_.string() + "/"; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

inline std::string Read(const std::string& path) {
    return ReadFileBytes(path).value_or("<missing>");
}

}  // namespace drevanto::test
