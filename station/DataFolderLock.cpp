// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace drevanto {

namespace {

// The process id written by the holder, or "" when the file holds none (yet).
std::string HolderPid(int fd) {
    char buffer[32] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0) return {};
    std::string pid;
    for (ssize_t i = 0; i < n && buffer[i] >= '0' && buffer[i] <= '9'; ++i) pid += buffer[i];
    return pid;
}

}  // namespace

Result<std::unique_ptr<DataFolderLock>> DataFolderLock::Take(const std::string& dataFolder) {
    using Taken = Result<std::unique_ptr<DataFolderLock>>;
    const std::string path = dataFolder + kDataFolderLockFileName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return Taken::Failed("cannot lock the data folder " + dataFolder + ": " + path + ": " +
                             std::strerror(errno));
    }
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        std::string why;
        if (error == EWOULDBLOCK) {
            const std::string pid = HolderPid(fd);
            why = "the data folder " + dataFolder + " is in use by another Drevanto program (" +
                  (pid.empty() ? std::string("process id unknown") : "process id " + pid) + ")";
        } else {
            why = "cannot lock the data folder " + dataFolder + ": " + std::strerror(error);
        }
        ::close(fd);
        return Taken::Failed(std::move(why));
    }
    // The holder's process id, for the message of a second program; the lock itself does not
    // depend on it.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    return Taken::Ok(std::unique_ptr<DataFolderLock>(new DataFolderLock(fd)));
}

DataFolderLock::~DataFolderLock() {
    ::close(fd_);
}

}  // namespace drevanto
