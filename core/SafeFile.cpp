// SPDX-License-Identifier: GPL-3.0-or-later
#include "SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace drevanto {

namespace {

// The failure with the system's reason for `error` (an input/output error when none was set).
Result<void> Failure(int error) {
    return Result<void>::Failed(std::strerror(error != 0 ? error : EIO));
}

}  // namespace

bool DiskFileWriter::WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

Result<void> FileWriter::ReplaceFileInPieces(const std::string& path,
                                             const ContentPieces& content) {
    std::string whole;
    content([&](std::string_view piece) { whole += piece; });
    return ReplaceFile(path, whole);
}

Result<void> DiskFileWriter::ReplaceFile(const std::string& path, std::string_view content) {
    return ReplaceFileInPieces(path, [&](const auto& put) { put(content); });
}

Result<void> DiskFileWriter::ReplaceFileInPieces(const std::string& path,
                                                 const ContentPieces& content) {
    std::string tmpl = path + ".tmp-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return Failure(errno);
    // mkstemp creates 0600; give the file the usual permissions for a user's document.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    // The first failing step's reason is the one reported; after a failed write the remaining
    // pieces are not written.
    bool ok = true;
    int error = 0;
    content([&](std::string_view piece) {
        if (ok && !WriteAll(fd, piece)) {
            ok = false;
            error = errno;
        }
    });
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(name.data(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(name.data());
        return Failure(error);
    }
    // The rename itself reaches the disk with the folder's entry; without this a power cut
    // could bring back the previous file after the program reported the save as done.
    const std::string::size_type slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return Result<void>::Ok();
}

namespace {

// "<target>.tmp-XXXXXX" as mkstemp makes it: six letters or digits after ".tmp-".
bool IsLeftoverTemporaryName(const std::string& name) {
    constexpr std::string_view kMark = ".tmp-";
    constexpr std::size_t kRandom = 6;
    if (name.size() <= kMark.size() + kRandom) return false;
    const std::size_t mark = name.size() - kRandom - kMark.size();
    if (name.compare(mark, kMark.size(), kMark) != 0) return false;
    for (std::size_t i = name.size() - kRandom; i < name.size(); ++i) {
        if (std::isalnum(static_cast<unsigned char>(name[i])) == 0) return false;
    }
    return true;
}

}  // namespace

int RemoveLeftoverTemporaryFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    int removed = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError) ||
            !IsLeftoverTemporaryName(it->path().filename().string())) {
            continue;
        }
        std::error_code removeError;
        if (fs::remove(it->path(), removeError)) ++removed;
    }
    return removed;
}

Result<void> DiskFileWriter::AppendToFile(const std::string& path, std::string_view content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return Failure(errno);
    bool ok = WriteAll(fd, content);
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    return ok ? Result<void>::Ok() : Failure(error);
}

FileWriter& DefaultFileWriter() {
    static DiskFileWriter writer;
    return writer;
}

std::optional<std::string> ReadFileBytes(const std::string& path, std::size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        const std::size_t room = maxBytes - out.size();
        out.append(buf, static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room);
        if (out.size() >= maxBytes) break;
    }
    ::close(fd);
    return out;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace drevanto
