// SPDX-License-Identifier: GPL-3.0-or-later
// The window program around its window: the command line, where an installed program keeps
// its files, the web port message and the window's place on the screen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "Application.h"
#include "MainWindow.h"
#include "ProgramOptions.h"
#include "ScratchFolder.h"
#include "SettingsFile.h"

namespace drevanto::test {
namespace {

namespace fs = std::filesystem;

// What the command line asks for; nothing when it is refused.
std::optional<CommandAction> ActionOf(const WindowOptionsResult& r) {
    if (!r) return std::nullopt;
    return r.value->action;
}

TEST(WindowOptions, HelpVersionAndThePortAreReadQtsOwnAreLeftForQt) {
    struct Case {
        std::vector<std::string> args;
        CommandAction action;
        std::optional<int> port;
        std::vector<std::string> others;
    };
    const Case cases[] = {
        {{}, CommandAction::Run, std::nullopt, {}},
        {{"--help"}, CommandAction::ShowHelp, std::nullopt, {}},
        {{"-h"}, CommandAction::ShowHelp, std::nullopt, {}},
        {{"--http-port", "1", "--version"}, CommandAction::ShowVersion, std::nullopt, {}},
        {{"--http-port", "0"}, CommandAction::Run, 0, {}},
        {{"--http-port=31080"}, CommandAction::Run, 31080, {}},
        {{"--http-port", "65535"}, CommandAction::Run, 65535, {}},
        {{"-platform", "offscreen", "--http-port", "8080", "-style", "fusion"},
         CommandAction::Run,
         8080,
         {"-platform", "offscreen", "-style", "fusion"}},
        // After "--" nothing is an option of the program, all is left for Qt (which refuses
        // it in turn).
        {{"-qwindowtitle=x", "--", "--http-port", "80"},
         CommandAction::Run,
         std::nullopt,
         {"-qwindowtitle=x", "--http-port", "80"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const WindowOptionsResult r = ParseWindowOptions(c.args);
        EXPECT_EQ(ActionOf(r), c.action) << r.message;
        if (c.action != CommandAction::Run || !r) continue;
        EXPECT_EQ(r.value->options.httpPort, c.port);
        EXPECT_EQ(r.value->options.others, c.others);
    }
}

TEST(WindowOptions, BadPortsAndLeftOverArgumentsAreRefusedWithAReason) {
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"--http-port"}, "--http-port needs a port number"},
        {{"--http-port", "65536"},
         "--http-port must be a whole number from 0 to 65535, not '65536'"},
        {{"--http-port", "-1"}, "--http-port must be a whole number from 0 to 65535, not '-1'"},
        // A port is digits alone, as drevantod and feedsim read it.
        {{"--http-port", "+8080"},
         "--http-port must be a whole number from 0 to 65535, not '+8080'"},
        {{"--http-port", " 80"}, "--http-port must be a whole number from 0 to 65535, not ' 80'"},
        {{"--http-port="}, "--http-port must be a whole number from 0 to 65535, not ''"},
        {{"--http-port", "0x50"}, "--http-port must be a whole number from 0 to 65535, not '0x50'"},
        {{"--help=1"}, "--help takes no value"},
    };
    for (const auto& [args, message] : bad) {
        const WindowOptionsResult r = ParseWindowOptions(args);
        EXPECT_EQ(ActionOf(r), std::nullopt) << args.front();
        EXPECT_EQ(r.message, message);
        EXPECT_EQ(UnknownArgumentMessage(args), message);
    }
    // What Qt left: the program's own options pass, anything else is named.
    EXPECT_EQ(UnknownArgumentMessage({"--http-port", "80"}), "");
    EXPECT_EQ(UnknownArgumentMessage({"--http-port", "80", "--colour"}),
              "unknown option '--colour'");
    EXPECT_EQ(UnknownArgumentMessage({"plot.dat"}), "unexpected argument 'plot.dat'");
}

TEST(WindowOptions, HelpNamesEveryOptionAndTheManualPageToo) {
    const std::string help = WindowHelpText();
    const auto page = ReadFileBytes(DREVANTO_SOURCE_DIR "/packaging/man/drevanto.1");
    ASSERT_TRUE(page.has_value());
    for (const char* option : {"--http-port", "--help", "--version"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
        // groff writes a minus sign as "\-".
        std::string escaped;
        for (const char* c = option; *c != '\0'; ++c) {
            if (*c == '-') {
                escaped += "\\-";
            } else {
                escaped += *c;
            }
        }
        EXPECT_NE(page->find(escaped), std::string::npos) << option << " not in the manual page";
    }
    for (const char* text : {"[web]", "SIGTERM", "DREVANTO_HOME_DIR"}) {
        EXPECT_NE(page->find(text), std::string::npos) << text << " not in the manual page";
    }
    EXPECT_EQ(WindowVersionText().rfind("drevanto (Drevanto) ", 0), 0u);
}

// ---------------------------------------------------------------------------------------------
// Where the files go

TEST(ProgramFoldersOfAnInstalledProgram, UsrAndFoldersOfOtherUsersSendTheFilesToTheUser) {
    ScratchFolder own;
    const unsigned me = ::geteuid();
    EXPECT_TRUE(IsInstalledProgramFolder("/usr/bin", me));
    EXPECT_TRUE(IsInstalledProgramFolder("/usr/local/bin/", me));
    EXPECT_TRUE(IsInstalledProgramFolder("/usr", me));
    EXPECT_TRUE(IsInstalledProgramFolder(own.Path(), me + 1)) << "owned by another user";
    EXPECT_TRUE(IsInstalledProgramFolder(own.File("missing"), me));
    EXPECT_FALSE(IsInstalledProgramFolder(own.Path(), me));
    // "/usrdata" is no folder under /usr.
    EXPECT_FALSE(IsInstalledProgramFolder("/usrdata-does-not-matter", me) &&
                 fs::exists("/usrdata-does-not-matter"));
    // A link into /usr counts by where it leads.
    fs::create_directory_symlink("/usr/bin", own.File("bin"));
    EXPECT_TRUE(IsInstalledProgramFolder(own.File("bin"), me));
}

TEST(ProgramFoldersOfAnInstalledProgram, DataAndOutlinesGoUnderTheUsersDataLocation) {
    ScratchFolder program;
    ScratchFolder user;
    const std::string userData = user.Path() + "drevanto";
    const unsigned me = ::geteuid();

    // The program's folder owned by someone else (also what root meets in /usr/bin).
    const ProgramFolders installed = ResolveProgramFolders("", program.Path(), userData, me + 1);
    EXPECT_EQ(installed.dataFolder, userData + "/kelvadrome1/");
    EXPECT_EQ(installed.outlinesFolder, userData + "/outlines/");
    EXPECT_TRUE(fs::is_directory(installed.dataFolder));
    EXPECT_TRUE(fs::is_directory(installed.outlinesFolder));
    EXPECT_TRUE(program.Files().empty()) << "nothing written beside the program";

    // A second start finds the same folders.
    const ProgramFolders again = ResolveProgramFolders("", program.Path(), userData, me + 1);
    EXPECT_EQ(again.dataFolder, installed.dataFolder);
    EXPECT_FALSE(again.dataFolderCreated);

    // The user's own folder (a build folder, an unpacked copy): beside the program, as before.
    const ProgramFolders own = ResolveProgramFolders("", program.Path(), userData, me);
    EXPECT_EQ(own.dataFolder, program.Path() + "kelvadrome1/");

    // DREVANTO_HOME_DIR wins over everything.
    ScratchFolder home;
    const ProgramFolders chosen = ResolveProgramFolders(home.Path(), "/usr/bin/", userData, me);
    EXPECT_EQ(chosen.dataFolder, home.Path() + "kelvadrome1/");

    // Without a known user location the program keeps today's behaviour.
    const ProgramFolders unknown = ResolveProgramFolders("", program.Path(), "", me + 1);
    EXPECT_EQ(unknown.dataFolder, program.Path() + "kelvadrome1/");
}

// ---------------------------------------------------------------------------------------------
// The web port

TEST(WebPort, TheSettingsKeyIsReadAndABadValueNamed) {
    ScratchFolder data;
    EXPECT_EQ(ReadWebPort(data.Path()), std::nullopt) << "no file";
    const std::pair<std::string, std::optional<int>> cases[] = {
        {"[telnet]\r\nport=30003\r\n", std::nullopt},
        {"[web]\r\nport=31080\r\n", 31080},
        {"[WEB]\r\nPort=0\r\n", 0},
        {"[web]\r\nport=0x7918\r\n", 0x7918},
        {"[web]\r\nport=65536\r\n", std::nullopt},
        {"[web]\r\nport=eighty\r\n", std::nullopt},
    };
    for (const auto& [text, port] : cases) {
        ASSERT_TRUE(DefaultFileWriter().ReplaceFile(data.File("kelvadrome.ini"), text));
        std::string invalid;
        EXPECT_EQ(ReadWebPort(data.Path(), &invalid), port) << text;
        const bool named = text.find("[web]") != std::string::npos && !port;
        EXPECT_EQ(invalid.empty(), !named) << text;
    }
}

TEST(WebTiles, TheSettingsKeyIsReadWhenItIsATemplate) {
    ScratchFolder data;
    EXPECT_EQ(ReadWebTiles(data.Path()), std::nullopt) << "no file";
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"[web]\r\nport=31080\r\n", std::nullopt},
        {"[web]\r\ntiles=http://tiles.lan/{z}/{x}/{y}.png\r\n", "http://tiles.lan/{z}/{x}/{y}.png"},
        {"[web]\r\ntiles=http://tiles.lan/{z}/{x}.png\r\n", std::nullopt},
    };
    for (const auto& [text, tiles] : cases) {
        ASSERT_TRUE(DefaultFileWriter().ReplaceFile(data.File("kelvadrome.ini"), text));
        std::string invalid;
        EXPECT_EQ(ReadWebTiles(data.Path(), &invalid), tiles) << text;
        const bool named = text.find("tiles=") != std::string::npos && !tiles;
        EXPECT_EQ(invalid.empty(), !named) << text;
    }
}

