// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Scripted stand-ins for the message boxes, the open-file dialog and "let pending events run".

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "Platform.h"

namespace drevanto::test {

struct Prompt {
    std::string caption;
    std::string text;
    MessageIcon icon;
    bool question;
};

class ScriptedPrompter final : public Prompter {
  public:
    std::deque<bool> answers;  // Yes/No in order; No once the script runs out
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
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Prompt& p : shown) texts.push_back(p.text);
        return texts;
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
    std::optional<std::string> savePick;
    std::vector<SaveFileRequest> saveRequests;
    std::optional<std::string> PickFileToSave(const SaveFileRequest& request) override {
        saveRequests.push_back(request);
        return savePick;
    }
};

class CountingPump final : public EventPump {
  public:
    int calls = 0;
    void ProcessPendingEvents() override { ++calls; }
};

}  // namespace drevanto::test
