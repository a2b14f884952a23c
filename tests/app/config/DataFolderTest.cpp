#include <gtest/gtest.h>

#include "DataFolder.h"
#include "TempFolder.h"

namespace drevanto {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;
namespace fs = std::filesystem;

const char* const kBesideFiles[] = {"kelvadrome.ini",  "kelvadrome1.dat",
                                    "kelvadrome1.max", "kelvadrome1.log",
                                    "kelvadrome1.hex", "kelvadrome1.blacklist.txt"};

TEST(DataFolder, FirstStartMovesTheFourOldFilesOnce) {
    TempFolder exe;
    TempFolder user;
    for (const char* name : kBesideFiles) WriteBytes(exe.path() + name, name);

    const ProgramFolders first = PrepareProgramFolders(exe.path(), user.path());
    EXPECT_EQ(first.dataFolder, exe.path() + "kelvadrome1/");
    EXPECT_EQ(first.outlinesFolder, exe.path() + "outlines/");
    EXPECT_TRUE(first.dataFolderCreated);
    EXPECT_TRUE(first.dataFolderUsable);
    for (const char* name :
         {"kelvadrome.ini", "kelvadrome1.dat", "kelvadrome1.max", "kelvadrome1.log"}) {
        EXPECT_FALSE(fs::exists(exe.path() + name)) << name;
        EXPECT_EQ(ReadBytes(first.dataFolder + name), name);
    }
    for (const char* name : {"kelvadrome1.hex", "kelvadrome1.blacklist.txt"}) {
        EXPECT_TRUE(fs::exists(exe.path() + name)) << name;
        EXPECT_FALSE(fs::exists(first.dataFolder + name)) << name;
    }

    // Second start: the folder exists, nothing is moved even if old files appear again.
    WriteBytes(exe.path() + "kelvadrome.ini", "again");
    WriteBytes(exe.path() + "kelvadrome1.dat", "again");
    const ProgramFolders second = PrepareProgramFolders(exe.path(), user.path());
    EXPECT_EQ(second.dataFolder, first.dataFolder);
    EXPECT_FALSE(second.dataFolderCreated);
    EXPECT_EQ(ReadBytes(exe.path() + "kelvadrome.ini"), "again");
    EXPECT_EQ(ReadBytes(second.dataFolder + "kelvadrome.ini"), "kelvadrome.ini");
    EXPECT_TRUE(fs::is_empty(user.path()));
}

TEST(DataFolder, FirstStartWithoutFilesCreatesEmptyFolderAndNoOutlines) {
    TempFolder exe;
    const std::string exeWithoutSlash = exe.path().substr(0, exe.path().size() - 1);
    const ProgramFolders folders = PrepareProgramFolders(exeWithoutSlash, "");
    EXPECT_EQ(folders.dataFolder, exe.path() + "kelvadrome1/");
    EXPECT_TRUE(fs::is_directory(folders.dataFolder));
    EXPECT_TRUE(fs::is_empty(folders.dataFolder));
    EXPECT_FALSE(fs::exists(folders.outlinesFolder)) << "the outline export creates it";
}

TEST(DataFolder, UnwritableExecutableFolderFallsBackToUserLocation) {
    TempFolder exe;
    TempFolder user;
    // A path below a regular file can be neither created nor written, also for root.
    WriteBytes(exe.path() + "program", "binary");
    const std::string notAFolder = exe.path() + "program/bin";
    const std::string userLocation = user.path() + "share/drevanto";  // parents created too

    const ProgramFolders folders = PrepareProgramFolders(notAFolder, userLocation);
    EXPECT_EQ(folders.dataFolder, userLocation + "/kelvadrome1/");
    EXPECT_EQ(folders.outlinesFolder, userLocation + "/outlines/");
    EXPECT_TRUE(folders.dataFolderCreated);
    EXPECT_TRUE(fs::is_directory(folders.dataFolder));
}

TEST(DataFolder, ReadOnlyDataFolderBesideExecutableFallsBack) {
    TempFolder exe;
    TempFolder user;
    // The data folder beside the program exists but is a file: unusable, so the user location.
    WriteBytes(exe.path() + "kelvadrome1", "not a folder");
    const ProgramFolders folders = PrepareProgramFolders(exe.path(), user.path());
    EXPECT_EQ(folders.dataFolder, user.path() + "kelvadrome1/");
    EXPECT_TRUE(fs::is_directory(folders.dataFolder));
}

TEST(DataFolder, NoUsableLocationReportsUnusableFolder) {
    TempFolder exe;
    WriteBytes(exe.path() + "file", "x");
    const ProgramFolders folders =
        PrepareProgramFolders(exe.path() + "file/bin", exe.path() + "file/user");
    EXPECT_FALSE(folders.dataFolderUsable);
    EXPECT_FALSE(folders.dataFolderCreated);
}

TEST(DataFolder, ExecutableFolderIsThisTestsFolder) {
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
}  // namespace drevanto