TEST(WebPort, TheMessageNamesThePortAndTheTwoWaysToPickAnother) {
    const std::string message =
        WebPortTakenMessage("Could not bind socket. Address and port are already in use.", 30080,
                            "/home/op/kelvadrome1/kelvadrome.ini");
    EXPECT_EQ(message.rfind("Could not bind socket. Address and port are already in use.", 0), 0u);
    for (const char* part :
         {"port 30080", "--http-port", "[web]", "port=N", "/home/op/kelvadrome1/kelvadrome.ini"}) {
        EXPECT_NE(message.find(part), std::string::npos) << part;
    }
}

// ---------------------------------------------------------------------------------------------
// The place on screen

TEST(WindowPlace, APositionThatLeavesTheAreaIsMovedBackByAsLittleAsNeeded) {
    const QRect area(0, 24, 1024, 976);  // a panel along the top
    const QSize frame(458, 470);
    struct Case {
        QPoint wanted, placed;
    };
    const Case cases[] = {
        {{100, 100}, {100, 100}},   // inside: unchanged
        {{566, 530}, {566, 530}},   // touching the right and bottom edges
        {{600, 220}, {566, 220}},   // off the right edge
        {{100, 900}, {100, 530}},   // off the bottom (the status bar would be hidden)
        {{-50, 10}, {0, 24}},       // off the left, and under the top panel
        {{5000, -400}, {566, 24}},  // far away
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnScreenPosition(c.wanted, frame, area), c.placed)
            << c.wanted.x() << "," << c.wanted.y();
    }
    // Larger than the area: its top left corner (caption and menu) stays on it.
    EXPECT_EQ(OnScreenPosition({300, 300}, {1200, 1100}, area), QPoint(0, 24));
    // No screen known: as wanted.
    EXPECT_EQ(OnScreenPosition({-50, 10}, frame, QRect()), QPoint(-50, 10));
}

}  // namespace
}  // namespace drevanto::test
