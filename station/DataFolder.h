// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the program keeps its files: the data folder "kelvadrome1/" (settings, blacklist, plot
// files, log) and the outlines folder "outlines/", both beside the executable. When the
// executable's folder cannot be written (an installed program), both go under the user's data
// location instead (the outlines folder is then created there too). Older installations kept some
// files directly beside the executable; they are moved into a newly created data folder once.

#include <string>

namespace drevanto {

struct ProgramFolders {
    std::string dataFolder;  // ends with '/'
    // Ends with '/'. Beside the executable it is not created here (the operator makes it, or
    // the timed export does); under the user's data location it is created with the data
    // folder, since the operator cannot be expected to know where that is.
    std::string outlinesFolder;
    bool dataFolderCreated = false;  // the data folder was created by this call
    bool dataFolderUsable = false;   // the data folder exists (creation may have failed)
};

// Resolves and prepares the folders. `executableFolder` is the folder of the running program,
// `userDataLocation` the per-user fallback (both with or without a trailing '/'). When the data
// folder does not exist yet it is created with its parents, and "kelvadrome.ini",
// "kelvadrome1.max", "kelvadrome1.dat" and "kelvadrome1.log" are moved into it from
// `executableFolder`, in that order; missing or unmovable files are skipped silently.
ProgramFolders PrepareProgramFolders(const std::string& executableFolder,
                                     const std::string& userDataLocation);

// The folder of the running executable (QCoreApplication when one exists, else /proc/self/exe).
std::string ExecutableFolder();

// The per-user data location of the platform (QStandardPaths::AppDataLocation).
std::string UserDataLocation();

}  // namespace drevanto
