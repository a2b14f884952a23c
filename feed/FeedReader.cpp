// SPDX-License-Identifier: GPL-3.0-or-later
#include "FeedReader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace drevanto {

// gzopen reads a file without a gzip header as plain text; file_ stays null when the open fails,
// which IsOpen reports.
FeedReader::FeedReader(const std::string& path) : file_(gzopen(path.c_str(), "rb")) {}

FeedReader::~FeedReader() {
    if (file_ != nullptr) gzclose(file_);
}

long FeedReader::Read(std::vector<char>& buffer) {
    std::size_t filled = 0;
    // gzread may return less than asked before the end; fill the piece so that every chunk but
    // the last has the requested size.
    while (filled < buffer.size()) {
        const int n =
            gzread(file_, buffer.data() + filled, static_cast<unsigned>(buffer.size() - filled));
        // A failed read leaves its code in the stream, where ErrorText reads it back.
        if (n < 0) return -1;
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled == 0) {
        // At the end: a truncated compressed stream leaves Z_BUF_ERROR behind.
        int errnum = Z_OK;
        gzerror(file_, &errnum);
        if (errnum != Z_OK) return -1;
    }
    return static_cast<long>(filled);
}

std::string FeedReader::ErrorText() const {
    int errnum = Z_OK;
    const char* text = gzerror(file_, &errnum);
    // Z_ERRNO stands for a system error, so errno from the failed call describes it better than
    // zlib's text.
    if (errnum == Z_ERRNO) return std::strerror(errno);
    if (errnum == Z_BUF_ERROR) return "the compressed data end too early";
    if (errnum == Z_DATA_ERROR) return "damaged compressed data";
    return text != nullptr && *text != '\0' ? text : "read error";
}

Result<long long> CheckReadable(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return Result<long long>::Failed("it is a folder, not a file");
    // errno is cleared so that a value left by an earlier call is not reported as the reason the
    // open failed.
    errno = 0;
    FeedReader reader(path);
    if (!reader.IsOpen()) {
        return Result<long long>::Failed(errno != 0 ? std::strerror(errno) : "cannot be opened");
    }
    std::vector<char> buffer(1u << 16);
    long long bytes = 0;
    for (;;) {
        const long n = reader.Read(buffer);
        if (n < 0) return Result<long long>::Failed(reader.ErrorText());
        if (n == 0) return Result<long long>::Ok(bytes);
        // A plain file's size is known after the first read, so it is returned without reading on;
        // when the size query fails, the bytes are counted as for compressed data.
        if (reader.IsPlain()) {
            const auto size = std::filesystem::file_size(path, ec);
            if (!ec) return Result<long long>::Ok(static_cast<long long>(size));
        }
        bytes += n;
    }
}

}  // namespace drevanto
