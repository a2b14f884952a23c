// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "FailingFileWriter.h"
#include "ScratchFolder.h"
#include "SettingsFile.h"

namespace drevanto {
namespace {

using test::FailingFileWriter;

using test::ReadBytes;
using test::ScratchFolder;
using test::WriteBytes;

OperatingSettings ReadFrom(const ScratchFolder& folder) {
    OperatingSettings settings;
    settings.dataFolder = folder.Path();
    ReadSettings(settings);
    return settings;
}

TEST(SettingsFile, DefaultsWithoutAnyFile) {
    ScratchFolder folder;
    OperatingSettings settings;
    settings.dataFolder = folder.Path();
    settings.feedHost = "changed";
    settings.autoInterval = AutoInterval::Hours6;
    ReadSettings(settings);
    EXPECT_EQ(settings.feedHost, "127.0.0.1");
    EXPECT_EQ(settings.feedPort, "30003");
    IntegerKeys window{"window", {{"top", 100}, {"left", 100}}};
    ReadIntegerKeys(folder.Path(), window);
    EXPECT_EQ(window.keys[0].second, 100);
    EXPECT_EQ(window.keys[1].second, 100);
    EXPECT_EQ(settings.homeLatitudeText, "");
    EXPECT_EQ(settings.homeLongitudeText, "");
    EXPECT_EQ(settings.filterChoice, 0);
    EXPECT_EQ(FilterRangeNm(settings.filterChoice), 999.0);
    EXPECT_FALSE(settings.logIgnored);
    EXPECT_EQ(settings.displayRangeNm, 240);
    EXPECT_EQ(settings.displayBand, 4);
    EXPECT_EQ(settings.autoInterval, AutoInterval::None);
    EXPECT_TRUE(settings.autoSavePlot);
    EXPECT_TRUE(settings.autoSaveOut);
    EXPECT_FALSE(settings.autoClear);
}

TEST(SettingsFile, IntegerValues) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"30003", 30003},
        {"-12", -12},
        {"0x7533", 30003},
        {"0X7533", 30003},
        {"$7533", 30003},
        {"$ff", 255},
        {"0xFFFFFFFF", -1},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {" 12", std::nullopt},
        {"1.5", std::nullopt},
        {"+5", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"0x-5", std::nullopt},
        {"0x100000000", std::nullopt},
        {"99999999999", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseIniInteger(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(SettingsFile, KeysAreCaseInsensitiveAndOddValuesFallBack) {
    ScratchFolder folder;
    WriteBytes(folder.Path() + "kelvadrome.ini",
               "[TELNET]\r\nIP=feed.local\r\nPort=0x7533\r\n"
               "[Window]\r\nTop=$10\r\nleft=garbage\r\n"
               "[filter]\r\nrange=40\r\nlogfile=-3\r\n"
               "[display]\r\nrange=500\r\nband=9\r\n"
               "[auto]\r\nsaveplotfile=no\r\nsaveoutfile=0\r\nclearonsave=7\r\n");
    const OperatingSettings settings = ReadFrom(folder);
    EXPECT_EQ(settings.feedHost, "feed.local");
    EXPECT_EQ(settings.feedPort, "30003");
    IntegerKeys window{"window", {{"top", 100}, {"left", 100}}};
    ReadIntegerKeys(folder.Path(), window);
    EXPECT_EQ(window.keys[0].second, 16) << "section and key names in any case, $ for hex";
    EXPECT_EQ(window.keys[1].second, 100) << "no integer: the value given is kept";
    EXPECT_EQ(settings.filterChoice, 0) << "an index beyond the list is taken as NEVER";
    EXPECT_TRUE(settings.logIgnored);
    EXPECT_EQ(settings.displayRangeNm, 360);
    EXPECT_EQ(settings.displayBand, 4);
    EXPECT_TRUE(settings.autoSavePlot) << "not an integer: default";
    EXPECT_FALSE(settings.autoSaveOut);
    EXPECT_TRUE(settings.autoClear);
}

TEST(SettingsFile, RangeChoicesReadWithTheSettings) {
    struct Case {
        const char* text;  // nullptr: no file
        bool gate;
    };
    const Case cases[] = {
        {nullptr, false},
        {"[filter]\r\nrange=3\r\n", false},
        {"[FILTER]\r\nRejectImplausible=1\r\nrange=3\r\n", true},
        {"[filter]\r\nrejectimplausible=$0\r\n", false},
        {"[filter]\r\nrejectimplausible=yes\r\n", true},
        {"[filter]\r\nrejectimplausible=ON\r\n", true},
        {"[filter]\r\nrejectimplausible=maybe\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "no file");
        ScratchFolder folder;
        if (c.text != nullptr) WriteBytes(folder.Path() + "kelvadrome.ini", c.text);
        OperatingSettings settings;
        settings.dataFolder = folder.Path();
        RangeChoices range{!c.gate};
        ReadSettings(settings, range);
        EXPECT_EQ(range.rejectImplausible, c.gate);
        const OperatingSettings alone = ReadFrom(folder);
        EXPECT_EQ(settings.filterChoice, alone.filterChoice);
        EXPECT_EQ(settings.feedPort, alone.feedPort);
        EXPECT_EQ(settings.autoInterval, alone.autoInterval);
    }
}

TEST(SettingsFile, OnOffValues) {
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"1", true},           {"0", false},
        {"yes", true},         {"no", false},
        {"true", true},        {"false", false},
        {"on", true},          {"off", false},
        {"YES", true},         {"False", false},
        {"oN", true},          {"", std::nullopt},
        {"2", std::nullopt},   {"-1", std::nullopt},
        {"$1", std::nullopt},  {"0x1", std::nullopt},
        {" on", std::nullopt}, {"maybe", std::nullopt},
        {"y", std::nullopt},   {"enabled", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseIniSwitch(text), value) << text;
}

// The keys read strictly are named with the file, section, key and value; readable values,
// missing keys and the original keys (clamped as ever) give no message.
TEST(SettingsFile, UnreadableKeysAreNamed) {
    struct Case {
        const char* text;
        std::vector<std::string> named;  // a piece of each message, in order
    };
    const Case cases[] = {
        {"[web]\r\nport=31080\r\ntiles=http://t/{z}/{x}/{y}.png\r\n[filter]\r\n"
         "rejectimplausible=yes\r\n",
         {}},
        {"[WEB]\r\nPort=0x7918\r\n[filter]\r\nrejectimplausible=Off\r\n", {}},
        {"[telnet]\r\nport=eighty\r\n[display]\r\nrange=9999\r\n[auto]\r\nnoauto=maybe\r\n", {}},
        {"[web]\r\nport=3108O\r\n", {"[web] port=3108O is no port number (0 to 65535)"}},
        {"[web]\r\nport=65536\r\n", {"[web] port=65536 is no port number"}},
        {"[web]\r\nport=-1\r\n", {"[web] port=-1 is no port number"}},
        {"[web]\r\nport=\r\n", {"[web] port= is no port number"}},
        {"[web]\r\ntiles=http://t/{z}/{x}.png\r\n",
         {"[web] tiles=http://t/{z}/{x}.png is no tile URL template"}},
        {"[filter]\r\nrejectimplausible=maybe\r\n",
         {"[filter] rejectimplausible=maybe is not on or off"}},
        {"[filter]\r\nrejectimplausible=2\r\n[web]\r\nport=3108O\r\n",
         {"[web] port=3108O", "[filter] rejectimplausible=2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScratchFolder folder;
        WriteBytes(folder.Path() + "kelvadrome.ini", c.text);
        const std::vector<std::string> messages = UnreadableSettings(folder.Path());
        ASSERT_EQ(messages.size(), c.named.size());
        for (std::size_t i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].rfind(folder.Path() + "kelvadrome.ini: ", 0), 0u) << messages[i];
            EXPECT_NE(messages[i].find(c.named[i]), std::string::npos) << messages[i];
        }
    }
    ScratchFolder empty;
    EXPECT_TRUE(UnreadableSettings(empty.Path()).empty()) << "no file";
}

// The example the package ships reads as the defaults with its keys as they stand, and every
// key it shows commented out is readable once the operator removes the ";".
TEST(SettingsFile, TheShippedExampleIsReadable) {
    const char* source = std::getenv("DREVANTO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const auto example = ReadBytes(std::string(source) + "/packaging/examples/kelvadrome.ini");
    ASSERT_FALSE(example.empty());
    ScratchFolder folder;
    WriteBytes(folder.Path() + "kelvadrome.ini", example);
    EXPECT_TRUE(UnreadableSettings(folder.Path()).empty());
    const OperatingSettings defaults;
    OperatingSettings settings = ReadFrom(folder);
    EXPECT_EQ(settings.feedHost, defaults.feedHost);
    EXPECT_EQ(settings.feedPort, defaults.feedPort);
    EXPECT_EQ(settings.filterChoice, defaults.filterChoice);
    EXPECT_EQ(settings.autoInterval, defaults.autoInterval);
    EXPECT_EQ(settings.autoSavePlot, defaults.autoSavePlot);
    EXPECT_EQ(settings.autoSaveOut, defaults.autoSaveOut);
    EXPECT_EQ(settings.displayRangeNm, defaults.displayRangeNm);

    // Every ";key=value" line taken in.
    std::string opened;
    std::size_t at = 0;
    while (at < example.size()) {
        std::size_t end = example.find('\n', at);
        end = end == std::string::npos ? example.size() : end + 1;
        std::string line = example.substr(at, end - at);
        if (line.size() > 1 && line[0] == ';' && line.find('=') != std::string::npos &&
            line.find(' ') > line.find('=')) {
            line.erase(0, 1);
        }
        opened += line;
        at = end;
    }
    WriteBytes(folder.Path() + "kelvadrome.ini", opened);
    EXPECT_TRUE(UnreadableSettings(folder.Path()).empty());
    RangeChoices range;
    settings.dataFolder = folder.Path();
    ReadSettings(settings, range);
    EXPECT_EQ(settings.homeLatitudeText, "51.4775");
    EXPECT_EQ(ReadWebPort(folder.Path()), 30080);
    EXPECT_TRUE(ReadWebTiles(folder.Path()).has_value());
    EXPECT_FALSE(range.rejectImplausible);
}

TEST(SettingsFile, ClampsAndPortText) {
    struct Case {
        std::string file;
        int range;
        int band;
        std::string port;
        int filter;
    };
    const Case cases[] = {
        {"[display]\nrange=10\nband=-2\n", 60, 0, "30003", 0},
        {"[display]\nrange=500\nband=9\n", 360, 4, "30003", 0},
        {"[display]\nrange=60\nband=0\n[telnet]\nport=1234\n[filter]\nrange=28\n", 60, 0, "1234",
         28},
        {"[display]\nrange=x\nband=\n[telnet]\nport=abc\n[filter]\nrange=-1\n", 240, 4, "30003", 0},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        WriteBytes(folder.Path() + "kelvadrome.ini", c.file);
        const OperatingSettings settings = ReadFrom(folder);
        EXPECT_EQ(settings.displayRangeNm, c.range) << c.file;
        EXPECT_EQ(settings.displayBand, c.band) << c.file;
        EXPECT_EQ(settings.feedPort, c.port) << c.file;
        EXPECT_EQ(settings.filterChoice, c.filter) << c.file;
    }
}

TEST(SettingsFile, AutosaveRadioGroup) {
    struct Case {
        const char* auto_;
        AutoInterval interval;
    };
    const Case cases[] = {
        {"", AutoInterval::None},
        {"every6hrs=1\n", AutoInterval::Hours6},
        {"every1hr=1\nevery24hrs=1\n", AutoInterval::Hours24},
        {"noauto=0\n", AutoInterval::Unset},
        {"noauto=0\nevery1hr=0\n", AutoInterval::Unset},
        {"noauto=1\nevery12hrs=1\n", AutoInterval::Hours12},
        {"noauto=1\nevery1hr=0\nevery6hrs=0\n", AutoInterval::None},
        {"noauto=junk\n", AutoInterval::None},
        {"every6hrs=0x1\nevery12hrs=0\n", AutoInterval::Hours6},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        WriteBytes(folder.Path() + "kelvadrome.ini", std::string("[auto]\n") + c.auto_);
        EXPECT_EQ(ReadFrom(folder).autoInterval, c.interval) << c.auto_;
    }
}

TEST(SettingsFile, HomePositionFallback) {
    struct Case {
        const char* name;
        const char* settingsFile;  // nullptr: no file
        const char* baseStation;   // nullptr: no file
        const char* latitude;
        const char* longitude;
    };
    const Case cases[] = {
        {"no files", nullptr, nullptr, "", ""},
        {"basestation only", nullptr, "[HomeStation]\nLatitude=51.5\nLongitude=-0.12\n", "51.5",
         "-0.12"},
        {"own latitude wins", "[homestation]\nlatitude=48.1\n",
         "[homestation]\nlatitude=51.5\nlongitude=-0.12\n", "48.1", ""},
        {"empty latitude is replaced, even by empty", "[homestation]\nlatitude=\nlongitude=9.9\n",
         "[other]\nx=1\n", "", ""},
        {"only latitude in basestation", "[homestation]\nlongitude=9.9\n",
         "[homestation]\nlatitude=-33.9\n", "-33.9", ""},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        if (c.settingsFile) WriteBytes(folder.Path() + "kelvadrome.ini", c.settingsFile);
        if (c.baseStation) WriteBytes(folder.Path() + "basestation.ini", c.baseStation);
        const OperatingSettings settings = ReadFrom(folder);
        EXPECT_EQ(settings.homeLatitudeText, c.latitude) << c.name;
        EXPECT_EQ(settings.homeLongitudeText, c.longitude) << c.name;
    }
}

TEST(SettingsFile, FilterRange) {
    EXPECT_EQ(FilterRangeNm(0), 999.0);
    EXPECT_EQ(FilterRangeNm(1), 180.0);
    EXPECT_EQ(FilterRangeNm(8), 250.0);
    EXPECT_EQ(FilterRangeNm(28), 450.0);
    EXPECT_EQ(FilterRangeNm(29), 999.0);
    EXPECT_EQ(FilterRangeNm(-1), 999.0);
}

TEST(SettingsFile, WriteKeepsOtherContentAndUpdatesInPlace) {
    ScratchFolder folder;
    const std::string path = folder.Path() + "kelvadrome.ini";
    WriteBytes(path,
               "; operator's notes\r\n"
               "[Telnet]\r\n"
               "; the receiver in the loft\r\n"
               "IP=10.0.0.7\r\n"
               "port=$7533\r\n"
               "colour=blue\r\n"
               "[mine]\r\n"
               "keep=this value\r\n"
               "[auto]\r\n"
               "noauto=0\r\n"
               "every1hr=1\r\n"
               "every24hrs=1\r\n"
               "; last words\r\n");
    OperatingSettings settings = ReadFrom(folder);
    EXPECT_EQ(settings.feedHost, "10.0.0.7");
    EXPECT_EQ(settings.feedPort, "30003");
    EXPECT_EQ(settings.autoInterval, AutoInterval::Hours24);

    settings.feedHost = "radar.example";
    settings.feedPort = "30o03";  // stored as typed
    settings.homeLatitudeText = "51.47";
    settings.homeLongitudeText = "-0.46";
    settings.filterChoice = 8;
    settings.logIgnored = true;
    settings.displayRangeNm = 300;
    settings.displayBand = 2;
    const IntegerKeys window{"window", {{"top", -20}, {"left", 1900}}};
    settings.autoInterval = AutoInterval::Hours6;
    settings.autoSavePlot = false;
    settings.autoClear = true;
    ASSERT_TRUE(WriteSettings(settings, RangeChoices{}, &window));

    const std::string written = ReadBytes(path);
    // Every line ends with CR LF and values are written without blanks around '='.
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\n') {
            ASSERT_TRUE(i > 0 && written[i - 1] == '\r') << written;
        }
        if (written[i] == '\r') {
            ASSERT_TRUE(i + 1 < written.size() && written[i + 1] == '\n') << written;
        }
    }
    for (const char* expected : {"; operator's notes\r\n",
                                 "; the receiver in the loft\r\nIP=radar.example\r\n",
                                 "port=30o03\r\n",
                                 "colour=blue\r\n",
                                 "[mine]\r\nkeep=this value\r\n",
                                 "noauto=0\r\n",
                                 "every1hr=0\r\n",
                                 "every6hrs=1\r\n",
                                 "every12hrs=0\r\n",
                                 "every24hrs=0\r\n",
                                 "top=-20\r\n",
                                 "left=1900\r\n",
                                 "latitude=51.47\r\n",
                                 "longitude=-0.46\r\n",
                                 "logfile=1\r\n",
                                 "band=2\r\n",
                                 "saveplotfile=0\r\n",
                                 "saveoutfile=1\r\n",
                                 "clearonsave=1\r\n",
                                 "; last words\r\n"}) {
        EXPECT_NE(written.find(expected), std::string::npos) << expected << "\n" << written;
    }
    EXPECT_EQ(written.find("[telnet]"), std::string::npos) << "existing section name kept";
    // A second write changes nothing: no growing blank lines, comments not duplicated.
    ASSERT_TRUE(WriteSettings(settings, RangeChoices{}, &window));
    EXPECT_EQ(ReadBytes(path), written);

    // Read back: everything as written, the bad port text falls back to 30003.
    const OperatingSettings again = ReadFrom(folder);
    EXPECT_EQ(again.feedHost, "radar.example");
    EXPECT_EQ(again.feedPort, "30003");
    EXPECT_EQ(again.filterChoice, 8);
    EXPECT_EQ(again.displayRangeNm, 300);
    EXPECT_EQ(again.displayBand, 2);
    IntegerKeys windowAgain{"window", {{"top", 100}, {"left", 100}}};
    ReadIntegerKeys(folder.Path(), windowAgain);
    EXPECT_EQ(windowAgain.keys[0].second, -20);
    EXPECT_EQ(windowAgain.keys[1].second, 1900);
    EXPECT_EQ(again.autoInterval, AutoInterval::Hours6);
    EXPECT_FALSE(again.autoSavePlot);
    EXPECT_TRUE(again.autoClear);
}

TEST(SettingsFile, WrittenIntervalKeys) {
    struct Case {
        AutoInterval interval;
        const char* keys;
        AutoInterval readBack;
    };
    const Case cases[] = {
        {AutoInterval::None, "every1hr=0\r\nevery6hrs=0\r\nevery12hrs=0\r\nevery24hrs=0\r\n",
         AutoInterval::None},
        {AutoInterval::Unset, "every1hr=0\r\nevery6hrs=0\r\nevery12hrs=0\r\nevery24hrs=0\r\n",
         AutoInterval::None},
        {AutoInterval::Hour1, "every1hr=1\r\nevery6hrs=0\r\nevery12hrs=0\r\nevery24hrs=0\r\n",
         AutoInterval::Hour1},
        {AutoInterval::Hours12, "every1hr=0\r\nevery6hrs=0\r\nevery12hrs=1\r\nevery24hrs=0\r\n",
         AutoInterval::Hours12},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        OperatingSettings settings;
        settings.dataFolder = folder.Path();
        settings.autoInterval = c.interval;
        ASSERT_TRUE(WriteSettings(settings));
        const std::string written = ReadBytes(folder.Path() + "kelvadrome.ini");
        EXPECT_NE(written.find(c.keys), std::string::npos) << written;
        EXPECT_EQ(written.find("noauto"), std::string::npos) << written;
        EXPECT_EQ(ReadFrom(folder).autoInterval, c.readBack);
    }
}

TEST(SettingsFile, NewFileHoldsTheKeysInOrder) {
    ScratchFolder folder;
    OperatingSettings settings;
    settings.dataFolder = folder.Path();
    const IntegerKeys window{"window", {{"top", 100}, {"left", 100}}};
    ASSERT_TRUE(WriteSettings(settings, RangeChoices{}, &window));
    const std::string written = ReadBytes(folder.Path() + "kelvadrome.ini");
    const char* order[] = {
        "[telnet]\r\nip=127.0.0.1\r\nport=30003\r\n",
        "[window]\r\ntop=100\r\nleft=100\r\n",
        "[homestation]\r\nlatitude=\r\nlongitude=\r\n",
        "[filter]\r\nrange=0\r\nlogfile=0\r\n",
        "[display]\r\nrange=240\r\nband=4\r\n",
        ("[auto]\r\nevery1hr=0\r\nevery6hrs=0\r\nevery12hrs=0\r\nevery24hrs=0\r\n"
         "saveplotfile=1\r\nsaveoutfile=1\r\nclearonsave=0\r\n")};
    std::size_t last = 0;
    for (const char* part : order) {
        const std::size_t at = written.find(part);
        ASSERT_NE(at, std::string::npos) << part << "\n" << written;
        EXPECT_GE(at, last);
        last = at;
    }
}

TEST(SettingsFile, ReadingThenWritingAFullFileKeepsItsBytes) {
    // Every key the program reads, the window's keys, the read-only keys, the operator's own
    // section and comments, with values that are not the defaults, in the form a write of an
    // existing file gives (two empty lines before each section).
    const std::string full =
        "; operator's notes\r\n"
        "\r\n\r\n"
        "[telnet]\r\n"
        "ip=radar.example\r\n"
        "port=31003\r\n"
        "\r\n\r\n"
        "[window]\r\n"
        "top=-20\r\n"
        "left=1900\r\n"
        "\r\n\r\n"
        "[homestation]\r\n"
        "latitude=51.47\r\n"
        "longitude=-0.46\r\n"
        "\r\n\r\n"
        "[filter]\r\n"
        "range=8\r\n"
        "logfile=1\r\n"
        "rejectimplausible=1\r\n"
        "\r\n\r\n"
        "[display]\r\n"
        "range=300\r\n"
        "band=2\r\n"
        "\r\n\r\n"
        "[auto]\r\n"
        "noauto=0\r\n"
        "every1hr=0\r\n"
        "every6hrs=1\r\n"
        "every12hrs=0\r\n"
        "every24hrs=0\r\n"
        "saveplotfile=0\r\n"
        "saveoutfile=1\r\n"
        "clearonsave=1\r\n"
        "\r\n\r\n"
        "[web]\r\n"
        "port=8080\r\n"
        "tiles=https://tiles.example/{z}/{x}/{y}.png\r\n"
        "\r\n\r\n"
        "[mine]\r\n"
        "keep=this value\r\n"
        "; last words\r\n";
    ScratchFolder folder;
    const std::string path = folder.Path() + "kelvadrome.ini";
    WriteBytes(path, full);
    OperatingSettings settings;
    settings.dataFolder = folder.Path();
    RangeChoices range;
    ReadSettings(settings, range);
    EXPECT_EQ(settings.autoInterval, AutoInterval::Hours6);
    EXPECT_TRUE(range.rejectImplausible);
    IntegerKeys window{"window", {{"top", 100}, {"left", 100}}};
    ReadIntegerKeys(folder.Path(), window);
    ASSERT_TRUE(WriteSettings(settings, range, &window));
    EXPECT_EQ(ReadBytes(path), full);
}

// Each written key of the table, set alone to a value that is not its default, comes back from
// the file as it was set, and the others keep their defaults. The home latitude holds a text
// throughout: an empty one takes the home position from "basestation.ini" instead.
TEST(SettingsFile, EveryWrittenKeyRoundTrips) {
    int written = 0;
    for (const SettingsKey& row : SettingsKeys()) {
        if (row.writing == KeyWriting::Never || row.writing == KeyWriting::LayerAbove) continue;
        SCOPED_TRACE(std::string(row.section) + "/" + row.key);
        ++written;
        ScratchFolder folder;
        OperatingSettings settings;
        settings.dataFolder = folder.Path();
        settings.homeLatitudeText = "51.47";
        RangeChoices range;
        // A value the key's reading takes back unchanged, different from the default.
        const auto changed = [&row](auto value) {
            using Value = decltype(value);
            if constexpr (std::is_same_v<Value, std::string>) {
                return row.reading == KeyReading::PortText ? std::string("31003")
                                                           : value + "changed";
            } else if constexpr (std::is_same_v<Value, int>) {
                return value == row.highest ? row.lowest : row.highest;
            } else if constexpr (std::is_same_v<Value, AutoInterval>) {
                return row.interval;
            } else {
                return !value;
            }
        };
        std::visit(
            [&](auto member) {
                using Member = decltype(member);
                if constexpr (std::is_same_v<Member, bool RangeChoices::*>) {
                    range.*member = changed(range.*member);
                } else if constexpr (!std::is_same_v<Member, std::monostate>) {
                    settings.*member = changed(settings.*member);
                }
            },
            row.member);
        ASSERT_TRUE(WriteSettings(settings, range));
        const std::string bytes = ReadBytes(folder.Path() + "kelvadrome.ini");
        EXPECT_NE(bytes.find(std::string("\n") + row.key + "="), std::string::npos) << bytes;

        OperatingSettings read;
        read.dataFolder = folder.Path();
        RangeChoices readRange{!range.rejectImplausible};
        ReadSettings(read, readRange);
        EXPECT_EQ(read.feedHost, settings.feedHost);
        EXPECT_EQ(read.feedPort, settings.feedPort);
        EXPECT_EQ(read.homeLatitudeText, settings.homeLatitudeText);
        EXPECT_EQ(read.homeLongitudeText, settings.homeLongitudeText);
        EXPECT_EQ(read.filterChoice, settings.filterChoice);
        EXPECT_EQ(read.logIgnored, settings.logIgnored);
        EXPECT_EQ(read.displayRangeNm, settings.displayRangeNm);
        EXPECT_EQ(read.displayBand, settings.displayBand);
        EXPECT_EQ(read.autoInterval, settings.autoInterval);
        EXPECT_EQ(read.autoSavePlot, settings.autoSavePlot);
        EXPECT_EQ(read.autoSaveOut, settings.autoSaveOut);
        EXPECT_EQ(read.autoClear, settings.autoClear);
        EXPECT_EQ(readRange.rejectImplausible, range.rejectImplausible);
    }
    EXPECT_EQ(written, 16);
}

// The keys added to the original ones are read strictly, and their unreadable values are named
// in this order.
TEST(SettingsFile, StrictKeysOfTheTable) {
    std::vector<std::string> strict;
    for (const SettingsKey& row : SettingsKeys()) {
        if (row.key != nullptr && IsStrictReading(row.reading))
            strict.push_back(std::string(row.section) + "/" + row.key);
    }
    EXPECT_EQ(strict,
              (std::vector<std::string>{"web/port", "web/tiles", "filter/rejectimplausible"}));
}

TEST(SettingsFile, FailedWriteLeavesOldFileIntact) {
    ScratchFolder folder;
    const std::string path = folder.Path() + "kelvadrome.ini";
    const std::string old = "[telnet]\r\nip=old.host\r\n; note\r\n[x]\r\ny=1\r\n";
    WriteBytes(path, old);
    OperatingSettings settings = ReadFrom(folder);
    settings.feedHost = "new.host";
    FailingFileWriter full(20);
    EXPECT_FALSE(WriteSettings(settings, full));
    EXPECT_EQ(ReadBytes(path), old);
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        EXPECT_EQ(entry.path().filename(), "kelvadrome.ini") << "no temporary file left";
    }
}

TEST(SettingsFile, WriteIntoMissingFolderFails) {
    ScratchFolder folder;
    OperatingSettings settings;
    settings.dataFolder = folder.Path() + "absent/";
    EXPECT_FALSE(WriteSettings(settings));
}

}  // namespace
}  // namespace drevanto
