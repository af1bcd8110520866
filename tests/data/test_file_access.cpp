/*
 * Checks that opening, writing, reading and closing a data file leave the right bytes on disk and
 * bring up the right message boxes. A test prepares files with put(), arranges a failing operation
 * with injectFileFault() and queues the user's button with dialogs.answer(). It then runs
 * OpenFile, WriteFile or ReadFile and CloseFile, and compares text(), entries() and the recorded
 * boxes. Fault and answer must be in place before the call that meets them, since the box is
 * answered during that call.
 */
#include "data/FileAccess.h"

#include "RyWinLib/RyApiError.h"
#include "data/DataFileTest.h"
#include "support/Processes.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace orvel {
namespace {

// The span borrows the characters, so the text must outlive it; the string literals passed here
// do. A literal's closing zero is not counted: "new" gives 3 bytes.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class FileAccessTest : public test::DataFileTest {
protected:
    // GoogleTest builds a new fixture object for each test, so boxes and answers do not carry
    // over. Within a test the boxes pile up until clear().
    test::ScriptedDialogs dialogs;
};

TEST_F(FileAccessTest, FlagCombinationsOpenTheFileAsTheirCallersNeed) {
    struct Case {
        std::uint8_t flags;
        bool existing;
        const char* after; // the file after writing "new" and closing
    };
    // An existing "old" tells replacing from appending: OF_SAVE and OF_EXPORT must leave "new",
    // the two append modes "oldnew". With no file there, OF_APPEND_RECORDS has to create one.
    const Case cases[] = {
        {OF_SAVE, true, "new"},
        {OF_SAVE, false, "new"},
        {OF_EXPORT, true, "new"},
        {OF_APPEND_RECORDS, true, "oldnew"},
        {OF_APPEND_RECORDS, false, "new"},
        {OF_APPEND_RECORDS_RW, true, "oldnew"},
        {OF_WRITE, false, "new"},
    };
    for (const Case& c : cases) {
        const std::string name = path("f.dat");
        // The file of the pass before would turn a case for a missing file into one for an
        // existing file.
        std::filesystem::remove(name);
        if (c.existing)
            put("f.dat", "old");
        FileHandle file = OpenFile(nullptr, name, 3, c.flags);
        ASSERT_TRUE(file) << int{c.flags};
        EXPECT_TRUE(WriteFile(file, bytesOf("new"), name, nullptr));
        EXPECT_TRUE(CloseFile(file, nullptr));
        EXPECT_EQ(text("f.dat"), c.after) << int{c.flags};
        EXPECT_EQ(entries(), std::vector<std::string>{"f.dat"}) << int{c.flags};
    }
    EXPECT_TRUE(dialogs.boxes().empty());

    // Reading (load and probe) sees the whole file.
    for (std::uint8_t flags : {OF_LOAD, OF_PROBE}) {
        // These reads rely on the last pass above having left "new" in the file.
        FileHandle file = OpenFile(nullptr, path("f.dat"), 0, flags);
        std::array<std::uint8_t, 3> buffer{};
        ASSERT_TRUE(ReadFile(file, buffer, path("f.dat"), nullptr));
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "new");
    }
}

