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
    std::string fileText(const std::string& path) const {
        return dir_.read(fs::path(path).filename().string());
    }
    void writeFileText(const std::string& text) const { dir_.write("Orvel.ini", text); }

    test::TempDir dir_{"profile"};
    std::string path_ = dir_.file("Orvel.ini");
};

TEST_F(ProfileTest, TextsAndBinaryValuesSurviveAReopen) {
    const std::string awkward = "C:\\Daten\\\"neu\" ü\tß\n\x01\xff end ";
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
    EXPECT_NE(text.find("NoteBookStyle = hex:11950000"), std::string::npos) << text;
    EXPECT_NE(text.find("[OrvelPM]"), std::string::npos) << text;
}

TEST_F(ProfileTest, AbsentEmptyAndWrongSizedValues) {
    Profile profile(path_);
    profile.writeText("OrvelPM", "Leer", "");
    profile.writeData("OrvelPM", "Com", std::array<std::uint8_t, 3>{1, 2, 3});
    profile.writeText("OrvelPM", "Lang", std::string(300, 'a'));
    std::array<std::uint8_t, 2> com{};
    EXPECT_FALSE(profile.queryText("OrvelPM", "Fehlt", 259));
    EXPECT_FALSE(profile.queryText("OrvelPM", "Leer", 259)) << "an empty key counts as absent";
    EXPECT_FALSE(profile.querySize("OrvelPM", "Leer"));
    EXPECT_FALSE(profile.queryData("OrvelPM", "Com", com)) << "a value of another size is absent";
    EXPECT_FALSE(profile.queryText("Andere", "Com", 259));
    EXPECT_EQ(profile.queryText("OrvelPM", "Lang", 259)->size(), 259u);
    EXPECT_EQ(profile.deleteKey("OrvelPM", "Com"), NO_ERROR);
    EXPECT_FALSE(Profile(path_).querySize("OrvelPM", "Com"));
}

TEST_F(ProfileTest, AFailedWriteLeavesTheOldFileAndValuesIntact) {
    Profile profile(path_);
    ASSERT_EQ(profile.writeText("OrvelPM", "CfgFile", "alt.cfg"), NO_ERROR);
    const std::string before = fileText(path_);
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
        Profile::Sections sections;
        EXPECT_EQ(Profile::parse(text, sections), line) << text;
    }
}

} // namespace
} // namespace orvel
