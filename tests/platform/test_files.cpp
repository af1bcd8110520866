/*
 * Tests file access on real files in a temporary directory: opening, sharing, reading and writing
 * through File, and the whole-file functions that save, copy, rename and delete by path. Results
 * are compared as API return codes, and the contents are read back through the directory helper
 * rather than through File. Two hooks look inside the operations: injected faults make a chosen
 * step fail, and call recording shows the order of flushes, renames and directory syncs. Both are
 * set through free functions and not on a File, so a test has to end what it starts. The later
 * tests cover the temporary files behind a save, including those left by a process that died.
 */
#include "platform/File.h"
#include "support/Processes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace orvel {

// Googletest finds this by argument-dependent lookup and uses it when a comparison of recorded
// calls fails. It therefore stands in orvel and not in the unnamed namespace below.
void PrintTo(const FileCall& call, std::ostream* out) {
    *out << "op " << static_cast<int>(call.op) << " on " << call.path;
}

namespace {

namespace fs = std::filesystem;

// The span points into the caller's text and owns nothing, so the text must live until the call
// that uses it has returned.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Action and share keep their defaults here; the tests below rely on the default action not
// creating a missing file.
constexpr FileMode kRead{.access = FileAccess::Read};
constexpr FileMode kSave{.access = FileAccess::Write, .action = FileAction::Replace};

class FileTest : public ::testing::Test {
protected:
    // A fault that a test did not use up would otherwise strike an unrelated operation in the next
    // test.
    void TearDown() override { clearFileFaults(); }

    std::string path(const std::string& name) const { return dir_.file(name); }
    void put(const std::string& name, const std::string& text) const { dir_.write(name, text); }
    std::string contents(const std::string& name) const { return dir_.read(name); }
    std::vector<std::string> entries() const { return dir_.entries(); }

    test::TempDir dir_{"files"};
};

TEST_F(FileTest, OpenActionsOnExistingAndMissingFiles) {
    struct Case {
        FileAction action;
        bool exists;
        ApiRet rc;
        const char* after; // nullptr: no file afterwards
    };
    const Case cases[] = {
        {FileAction::OpenExisting, true, NO_ERROR, "old"},
        {FileAction::OpenExisting, false, ERROR_FILE_NOT_FOUND, nullptr},
        {FileAction::CreateNew, true, ERROR_FILE_EXISTS, "old"},
        {FileAction::CreateNew, false, NO_ERROR, ""},
        {FileAction::OpenOrCreate, true, NO_ERROR, "old"},
        {FileAction::OpenOrCreate, false, NO_ERROR, ""},
        {FileAction::Replace, true, NO_ERROR, ""},
        {FileAction::Replace, false, NO_ERROR, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "action " << static_cast<int>(c.action) << ", exists " << c.exists);
        // The case before may have left the file behind; removing one that does not exist is no
        // error.
        fs::remove(path("f.dat"));
        if (c.exists)
            put("f.dat", "old");
        File file;
        EXPECT_EQ(file.open(path("f.dat"), {.access = FileAccess::Write, .action = c.action}),
                  c.rc);
        // A failed open must leave the object closed, and the close below has to be harmless then.
        EXPECT_EQ(file.isOpen(), c.rc == NO_ERROR);
        file.close();
        EXPECT_EQ(fs::exists(path("f.dat")), c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(contents("f.dat"), c.after);
        }
    }
}

TEST_F(FileTest, ReadWriteSeekAndSize) {
    File file;
    ASSERT_EQ(file.open(path("f.dat"),
                        {.access = FileAccess::ReadWrite, .action = FileAction::CreateNew}),
              NO_ERROR);
    // Close-on-exec keeps the descriptor from passing into programs that the process starts.
    EXPECT_TRUE(::fcntl(file.fd(), F_GETFD) & FD_CLOEXEC);

    std::size_t done = 0;
    ASSERT_EQ(file.write(bytesOf("hello world"), done), NO_ERROR);
    EXPECT_EQ(done, 11U);
    std::uint64_t position = 0;
    // The write left the position at 11, so a read without this seek would find nothing. From 6
    // there are 5 bytes left, and the buffer of 10 is filled in part with success and done = 5.
    ASSERT_EQ(file.seek(6, SeekFrom::Begin, &position), NO_ERROR);
    EXPECT_EQ(position, 6U);

    std::vector<std::uint8_t> buffer(10);
    ASSERT_EQ(file.read(buffer, done), NO_ERROR);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(done)), "world");
    ASSERT_EQ(file.read(buffer, done), NO_ERROR); // at the end: success, nothing read
    EXPECT_EQ(done, 0U);

    // Three back from the end of 11 bytes is 8. From there the next seek would land at 8 - 100 =
    // -92, which is refused.
    EXPECT_EQ(file.seek(-3, SeekFrom::End, &position), NO_ERROR);
    EXPECT_EQ(position, 8U);
    EXPECT_EQ(file.seek(-100, SeekFrom::Current), ERROR_NEGATIVE_SEEK);

    // Cutting to 5 bytes leaves "hello", which the check after the close confirms on disk.
    ASSERT_EQ(file.setSize(5), NO_ERROR);
    std::uint64_t size = 0;
    ASSERT_EQ(file.size(size), NO_ERROR);
    EXPECT_EQ(size, 5U);
    EXPECT_EQ(file.flush(), NO_ERROR);
    EXPECT_EQ(file.close(), NO_ERROR);
    EXPECT_EQ(contents("f.dat"), "hello");
    EXPECT_EQ(file.read(buffer, done), ERROR_INVALID_HANDLE);
}