TEST_F(FileAccessTest, AReplacementAppearsOnlyWhenClosedComplete) {
    const std::string name = path("daten.cfg");
    put("daten.cfg", "old");

    FileHandle file = OpenFile(nullptr, name, 3, OF_SAVE);
    ASSERT_TRUE(WriteFile(file, bytesOf("new"), name, nullptr));
    EXPECT_EQ(text("daten.cfg"), "old") << "nothing changes before the close";
    ASSERT_TRUE(CloseFile(file, nullptr));
    EXPECT_EQ(text("daten.cfg"), "new");

    {
        // The inner braces end the handle's life without CloseFile, so it is destroyed before the
        // file is looked at again.
        FileHandle abandoned = OpenFile(nullptr, name, 3, OF_SAVE);
        ASSERT_TRUE(WriteFile(abandoned, bytesOf("xyz"), name, nullptr));
    }
    EXPECT_EQ(text("daten.cfg"), "new") << "a handle dropped without closing changes nothing";

    // A write that fails: the user cancels, and the close keeps the old file.
    injectFileFault({FileOp::Write, ENOSPC, 1, ".tmp"});
    // The fault sits on the name ending in .tmp, because a save writes its bytes there while
    // daten.cfg still holds the old content.
    dialogs.answer({MBID_CANCEL});
    file = OpenFile(nullptr, name, 3, OF_SAVE);
    EXPECT_FALSE(WriteFile(file, bytesOf("bad"), name, nullptr));
    EXPECT_FALSE(CloseFile(file, nullptr));
    EXPECT_EQ(text("daten.cfg"), "new");
    EXPECT_EQ(entries(), std::vector<std::string>{"daten.cfg"});
    // One box in all: the close after the cancelled write does not ask again, and the earlier
    // saves, whose boxes were not cleared, showed none.
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, RyApiErrorText(ERROR_DISK_FULL, "DosWrite", name));
    EXPECT_EQ(dialogs.boxes()[0].style, MB_RETRYCANCEL | MB_ERROR | MB_MOVEABLE);
    EXPECT_EQ(dialogs.boxes()[0].helpId, 0);

    // Putting it in place fails: reported like an open error, old file kept.
    injectFileFault({FileOp::Rename, EACCES, 1, "daten.cfg"});
    dialogs.clear();
    dialogs.answer({MBID_CANCEL});
    file = OpenFile(nullptr, name, 3, OF_SAVE);
    // The write still succeeds; the failure appears when the close renames, so a caller that
    // ignores CloseFile's result would take the file for saved.
    ASSERT_TRUE(WriteFile(file, bytesOf("bad"), name, nullptr));
    EXPECT_FALSE(CloseFile(file, nullptr));
    EXPECT_EQ(text("daten.cfg"), "new");
    EXPECT_EQ(entries(), std::vector<std::string>{"daten.cfg"});
    EXPECT_EQ(dialogs.texts(),
              std::vector<std::string>{"Die Datei '" + name + "' ist schreibgeschützt"});
}

TEST_F(FileAccessTest, NoTemporaryFileStaysBehind) {
    const std::string name = path("daten.cfg");
    put("daten.cfg", "old");
    // A save that was killed left its temporary file; the next save of the file removes it.
    put(".daten.cfg." + std::to_string(test::endedProcessId()) + "-0.tmp", "half");
    // The leftover carries the target's name and the id of an ended process. This save has to
    // clear it as well as its own temporary file.
    FileHandle file = OpenFile(nullptr, name, 3, OF_SAVE);
    ASSERT_TRUE(WriteFile(file, bytesOf("new"), name, nullptr));
    ASSERT_TRUE(CloseFile(file, nullptr));
    EXPECT_EQ(entries(), std::vector<std::string>{"daten.cfg"});

    // No room on the disk for a file the open has just made: the open removes it again.
    struct Case {
        std::uint8_t flags;
        const char* name;
        const char* faultSuffix;
    };
    // The suffix shows where each mode reserves its space: OF_SAVE in a temporary file, OF_WRITE
    // in neu.dat itself. The second case would therefore leave a stray neu.dat if the failed open
    // did not remove it.
    const Case cases[] = {{OF_SAVE, "daten.cfg", ".tmp"}, {OF_WRITE, "neu.dat", "neu.dat"}};
    for (const Case& c : cases) {
        dialogs.clear();
        injectFileFault({.op = FileOp::Reserve, .err = ENOSPC, .pathSuffix = c.faultSuffix});
        EXPECT_FALSE(OpenFile(nullptr, path(c.name), 3, c.flags)) << c.name;
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{RyApiErrorText(
                                       ERROR_DISK_FULL, "Datei sichern", path(c.name))});
        EXPECT_EQ(entries(), std::vector<std::string>{"daten.cfg"});
        EXPECT_EQ(text("daten.cfg"), "new");
    }
}

