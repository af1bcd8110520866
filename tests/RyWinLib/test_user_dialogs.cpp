/*
 * Checks which button answers a message box and what reaches the dialogs behind RyMessageBox and
 * RyBeep. While a ScriptedDialogs object lives, it takes the calls, gives its queued answers and
 * records what it was asked. Without one, the default button is the answer and the text goes to
 * stderr.
 */
#include "RyWinLib/UserDialogs.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvel {
namespace {

struct DefaultCase {
    std::uint32_t style;
    std::uint32_t expected;
};

// The expected id depends on both the button set and the default-button bits; an icon bit such as
// MB_ERROR must not disturb it.
TEST(UserDialogs, DefaultButtonFollowsTheStyle) {
    const DefaultCase cases[] = {
        {MB_OK, MBID_OK},
        {MB_OKCANCEL | MB_DEFBUTTON2, MBID_CANCEL},
        {MB_YESNO, MBID_YES},
        {MB_YESNO | MB_DEFBUTTON2, MBID_NO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ERROR, MBID_CANCEL},
        {MB_RETRYCANCEL, MBID_RETRY},
        {MB_CANCEL | MB_DEFBUTTON2, MBID_CANCEL}, // a default beyond the buttons falls back
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageBoxDefaultButton(c.style), c.expected)
            << "style 0x" << std::hex << c.style;
}

TEST(UserDialogs, RyMessageBoxAddsMoveableAndHelpAndRecordsEverything) {
    test::ScriptedDialogs dialogs;
    dialogs.answer({MBID_NO});
    int owner = 0;
    EXPECT_EQ(RyMessageBox(&owner, "Daten sichern?", "Orvel", 5000, MB_YESNO | MB_QUERY, 112),
              MBID_NO);
    EXPECT_EQ(RyMessageBox(nullptr, "Fertig", "", 0, MB_OK), MBID_OK) << "script used up: default";

    const auto boxes = dialogs.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].window, &owner);
    EXPECT_EQ(boxes[0].text, "Daten sichern?");
    EXPECT_EQ(boxes[0].title, "Orvel");
    EXPECT_EQ(boxes[0].helpId, 5000);
    // MB_HELP comes from the help id 5000; the second box, with id 0, gets only MB_MOVEABLE.
    EXPECT_EQ(boxes[0].style, MB_YESNO | MB_QUERY | MB_HELP | MB_MOVEABLE);
    EXPECT_EQ(boxes[0].returnCode, 112u);
    EXPECT_EQ(boxes[1].style, MB_OK | MB_MOVEABLE);
}

TEST(UserDialogs, WorkerThreadsReachTheInstalledDialogs) {
    test::ScriptedDialogs dialogs;
    dialogs.answer({MBID_RETRY});
    std::uint32_t answer = 0;
    std::thread worker(
        [&] { answer = RyMessageBox(nullptr, "Fehler", "Vizivuv - Konfig", 0, MB_RETRYCANCEL); });
    // The join must come before answer is read, as the worker writes it without a lock.
    worker.join();
    EXPECT_EQ(answer, MBID_RETRY);
    RyBeep(1000, 50);
    ASSERT_EQ(dialogs.beeps().size(), 1u);
    EXPECT_EQ(dialogs.beeps()[0].frequencyHz, 1000u);
}

TEST(UserDialogs, WithoutInstalledDialogsTheDefaultButtonIsAnswered) {
    // Capturing has to start before the box is asked for, or its text would be lost to the checks
    // below.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RyMessageBox(nullptr, "Weiter?", "Orvel", 0, MB_YESNO | MB_DEFBUTTON2), MBID_NO);
    EXPECT_EQ(userDialogs().selectFile({}), std::nullopt);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Orvel: Weiter?"), std::string::npos);
    EXPECT_NE(printed.find("[Nein]"), std::string::npos);
}

} // namespace
} // namespace orvel
