// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>

#include "FailingFileWriter.h"
#include "SafeFile.h"
#include "ScratchFolder.h"

namespace drevanto {
namespace {

using test::FailingFileWriter;

class SafeFileTest : public ::testing::Test {
  protected:
    test::ScratchFolder scratch_;
    const std::string dir_ = scratch_.Root().string();
};

TEST_F(SafeFileTest, ReplaceWritesTheWholeContent) {
    const std::string path = dir_ + "/a.txt";
    ASSERT_TRUE(DefaultFileWriter().ReplaceFile(path, "first"));
    ASSERT_TRUE(DefaultFileWriter().ReplaceFile(path, "second\r\n"));
    EXPECT_EQ(ReadFileBytes(path).value(), "second\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(SafeFileTest, AFullDiskLeavesThePreviousFileIntactAndNoTemporaryFile) {
    const std::string path = dir_ + "/plot.dat";
    ASSERT_TRUE(DefaultFileWriter().ReplaceFile(path, std::string(1000, 'a')));
    FailingFileWriter full(100);
    EXPECT_FALSE(full.ReplaceFile(path, std::string(1000, 'b')));
    EXPECT_EQ(ReadFileBytes(path).value(), std::string(1000, 'a'));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

// A file handed over in pieces is written as the pieces come, with the same guarantees: the
// whole content on success; on a full disk midway, the previous file and no temporary file,
// and the pieces after the failure are not written.
TEST_F(SafeFileTest, ReplacingInPiecesWritesThemAllOrLeavesThePreviousFile) {
    const std::string path = dir_ + "/windows.dat";
    const auto pieces = [](char c, int n) {
        return [c, n](const std::function<void(std::string_view)>& put) {
            for (int i = 0; i < n; ++i) put(std::string(100, c));
        };
    };
    ASSERT_TRUE(DefaultFileWriter().ReplaceFileInPieces(path, pieces('a', 10)));
    EXPECT_EQ(ReadFileBytes(path).value(), std::string(1000, 'a'));
    ASSERT_TRUE(DefaultFileWriter().ReplaceFileInPieces(path, pieces('x', 0)));
    EXPECT_EQ(ReadFileBytes(path).value(), "");
    ASSERT_TRUE(DefaultFileWriter().ReplaceFileInPieces(path, pieces('a', 10)));

    FailingFileWriter full(250);
    const Result<void> failed = full.ReplaceFileInPieces(path, pieces('b', 10));
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.message, std::strerror(ENOSPC));
    EXPECT_EQ(ReadFileBytes(path).value(), std::string(1000, 'a'));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(SafeFileTest, AMissingFolderFailsWithoutCreatingAnything) {
    EXPECT_FALSE(DefaultFileWriter().ReplaceFile(dir_ + "/missing/x.txt", "x"));
    EXPECT_FALSE(DefaultFileWriter().AppendToFile(dir_ + "/missing/x.log", "x"));
    EXPECT_FALSE(ReadFileBytes(dir_ + "/missing/x.txt").has_value());
}

TEST_F(SafeFileTest, AppendCreatesAndExtends) {
    const std::string path = dir_ + "/x.log";
    ASSERT_TRUE(DefaultFileWriter().AppendToFile(path, "a\r\n"));
    ASSERT_TRUE(DefaultFileWriter().AppendToFile(path, "b\r\n"));
    EXPECT_EQ(ReadFileBytes(path).value(), "a\r\nb\r\n");
    EXPECT_EQ(ReadFileBytes(path, 2).value(), "a\r");
}

}  // namespace
}  // namespace drevanto

namespace drevanto {
namespace {

TEST_F(SafeFileTest, LeftoverTemporaryFilesAreRemovedAndNothingElse) {
    const auto make = [&](const std::string& name) {
        ASSERT_TRUE(DefaultFileWriter().AppendToFile(dir_ + "/" + name, "x"));
    };
    for (const char* name :
         {"kelvadrome1.dat.tmp-a1B2c3", "kelvadrome.ini.tmp-ZZZZZZ", "kelvadrome1.dat",
          "notes.tmp-abc", "kelvadrome1.max.tmp-ab_def", "plain.tmp-abcdefg"}) {
        make(name);
    }
    std::filesystem::create_directory(dir_ + "/folder.tmp-abcdef");

    EXPECT_EQ(RemoveLeftoverTemporaryFiles(dir_), 2);
    EXPECT_FALSE(FileExists(dir_ + "/kelvadrome1.dat.tmp-a1B2c3"));
    EXPECT_FALSE(FileExists(dir_ + "/kelvadrome.ini.tmp-ZZZZZZ"));
    for (const char* kept : {"kelvadrome1.dat", "notes.tmp-abc", "kelvadrome1.max.tmp-ab_def",
                             "plain.tmp-abcdefg", "folder.tmp-abcdef"}) {
        EXPECT_TRUE(std::filesystem::exists(dir_ + "/" + kept)) << kept;
    }
    EXPECT_EQ(RemoveLeftoverTemporaryFiles(dir_ + "/missing"), 0);
}

}  // namespace
}  // namespace drevanto
