/*
 * Checks the way from an errno to a return code and on to the German message and help text for it.
 * The failed operation, and for some errors the path, take part in choosing the code; the code
 * then picks the text, into which the caller's strings are inserted. Lookups report their own
 * return code and can fill the text even when they fail, so the tests look at both. The last test
 * walks a list of codes and holds their help texts to the panel's width.
 */
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {
namespace {

// The error report passes "???" and its context; the same here.
std::string messageWithContext(ApiRet code, std::string_view context) {
    // The order counts: the context is the second string, and the message for ERROR_OPEN_FAILED
    // shows that one. Messages without a place for strings ignore both.
    const std::string_view inserts[] = {"???", context};
    std::string text;
    EXPECT_EQ(getSystemMessage(code, inserts, text), NO_ERROR) << "code " << code;
    return text;
}

TEST(SystemMessages, ErrnoLeadsToTheCodeAndItsGermanText) {
    // The ENOENT cases depend on the working directory: with no-such-dir present, only the file in
    // it would be missing and the expected code would no longer fit.
    ASSERT_FALSE(std::filesystem::exists("no-such-dir"));
    struct Case {
        int err;
        ErrnoOp op;
        const char* path;
        ApiRet code;
        const char* text;
    };
    const Case cases[] = {
        {ENOENT, ErrnoOp::Open, "no-such-file.dat", ERROR_FILE_NOT_FOUND,
         "Die Datei wurde nicht gefunden."},
        {ENOENT, ErrnoOp::Open, "no-such-dir/f.dat", ERROR_PATH_NOT_FOUND,
         "Der Pfad wurde nicht gefunden."},
        {EACCES, ErrnoOp::Open, "f.dat", ERROR_ACCESS_DENIED, "Der Zugriff wurde verweigert."},
        {ENXIO, ErrnoOp::Open, "f.dat", ERROR_NOT_READY,
         "Das Laufwerk oder Gerät ist nicht bereit.\nPrüfen Sie, ob der Datenträger eingelegt "
         "und das Gerät angeschlossen und eingeschaltet ist."},
        {EWOULDBLOCK, ErrnoOp::Open, "f.dat", ERROR_SHARING_VIOLATION,
         "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess "
         "benutzt wird."},
        {EPROTO, ErrnoOp::Open, "f.dat", ERROR_OPEN_FAILED,
         "Die Einheit oder Datei f.dat kann nicht geöffnet werden."},
        {ENOSPC, ErrnoOp::Write, "f.dat", ERROR_DISK_FULL,
         "Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // ENOENT alone does not say whether the file or its directory is missing, so the path goes
        // in as well. no-such-file.dat lies in the current directory, which exists, and gives
        // ERROR_FILE_NOT_FOUND.
        const ApiRet code = apiRetFromPathErrno(c.err, c.path, c.op);
        EXPECT_EQ(code, c.code);
        // Looks up the code just computed, not the expected one, so the whole chain is tested.
        EXPECT_EQ(messageWithContext(code, c.path), c.text);
    }
}

TEST(SystemMessages, TheOperationDecidesAmbiguousErrors) {
    struct Case {
        int err;
        ErrnoOp op;
        ApiRet code;
    };
    // One errno can lead to several codes: EIO becomes a read fault, a write fault or a general
    // failure, and ENOSPC on an extended attribute means that the attribute did not fit, not that
    // the disk is full.
    const Case cases[] = {
        {0, ErrnoOp::Open, NO_ERROR},
        {EIO, ErrnoOp::Read, ERROR_READ_FAULT},
        {EIO, ErrnoOp::Write, ERROR_WRITE_FAULT},
        {EIO, ErrnoOp::Other, ERROR_GEN_FAILURE},
        {EPROTO, ErrnoOp::Open, ERROR_OPEN_FAILED},
        {EPROTO, ErrnoOp::Read, ERROR_GEN_FAILURE},
        {ENOTSUP, ErrnoOp::ExtendedAttribute, ERROR_EAS_NOT_SUPPORTED},
        {ENOTSUP, ErrnoOp::Other, ERROR_NOT_SUPPORTED},
        {ENOSPC, ErrnoOp::ExtendedAttribute, ERROR_EAS_DIDNT_FIT},
        {EROFS, ErrnoOp::Open, ERROR_WRITE_PROTECT},
        {EISDIR, ErrnoOp::Open, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(apiRetFromErrno(c.err, c.op), c.code) << "errno " << c.err;
}

TEST(SystemMessages, InsertionStrings) {
    std::string text;
    const std::string_view both[] = {"42", "X.MSG"};
    EXPECT_EQ(getSystemMessage(ERROR_MR_MID_NOT_FOUND, both, text), NO_ERROR);
    EXPECT_EQ(text, "Die Nachricht 42 wurde in der Nachrichtendatei X.MSG nicht gefunden.");

    // A missing string reads "???"; a string is inserted as given, never expanded again.
    const std::string_view one[] = {"%2"};
    EXPECT_EQ(getSystemMessage(ERROR_MR_MID_NOT_FOUND, one, text), NO_ERROR);
    EXPECT_EQ(text, "Die Nachricht %2 wurde in der Nachrichtendatei ??? nicht gefunden.");

    // The message for this code takes no strings at all, so the refusal comes from the number
    // passed, not from what the text needs.
    const std::vector<std::string_view> tooMany(10, "x");
    EXPECT_EQ(getSystemMessage(ERROR_FILE_NOT_FOUND, tooMany, text), ERROR_MR_INV_IVCOUNT);
}

TEST(SystemMessages, UnknownCodeNamesTheMessageFile) {
    std::string text;
    // The lookup fails but still fills the text, with the message for the failure itself: the
    // unknown number and the file searched.
    EXPECT_EQ(getSystemMessage(4711, {}, text), ERROR_MR_MID_NOT_FOUND);
    EXPECT_EQ(text, "Die Nachricht 4711 wurde in der Nachrichtendatei OSO001.MSG nicht gefunden.");
    // Help has a message file of its own. The first line below has 66 characters; with "
    // gefunden." it would have 76 and pass the panel's 72.
    EXPECT_EQ(getSystemHelpText(4711, text), ERROR_MR_MID_NOT_FOUND);
    // Help texts are wrapped for the panel.
    EXPECT_EQ(text,
              "Die Nachricht 4711 wurde in der Nachrichtendatei OSO001H.MSG nicht\ngefunden.");
}

std::size_t characters(std::string_view utf8) {
    std::size_t count = 0;
    // Counts the bytes that start a character and skips UTF-8 continuation bytes, which have the
    // top bits 10. "ä" is C3 A4: C3 counts, A4 masks to 80 and does not. Counting bytes would make
    // lines with umlauts look too wide.
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
    return count;
}

// Every return code the program knows has a message and a help text; the help panel shows its
// text unformatted, so no line may be wider than the panel's 72 characters.
TEST(SystemMessages, EveryReturnCodeHasAMessageAndAHelpText) {
    // The list is written out by hand, so a new return code is covered only once it is added here.
    const ApiRet codes[] = {
        NO_ERROR,
        ERROR_INVALID_FUNCTION,
        ERROR_FILE_NOT_FOUND,
        ERROR_PATH_NOT_FOUND,
        ERROR_TOO_MANY_OPEN_FILES,
        ERROR_ACCESS_DENIED,
        ERROR_INVALID_HANDLE,
        ERROR_NOT_ENOUGH_MEMORY,
        ERROR_INVALID_ACCESS,
        ERROR_INVALID_DRIVE,
        ERROR_CURRENT_DIRECTORY,
        ERROR_NOT_SAME_DEVICE,
        ERROR_NO_MORE_FILES,
        ERROR_WRITE_PROTECT,
        ERROR_NOT_READY,
        ERROR_CRC,
        ERROR_SEEK,
        ERROR_WRITE_FAULT,
        ERROR_READ_FAULT,
        ERROR_GEN_FAILURE,
        ERROR_SHARING_VIOLATION,
        ERROR_LOCK_VIOLATION,
        ERROR_HANDLE_EOF,
        ERROR_HANDLE_DISK_FULL,
        ERROR_NOT_SUPPORTED,
        ERROR_FILE_EXISTS,
        ERROR_CANNOT_MAKE,
        ERROR_INVALID_PARAMETER,
        ERROR_INTERRUPT,
        ERROR_DEVICE_IN_USE,
        ERROR_DRIVE_LOCKED,
        ERROR_BROKEN_PIPE,
        ERROR_OPEN_FAILED,
        ERROR_BUFFER_OVERFLOW,
        ERROR_DISK_FULL,
        ERROR_SEM_TIMEOUT,
        ERROR_INSUFFICIENT_BUFFER,
        ERROR_INVALID_NAME,
        ERROR_NEGATIVE_SEEK,
        ERROR_BUSY,
        ERROR_FILENAME_EXCED_RANGE,
        ERROR_PIPE_BUSY,
        ERROR_EA_LIST_INCONSISTENT,
        ERROR_DIRECTORY,
        ERROR_EAS_DIDNT_FIT,
        ERROR_EA_FILE_CORRUPT,
        ERROR_EA_TABLE_FULL,
        ERROR_INVALID_EA_HANDLE,
        ERROR_EAS_NOT_SUPPORTED,
        ERROR_NOT_OWNER,
        ERROR_TOO_MANY_POSTS,
        ERROR_ALREADY_POSTED,
        ERROR_ALREADY_RESET,
        ERROR_SEM_BUSY,
        ERROR_MR_MID_NOT_FOUND,
        ERROR_MR_UN_ACC_MSGF,
        ERROR_MR_INV_IVCOUNT,
        ERROR_TIMEOUT,
    };
    for (const ApiRet code : codes) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        std::string text;
        EXPECT_EQ(getSystemMessage(code, {}, text), NO_ERROR);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(getSystemHelpText(code, text), NO_ERROR);
        EXPECT_NE(text.find("Aktion: "), std::string::npos) << text;
        EXPECT_EQ(text.find("???"), std::string::npos) << text;
        std::size_t start = 0;
        // Runs up to and including the size, so an empty last line is looked at too. For "ab\ncd"
        // start goes 0, 3, 6: the second search finds no line feed, end becomes the size 5, and 6
        // ends the loop.
        while (start <= text.size()) {
            const auto end = std::min(text.find('\n', start), text.size());
            EXPECT_LE(characters(std::string_view(text).substr(start, end - start)), 72U) << text;
            start = end + 1;
        }
    }
}

} // namespace
} // namespace orvel
