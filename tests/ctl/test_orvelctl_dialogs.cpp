// How orvelctl answers the questions nobody is there to answer, and what it prints for them.

#include "ctl/CtlConsole.h"
#include "ctl/CtlDialogs.h"
#include "link/TransferStart.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace orvel {
namespace {

// Each row pairs a box style and the --yes flag with the button expected back. The flag turns a
// default of Cancel or No into OK or Yes, but Retry/Cancel gives Cancel with or without it, and a
// box with a single button gets that button.
TEST(CtlDialogsTest, AnswersDefaultsOrYesButNeverRetry) {
    struct Case {
        std::uint32_t style;
        bool yes;
        std::uint32_t answer;
    };
    const Case cases[] = {
        {MB_OK | MB_ERROR, false, MBID_OK},
        {MB_OKCANCEL | MB_WARNING | MB_DEFBUTTON2, false, MBID_CANCEL},
        {MB_OKCANCEL | MB_WARNING | MB_DEFBUTTON2, true, MBID_OK},
        {MB_YESNO | MB_DEFBUTTON2, false, MBID_NO},
        {MB_YESNO | MB_DEFBUTTON2, true, MBID_YES},
        // Without --yes nobody agrees: a default of Yes or OK becomes No or Cancel.
        {MB_YESNO | MB_WARNING, false, MBID_NO},
        {MB_YESNOCANCEL, false, MBID_NO},
        {MB_OKCANCEL, false, MBID_CANCEL},
        // A file error offers Retry first: repeating it unattended would never end.
        {MB_RETRYCANCEL | MB_ERROR, false, MBID_CANCEL},
        {MB_RETRYCANCEL | MB_ERROR, true, MBID_CANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, false, MBID_ABORT},
        {MB_CANCEL | MB_ERROR, true, MBID_CANCEL},
    };
    for (const Case& c : cases) {
        // All rows share one EXPECT line, so the trace names the failing one; the style is a set
        // of flags and reads best in hex.
        SCOPED_TRACE(testing::Message() << std::hex << c.style << " yes=" << c.yes);
        EXPECT_EQ(CtlDialogs::answerFor(c.style, c.yes), c.answer);
    }
}

// In the table above --yes turns a default of No into Yes. A box titled kInvalidValuesTitle
// follows the force flag instead: yes without force still gives No, and force without yes gives
// Yes.
TEST(CtlDialogsTest, InvalidValuesAreSentOnlyWithForce) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    CtlConsole console(stream, false);
    MessageBoxRequest warning;
    warning.title = std::string(kInvalidValuesTitle);
    warning.text = "Werte";
    warning.style = MB_YESNO | MB_WARNING | MB_DEFBUTTON2;
    struct Case {
        bool yes;
        bool force;
        std::uint32_t answer;
    };
    for (const Case c : {Case{false, false, MBID_NO}, Case{true, false, MBID_NO},
                         Case{false, true, MBID_YES}, Case{true, true, MBID_YES}}) {
        // Both flags are given at construction, so each case needs its own object; the console can
        // be shared because its output is not looked at here.
        CtlDialogs dialogs(console, c.yes, c.force);
        EXPECT_EQ(dialogs.messageBox(warning), c.answer) << "yes=" << c.yes << " force=" << c.force;
    }
    std::fclose(stream);
}

TEST(CtlDialogsTest, PrintsTitleTextAndTheAnswerOfAQuestion) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    CtlConsole console(stream, false);
    CtlDialogs dialogs(console, false);
    MessageBoxRequest question;
    question.title = "Konfiguration senden";
    question.text = "Frage";
    question.style = MB_OKCANCEL | MB_WARNING | MB_DEFBUTTON2;
    EXPECT_EQ(dialogs.messageBox(question), MBID_CANCEL);
    MessageBoxRequest error;
    error.title = "Vizivuv - Konfig";
    error.text = "Anlage antwortet nicht";
    error.style = MB_OK | MB_ERROR;
    EXPECT_EQ(dialogs.messageBox(error), MBID_OK);
    // --yes would not answer a file error differently, so nothing points at it.
    error.style = MB_RETRYCANCEL | MB_ERROR;
    // Only the style differs from the box before, so the extra [Abbruch] line expected below comes
    // from the style: a box with just OK prints no answer.
    EXPECT_EQ(dialogs.messageBox(error), MBID_CANCEL);

    // A stream open for update must be repositioned between writing and reading; this also starts
    // the read at the first byte.
    std::rewind(stream);
    char buffer[256] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, stream);
    std::fclose(stream);
    EXPECT_EQ(std::string(buffer, n), "Konfiguration senden: Frage\n[Abbruch] (mit --yes: OK)\n"
                                      "Vizivuv - Konfig: Anlage antwortet nicht\n"
                                      "Vizivuv - Konfig: Anlage antwortet nicht\n[Abbruch]\n");
}

} // namespace
} // namespace orvel
