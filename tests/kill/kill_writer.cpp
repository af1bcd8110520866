// The core's writers for the kill and disk-full tests, where orvelctl has no command for them:
//
//   kill_writer delete FILE [--full]       removes every third record of a charge record file
//   kill_writer save FILE SIZE [--full]    replaces FILE with SIZE bytes of 'a', through the
//                                          whole-file replacement and the data-file access layer
//   kill_writer save FILE SIZE --loop      replaces it again and again, 'a', 'b', 'c', ... in
//                                          turns, by the two writers in turns, until killed
//
// --full makes every write and reservation fail as on a full disk (for machines where the test
// cannot mount a small file system). The texts of the boxes go to standard error; the exit code
// is 0 when the writer succeeded, 1 when it failed, 2 for wrong usage.

#include "calls/RecordFiles.h"
#include "data/FileAccess.h"
#include "platform/File.h"
#include "support/ScriptedDialogs.h"

#include "calls/CallsTestSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace orvel {
namespace {

constexpr int kUsage = 2;

void reportBoxes(const test::ScriptedDialogs& dialogs) {
    for (const std::string& text : dialogs.texts())
        std::fprintf(stderr, "%s\n", text.c_str());
}

int deleteEveryThird(const std::string& name) {
    std::uint64_t size = 0;
    if (fileSize(name, size) != NO_ERROR)
        return 1;
    test::RecordingPage page(CallListKind::CALLS_1000, name);
    auto selection = std::make_unique<RecordSelection>();
    selection->page = &page;
    selection->fileName = name;
    for (std::uint64_t number = 0; number < size / kChargeFileRecordSize; number += 3) {
        CallListRow row;
        row.recordNumber = static_cast<std::uint32_t>(number);
        selection->rows.push_back(row);
    }
    DeleteRecords(std::move(selection));
    return page.deleteResult() == 0 ? 0 : 1;
}

// The data-file layer's way: the old file is kept until the new one is complete.
bool saveThroughFileAccess(const std::string& name, const std::vector<std::uint8_t>& data) {
    FileHandle file = OpenFile(nullptr, name, static_cast<std::uint32_t>(data.size()), OF_SAVE);
    if (!file)
        return false;
    const bool written = WriteFile(file, data, name, nullptr);
    return CloseFile(file, nullptr) && written;
}

int save(const std::string& name, std::size_t size, bool loop) {
    for (unsigned round = 0;; ++round) {
        const std::vector<std::uint8_t> data(size, static_cast<std::uint8_t>('a' + round % 26));
        const bool saved = round % 2 == 0 ? writeFileAtomically(name, data) == NO_ERROR
                                          : saveThroughFileAccess(name, data);
        if (!saved)
            return 1;
        if (!loop)
            return 0;
    }
}

int run(const std::vector<std::string>& args) {
    if (args.size() < 2)
        return kUsage;
    const auto has = [&](const char* option) {
        return std::find(args.begin(), args.end(), option) != args.end();
    };
    if (has("--full")) {
        injectFileFault({.op = FileOp::Write, .err = ENOSPC, .count = 1 << 30});
        injectFileFault({.op = FileOp::Reserve, .err = ENOSPC, .count = 1 << 30});
    }
    test::ScriptedDialogs dialogs;
    int code = kUsage;
    if (args[0] == "delete")
        code = deleteEveryThird(args[1]);
    else if (args[0] == "save" && args.size() >= 3)
        code = save(args[1], std::strtoul(args[2].c_str(), nullptr, 10), has("--loop"));
    reportBoxes(dialogs);
    return code;
}

} // namespace
} // namespace orvel

int main(int argc, char** argv) {
    return orvel::run(std::vector<std::string>(argv + 1, argv + argc));
}
