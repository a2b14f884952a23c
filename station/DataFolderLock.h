// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One program per data folder: the window, drevantod and drevanto-replay each take the lock of
// the folder before they read or write anything in it, and hold it for the rest of their life.
// The lock is an flock on "drevanto.lock" in the folder; the kernel releases it when the holder
// ends, however it ends, so a crash never leaves the folder locked. flock cannot tell who holds
// a lock, so the holder writes its process id into the file for the message of the next one.

#include <memory>
#include <string>

#include "Result.h"

namespace drevanto {

inline constexpr const char* kDataFolderLockFileName = "drevanto.lock";

class DataFolderLock {
  public:
    // Takes the lock of `dataFolder` (ending with '/'; it must exist). When another process
    // holds it or the lock file cannot be made, why: naming the folder and, when known, the
    // holder's process id.
    static Result<std::unique_ptr<DataFolderLock>> Take(const std::string& dataFolder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

  private:
    explicit DataFolderLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace drevanto
