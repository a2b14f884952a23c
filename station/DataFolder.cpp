// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataFolder.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <array>
#include <filesystem>
#include <string>
#include <system_error>

#include "DataFiles.h"

namespace drevanto {

namespace {

namespace fs = std::filesystem;

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

bool IsWritableDirectory(const std::string& folder) {
    std::error_code ec;
    return fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// Creates `folder` with its parents. True when it exists as a folder afterwards.
bool CreateFolder(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
}

// Creates the data folder below `base` when missing; moves the older files on creation. With
// `createOutlines`, the outlines folder is created too.
ProgramFolders PrepareBelow(const std::string& base, const std::string& executableFolder,
                            bool createOutlines) {
    ProgramFolders folders;
    folders.dataFolder = base + kDataFolderName;
    folders.outlinesFolder = base + "outlines/";
    if (createOutlines) CreateFolder(folders.outlinesFolder);
    std::error_code ec;
    if (fs::is_directory(folders.dataFolder, ec)) {
        folders.dataFolderUsable = true;
        return folders;
    }
    if (!CreateFolder(folders.dataFolder)) return folders;
    folders.dataFolderCreated = true;
    folders.dataFolderUsable = true;
    const std::string plot = kPlotBaseName;
    const std::array<std::string, 4> oldFiles = {kSettingsFileName, plot + ".max", plot + ".dat",
                                                 kIgnoredLogFileName};
    for (const std::string& name : oldFiles) {
        std::error_code moveError;  // a missing or unmovable file is skipped
        if (fs::is_regular_file(executableFolder + name, moveError)) {
            fs::rename(executableFolder + name, folders.dataFolder + name, moveError);
        }
    }
    return folders;
}

}  // namespace

ProgramFolders PrepareProgramFolders(const std::string& executableFolder,
                                     const std::string& userDataLocation) {
    const std::string exe = WithSlash(executableFolder);
    // Beside the executable when that folder can be written and the data folder can be made
    // (or exists and is writable) there. access() alone is not enough: it says yes to root on
    // a read-only mount, so a failed creation also sends the files to the user location.
    if (IsWritableDirectory(exe)) {
        const std::string dataBeside = exe + kDataFolderName;
        std::error_code ec;
        if (!fs::exists(dataBeside, ec) || IsWritableDirectory(dataBeside)) {
            ProgramFolders folders = PrepareBelow(exe, exe, false);
            if (folders.dataFolderUsable) return folders;
        }
    }
    if (userDataLocation.empty()) {
        // No fallback known: keep the folders beside the executable; every file operation in
        // them then fails silently and the program runs with its defaults.
        ProgramFolders folders;
        folders.dataFolder = exe + kDataFolderName;
        folders.outlinesFolder = exe + "outlines/";
        return folders;
    }
    // The user's data location is no folder the operator knows; the outlines folder is made
    // there too, so that an outline export finds it.
    return PrepareBelow(WithSlash(userDataLocation), exe, true);
}

std::string ExecutableFolder() {
    if (QCoreApplication::instance() != nullptr) {
        return WithSlash(QCoreApplication::applicationDirPath().toStdString());
    }
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    return WithSlash(exe.parent_path().string());
}

std::string UserDataLocation() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
}

}  // namespace drevanto