TEST_F(FileAccessTest, OpenErrorsHaveTheirOwnMessagesAndOthersTheSystemText) {
    struct Case {
        int err;
        const char* name;
        std::uint8_t flags;
        std::string text; // with %s for the full name
    };
    const Case cases[] = {
        {ENOENT, "x.cfg", OF_LOAD, "Die Datei '%s' konnte nicht gefunden werden."},
        {ENOMEDIUM, "A:x.cfg", OF_LOAD,
         "Das Laufwerk 'A' ist nicht bereit.\nDie Datei '%s' kann deshalb nicht geöffnet werden."},
        {EACCES, "x.cfg", OF_SAVE, "Die Datei '%s' ist schreibgeschützt"},
        {EWOULDBLOCK, "x.cfg", OF_LOAD,
         "Die Datei '%s' wird momentan von einem anderen Prozess benutzt"},
    };
    for (const Case& c : cases) {
        dialogs.clear();
        dialogs.answer({MBID_CANCEL});
        // The drive letter comes from the name as given, so open it relative to the directory.
        std::filesystem::current_path(dir_.path());
        injectFileFault({FileOp::Open, c.err, 1, c.name});
        EXPECT_FALSE(OpenFile(nullptr, c.name, 0, c.flags));
        std::string expected = c.text;
        // The 2 is the length of "%s". Each text above contains it; without it find() would return
        // npos and replace() would throw.
        expected.replace(expected.find("%s"), 2, c.name);
        ASSERT_EQ(dialogs.boxes().size(), 1u) << c.name;
        const MessageBoxRequest box = dialogs.boxes()[0];
        EXPECT_EQ(box.text, expected);
        EXPECT_EQ(box.title, "Vizivuv - Konfig");
        EXPECT_EQ(box.helpId, 4900);
        EXPECT_EQ(box.style, MB_RETRYCANCEL | MB_ERROR | MB_HELP | MB_MOVEABLE);
    }

    // Any other code: the system's text with the operation and the name, Cancel only.
    dialogs.clear();
    injectFileFault({FileOp::Open, ENOSPC, 1, "y.cfg"});
    // OF_SAVE offered Retry for EACCES above but gets Cancel only here: the error code decides
    // first, the flag second.
    EXPECT_FALSE(OpenFile(nullptr, path("y.cfg"), 0, OF_SAVE));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text,
              RyApiErrorText(ERROR_DISK_FULL, "Datei sichern", path("y.cfg")));
    EXPECT_EQ(dialogs.boxes()[0].style, MB_CANCEL | MB_ERROR | MB_HELP | MB_MOVEABLE);
    EXPECT_EQ(dialogs.boxes()[0].helpId, 4900);

    // Without the retry flag the own messages offer Cancel only, and reading is "Datei lesen".
    dialogs.clear();
    EXPECT_FALSE(OpenFile(nullptr, path("missing.dat"), 0, 0));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].style, MB_CANCEL | MB_ERROR | MB_HELP | MB_MOVEABLE);
    dialogs.clear();
    // On Linux a missing directory and a missing file both give ENOENT, yet they are reported
    // differently: here as ERROR_PATH_NOT_FOUND with the system's text, not with the wording for a
    // file that was not found.
    EXPECT_FALSE(OpenFile(nullptr, path("no-dir/x.dat"), 0, 0));
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{RyApiErrorText(
                                   ERROR_PATH_NOT_FOUND, "Datei lesen", path("no-dir/x.dat"))});
    EXPECT_EQ(ReportFileError(nullptr, NO_ERROR, "Datei lesen", "x", 4900, MB_CANCEL), 0u);
}

TEST_F(FileAccessTest, RetryRepeatsTheOpenUntilItSucceeds) {
    const std::string name = path("schutz.cfg");
    put("schutz.cfg", "old");
    // Two failures and two Retry answers: the first and second attempts each show a box, and the
    // third opens the file.
    injectFileFault({FileOp::Open, EACCES, 2, "schutz.cfg"});
    dialogs.answer({MBID_RETRY, MBID_RETRY});
    FileHandle file = OpenFile(nullptr, name, 3, OF_SAVE);
    ASSERT_TRUE(file);
    EXPECT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_TRUE(WriteFile(file, bytesOf("new"), name, nullptr));
    EXPECT_TRUE(CloseFile(file, nullptr));
    EXPECT_EQ(text("schutz.cfg"), "new");
}

