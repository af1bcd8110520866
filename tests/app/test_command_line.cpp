/*
 * Feeds argument lists to the command line parser and checks what it leaves behind: start flags,
 * file names and start page in the AppContext, the profile name in the returned options, and the
 * message boxes that ScriptedDialogs records. An argument is either a switch, matched in any case
 * and with an optional value after a colon, or the path of a data file, which is told apart by its
 * length. The debug switch is found by a scan of its own that needs no context.
 */
#include "app/CommandLine.h"
#include "context/AppContext.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

class CommandLineTest : public testing::Test {
protected:
    void SetUp() override {
        // Only the length of these files counts: the contents are filler, and "teilnehmer" has no
        // extension at all.
        dir_.write("anlage.dat", std::string(kCfgImageSize, 'x'));
        dir_.write("kurzwahl.KWZ", std::string(kKwzImageSize, 'x'));
        dir_.write("teilnehmer", std::string(kTlnImageSize, 'x'));
        // 2134 bytes is none of the three image sizes, so this file exists but is not recognised.
        dir_.write("kurz.cfg", std::string(2134, 'x'));
    }
    std::string path(const std::string& name) const { return dir_.file(name); }

    test::TempDir dir_{"cmdline"};
};

struct FlagCase {
    std::vector<std::string> arguments;
    std::array<std::uint8_t, 2> flags;
};

TEST_F(CommandLineTest, SwitchesSetTheirStartFlagsInAnyCase) {
    // The bits add up. /rg1000:del gives 0x1A, which is 0x02 for /RG1000 plus 0x08, the NoDlg bit,
    // plus 0x10; /RG75:Del gives 0x2C, which is 0x04 plus 0x08 plus 0x20. So Del brings the NoDlg
    // bit along and has a different bit for each of the two. An extra letter, as in /RG1000X,
    // makes a switch unknown, and that is ignored without a box.
    const FlagCase cases[] = {
        {{"/RCfg"}, {0x00, 0x02}},
        {{"/rcfg"}, {0x00, 0x02}},
        {{"/RCFG", "/rkwz", "/RTln"}, {0x00, 0x0E}},
        {{"/RG"}, {0x01, 0x00}},
        {{"/RG1000"}, {0x02, 0x00}},
        {{"/rg1000:del"}, {0x1A, 0x00}},
        {{"/RG75"}, {0x04, 0x00}},
        {{"/RG75:Del"}, {0x2C, 0x00}},
        {{"/RG:NoDlg"}, {0x08, 0x00}},
        {{"/RGX", "/RG1000X", "/RCfgX", "/unbekannt"}, {0x00, 0x00}},
        {{"/LCfg", "/lkwz", "/LTln"}, {0xC0, 0x01}},
    };
    for (const auto& c : cases) {
        test::ScriptedDialogs dialogs;
        // A new context for each case, so that bits set by one cannot show up in the next.
        AppContext context;
        ParseCommandLine(context, c.arguments);
        EXPECT_EQ(context.startFlags.byte(0), c.flags[0]) << c.arguments.front();
        EXPECT_EQ(context.startFlags.byte(1), c.flags[1]) << c.arguments.front();
        EXPECT_TRUE(dialogs.boxes().empty()) << c.arguments.front();
    }
}

TEST_F(CommandLineTest, ValuesFollowTheFirstColon) {
    test::ScriptedDialogs dialogs;
    AppContext context;
    const std::vector<std::string> arguments = {
        "/INI:my:settings.ini", "/hlp:Hilfe.HLP", "/Page:12",
        "/LCfg:a.cfg",          "/LKwz:",         "/ltln:c.tln"};
    const CommandLineOptions options = ParseCommandLine(context, arguments);
    // The argument is cut at its first colon only, so the second one stays in the name.
    EXPECT_EQ(options.profileName, "my:settings.ini");
    EXPECT_EQ(context.frame.helpFile, "Hilfe.HLP");
    EXPECT_EQ(context.startPage, 12u);
    EXPECT_EQ(context.configuration.fileName, "a.cfg");
    EXPECT_EQ(context.speedDial.fileName, "") << "no name after the colon: only the load flag";
    EXPECT_EQ(context.subscribers.fileName, "c.tln");
    // These are the same two bytes that the bare /LCfg, /LKwz and /LTln give: a name changes
    // nothing in the flags, and an empty one still loads.
    EXPECT_EQ(context.startFlags.byte(0), 0xC0);
    EXPECT_EQ(context.startFlags.byte(1), 0x01);
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(CommandLineTest, PageValuesOutOfRangeMeanTheFirstPage) {
    const std::pair<std::string, std::uint32_t> cases[] = {
        {"/Page:40", 0}, {"/Page:36", 0}, {"/Page:35", 35}, {"/Page:", 0},
        {"/Page", 0},    {"/page:7", 7},  {"/Page:x", 0},
    };
    for (const auto& [argument, page] : cases) {
        AppContext context;
        // None of the arguments yields 99, so a 0 below was written by the parser. 35 is the
        // highest page accepted; 36, an empty value and a non-number all give 0.
        context.startPage = 99;
        ParseCommandLine(context, std::vector{argument});
        EXPECT_EQ(context.startPage, page) << argument;
    }
}

TEST_F(CommandLineTest, EmptyNamesForProfileAndHelp) {
    test::ScriptedDialogs dialogs;
    AppContext context;
    const CommandLineOptions options =
        ParseCommandLine(context, std::vector<std::string>{"/ini:", "/Hlp:"});
    // The two switches differ on an empty value: the profile falls back to its standard name with
    // a warning, while the help file stays empty without one, hence the single box.
    EXPECT_EQ(options.profileName, "Orvel.ini");
    EXPECT_EQ(context.frame.helpFile, "") << "an empty help file name is passed on as it is";
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, "Der Parameter /ini wurde ohne Dateinamen angegeben.\n"
                                       "Es wird der Standardname verwendet");
    EXPECT_EQ(dialogs.boxes()[0].title, "Orvel");
    EXPECT_EQ(dialogs.boxes()[0].style, MB_OK | MB_WARNING | MB_MOVEABLE);
    EXPECT_EQ(dialogs.boxes()[0].window, nullptr);
}

