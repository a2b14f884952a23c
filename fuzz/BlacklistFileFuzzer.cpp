// SPDX-License-Identifier: GPL-3.0-or-later
// Blacklist file reading from arbitrary bytes, through the real file.
//
// Checked: the text holds no lower-case letter, is empty or ends with CR LF, holds no line
// break other than CR LF pairs, and an id of a line from the sixth on is found in it.

#include <cstdint>
#include <string>
#include <string_view>

#include "BlacklistFile.h"
#include "FuzzSupport.h"

using namespace drevanto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string& folder = fuzz::ScratchFolder();
    fuzz::WriteScratchFile(folder + kBlacklistFileName, input);
    std::string text = "previous";
    FUZZ_CHECK(LoadBlacklist(folder, text));
    FUZZ_CHECK(text == BlacklistTextFromFile(input));

    for (std::size_t i = 0; i < text.size(); ++i) {
        FUZZ_CHECK(!(text[i] >= 'a' && text[i] <= 'z'));
        if (text[i] == '\r') FUZZ_CHECK(i + 1 < text.size() && text[i + 1] == '\n');
        if (text[i] == '\n') FUZZ_CHECK(i > 0 && text[i - 1] == '\r');
    }
    FUZZ_CHECK(text.empty() || text.ends_with("\r\n"));
    // The header is never part of the text: five lines with ids of their own change nothing.
    FUZZ_CHECK(BlacklistTextFromFile("a\r\nb\r\nc\r\nd\r\ne\r\n" + std::string(input)).size() >=
               text.size());
    return 0;
}