TEST_F(FileTest, AppendWritesAfterTheExistingContents) {
    put("log.dat", "abc");
    File file;
    ASSERT_EQ(file.open(path("log.dat"), {.access = FileAccess::Write,
                                          .action = FileAction::OpenOrCreate,
                                          .append = true}),
              NO_ERROR);
    std::size_t done = 0;
    // Without append the write would start at offset 0 and turn "abc" into "dec".
    ASSERT_EQ(file.write(bytesOf("de"), done), NO_ERROR);
    file.close();
    EXPECT_EQ(contents("log.dat"), "abcde");
}

TEST_F(FileTest, AccessModeIsEnforced) {
    put("f.dat", "data");
    std::size_t done = 0;
    std::vector<std::uint8_t> buffer(4);

    File reader;
    ASSERT_EQ(reader.open(path("f.dat"), kRead), NO_ERROR);
    // The refusal depends on the mode given to open and not on the file's permissions, which would
    // allow writing.
    EXPECT_EQ(reader.write(bytesOf("x"), done), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reader.setSize(0), ERROR_ACCESS_DENIED);
    reader.close();

    File writer;
    ASSERT_EQ(writer.open(path("f.dat"), {.access = FileAccess::Write}), NO_ERROR);
    EXPECT_EQ(writer.read(buffer, done), ERROR_ACCESS_DENIED);
    writer.close();

    // Replace without write access is an invalid combination. It has to be refused before the file
    // is emptied, as the next line checks.
    EXPECT_EQ(File().open(path("f.dat"), {.action = FileAction::Replace}), ERROR_INVALID_ACCESS);
    EXPECT_EQ(contents("f.dat"), "data");
}

TEST_F(FileTest, ShareModesKeepConflictingOpensOut) {
    struct Case {
        FileAccess firstAccess;
        FileShare firstShare;
        FileAccess secondAccess;
        FileShare secondShare;
        ApiRet rc;
    };
    using A = FileAccess;
    using S = FileShare;
    // The check works both ways: each side's share mode must allow the access the other one has.
    // In the third row the reader comes second and denies writing, which the first already does,
    // so it fails; with DenyNone in the fifth row the same reader gets in.
    const Case cases[] = {
        {A::Read, S::DenyWrite, A::Read, S::DenyWrite, NO_ERROR},
        {A::Read, S::DenyWrite, A::Write, S::DenyWrite, ERROR_SHARING_VIOLATION},
        {A::Write, S::DenyWrite, A::Read, S::DenyWrite, ERROR_SHARING_VIOLATION},
        {A::Write, S::DenyWrite, A::Write, S::DenyWrite, ERROR_SHARING_VIOLATION},
        {A::Write, S::DenyWrite, A::Read, S::DenyNone, NO_ERROR},
        {A::ReadWrite, S::DenyReadWrite, A::Read, S::DenyWrite, ERROR_SHARING_VIOLATION},
    };
    put("f.dat", "data");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "first " << static_cast<int>(c.firstAccess) << "/"
                     << static_cast<int>(c.firstShare) << ", second "
                     << static_cast<int>(c.secondAccess) << "/" << static_cast<int>(c.secondShare));
        File first;
        ASSERT_EQ(first.open(path("f.dat"), {.access = c.firstAccess, .share = c.firstShare}),
                  NO_ERROR);
        const FileMode second{.access = c.secondAccess, .share = c.secondShare};
        // The unnamed File ends with this statement and gives up its lock, so it can't disturb the
        // opens that follow.
        EXPECT_EQ(File().open(path("f.dat"), second), c.rc);
        first.close();
        // The same mode that may have been refused above must succeed once the first file is
        // closed.
        EXPECT_EQ(File().open(path("f.dat"), second), NO_ERROR) << "lock outlived its file";
    }
}

