// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include "DataFolder.h"
#include "DataFolderLock.h"
#include "ScratchFolder.h"

namespace drevanto {
namespace {

using test::ReadBytes;
using test::ScratchFolder;
using test::WriteBytes;
namespace fs = std::filesystem;

const char* const kBesideFiles[] = {"kelvadrome.ini",  "kelvadrome1.dat",
                                    "kelvadrome1.max", "kelvadrome1.log",
                                    "kelvadrome1.hex", "kelvadrome1.blacklist.txt"};

TEST(DataFolder, FirstStartMovesTheFourOldFilesOnce) {
    ScratchFolder exe;
    ScratchFolder user;
    for (const char* name : kBesideFiles) WriteBytes(exe.Path() + name, name);

    const ProgramFolders first = PrepareProgramFolders(exe.Path(), user.Path());
    EXPECT_EQ(first.dataFolder, exe.Path() + "kelvadrome1/");
    EXPECT_EQ(first.outlinesFolder, exe.Path() + "outlines/");
    EXPECT_TRUE(first.dataFolderCreated);
    EXPECT_TRUE(first.dataFolderUsable);
    for (const char* name :
         {"kelvadrome.ini", "kelvadrome1.dat", "kelvadrome1.max", "kelvadrome1.log"}) {
        EXPECT_FALSE(fs::exists(exe.Path() + name)) << name;
        EXPECT_EQ(ReadBytes(first.dataFolder + name), name);
    }
    for (const char* name : {"kelvadrome1.hex", "kelvadrome1.blacklist.txt"}) {
        EXPECT_TRUE(fs::exists(exe.Path() + name)) << name;
        EXPECT_FALSE(fs::exists(first.dataFolder + name)) << name;
    }

    // Second start: the folder exists, nothing is moved even if old files appear again.
    WriteBytes(exe.Path() + "kelvadrome.ini", "again");
    WriteBytes(exe.Path() + "kelvadrome1.dat", "again");
    const ProgramFolders second = PrepareProgramFolders(exe.Path(), user.Path());
    EXPECT_EQ(second.dataFolder, first.dataFolder);
    EXPECT_FALSE(second.dataFolderCreated);
    EXPECT_EQ(ReadBytes(exe.Path() + "kelvadrome.ini"), "again");
    EXPECT_EQ(ReadBytes(second.dataFolder + "kelvadrome.ini"), "kelvadrome.ini");
    EXPECT_TRUE(fs::is_empty(user.Path()));
}

TEST(DataFolder, FirstStartWithoutFilesCreatesEmptyFolderAndNoOutlines) {
    ScratchFolder exe;
    const std::string exeWithoutSlash = exe.Path().substr(0, exe.Path().size() - 1);
    const ProgramFolders folders = PrepareProgramFolders(exeWithoutSlash, "");
    EXPECT_EQ(folders.dataFolder, exe.Path() + "kelvadrome1/");
    EXPECT_TRUE(fs::is_directory(folders.dataFolder));
    EXPECT_TRUE(fs::is_empty(folders.dataFolder));
    EXPECT_FALSE(fs::exists(folders.outlinesFolder)) << "the outline export creates it";
}

TEST(DataFolder, UnwritableExecutableFolderFallsBackToUserLocation) {
    ScratchFolder exe;
    ScratchFolder user;
    // A path below a regular file can be neither created nor written, also for root.
    WriteBytes(exe.Path() + "program", "binary");
    const std::string notAFolder = exe.Path() + "program/bin";
    const std::string userLocation = user.Path() + "share/drevanto";  // parents created too

    const ProgramFolders folders = PrepareProgramFolders(notAFolder, userLocation);
    EXPECT_EQ(folders.dataFolder, userLocation + "/kelvadrome1/");
    EXPECT_EQ(folders.outlinesFolder, userLocation + "/outlines/");
    EXPECT_TRUE(folders.dataFolderCreated);
    EXPECT_TRUE(fs::is_directory(folders.dataFolder));
    // The operator cannot be expected to make a folder there: it is made with the data folder.
    EXPECT_TRUE(fs::is_directory(folders.outlinesFolder));
}

TEST(DataFolder, ReadOnlyDataFolderBesideExecutableFallsBack) {
    ScratchFolder exe;
    ScratchFolder user;
    // The data folder beside the program exists but is a file: unusable, so the user location.
    WriteBytes(exe.Path() + "kelvadrome1", "not a folder");
    const ProgramFolders folders = PrepareProgramFolders(exe.Path(), user.Path());
    EXPECT_EQ(folders.dataFolder, user.Path() + "kelvadrome1/");
    EXPECT_TRUE(fs::is_directory(folders.dataFolder));
    EXPECT_TRUE(fs::is_directory(user.Path() + "outlines/"));
    EXPECT_FALSE(fs::exists(exe.Path() + "outlines"));
}

TEST(DataFolder, NoUsableLocationReportsUnusableFolder) {
    ScratchFolder exe;
    WriteBytes(exe.Path() + "file", "x");
    const ProgramFolders folders =
        PrepareProgramFolders(exe.Path() + "file/bin", exe.Path() + "file/user");
    EXPECT_FALSE(folders.dataFolderUsable);
    EXPECT_FALSE(folders.dataFolderCreated);
}

// One holder at a time; the holder's process id in the file for the next one's message; the
// lock goes with its holder.
TEST(DataFolderLock, OneHolderNamedByItsProcessId) {
    ScratchFolder folder;
    auto first = DataFolderLock::Take(folder.Path());
    ASSERT_TRUE(first) << first.message;
    EXPECT_EQ(ReadBytes(folder.Path() + kDataFolderLockFileName),
              std::to_string(::getpid()) + "\n");
    const auto second = DataFolderLock::Take(folder.Path());
    EXPECT_FALSE(second);
    EXPECT_EQ(second.message, "the data folder " + folder.Path() +
                                  " is in use by another Drevanto program (process id " +
                                  std::to_string(::getpid()) + ")");
    first.value.reset();
    const auto again = DataFolderLock::Take(folder.Path());
    EXPECT_TRUE(again) << again.message;

    // A folder where the lock file cannot be made says why.
    const auto nowhere = DataFolderLock::Take(folder.Path() + "missing/");
    EXPECT_FALSE(nowhere);
    EXPECT_NE(nowhere.message.find("No such file or directory"), std::string::npos)
        << nowhere.message;
}

TEST(DataFolder, ExecutableFolderIsThisTestsFolder) {
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
}  // namespace drevanto