TEST_F(CommandLineTest, DataFilesAreRecognisedByTheirSize) {
    test::ScriptedDialogs dialogs;
    AppContext context;
    ParseCommandLine(context,
                     std::vector{path("anlage.dat"), path("kurzwahl.KWZ"), path("teilnehmer")});
    EXPECT_EQ(context.configuration.fileName, path("anlage.dat"));
    EXPECT_EQ(context.speedDial.fileName, path("kurzwahl.KWZ"));
    EXPECT_EQ(context.subscribers.fileName, path("teilnehmer"));
    EXPECT_TRUE(context.startFlags.test(SF_LOAD_CONFIGURATION));
    EXPECT_TRUE(context.startFlags.test(SF_LOAD_SPEED_DIAL));
    EXPECT_TRUE(context.startFlags.test(SF_LOAD_SUBSCRIBERS));
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(CommandLineTest, UnusableDataFilesAreReportedAndIgnored) {
    test::ScriptedDialogs dialogs;
    AppContext context;
    ParseCommandLine(context, std::vector{path("fehlt.cfg"), path("kurz.cfg"), path("fehlt/x.cfg"),
                                          path("kurz.cfg") + "/x"});
    EXPECT_EQ(context.configuration.fileName, "");
    EXPECT_EQ(context.startFlags.byte(0), 0);
    // One box for each argument, in their order. Error 2 is a missing file in an existing
    // directory. Error 3 is a missing directory, and also a path that uses a plain file as a
    // directory, like the last one.
    EXPECT_EQ(dialogs.texts(),
              (std::vector<std::string>{
                  "Beim Versuch '" + path("fehlt.cfg") +
                      "' als Datei zu laden ist Fehler 2 aufgetreten.\nMöglicherweise handelt es "
                      "sich nicht um eine Datei\nDer Parameter wird ignoriert",
                  "Die Datei '" + path("kurz.cfg") +
                      "' hat eine unbekannte Länge.\nDer Parameter wird ignoriert",
                  "Beim Versuch '" + path("fehlt/x.cfg") +
                      "' als Datei zu laden ist Fehler 3 aufgetreten.\nMöglicherweise handelt es "
                      "sich nicht um eine Datei\nDer Parameter wird ignoriert",
                  "Beim Versuch '" + path("kurz.cfg") + "/x" +
                      "' als Datei zu laden ist Fehler 3 aufgetreten.\nMöglicherweise handelt es "
                      "sich nicht um eine Datei\nDer Parameter wird ignoriert",
              }));
    for (const auto& box : dialogs.boxes())
        EXPECT_EQ(box.style, MB_OK | MB_WARNING | MB_MOVEABLE);
}

// The scan starts at the first element, so a switch counts there too, and it needs the whole word:
// /debugger does nothing. In the last check /nodebug wins over the true passed as second argument.
TEST(DebugSwitch, TheLastOneWinsAndTheProgramNameCounts) {
    using Args = std::vector<std::string>;
    EXPECT_FALSE(ScanDebugSwitch(Args{"orvel"}));
    EXPECT_TRUE(ScanDebugSwitch(Args{"orvel", "/DEBUG"}));
    EXPECT_TRUE(ScanDebugSwitch(Args{"/debug", "x.cfg"}));
    EXPECT_FALSE(ScanDebugSwitch(Args{"orvel", "/debug", "/NoDebug"}));
    EXPECT_TRUE(ScanDebugSwitch(Args{"orvel", "/nodebug", "/Debug"}));
    EXPECT_FALSE(ScanDebugSwitch(Args{"orvel", "/debugger"}));
    EXPECT_FALSE(ScanDebugSwitch(Args{"orvel", "/nodebug"}, true));
}

} // namespace
} // namespace orvel
