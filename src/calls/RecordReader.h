#pragma once
// Reads the whole records of a record file front to back in large pieces: a load of a million
// records must not cost a million reads.

#include "RyWinLib/UserDialogs.h"
#include "data/FileAccess.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvel {

class RecordReader {
public:
    /// Reads the records of file from record number first on. Only whole records count: a file
    /// whose length is no multiple of recordSize ends before its last, broken record.
    RecordReader(FileHandle& file, std::size_t recordSize, std::uint64_t first, WindowRef owner);

    /// The next record, or an empty span at the end (also after a read that failed or fell
    /// short, which the file access layer has reported where the system gave an error).
    std::span<const std::uint8_t> next();
    /// The record number of the record next() returned last.
    std::uint64_t recordNumber() const { return number_ - 1; }
    /// Whether the reading ended on a failure rather than at the end of the file.
    bool failed() const { return failed_; }

private:
    bool fill();

    FileHandle& file_;
    std::size_t recordSize_;
    WindowRef owner_;
    std::uint64_t number_;
    std::uint64_t end_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::size_t offset_ = 0;
    bool failed_ = false;
};

} // namespace orvel