TEST_F(FileTest, RefusedReplaceLeavesTheHoldersDataIntact) {
    put("f.dat", "keep");
    File holder;
    ASSERT_EQ(holder.open(path("f.dat"), kRead), NO_ERROR);
    // Sharing has to be settled before the file is emptied. Truncating as part of the system's
    // open would destroy "keep" even though the caller gets an error.
    EXPECT_EQ(File().open(path("f.dat"), kSave), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(contents("f.dat"), "keep");
}

TEST_F(FileTest, OpenErrorsForMissingAndMisplacedPaths) {
    put("plain.txt", "x");
    fs::create_directory(path("sub"));
    struct Case {
        const char* name;
        FileMode mode;
        ApiRet rc;
    };
    // A missing last component gives file not found, while a parent that is missing or is a plain
    // file gives path not found. A directory opened as a file gives access denied, whether for
    // reading or saving.
    const Case cases[] = {
        {"missing.dat", kRead, ERROR_FILE_NOT_FOUND},
        {"nodir/f.dat", kRead, ERROR_PATH_NOT_FOUND},
        {"nodir/f.dat", kSave, ERROR_PATH_NOT_FOUND},
        {"sub", kRead, ERROR_ACCESS_DENIED},
        {"sub", kSave, ERROR_ACCESS_DENIED},
        {"plain.txt/f.dat", kRead, ERROR_PATH_NOT_FOUND},
        {"plain.txt/f.dat", kSave, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(File().open(path(c.name), c.mode), c.rc);
        // This holds for "sub" too: fileExists answers false for a directory. For the other rows
        // it shows that a failed save created nothing.
        EXPECT_FALSE(fileExists(path(c.name)));
    }
    EXPECT_TRUE(fileExists(path("plain.txt")));
}

TEST_F(FileTest, InjectedFaultsFailTheNextOperationsLikeTheSystemWould) {
    File data;
    File other;
    ASSERT_EQ(data.open(path("data.cfg"), kSave), NO_ERROR);
    ASSERT_EQ(other.open(path("other.dat"), kSave), NO_ERROR);
    std::size_t done = 0;

    // The fault applies to paths ending in data.cfg, so the write to other.dat passes and does not
    // use up the count. The next two writes to data.cfg fail and the third goes through.
    injectFileFault({.op = FileOp::Write, .err = ENOSPC, .count = 2, .pathSuffix = "data.cfg"});
    EXPECT_EQ(other.write(bytesOf("abc"), done), NO_ERROR);
    EXPECT_EQ(data.write(bytesOf("abc"), done), ERROR_DISK_FULL);
    EXPECT_EQ(done, 0U);
    EXPECT_EQ(data.write(bytesOf("abc"), done), ERROR_DISK_FULL);
    EXPECT_EQ(data.write(bytesOf("abc"), done), NO_ERROR) << "fault not used up after count";

    // Without a path suffix the fault meets the next operation of its kind on whichever file.
    // Without a count it is used once: the open of reader below succeeds after the failed one.
    injectFileFault({.op = FileOp::Flush, .err = EIO});
    EXPECT_EQ(data.flush(), ERROR_WRITE_FAULT);
    injectFileFault({.op = FileOp::Open, .err = EACCES});
    EXPECT_EQ(File().open(path("data.cfg"), kRead), ERROR_ACCESS_DENIED);

    // The writer is closed first because a saving open and a reading open of the same file exclude
    // each other.
    other.close();
    File reader;
    ASSERT_EQ(reader.open(path("other.dat"), kRead), NO_ERROR);
    std::vector<std::uint8_t> buffer(3);
    injectFileFault({.op = FileOp::Read, .err = EIO});
    EXPECT_EQ(reader.read(buffer, done), ERROR_READ_FAULT);
    // The fault takes the place of the system call, so the file must still be there afterwards.
    injectFileFault({.op = FileOp::Delete, .err = EBUSY});
    EXPECT_EQ(deleteFile(path("other.dat")), ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(fs::exists(path("other.dat")));
}

TEST_F(FileTest, AtomicWriteReplacesTheFileAndKeepsItsPermissions) {
    put("data.cfg", "old");
    // The save puts a new file under the old name, so the mode has to be carried over; 0640
    // differs from the usual mode of a new file.
    fs::permissions(path("data.cfg"), fs::perms(0640));
    ASSERT_EQ(writeFileAtomically(path("data.cfg"), bytesOf("new contents")), NO_ERROR);
    EXPECT_EQ(contents("data.cfg"), "new contents");
    EXPECT_EQ(fs::status(path("data.cfg")).permissions(), fs::perms(0640));
    EXPECT_EQ(entries(), std::vector<std::string>{"data.cfg"});

    // Through a link the linked file is replaced and the link stays.
    fs::create_symlink("data.cfg", path("link.cfg"));
    ASSERT_EQ(writeFileAtomically(path("link.cfg"), bytesOf("via link")), NO_ERROR);
    EXPECT_TRUE(fs::is_symlink(path("link.cfg")));
    EXPECT_EQ(contents("data.cfg"), "via link");
}

TEST_F(FileTest, FailedAtomicWriteKeepsTheOldFileAndLeavesNoTemporary) {
    struct Case {
        FileOp op;
        int err;
        ApiRet rc;
    };
    // One row for each step of a save at which it can fail: creating the temporary file, writing
    // it, flushing it and renaming it over the target.
    const Case cases[] = {
        {FileOp::Open, EACCES, ERROR_ACCESS_DENIED},
        {FileOp::Write, ENOSPC, ERROR_DISK_FULL},
        {FileOp::Flush, EIO, ERROR_WRITE_FAULT},
        {FileOp::Rename, EACCES, ERROR_ACCESS_DENIED},
    };
    put("data.cfg", "old");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(c.op));
        // Work on the temporary file is matched under the name of its target, so the suffix
        // data.cfg reaches steps that really touch another file.
        injectFileFault({.op = c.op, .err = c.err, .pathSuffix = "data.cfg"});
        EXPECT_EQ(writeFileAtomically(path("data.cfg"), bytesOf("new")), c.rc);
        EXPECT_EQ(contents("data.cfg"), "old");
        EXPECT_EQ(entries(), std::vector<std::string>{"data.cfg"});
        clearFileFaults();
    }

    // The target may also be refused without a fault: a directory can't be replaced by a file, and
    // a missing parent is not created.
    fs::create_directory(path("sub"));
    EXPECT_EQ(writeFileAtomically(path("sub"), bytesOf("new")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(writeFileAtomically(path("nodir/data.cfg"), bytesOf("new")), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(entries(), (std::vector<std::string>{"data.cfg", "sub"}));
    EXPECT_TRUE(fs::is_empty(path("sub")));
}

TEST_F(FileTest, ARenameReachesTheDiskBeforeTheSaveReturns) {
    // The data first, then the new name, then the directory that holds the name: a power loss
    // at any point leaves the old file or the new one under the name.
    const std::string here = dir_.path().string();
    fs::create_directory(path("sub"));
    put("source.dat", "copied");
    struct Case {
        const char* name;
        std::function<ApiRet()> save;
        std::vector<FileCall> expected; // the flushes, renames and directory syncs, in order
    };
    const Case cases[] = {
        {"atomic write",
         [&] { return writeFileAtomically(path("data.cfg"), bytesOf("new")); },
         {{FileOp::Flush, path("data.cfg")},
          {FileOp::Rename, path("data.cfg")},
          {FileOp::SyncDirectory, here}}},
        {"copy",
         [&] { return copyFile(path("source.dat"), path("copy.dat")); },
         {{FileOp::Flush, path("copy.dat")},
          {FileOp::Rename, path("copy.dat")},
          {FileOp::SyncDirectory, here}}},
        {"rename over a file",
         [&] {
             // The source is written inside the lambda so that it is new for this case. A rename
             // moves finished data, so no flush is expected before it.
             put("moved.dat", "moved");
             return renameFile(path("moved.dat"), path("data.cfg"));
         },
         {{FileOp::Rename, path("data.cfg")}, {FileOp::SyncDirectory, here}}},
        {"rename into another directory",
         [&] {
             // Two directories change here. The one that gains the name is synced before the one
             // that loses it, so a power loss between the two can't leave the file without a name
             // on disk.
             put("moved.dat", "moved");
             return renameFile(path("moved.dat"), path("sub/moved.dat"));
         },
         {{FileOp::Rename, path("sub/moved.dat")},
          {FileOp::SyncDirectory, path("sub")},
          {FileOp::SyncDirectory, here}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases save over data.cfg or beside it, so each starts with the same old file.
        put("data.cfg", "old");
        startFileCallRecording();
        const ApiRet rc = c.save();
        std::vector<FileCall> calls = stopFileCallRecording();
        EXPECT_EQ(rc, NO_ERROR);
        // Recording also holds calls of other kinds, such as opens and writes. They are dropped
        // because their number is not part of the promise, whereas the order of the rest is.
        std::erase_if(calls, [](const FileCall& call) {
            return call.op != FileOp::Flush && call.op != FileOp::Rename &&
                   call.op != FileOp::SyncDirectory;
        });
        EXPECT_EQ(calls, c.expected);
    }

    // A directory that cannot be synced does not undo or fail a save that has been renamed.
    injectFileFault({.op = FileOp::SyncDirectory, .err = EIO});
    EXPECT_EQ(writeFileAtomically(path("data.cfg"), bytesOf("synced or not")), NO_ERROR);
    EXPECT_EQ(contents("data.cfg"), "synced or not");
}

// A temporary is named after its target, the process that wrote it and a number. A save removes
// such files for its own target when that process no longer exists, and must leave what a living
// process may still be writing.
TEST_F(FileTest, TemporariesOfEndedWritersGoWithTheNextSaveOfTheirFile) {
    const std::string ended = std::to_string(test::endedProcessId());
    // This stays in scope to the end of the test, so that its process id still belongs to a living
    // process during the save.
    const test::RunningProcess running;
    const std::string alive = std::to_string(running.pid());
    const std::string self = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool removed;
    };
    // The kept rows each miss one condition: the process is this one or another living one, the
    // target is another file, or the name does not fit the pattern from end to end.
    // ".data.cfg.bak." belongs to data.cfg.bak and not to data.cfg, although it starts the same
    // way.
    const Case cases[] = {
        {".data.cfg." + ended + "-0.tmp", true},
        {".data.cfg." + ended + "-12.del", true}, // as record-file deletes used to name theirs
        {".data.cfg." + self + "-999999.tmp", false},
        {".data.cfg." + alive + "-0.tmp", false},
        {".other.cfg." + ended + "-0.tmp", false},
        {".data.cfg.bak." + ended + "-0.tmp", false},
        {".data.cfg." + ended + "-0.tmp.keep", false},
        {".data.cfg." + ended + ".tmp", false},
    };
    put("data.cfg", "old");
    for (const Case& c : cases)
        put(c.name, "half");
    ASSERT_EQ(writeFileAtomically(path("data.cfg"), bytesOf("new")), NO_ERROR);
    EXPECT_EQ(contents("data.cfg"), "new");
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(path(c.name)), !c.removed) << c.name;
}

TEST_F(FileTest, WhatAKilledWriterLeftGoesWithTheNextSaveEvenForALongName) {
    // The long name has 244 characters. Two dots, "-0.tmp" and a process id of four digits would
    // make it 256, one more than the usual limit of 255, so the temporary's name can't simply
    // contain the whole target name and must still be recognised later.
    for (const std::string& name : {std::string("kurz.cfg"), std::string(240, 'n') + ".cfg"}) {
        SCOPED_TRACE(name.size());
        put(name, "old");
        const pid_t writer = ::fork();
        // _exit runs no destructors, so the child removes neither its temporary file nor the test
        // directory it shares with the parent. Its exit code tells the parent whether the
        // temporary was created.
        if (writer == 0) {
            // Ends before it can either rename or remove its temporary file.
            File temporary;
            const ApiRet rc =
                openTemporaryFile(path(name), {.access = FileAccess::Write}, temporary);
            ::_exit(rc == NO_ERROR ? 0 : 1);
        }
        // Waiting also reaps the child. Until then its process id still exists and the child could
        // pass for a living writer.
        int status = -1;
        ::waitpid(writer, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // The two entries are the target and the abandoned temporary; without the second the check
        // after the save would prove nothing.
        EXPECT_EQ(entries().size(), 2u) << "the writer left its temporary file";

        ASSERT_EQ(writeFileAtomically(path(name), bytesOf("new")), NO_ERROR);
        EXPECT_EQ(entries(), std::vector<std::string>{name});
        // The next name is counted against a directory that holds nothing else.
        fs::remove(path(name));
    }
}

TEST_F(FileTest, CopyReplacesTheTargetOnlyWhenComplete) {
    // Larger than one copy chunk, and not a multiple of it.
    std::string payload(150'001, '\0');
    // The values repeat every 251 bytes, a prime, so a block that was dropped, doubled or put in
    // the wrong place shows up as a mismatch.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 7 % 251);
    put("source.dat", payload);
    put("target.dat", "old");

    ASSERT_EQ(copyFile(path("source.dat"), path("new.dat")), NO_ERROR);
    EXPECT_EQ(contents("new.dat"), payload);

    // The data goes to a temporary file first, so a read that fails must leave the target as it
    // was.
    injectFileFault({.op = FileOp::Read, .err = EIO});
    EXPECT_EQ(copyFile(path("source.dat"), path("target.dat")), ERROR_READ_FAULT);
    EXPECT_EQ(contents("target.dat"), "old");
    EXPECT_EQ(copyFile(path("missing.dat"), path("target.dat")), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(contents("target.dat"), "old");
    // Neither failed copy may leave a temporary file beside the three expected names.
    EXPECT_EQ(entries(), (std::vector<std::string>{"new.dat", "source.dat", "target.dat"}));

    ASSERT_EQ(copyFile(path("source.dat"), path("target.dat")), NO_ERROR);
    EXPECT_EQ(contents("target.dat"), payload);
}

TEST_F(FileTest, DeleteRenameAndSizeByPath) {
    put("a.dat", "12345");
    put("b.dat", "old");
    fs::create_directory(path("sub"));

    std::uint64_t size = 0;
    EXPECT_EQ(fileSize(path("a.dat"), size), NO_ERROR);
    EXPECT_EQ(size, 5U);
    EXPECT_EQ(fileSize(path("missing.dat"), size), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(isDirectory(path("sub")));
    EXPECT_FALSE(isDirectory(path("a.dat")));

    // The target b.dat exists and is replaced without an error; a.dat is gone afterwards, which is
    // why the next rename finds no source.
    EXPECT_EQ(renameFile(path("a.dat"), path("b.dat")), NO_ERROR);
    EXPECT_EQ(contents("b.dat"), "12345");
    EXPECT_EQ(renameFile(path("a.dat"), path("c.dat")), ERROR_FILE_NOT_FOUND);
    // Here the source exists, so the error comes from the missing directory of the target.
    EXPECT_EQ(renameFile(path("b.dat"), path("nodir/c.dat")), ERROR_PATH_NOT_FOUND);

    // deleteFile refuses a directory even when it is empty, and the last check finds it still
    // there.
    EXPECT_EQ(deleteFile(path("sub")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(deleteFile(path("b.dat")), NO_ERROR);
    EXPECT_EQ(deleteFile(path("b.dat")), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(deleteFile(path("nodir/b.dat")), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(entries(), std::vector<std::string>{"sub"});
}

} // namespace
} // namespace orvel
