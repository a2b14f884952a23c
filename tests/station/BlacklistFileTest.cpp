// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "BlacklistFile.h"
#include "FailingFileWriter.h"
#include "ScratchFolder.h"

namespace drevanto {
namespace {

using test::FailingFileWriter;

using test::ReadBytes;
using test::ScratchFolder;
using test::WriteBytes;

TEST(BlacklistFile, FirstStartCreatesDefaultFileAndLoadsItsSixthLine) {
    ScratchFolder folder;
    ASSERT_TRUE(CreateDefaultBlacklistIfMissing(folder.Path()));
    const std::string bytes = ReadBytes(folder.Path() + "kelvadrome1.blacklist.txt");
    EXPECT_EQ(
        bytes,
        "//Kelvadrome Blacklist - just add blacklisted airplane mode-s ids below, one per line\r\n"
        "//comments may be added behind the mode-s id freely (no re-use of mode-s id).\r\n"
        "//use upper or lower case as you like\r\n"
        "//Do not change these first 4 lines\r\n"
        "\r\n"
        "400c7d  //the famous G-STRI, the mother of all spikes\r\n");

    std::string text;
    ASSERT_TRUE(LoadBlacklist(folder.Path(), text));
    EXPECT_EQ(text, "400C7D  //THE FAMOUS G-STRI, THE MOTHER OF ALL SPIKES\r\n");
}

TEST(BlacklistFile, ExistingFileIsNeverChanged) {
    ScratchFolder folder;
    const std::string path = folder.Path() + "kelvadrome1.blacklist.txt";
    WriteBytes(path, "mine\n");
    ASSERT_TRUE(CreateDefaultBlacklistIfMissing(folder.Path()));
    EXPECT_EQ(ReadBytes(path), "mine\n");
}

TEST(BlacklistFile, CreationOnFullDiskLeavesNoFile) {
    ScratchFolder folder;
    FailingFileWriter full(10);
    EXPECT_FALSE(CreateDefaultBlacklistIfMissing(folder.Path(), full));
    EXPECT_FALSE(FileExists(folder.Path() + "kelvadrome1.blacklist.txt"));
    std::string text = "KEPT";
    EXPECT_FALSE(LoadBlacklist(folder.Path(), text));
    EXPECT_EQ(text, "KEPT");
}

TEST(BlacklistFile, TextFromFileContent) {
    struct Case {
        const char* name;
        std::string file;
        std::string text;
    };
    const Case cases[] = {
        {"lower case entry is upper-cased", "1\r\n2\r\n3\r\n4\r\n\r\n4ca1fe\r\n", "4CA1FE\r\n"},
        {"fifth line is header even with an id", "1\r\n2\r\n3\r\n4\r\n3c6444\r\nabc123\r\n",
         "ABC123\r\n"},
        {"fewer than six lines", "1\r\n2\r\n3\r\n4\r\n\r\n", ""},
        {"fewer than five lines", "1\r\n2\r\n", ""},
        {"empty file", "", ""},
        {"lone LF and lone CR end lines", "1\n2\r3\n4\r\n5\n6a\r7b\n8c", "6A\r\n7B\r\n8C\r\n"},
        {"empty lines after the header stay", "1\n2\n3\n4\n5\n\nx\n", "\r\nX\r\n"},
        {"only a to z change", "1\n2\n3\n4\n5\n\xe4\xdf-z{`@\n", "\xe4\xdf-Z{`@\r\n"},
        {"comment text stays", "1\n2\n3\n4\n5\n400c7d //see also 3c65a1\n",
         "400C7D //SEE ALSO 3C65A1\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BlacklistTextFromFile(c.file), c.text) << c.name;
    }
}

TEST(BlacklistFile, ReloadSeesEditsAndKeepsLastListWhenFileIsGone) {
    ScratchFolder folder;
    const std::string path = folder.Path() + "kelvadrome1.blacklist.txt";
    WriteBytes(path, "1\n2\n3\n4\n5\naaaaaa\n");
    std::string text;
    ASSERT_TRUE(LoadBlacklist(folder.Path(), text));
    EXPECT_EQ(text, "AAAAAA\r\n");
    WriteBytes(path, "1\n2\n3\n4\n5\nbbbbbb\n");
    ASSERT_TRUE(LoadBlacklist(folder.Path(), text));
    EXPECT_EQ(text, "BBBBBB\r\n");
    std::filesystem::remove(path);
    EXPECT_FALSE(LoadBlacklist(folder.Path(), text));
    EXPECT_EQ(text, "BBBBBB\r\n");
}

}  // namespace
}  // namespace drevanto
