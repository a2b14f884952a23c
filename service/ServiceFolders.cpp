// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServiceFolders.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace drevanto {

namespace {

// "file/" names no folder and no file: the name without its trailing separators.
std::filesystem::path FolderPath(const std::string& folder) {
    std::string name = folder;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return name;
}

// Proves that a file can be created and removed in the existing folder `path`. Permissions
// alone do not tell (root ignores them; a read-only mount does not show in them): a file is
// written. 0, or the errno of the failure.
int ProbeWrite(const std::filesystem::path& path) {
    std::string probe = (path / ".drevantod-probe-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return errno;
    ::close(fd);
    ::unlink(probe.c_str());
    return 0;
}

}  // namespace

FolderCheck PrepareWritableFolder(const std::string& folder, const std::string& what) {
    namespace fs = std::filesystem;
    FolderCheck check;
    const fs::path path = FolderPath(folder);
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
        if (fs::exists(path, ec)) {
            check.message = "the " + what + " " + folder + " is not a folder";
            return check;
        }
        fs::create_directories(path, ec);
        if (ec) {
            check.message = "cannot make the " + what + " " + folder + ": " + ec.message();
            return check;
        }
    }
    if (const int error = ProbeWrite(path); error != 0) {
        check.message =
            "cannot write into the " + what + " " + folder + ": " + std::strerror(error);
        return check;
    }
    check.ok = true;
    return check;
}

FolderCheck CheckFolderForLater(const std::string& folder, const std::string& what) {
    namespace fs = std::filesystem;
    FolderCheck check;
    const fs::path path = FolderPath(folder);
    std::error_code ec;
    if (fs::is_directory(path, ec) || fs::exists(path, ec)) {
        return PrepareWritableFolder(folder, what);  // makes nothing: it exists
    }
    // The nearest existing name above it: a folder that can be written, or the folder cannot
    // be made.
    fs::path above = fs::absolute(path, ec).parent_path();
    while (!above.empty() && !fs::exists(above, ec) && above != above.root_path()) {
        above = above.parent_path();
    }
    int error = 0;
    if (!fs::is_directory(above, ec)) {
        error = ENOTDIR;
    } else {
        error = ProbeWrite(above);
    }
    if (error != 0) {
        check.message = "cannot make the " + what + " " + folder + ": " + std::strerror(error);
        return check;
    }
    check.ok = true;
    return check;
}

}  // namespace drevanto
