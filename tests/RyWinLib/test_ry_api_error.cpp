/*
 * Checks the message box that RyApiError shows for a failed system call, and the text
 * RyApiErrorText builds for it. The German frame is spelled out here, while the system's own
 * wording is fetched through getSystemMessage, so the tests do not depend on it. A ScriptedDialogs
 * object has to exist before the call, since it supplies the answers and records the boxes.
 */
#include "RyWinLib/RyApiError.h"
#include "platform/Errors.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

std::string systemText(ApiRet rc, std::initializer_list<std::string_view> inserts = {}) {
    std::string text;
    getSystemMessage(rc, std::span(inserts.begin(), inserts.size()), text);
    return text;
}

TEST(RyApiError, CodeZeroShowsNothing) {
    test::ScriptedDialogs dialogs;
    EXPECT_EQ(RyApiError(nullptr, NO_ERROR, "Vizivuv - Konfig", "DosOpen", "COM1", 4900), 0u);
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST(RyApiError, NamesTheFunctionAndAppendsTheContextOnce) {
    test::ScriptedDialogs dialogs;
    dialogs.answer({MBID_RETRY});
    int window = 0;
    // The button chosen in the box comes back as the return value.
    EXPECT_EQ(RyApiError(&window, ERROR_ACCESS_DENIED, "Vizivuv - Konfig", "DosOpen", "anlage.cfg",
                         5000, MB_RETRYCANCEL),
              MBID_RETRY);
    // A text that carries the context as its insertion does not get it a second time.
    RyApiError(nullptr, ERROR_OPEN_FAILED, "Vizivuv - Konfig", "DosOpen", "/dev/ttyS0");
    RyApiError(nullptr, ERROR_DISK_FULL, "Orvel", "");

    const auto boxes = dialogs.boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "In der Funktion 'DosOpen' ist ein Fehler aufgetreten.\n\n" +
                                 systemText(ERROR_ACCESS_DENIED, {"???", "anlage.cfg"}) +
                                 "\n\nKontext = anlage.cfg");
    EXPECT_EQ(boxes[0].window, &window);
    // The Help button comes with the help id 5000; the next box has no id and no such button.
    EXPECT_EQ(boxes[0].style, MB_RETRYCANCEL | MB_ERROR | MB_HELP | MB_MOVEABLE);
    EXPECT_EQ(boxes[0].helpId, 5000);
    EXPECT_EQ(boxes[0].returnCode, ERROR_ACCESS_DENIED);

    const std::string openFailed = systemText(ERROR_OPEN_FAILED, {"???", "/dev/ttyS0"});
    // Makes sure that this text really carries the context; otherwise the check below would not
    // show that a repeat is left out.
    ASSERT_NE(openFailed.find("/dev/ttyS0"), std::string::npos);
    EXPECT_EQ(boxes[1].text,
              "In der Funktion 'DosOpen' ist ein Fehler aufgetreten.\n\n" + openFailed);
    EXPECT_EQ(boxes[1].style, MB_CANCEL | MB_ERROR | MB_MOVEABLE) << "no style given: Cancel";

    EXPECT_EQ(boxes[2].text, systemText(ERROR_DISK_FULL)) << "without a function name";
}

TEST(RyApiError, MultiLineSystemTextsBecomeOneParagraph) {
    std::string raw;
    ApiRet withLines = 0;
    // Stops at the first code from 1 to 699 whose text has a line break, so no particular code is
    // assumed.
    for (ApiRet rc = 1; rc < 700 && withLines == 0; ++rc)
        if (getSystemMessage(rc, {}, raw) == NO_ERROR && raw.find('\n') != std::string::npos)
            withLines = rc;
    ASSERT_NE(withLines, 0u) << "some system text has more than one line";
    const std::string text = RyApiErrorText(withLines, "DosRead", "");
    // The search starts behind the blank line after the opening sentence, so only the system text
    // must be free of line breaks.
    EXPECT_EQ(text.find('\n', text.find("\n\n") + 2), std::string::npos) << text;
    std::string joined = raw;
    std::replace(joined.begin(), joined.end(), '\n', ' ');
    EXPECT_EQ(text, "In der Funktion 'DosRead' ist ein Fehler aufgetreten.\n\n" + joined);
}

TEST(RyApiError, AFailedMessageLookupIsReportedOnceFirst) {
    test::ScriptedDialogs dialogs;
    RyApiError(nullptr, 9999, "Orvel", "DosWrite", "daten.kwz");
    const auto boxes = dialogs.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    // Code 9999 has no message, so the failed lookup gets a box of its own before the box for the
    // original error.
    EXPECT_EQ(boxes[0].returnCode, ERROR_MR_MID_NOT_FOUND);
    EXPECT_EQ(boxes[0].text.rfind("In der Funktion 'DosGetMessage' ist ein Fehler aufgetreten.", 0),
              0u);
    EXPECT_NE(boxes[0].text.find("OSO001.MSG"), std::string::npos);
    EXPECT_EQ(boxes[1].returnCode, 9999u);
    EXPECT_EQ(boxes[1].text.rfind("In der Funktion 'DosWrite' ist ein Fehler aufgetreten.", 0), 0u);
    EXPECT_NE(boxes[1].text.find("Kontext = daten.kwz"), std::string::npos);
}

} // namespace
} // namespace orvel
