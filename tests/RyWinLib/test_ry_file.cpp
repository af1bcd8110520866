/*
 * Exercises the size, existence, current directory and extended attribute helpers on real files.
 * Each test works in the fixture's own temporary directory: put() creates a file of a given size
 * there, and path() turns a bare name into a full one. Functions that take either an open File or
 * a path are called both ways, as the two must agree. The attribute test writes through the
 * platform layer and reads back through RyReadEA, so both must share one byte layout.
 */
#include "RyWinLib/RyFile.h"
#include "support/TempDir.h"

#include "platform/ExtendedAttributes.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvel {
namespace {

namespace fs = std::filesystem;

// The directory's file system is also where extended attributes are tried.
class RyFileTest : public ::testing::Test {
protected:
    // The current directory belongs to the whole process. It is put back here because TearDown
    // runs before the members are destroyed, so the process has left the temporary directory when
    // dir_ goes.
    void TearDown() override { fs::current_path(startDir_); }

    std::string path(const std::string& name) const { return dir_.file(name); }
    void put(const std::string& name, std::size_t size) const {
        dir_.write(name, std::string(size, 'x'));
    }

    // Read while the fixture is constructed, before a test body can change the directory.
    std::string startDir_ = fs::current_path().string();
    test::TempDir dir_{"ryfile"};
};

TEST_F(RyFileTest, FileSizeByPathAndByHandle) {
    put("orvel.cfg", 2135);
    std::uint32_t size = 0;
    EXPECT_EQ(RyFileSize(nullptr, path("orvel.cfg"), size), NO_ERROR);
    EXPECT_EQ(size, 2135U);

    File file;
    ASSERT_EQ(file.open(path("orvel.cfg"), {}), NO_ERROR);
    // Cleared so that the next check cannot pass on the size left by the call before.
    size = 0;
    EXPECT_EQ(RyFileSize(&file, "ignored when a file is given", size), NO_ERROR);
    EXPECT_EQ(size, 2135U);

    EXPECT_EQ(RyFileSize(nullptr, path("missing.cfg"), size), ERROR_FILE_NOT_FOUND);
    // size still held 2135, so a failed query must have set it to zero.
    EXPECT_EQ(size, 0U);
    // A missing file and a missing directory on the way to it give different codes.
    EXPECT_EQ(RyFileSize(nullptr, path("nodir/orvel.cfg"), size), ERROR_PATH_NOT_FOUND);
}

TEST_F(RyFileTest, FileExistsOnlyForFilesThatOpen) {
    put("orvel.cfg", 1);
    fs::create_directory(path("sub"));
    EXPECT_TRUE(RyFileExists(path("orvel.cfg")));
    EXPECT_FALSE(RyFileExists(path("missing.cfg")));
    // A directory exists but does not count as a file.
    EXPECT_FALSE(RyFileExists(path("sub")));
    EXPECT_FALSE(RyFileExists(""));
}

// A name with a drive letter is an ordinary relative name here.
TEST_F(RyFileTest, CurrentDirWithDriveLetterStyleNames) {
    fs::create_directory(path("C:foo"));
    ASSERT_EQ(RySetCurrentDir(dir_.path().string()), NO_ERROR);
    EXPECT_EQ(RySetCurrentDir("C:foo"), NO_ERROR);

    std::string current;
    const std::size_t length = RyQueryCurrentDir(current);
    EXPECT_EQ(length, current.size());
    // canonical() resolves symbolic links, as the reported directory may differ in spelling from
    // the path built by the test.
    EXPECT_EQ(fs::path(current), fs::canonical(path("C:foo")));

    EXPECT_EQ(RySetCurrentDir("C:missing"), ERROR_PATH_NOT_FOUND);
    put("plain.txt", 1);
    EXPECT_EQ(RySetCurrentDir(path("plain.txt")), ERROR_PATH_NOT_FOUND);
    RyQueryCurrentDir(current);
    EXPECT_EQ(fs::path(current), fs::canonical(path("C:foo"))) << "a failed change moved";
}

TEST_F(RyFileTest, ReadEaSplitsTypeAndValue) {
    put("orvel.cfg", 10);
    // The first two bytes are the type, low byte first: 0xFD, 0xFF gives 0xFFFD. The other three
    // are the value.
    const std::vector<std::uint8_t> stored = {0xFD, 0xFF, 'V', 'i', 'z'};
    const ApiRet written = writeExtendedAttribute(path("orvel.cfg"), ".TYPE", stored);
    if (written == ERROR_EAS_NOT_SUPPORTED)
        GTEST_SKIP() << "the file system under " << dir_.path() << " keeps no user attributes";
    ASSERT_EQ(written, NO_ERROR);

    // Other programs see the attribute under its Linux name.
    char raw[16] = {};
    EXPECT_EQ(::getxattr(path("orvel.cfg").c_str(), "user..TYPE", raw, sizeof raw), 5);

    std::uint16_t type = 0;
    std::vector<std::uint8_t> value;
    EXPECT_EQ(RyReadEA(nullptr, path("orvel.cfg"), ".TYPE", type, value), NO_ERROR);
    EXPECT_EQ(type, 0xFFFDU);
    EXPECT_EQ(value, (std::vector<std::uint8_t>{'V', 'i', 'z'}));

    File file;
    ASSERT_EQ(file.open(path("orvel.cfg"), {}), NO_ERROR);
    type = 0;
    value.clear();
    EXPECT_EQ(RyReadEA(&file, "", ".TYPE", type, value), NO_ERROR);
    EXPECT_EQ(type, 0xFFFDU);
    EXPECT_EQ(value, (std::vector<std::uint8_t>{'V', 'i', 'z'}));

    // Two bytes or less, or no attribute at all: no type and no value, and no error.
    ASSERT_EQ(writeExtendedAttribute(file, ".TYPE", std::vector<std::uint8_t>{0xFD, 0xFF}),
              NO_ERROR);
    EXPECT_EQ(RyReadEA(&file, "", ".TYPE", type, value), NO_ERROR);
    EXPECT_EQ(type, 0U);
    EXPECT_TRUE(value.empty());

    ASSERT_EQ(removeExtendedAttribute(path("orvel.cfg"), ".TYPE"), NO_ERROR);
    // Starts filled, so an empty result proves that the read cleared it.
    std::optional<std::vector<std::uint8_t>> absent = std::vector<std::uint8_t>{1};
    EXPECT_EQ(readExtendedAttribute(file, ".TYPE", absent), NO_ERROR);
    EXPECT_FALSE(absent.has_value());
    EXPECT_EQ(removeExtendedAttribute(file, ".TYPE"), NO_ERROR) << "removing twice";

    EXPECT_EQ(RyReadEA(nullptr, path("missing.cfg"), ".TYPE", type, value), ERROR_FILE_NOT_FOUND);
}

} // namespace
} // namespace orvel
