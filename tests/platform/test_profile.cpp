/*
 * Tests the settings file: texts and binary values stored under an application and a key, kept in
 * memory and written to an ini file. A write updates the values and saves the whole file at once,
 * unless a batch is open, which puts the saving off to its end. Most tests write through one
 * Profile and read through a second one on the same path, which sees just what reached the disk.
 * Injected file faults show what stays in memory and on disk after a failed save. The last test
 * calls the parser directly.
 */
#include "platform/File.h"
#include "platform/Profile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvel {
namespace {

namespace fs = std::filesystem;

class ProfileTest : public testing::Test {
protected:
    void TearDown() override { clearFileFaults(); }
    // Takes a full path because the callers have path_ or badCopyPath(), but uses just its file
    // name. The file must therefore lie directly in dir_.
    std::string fileText(const std::string& path) const {
        return dir_.read(fs::path(path).filename().string());
    }
    void writeFileText(const std::string& text) const { dir_.write("Orvel.ini", text); }

    // Has to be declared before path_, whose initialiser uses it; members are initialised in this
    // order.
    test::TempDir dir_{"profile"};
    std::string path_ = dir_.file("Orvel.ini");
};

TEST_F(ProfileTest, TextsAndBinaryValuesSurviveAReopen) {
    // Holds what an ini line can't carry as it stands: quotes, backslashes, a line break, a
    // control byte, a byte that is not UTF-8 and a space at the end.
    const std::string awkward = "C:\\Daten\\\"neu\" ü\tß\n\x01\xff end ";
    // The zero bytes at the end must count, so a binary value can't be treated as a terminated
    // string.
    const std::array<std::uint8_t, 4> style = {0x11, 0x95, 0x00, 0x00};
    {
        Profile profile(path_);
        ASSERT_TRUE(profile.isOpen());
        EXPECT_EQ(profile.writeText("OrvelPM", "CfgFile", awkward), NO_ERROR);
        EXPECT_EQ(profile.writeData("OrvelPM", "NoteBookStyle", style), NO_ERROR);
        EXPECT_EQ(profile.writeText("Main.Frame", "Pos", "1 2"), NO_ERROR);
    }
    Profile profile(path_);
    EXPECT_FALSE(profile.problem());
    EXPECT_EQ(profile.queryText("OrvelPM", "CfgFile", 259), awkward);
    std::array<std::uint8_t, 4> read{};
    EXPECT_TRUE(profile.queryData("OrvelPM", "NoteBookStyle", read));
    EXPECT_EQ(read, style);
    EXPECT_EQ(profile.querySize("OrvelPM", "CfgFile"), awkward.size());
    EXPECT_EQ(profile.queryText("Main.Frame", "Pos", 259), "1 2");
    // The file stays readable for a person.
    const std::string text = fileText(path_);
    // Two hex digits for each byte in memory order: 0x11, 0x95, 0, 0 becomes 11950000.
    EXPECT_NE(text.find("NoteBookStyle = hex:11950000"), std::string::npos) << text;
    EXPECT_NE(text.find("[OrvelPM]"), std::string::npos) << text;
}

TEST_F(ProfileTest, WhatIsAcceptedReadsBackAndTheRestIsRefused) {
    struct Case {
        std::string app;
        std::string key;
        std::string value;
        bool accepted;
    };
    // Application and key stand unquoted in the file, so what the parser would take for syntax or
    // trim away is refused: spaces and tabs at the ends, line breaks, "=", "]", and "[" or ";" at
    // the start. Inside a key a "[" is harmless. Values are quoted or written as hex, so the same
    // characters are accepted there.
    const Case cases[] = {
        {"OrvelPM", "\tKey", "v", false},
        {"OrvelPM", "Key\t", "v", false},
        {"OrvelPM", " Key", "v", false},
        {"OrvelPM", "Key ", "v", false},
        {"OrvelPM", "Key\r", "v", false},
        {"\tOrvelPM", "Key", "v", false},
        {"OrvelPM ", "Key", "v", false},
        {"OrvelPM", "a=b", "v", false},
        {"OrvelPM", "[Key", "v", false},
        {"Orvel]PM", "Key", "v", false},
        {"OrvelPM", "a\nb", "v", false},
        {"OrvelPM", ";Key", "v", false},
        {"OrvelPM", "", "v", false},
        {"OrvelPM", "Mit\tTab", "v", true},
        {"OrvelPM", "Main.Frame", "v", true},
        {"OrvelPM", "Schl\xfc\x81ssel", "v", true},
        {"Orvel PM", "K[e]y", "v", false},
        {"Orvel PM", "K[ey", "v", true},
        {"OrvelPM", "Key", "\tWert\t", true},
        {"OrvelPM", "Key", " Wert ", true},
        {"OrvelPM", "Key", "a=b", true},
        {"OrvelPM", "Key", "[A]", true},
        {"OrvelPM", "Key", "Zeile 1\nZeile 2\r\n", true},
        {"OrvelPM", "Key", "\xfc\x81\xff", true},
        {"OrvelPM", "Key", "; \"#\\", true},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes(c.value.begin(), c.value.end());
        for (const bool binary : {false, true}) {
            const std::string name = c.app + "/" + c.key + "/" + c.value + (binary ? " hex" : "");
            // Each round starts without a file, so that its absence after a refusal shows that
            // nothing was written.
            fs::remove(path_);
            Profile profile(path_);
            const ApiRet rc = binary ? profile.writeData(c.app, c.key, bytes)
                                     : profile.writeText(c.app, c.key, c.value);
            if (!c.accepted) {
                EXPECT_EQ(rc, ERROR_INVALID_PARAMETER) << name;
                EXPECT_FALSE(profile.querySize(c.app, c.key)) << name;
                EXPECT_FALSE(fs::exists(path_)) << name;
                continue;
            }
            EXPECT_EQ(rc, NO_ERROR) << name;
            Profile reopened(path_);
            EXPECT_FALSE(reopened.problem()) << name;
            // The value is read as bytes even when it was written as text; both forms must give
            // back the same content.
            EXPECT_EQ(reopened.queryData(c.app, c.key), bytes) << name;
        }
    }
}

TEST_F(ProfileTest, ABatchWritesTheFileOnceAtItsEnd) {
    Profile profile(path_);
    ASSERT_EQ(profile.writeText("OrvelPM", "Vorher", "1"), NO_ERROR);
    EXPECT_EQ(profile.fileWrites(), 1u);
    {
        Profile::Batch batch(profile);
        profile.writeText("OrvelPM", "CfgFile", "a.cfg");
        {
            // Batches nest, and just the end of the outermost one writes. After this block the
            // count of writes is still 1.
            Profile::Batch inner(profile);
            profile.writeData("OrvelPM", "Com", std::array<std::uint8_t, 2>{0x09, 0x58});
            profile.deleteKey("OrvelPM", "Vorher");
        }
        // Read back at once, not yet in the file.
        EXPECT_EQ(profile.queryText("OrvelPM", "CfgFile", 259), "a.cfg");
        EXPECT_FALSE(profile.querySize("OrvelPM", "Vorher"));
        EXPECT_EQ(profile.fileWrites(), 1u);
        // A second Profile reads the file itself, where the deleted key is still present until the
        // batch ends.
        EXPECT_TRUE(Profile(path_).querySize("OrvelPM", "Vorher"));
        // Ending the batch explicitly gives access to the result, which a destructor could not
        // return. The destructor that follows must not write again, so the count below is 2.
        EXPECT_EQ(batch.end(), NO_ERROR);
    }
    EXPECT_EQ(profile.fileWrites(), 2u);
    Profile reopened(path_);
    EXPECT_EQ(reopened.queryText("OrvelPM", "CfgFile", 259), "a.cfg");
    EXPECT_EQ(reopened.querySize("OrvelPM", "Com"), 2u);
    EXPECT_FALSE(reopened.querySize("OrvelPM", "Vorher"));

    // A batch without changes writes nothing; outside a batch every write is on disk at once.
    profile.beginBatch();
    EXPECT_EQ(profile.endBatch(), NO_ERROR);
    EXPECT_EQ(profile.fileWrites(), 2u);
    profile.writeText("OrvelPM", "KwzFile", "b.kwz");
    EXPECT_EQ(profile.fileWrites(), 3u);
    EXPECT_EQ(Profile(path_).queryText("OrvelPM", "KwzFile", 259), "b.kwz");
}

TEST_F(ProfileTest, ABatchWhoseWriteFailsKeepsItsValuesForTheNextWrite) {
    Profile profile(path_);
    profile.beginBatch();
    profile.writeText("OrvelPM", "CfgFile", "a.cfg");
    // The save fails at its last step, the rename, after the new contents have been written to the
    // temporary file.
    injectFileFault({FileOp::Rename, ENOSPC, 1, ""});
    EXPECT_NE(profile.endBatch(), NO_ERROR);
    clearFileFaults();
    // A failed batch keeps its changes in memory, and the next write takes them along because it
    // saves the whole file. A failed single write outside a batch goes back to the old value
    // instead.
    EXPECT_EQ(profile.queryText("OrvelPM", "CfgFile", 259), "a.cfg");
    EXPECT_EQ(profile.writeText("OrvelPM", "KwzFile", "b.kwz"), NO_ERROR);
    EXPECT_EQ(Profile(path_).queryText("OrvelPM", "CfgFile", 259), "a.cfg");
}

TEST_F(ProfileTest, AbsentEmptyAndWrongSizedValues) {
    Profile profile(path_);
    profile.writeText("OrvelPM", "Leer", "");
    profile.writeData("OrvelPM", "Com", std::array<std::uint8_t, 3>{1, 2, 3});
    profile.writeText("OrvelPM", "Lang", std::string(300, 'a'));
    // Two bytes are asked for and three are stored. The value is reported as absent and not cut to
    // fit.
    std::array<std::uint8_t, 2> com{};
    EXPECT_FALSE(profile.queryText("OrvelPM", "Fehlt", 259));
    EXPECT_FALSE(profile.queryText("OrvelPM", "Leer", 259)) << "an empty key counts as absent";
    EXPECT_FALSE(profile.querySize("OrvelPM", "Leer"));
    EXPECT_FALSE(profile.queryData("OrvelPM", "Com", com)) << "a value of another size is absent";
    EXPECT_FALSE(profile.queryText("Andere", "Com", 259));
    // Text, unlike binary data, is cut to the given length: 259 of the 300 characters come back.
    EXPECT_EQ(profile.queryText("OrvelPM", "Lang", 259)->size(), 259u);
    EXPECT_EQ(profile.deleteKey("OrvelPM", "Com"), NO_ERROR);
    EXPECT_FALSE(Profile(path_).querySize("OrvelPM", "Com"));
}

TEST_F(ProfileTest, AFailedWriteLeavesTheOldFileAndValuesIntact) {
    Profile profile(path_);
    ASSERT_EQ(profile.writeText("OrvelPM", "CfgFile", "alt.cfg"), NO_ERROR);
    const std::string before = fileText(path_);
    // One fault for each step of the save. The loop can use the same values each time because a
    // failure puts both file and memory back to alt.cfg.
    for (const FileOp op : {FileOp::Write, FileOp::Flush, FileOp::Rename}) {
        injectFileFault({op, ENOSPC, 1, ""});
        EXPECT_NE(profile.writeText("OrvelPM", "CfgFile", "neu.cfg"), NO_ERROR);
        clearFileFaults();
        EXPECT_EQ(fileText(path_), before);
        EXPECT_EQ(profile.queryText("OrvelPM", "CfgFile", 259), "alt.cfg");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

TEST_F(ProfileTest, AnUnparsableFileIsReadAsFarAsItGoesAndKept) {
    // The third line has no equals sign, and the fifth has three hex digits, which make no whole
    // bytes. The first of the two is reported, but reading goes on after it, so Com on the fourth
    // line is still found.
    const std::string damaged = "[OrvelPM]\nCfgFile = \"a.cfg\"\nKaputt ohne Gleichheitszeichen\n"
                                "Com = hex:0958\nFax = hex:123\n";
    writeFileText(damaged);
    Profile profile(path_);
    ASSERT_TRUE(profile.isOpen());
    ASSERT_TRUE(profile.problem());
    EXPECT_EQ(profile.problem()->line, 3u);
    EXPECT_EQ(profile.queryText("OrvelPM", "CfgFile", 259), "a.cfg");
    std::array<std::uint8_t, 2> com{};
    EXPECT_TRUE(profile.queryData("OrvelPM", "Com", com));
    EXPECT_FALSE(fs::exists(profile.badCopyPath())) << "nothing is written before the first write";

    // The first write would replace the damaged file, so its original text is copied aside
    // beforehand. The new file holds the values that could be read and the new one, and parses
    // without a problem.
    ASSERT_EQ(profile.writeText("OrvelPM", "KwzFile", "b.kwz"), NO_ERROR);
    EXPECT_EQ(fileText(profile.badCopyPath()), damaged);
    Profile reopened(path_);
    EXPECT_FALSE(reopened.problem());
    EXPECT_EQ(reopened.queryText("OrvelPM", "CfgFile", 259), "a.cfg");
    EXPECT_EQ(reopened.queryText("OrvelPM", "KwzFile", 259), "b.kwz");
}

TEST_F(ProfileTest, AProfileThatCannotBeOpenedIsNone) {
    fs::create_directory(dir_.path() / "ordner");
    for (const std::string& path : {dir_.file("ordner"), dir_.file("fehlt/x.ini"), std::string()}) {
        Profile profile(path);
        EXPECT_FALSE(profile.isOpen()) << path;
        // Without a usable file a write reports success and is dropped, and a query finds nothing,
        // so callers can go on without checking isOpen.
        EXPECT_EQ(profile.writeText("OrvelPM", "CfgFile", "a.cfg"), NO_ERROR) << path;
        EXPECT_FALSE(profile.queryText("OrvelPM", "CfgFile", 259)) << path;
    }
    EXPECT_FALSE(fs::exists(dir_.path() / "fehlt"));
}

TEST(ProfileFormat, ParserRejectsWhatItCannotRead) {
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"; Kommentar\n\n[A]\nk = \"v\"\n", 0},
        {"k = \"v\"\n", 1},          // a key before any section
        {"[A]\nk = v\n", 2},         // text without quotes
        {"[A]\nk = \"a\\q\"\n", 2},  // unknown escape
        {"[A]\nk = \"a\\x4\"\n", 2}, // short byte escape
        {"[A]\nk = hex:0g\n", 2},
        {"[A]\n[B\n", 2},
        {"[A]\r\nk = \"v\"\r\n", 0}, // written on another system
    };
    for (const auto& [text, line] : cases) {
        // Parsing fills this in, so each case gets a new one and carries nothing over from the
        // text before.
        Profile::Sections sections;
        EXPECT_EQ(Profile::parse(text, sections), line) << text;
    }
}

} // namespace
} // namespace orvel
