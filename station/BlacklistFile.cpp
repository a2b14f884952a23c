// SPDX-License-Identifier: GPL-3.0-or-later
#include "BlacklistFile.h"

#include <optional>

namespace drevanto {

namespace {
constexpr std::size_t kHeaderLines = 5;
// A blacklist is a short hand-edited list; anything larger is not one and is not read whole.
constexpr std::size_t kMaxBlacklistBytes = 16u * 1024u * 1024u;
}  // namespace

std::string DefaultBlacklistContent() {
    return "//Kelvadrome Blacklist - just add blacklisted airplane mode-s ids below, one per "
           "line\r\n"
           "//comments may be added behind the mode-s id freely (no re-use of mode-s id).\r\n"
           "//use upper or lower case as you like\r\n"
           "//Do not change these first 4 lines\r\n"
           "\r\n"
           "400c7d  //the famous G-STRI, the mother of all spikes\r\n";
}

bool CreateDefaultBlacklistIfMissing(const std::string& dataFolder, FileWriter& writer) {
    const std::string path = dataFolder + kBlacklistFileName;
    if (FileExists(path)) return true;
    return static_cast<bool>(writer.ReplaceFile(path, DefaultBlacklistContent()));
}

std::string BlacklistTextFromFile(std::string_view bytes) {
    std::string text;
    std::size_t lineIndex = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = pos;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        if (lineIndex >= kHeaderLines) {
            for (std::size_t i = pos; i < end; ++i) {
                const char c = bytes[i];
                text += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            }
            text += "\r\n";
        }
        ++lineIndex;
        // Skip the line break: CR LF, a lone LF or a lone CR.
        if (end < bytes.size()) {
            if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++end;
            ++end;
        }
        pos = end;
    }
    return text;
}

bool LoadBlacklist(const std::string& dataFolder, std::string& blacklistText) {
    const std::optional<std::string> bytes =
        ReadFileBytes(dataFolder + kBlacklistFileName, kMaxBlacklistBytes);
    if (!bytes) return false;
    blacklistText = BlacklistTextFromFile(*bytes);
    return true;
}

}  // namespace drevanto
