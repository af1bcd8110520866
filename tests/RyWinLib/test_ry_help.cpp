/*
 * Checks how ids are turned into help panels, how help errors are named and reported, how the help
 * for a return code is put together and how long a hint stays up. The functions are called
 * directly, without a help window. Tests that may open a message box create a ScriptedDialogs
 * first and then read the recorded boxes from it.
 */
#include "RyWinLib/RyApiError.h"
#include "RyWinLib/RyHelp.h"
#include "platform/Errors.h"
#include "platform/Process.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

TEST(RyHelp, HelpTableFollowsItsNumberingRule) {
    struct Case {
        std::uint32_t window, control;
        std::optional<std::uint32_t> panel;
    };
    // Both ids count: window 3000 gives 25001 for control 3000 but 56001 for control 7. Different
    // pairs may share a panel, and 4711/4711 has none and yields no value instead of a default.
    const Case cases[] = {
        {1, 1, 1001},        {1, 1286, 1002},     {2800, 1287, 1003},  {1, 42, 1001},
        {1400, 1400, 3001},  {1500, 1500, 4001},  {2700, 256, 100},    {2700, 2700, 7001},
        {1750, 1750, 22001}, {1600, 1600, 25001}, {3000, 3000, 25001}, {3000, 7, 56001},
        {2400, 2400, 26001}, {2200, 2200, 30001}, {2900, 2900, 55001}, {4711, 4711, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RyHelpPanelFor(c.window, c.control), c.panel) << c.window << "/" << c.control;
}

// Message help ids are matched exactly: 3050 has no panel and is not taken for 3000.
TEST(RyHelp, MessageHelpIdsHaveTheirOwnPanels) {
    struct Case {
        std::uint32_t helpId;
        std::optional<std::uint32_t> panel;
    };
    // 3000 is also the fax page's window id; as a message help id it names its own panel.
    const Case cases[] = {{3000, 31001}, {4000, 41001},        {4900, 50001},    {5300, 54001},
                          {5400, 58001}, {3050, std::nullopt}, {1, std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(RyMessageHelpPanel(c.helpId), c.panel) << c.helpId;
}

TEST(RyHelp, HelpErrorsAreShownByName) {
    test::ScriptedDialogs dialogs;
    EXPECT_STREQ(RyHelpMgrErrorName(0x1001), "HMERR_NO_FRAME_WND_IN_CHAIN");
    EXPECT_STREQ(RyHelpMgrErrorName(0x2013), "HMERR_LOAD_DLL");
    // This code lies right below a known one and still gets the common fallback name, so codes are
    // not matched by range.
    EXPECT_STREQ(RyHelpMgrErrorName(0x2012), "HMERR_unbekannt");
    // Only the address matters; it serves as a recognisable window handle.
    int window = 0;
    EXPECT_EQ(RyHelpMgrError(&window, HMERR_PANEL_NOT_FOUND), MBID_OK);
    const auto boxes = dialogs.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "HMERR_PANEL_NOT_FOUND");
    EXPECT_EQ(boxes[0].title, "Help-Message");
    EXPECT_EQ(boxes[0].window, &window);
    EXPECT_EQ(boxes[0].style, MB_OK | MB_INFORMATION | MB_MOVEABLE);
}

TEST(RyHelp, ReturnCodeHelpHasTheHeadingAndTheSystemLines) {
    test::ScriptedDialogs dialogs;
    std::string text;
    // The expected text comes from the same system lookup, so the test does not depend on its
    // wording.
    ASSERT_EQ(getSystemHelpText(ERROR_OPEN_FAILED, text), NO_ERROR);
    const auto help = RyReturnCodeHelp(nullptr, "Vizivuv - Konfig", ERROR_OPEN_FAILED);
    ASSERT_TRUE(help);
    EXPECT_EQ(help->heading, "Informationen zum Returncode 110");
    ASSERT_GT(help->lines.size(), 1u) << "the help text has several lines";
    std::string joined;
    for (const auto& line : help->lines)
        joined += (joined.empty() ? "" : "\n") + line;
    // Joined with line breaks, the lines must give back the whole text, so none may be lost,
    // trimmed or reordered.
    EXPECT_EQ(joined, text);
    EXPECT_TRUE(dialogs.boxes().empty());

    // A code without help text: the failed lookup is reported instead.
    EXPECT_FALSE(RyReturnCodeHelp(nullptr, "Vizivuv - Konfig", 60000));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text,
              RyApiErrorText(ERROR_MR_MID_NOT_FOUND, "DosGetMessage", "OSO001H.MSG"));
    EXPECT_EQ(dialogs.boxes()[0].returnCode, ERROR_MR_MID_NOT_FOUND);
}

// Only the code for a file that cannot be opened names the help file. The others name the failed
// call and show the code in hex; their file name "x" appears nowhere.
TEST(RyHelp, HelpFailuresAreReportedUnderTheProgramName) {
    test::ScriptedDialogs dialogs;
    RyReportHelpFailure(RyHelpFailure::Create, HMERR_OPEN_LIB_FILE, "/opt/orvel/Eigene.HLP");
    RyReportHelpFailure(RyHelpFailure::Create, 0x2006, "x");
    RyReportHelpFailure(RyHelpFailure::Associate, 0x1002, "x");
    EXPECT_EQ(dialogs.texts(),
              (std::vector<std::string>{"Hilfedatei '/opt/orvel/Eigene.HLP' nicht gefunden!",
                                        "Fehler bei WinCreateHelpInstance\nRC=0x2006",
                                        "Fehler bei WinAssociateHelpInstance\nRC=0x1002"}));
    EXPECT_EQ(dialogs.boxes()[0].title, programFileName());
    EXPECT_EQ(dialogs.boxes()[0].style, MB_OK | MB_INFORMATION | MB_MOVEABLE);
}

TEST(RyHelp, HintLifetime) {
    struct Case {
        std::size_t characters;
        std::uint32_t ms;
    };
    // Each character is worth 50 ms, with 5000 ms as the least: 100 characters give exactly 5000,
    // 101 give 5050.
    const Case cases[] = {{0, 5000}, {40, 5000}, {100, 5000}, {101, 5050}, {200, 10000}};
    for (const Case& c : cases)
        EXPECT_EQ(RyHintLifetimeMs(c.characters), c.ms) << c.characters;
    // "ü" takes two bytes in UTF-8, so these are 24 bytes but 23 characters.
    EXPECT_EQ(RyCharacterCount("Rufnummern dürfen nicht"), 23u);
    EXPECT_EQ(RyCharacterCount(""), 0u);
}

} // namespace
} // namespace orvel
