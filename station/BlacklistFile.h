// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The blacklist file "kelvadrome1.blacklist.txt" in the data folder: a five-line header and
// then one Mode-S id per line, optionally followed by a comment. The operator edits it with
// any text editor; the program only creates it when missing and reads it.

#include <string>
#include <string_view>

#include "DataFiles.h"
#include "SafeFile.h"

namespace drevanto {

// The six lines of a newly created blacklist file, each followed by CR LF.
std::string DefaultBlacklistContent();

// Creates dataFolder + "kelvadrome1.blacklist.txt" with the default content when it does not
// exist (as one step: temporary file + rename). An existing file is never changed. True when
// the file exists afterwards.
bool CreateDefaultBlacklistIfMissing(const std::string& dataFolder,
                                     FileWriter& writer = DefaultFileWriter());

// Turns the file's bytes into the blacklist text: the lines from the sixth on (a line ends at
// CR LF, a lone LF or a lone CR), each followed by CR LF, with a-z upper-cased and every other
// byte unchanged. Fewer than six lines give an empty text.
std::string BlacklistTextFromFile(std::string_view fileBytes);

// Replaces `blacklistText` by the current content of the blacklist file. When the file cannot
// be read, returns false and leaves `blacklistText` as it was.
bool LoadBlacklist(const std::string& dataFolder, std::string& blacklistText);

}  // namespace drevanto