TEST_F(FileAccessTest, FailuresThatHoldForEveryUser) {
    // A directory where the file should be, a file where a directory should be, and a file that
    // another open holds: none of them depends on permissions, so they hold for root too.
    std::filesystem::create_directory(path("ordner.cfg"));
    put("datei", "x");
    dialogs.answer({MBID_CANCEL, MBID_CANCEL, MBID_CANCEL});
    // A directory under the target's name is refused by the open already, not first by the rename
    // at the close.
    EXPECT_FALSE(OpenFile(nullptr, path("ordner.cfg"), 0, OF_SAVE));
    EXPECT_FALSE(OpenFile(nullptr, path("datei/x.cfg"), 0, OF_SAVE));

    put("busy.cfg", "x");
    // This handle must stay open until the OpenFile below has failed. Both opens belong to the
    // same process, so the sharing rule has to hold between handles, not just between processes.
    File other;
    ASSERT_EQ(other.open(path("busy.cfg"),
                         {.access = FileAccess::Write, .share = FileShare::DenyReadWrite}),
              NO_ERROR);
    EXPECT_FALSE(OpenFile(nullptr, path("busy.cfg"), 0, OF_LOAD));

    const auto texts = dialogs.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Die Datei '" + path("ordner.cfg") + "' ist schreibgeschützt");
    EXPECT_EQ(texts[1], RyApiErrorText(ERROR_PATH_NOT_FOUND, "Datei sichern", path("datei/x.cfg")));
    EXPECT_EQ(texts[2], "Die Datei '" + path("busy.cfg") +
                            "' wird momentan von einem anderen Prozess benutzt");
    EXPECT_TRUE(std::filesystem::is_directory(path("ordner.cfg")));
}

// A missing file and a forbidden one both end in an empty handle without a box, so the handle
// alone does not tell a caller which it was.
TEST_F(FileAccessTest, SilentProbeOfAMissingFileShowsNothing) {
    EXPECT_FALSE(OpenFile(nullptr, path("fehlt.cfg"), 0, OF_PROBE));
    injectFileFault({FileOp::Open, EACCES, 1, "da.cfg"});
    put("da.cfg", "x");
    EXPECT_FALSE(OpenFile(nullptr, path("da.cfg"), 0, OF_PROBE));
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(FileAccessTest, ReadsRetryAfterAnErrorAndShortReadsSayNothing) {
    const std::string name = path("lesen.dat");
    put("lesen.dat", "abcdef");
    injectFileFault({FileOp::Read, EIO, 1, "lesen.dat"});
    dialogs.answer({MBID_RETRY});
    FileHandle file = OpenFile(nullptr, name, 0, OF_LOAD);
    std::array<std::uint8_t, 6> buffer{};
    // The first read fails with EIO and Retry repeats it. All six bytes must arrive from the start
    // of the file, so the failed attempt may not move the position.
    EXPECT_TRUE(ReadFile(file, buffer, name, nullptr));
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "abcdef");
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, RyApiErrorText(ERROR_READ_FAULT, "DosRead", name));
    EXPECT_EQ(dialogs.boxes()[0].style, MB_RETRYCANCEL | MB_ERROR | MB_MOVEABLE);

    dialogs.clear();
    file = OpenFile(nullptr, name, 0, OF_LOAD);
    std::array<std::uint8_t, 7> longer{};
    // Seven bytes are asked of a six-byte file. That is not treated as a system error, so no box
    // appears and the caller has to act on the false result.
    EXPECT_FALSE(ReadFile(file, longer, name, nullptr));
    EXPECT_TRUE(dialogs.boxes().empty());
}

} // namespace
} // namespace orvel
