// SPDX-License-Identifier: GPL-3.0-or-later
// drevantod's command line: what each option sets, where the data folder comes from, and the
// reason given for each bad option.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ServiceOptions.h"

namespace drevanto {
namespace {

OptionsResult Parse(const std::vector<std::string>& args, const char* state = nullptr) {
    return ParseServiceOptions(args, state);
}

// What the command line asks for; nothing when it is refused.
std::optional<CommandAction> ActionOf(const OptionsResult& r) {
    if (!r) return std::nullopt;
    return r.value->action;
}

TEST(ServiceOptionsTest, DataFolderFromOptionOrStateDirectory) {
    struct Case {
        std::vector<std::string> args;
        const char* state;
        std::string dataFolder;
        std::string outlinesFolder;
    };
    const Case cases[] = {
        {{"--data-dir", "/srv/d"}, nullptr, "/srv/d/", "/srv/d/outlines/"},
        {{"--data-dir=/srv/d/"}, nullptr, "/srv/d/", "/srv/d/outlines/"},
        {{}, "/var/lib/drevanto", "/var/lib/drevanto/", "/var/lib/drevanto/outlines/"},
        // systemd lists several StateDirectory= folders with colons: the first is taken.
        {{},
         "/var/lib/drevanto:/var/lib/other",
         "/var/lib/drevanto/",
         "/var/lib/drevanto/outlines/"},
        // The option wins over the environment.
        {{"--data-dir", "/srv/d"}, "/var/lib/drevanto", "/srv/d/", "/srv/d/outlines/"},
        {{"--data-dir", "/srv/d", "--outlines-dir", "/srv/out"}, nullptr, "/srv/d/", "/srv/out/"},
        // The value of an option is the next argument, whatever it looks like.
        {{"--data-dir", "-d"}, nullptr, "-d/", "-d/outlines/"},
    };
    for (const Case& c : cases) {
        const OptionsResult r = Parse(c.args, c.state);
        ASSERT_EQ(ActionOf(r), CommandAction::Run) << r.message;
        EXPECT_EQ(r.value->options.dataFolder, c.dataFolder);
        EXPECT_EQ(r.value->options.outlinesFolder, c.outlinesFolder);
    }
}

TEST(ServiceOptionsTest, OverridesAreTakenAsGiven) {
    const OptionsResult r =
        Parse({"--data-dir", "/d", "--feed", "receiver.local:30005", "--home", "51.5,-0.25",
               "--http-port", "8080", "--reject-implausible", "--theoretical", "/t/u.json",
               "--save-every=60", "--http-address", "::1"});
    ASSERT_EQ(ActionOf(r), CommandAction::Run) << r.message;
    EXPECT_EQ(r.value->options.feedHost, "receiver.local");
    EXPECT_EQ(r.value->options.feedPort, "30005");
    EXPECT_EQ(r.value->options.homeLatitudeText, "51.5");
    EXPECT_EQ(r.value->options.homeLongitudeText, "-0.25");
    EXPECT_EQ(r.value->options.httpPort, 8080);
    EXPECT_TRUE(r.value->options.rejectImplausible);
    EXPECT_EQ(r.value->options.theoreticalFile, "/t/u.json");
    EXPECT_EQ(r.value->options.saveEverySeconds, 60);
    EXPECT_EQ(r.value->options.httpAddress, "::1");

    // Without them nothing is overridden and the web service takes its usual port.
    const OptionsResult plain = Parse({"--data-dir", "/d"});
    ASSERT_EQ(ActionOf(plain), CommandAction::Run);
    EXPECT_FALSE(plain.value->options.feedHost || plain.value->options.feedPort);
    EXPECT_FALSE(plain.value->options.homeLatitudeText || plain.value->options.homeLongitudeText);
    EXPECT_EQ(plain.value->options.httpPort, 30080);
    EXPECT_FALSE(plain.value->options.rejectImplausible);
    EXPECT_FALSE(plain.value->options.theoreticalFile);
    EXPECT_EQ(plain.value->options.saveEverySeconds, 300);
    EXPECT_EQ(plain.value->options.httpAddress, "");
    EXPECT_EQ(Parse({"--data-dir", "/d", "--save-every", "0"}).value->options.saveEverySeconds, 0);
    EXPECT_EQ(plain.value->options.clockRate, 1.0);

    // The test option that runs the station's clock fast.
    const OptionsResult fast = Parse({"--data-dir", "/d", "--clock-rate=3360"});
    ASSERT_EQ(ActionOf(fast), CommandAction::Run) << fast.message;
    EXPECT_EQ(fast.value->options.clockRate, 3360.0);
}

TEST(ServiceOptionsTest, FeedHostForms) {
    struct Case {
        std::string feed;
        std::string host;
        std::string port;
    };
    const Case cases[] = {
        {"127.0.0.1:30003", "127.0.0.1", "30003"},
        {"[::1]:30003", "::1", "30003"},
        {"box:1", "box", "1"},
        {"box:65535", "box", "65535"},
    };
    for (const Case& c : cases) {
        const OptionsResult r = Parse({"--data-dir", "/d", "--feed", c.feed});
        ASSERT_EQ(ActionOf(r), CommandAction::Run) << c.feed << ": " << r.message;
        EXPECT_EQ(r.value->options.feedHost, c.host) << c.feed;
        EXPECT_EQ(r.value->options.feedPort, c.port) << c.feed;
    }
}

TEST(ServiceOptionsTest, ReceiversAreTakenInOrderWithTheirOwnHomes) {
    const OptionsResult r =
        Parse({"--data-dir", "/d", "--home", "51.5,-0.25", "--receiver", "roof=127.0.0.1:30003",
               "--receiver=mast-2=[::1]:30004@52.25,4.5", "--receiver",
               "a2345678901234567890123456789012=box:1"});
    ASSERT_EQ(ActionOf(r), CommandAction::Run) << r.message;
    const std::vector<ReceiverOption>& receivers = r.value->options.receivers;
    ASSERT_EQ(receivers.size(), 3u);
    EXPECT_EQ(receivers[0].name, "roof");
    EXPECT_EQ(receivers[0].host, "127.0.0.1");
    EXPECT_EQ(receivers[0].port, "30003");
    EXPECT_FALSE(receivers[0].homeLatitudeText || receivers[0].homeLongitudeText);
    EXPECT_EQ(receivers[1].name, "mast-2");
    EXPECT_EQ(receivers[1].host, "::1");
    EXPECT_EQ(receivers[1].port, "30004");
    EXPECT_EQ(receivers[1].homeLatitudeText, "52.25");
    EXPECT_EQ(receivers[1].homeLongitudeText, "4.5");
    EXPECT_EQ(receivers[2].name.size(), kReceiverNameMax);
    // The station's home stays the default of receivers without their own.
    EXPECT_EQ(r.value->options.homeLatitudeText, "51.5");
    EXPECT_FALSE(r.value->options.feedHost);

    EXPECT_TRUE(Parse({"--data-dir", "/d"}).value->options.receivers.empty());
}

TEST(ServiceOptionsTest, HelpAndVersionWinOverEverythingAfterThem) {
    EXPECT_EQ(ActionOf(Parse({"--help"})), CommandAction::ShowHelp);
    EXPECT_EQ(ActionOf(Parse({"-h"})), CommandAction::ShowHelp);
    EXPECT_EQ(ActionOf(Parse({"--version"})), CommandAction::ShowVersion);
    // No data folder is needed to ask for help.
    EXPECT_EQ(ActionOf(Parse({"--version", "--bogus"})), CommandAction::ShowVersion);
}

TEST(ServiceOptionsTest, BadOptionsFailWithTheirReason) {
    struct Case {
        std::vector<std::string> args;
        const char* state;
        std::string reason;
    };
    const Case cases[] = {
        {{}, nullptr, "no data folder"},
        {{}, "", "no data folder"},
        {{"--data-dir"}, nullptr, "--data-dir needs a folder"},
        {{"--data-dir", ""}, nullptr, "--data-dir needs a folder"},
        {{"--bogus"}, "/d", "unknown option '--bogus'"},
        {{"stray"}, "/d", "unexpected argument 'stray'"},
        {{"--feed", "host"}, "/d", "--feed must be HOST:PORT"},
        {{"--feed", ":30003"}, "/d", "--feed must be HOST:PORT"},
        {{"--feed", "host:"}, "/d", "the port must be a whole number from 1 to 65535"},
        {{"--feed", "host:0"}, "/d", "the port must be a whole number from 1 to 65535"},
        {{"--feed", "host:65536"}, "/d", "the port must be a whole number from 1 to 65535"},
        {{"--feed", "host:0x10"}, "/d", "the port must be a whole number from 1 to 65535"},
        {{"--feed", "host:-5"}, "/d", "the port must be a whole number from 1 to 65535"},
        {{"--feed"}, "/d", "--feed needs HOST:PORT"},
        {{"--home", "51.5"}, "/d", "--home must be LAT,LON"},
        {{"--home", "x,0"}, "/d", "the latitude must be a number from -90 to 90, not 'x'"},
        {{"--home", "91,0"}, "/d", "the latitude must be a number from -90 to 90"},
        {{"--home", ",0"}, "/d", "the latitude must be a number"},
        {{"--home", "51,"}, "/d", "the longitude must be a number from -180 to 180, not ''"},
        {{"--home", "51,180.5"}, "/d", "the longitude must be a number from -180 to 180"},
        {{"--home", "51,1e999"}, "/d", "the longitude must be a number"},
        {{"--http-port", "http"}, "/d", "--http-port must be a whole number from 0 to 65535"},
        {{"--http-port", "70000"}, "/d", "--http-port must be a whole number from 0 to 65535"},
        {{"--http-port", " 80"}, "/d", "--http-port must be a whole number from 0 to 65535"},
        {{"--http-port"}, "/d", "--http-port needs a port number"},
        {{"--reject-implausible=yes"}, "/d", "--reject-implausible takes no value"},
        {{"--theoretical"}, "/d", "--theoretical needs a file"},
        {{"--save-every", "-1"}, "/d", "--save-every must be a whole number of seconds"},
        {{"--save-every", "5m"}, "/d", "--save-every must be a whole number of seconds"},
        {{"--save-every", "99999999999"}, "/d", "--save-every must be a whole number"},
        {{"--save-every"}, "/d", "--save-every needs a number of seconds"},
        {{"--http-address", "localhost"}, "/d", "--http-address must be an IPv4 or IPv6"},
        {{"--http-address", "127.0.0.256"}, "/d", "--http-address must be an IPv4 or IPv6"},
        {{"--http-address"}, "/d", "--http-address needs an IP address"},
        {{"--clock-rate", "0.5"}, "/d", "--clock-rate must be a number from 1 to 100000"},
        {{"--clock-rate", "fast"}, "/d", "--clock-rate must be a number from 1 to 100000"},
        {{"--clock-rate"}, "/d", "--clock-rate needs a number"},
        // Receivers: the bad name, the repeated name or feed and the bad home are named.
        {{"--receiver"}, "/d", "--receiver needs NAME=HOST:PORT[@LAT,LON]"},
        {{"--receiver", "roof"}, "/d", "--receiver must be NAME=HOST:PORT[@LAT,LON], not 'roof'"},
        {{"--receiver", "=h:1"}, "/d", "the name '' must be 1 to 32 characters"},
        {{"--receiver", "Roof=h:1"}, "/d", "the name 'Roof' must be 1 to 32 characters"},
        {{"--receiver", "ro_of=h:1"}, "/d", "the name 'ro_of' must be"},
        {{"--receiver", "a23456789012345678901234567890123=h:1"},
         "/d",
         "the name 'a23456789012345678901234567890123' must be 1 to 32"},
        {{"--receiver", "roof=h"}, "/d", "--receiver roof: the feed must be HOST:PORT, not 'h'"},
        {{"--receiver", "roof=h:0"}, "/d", "--receiver roof: the port must be a whole number"},
        {{"--receiver", "roof=h:1@95,0"}, "/d", "--receiver roof"},
        {{"--receiver", "roof=h:1@95,0"}, "/d", "the latitude must be a number from -90 to 90"},
        {{"--receiver", "roof=h:1@51"}, "/d", "--receiver roof must be LAT,LON"},
        {{"--receiver", "roof=h:1", "--receiver", "roof=h:2"},
         "/d",
         "the name 'roof' is given twice"},
        {{"--receiver", "roof=h:1", "--receiver", "mast=h:1"},
         "/d",
         "--receiver mast: the feed h:1 is already receiver roof's"},
        {{"--receiver", "roof=h:1", "--feed", "h:2"}, "/d", "not both"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        const OptionsResult r = Parse(c.args, c.state);
        EXPECT_EQ(ActionOf(r), std::nullopt) << shown;
        EXPECT_NE(r.message.find(c.reason), std::string::npos) << shown << "gave: " << r.message;
    }
}

// help2man builds the manual page from these: a "Usage:" line, option lines that start with
// two blanks and a dash, and a version line "program (package) version".
TEST(ServiceOptionsTest, HelpAndVersionTextsReadByHelp2man) {
    const std::string help = ServiceHelpText();
    EXPECT_EQ(help.rfind("Usage: drevantod [OPTION]...\n", 0), 0u);
    for (const char* option :
         {"--data-dir DIR", "--outlines-dir DIR", "--feed HOST:PORT", "--home LAT,LON",
          "--http-port N", "--http-address ADDR", "--save-every SECONDS", "--reject-implausible",
          "--theoretical FILE", "--help", "--version", "--clock-rate N",
          "--receiver NAME=HOST:PORT[@LAT,LON]"}) {
        EXPECT_NE(help.find(std::string("\n  ") + option), std::string::npos) << option;
    }
    for (std::size_t start = 0; start < help.size();) {
        const std::size_t end = help.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the help ends with a line break";
        EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
        start = end + 1;
    }
    // The service never writes the settings file, and the help does not say it does.
    EXPECT_EQ(help.find("save the plot file, the settings"), std::string::npos);
    EXPECT_NE(help.find("never\ncreates or writes kelvadrome.ini"), std::string::npos) << help;
    const std::string version = ServiceVersionText();
    EXPECT_EQ(version.rfind("drevantod (Drevanto) ", 0), 0u);
    EXPECT_EQ(version.back(), '\n');
    EXPECT_EQ(version.find('\n'), version.size() - 1);
}

}  // namespace
}  // namespace drevanto
