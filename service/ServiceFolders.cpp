// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServiceFolders.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace drevanto {

FolderCheck PrepareWritableFolder(const std::string& folder, const std::string& what) {
    namespace fs = std::filesystem;
    FolderCheck check;
    // "file/" names no folder and no file: test the name without its trailing separators.
    std::string name = folder;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    const fs::path path(name);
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
    // Permissions alone do not tell (root ignores them; a read-only mount does not show in
    // them): write a file.
    std::string probe = (path / ".drevantod-probe-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        check.message =
            "cannot write into the " + what + " " + folder + ": " + std::strerror(errno);
        return check;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    check.ok = true;
    return check;
}

}  // namespace drevanto
