// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordedLines.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "FeedLines.h"
#include "FeedReader.h"

namespace drevanto::feedsim {
namespace {

struct Collector {
    std::vector<std::string>& lines;
    void Line(std::string_view line) {
        if (!line.empty()) lines.emplace_back(line);
    }
    void Overlong() {}
};

}  // namespace

Result<std::vector<std::string>> RecordedLines(const std::vector<std::string>& paths) {
    using Lines = Result<std::vector<std::string>>;
    std::vector<std::string> lines;
    Collector collector{lines};
    std::vector<char> buffer(1u << 16);
    for (const std::string& path : paths) {
        errno = 0;
        FeedReader reader(path);
        if (!reader.IsOpen()) {
            return Lines::Failed("cannot read " + path + ": " +
                                 (errno != 0 ? std::strerror(errno) : "cannot be opened"));
        }
        LineSplitter splitter(NulRule::Text);
        for (;;) {
            const long n = reader.Read(buffer);
            if (n < 0) return Lines::Failed("cannot read " + path + ": " + reader.ErrorText());
            if (n == 0) break;
            splitter.Take(std::string_view(buffer.data(), static_cast<std::size_t>(n)), collector);
        }
        splitter.End(collector);
    }
    return Lines::Ok(std::move(lines));
}

}  // namespace drevanto::feedsim
