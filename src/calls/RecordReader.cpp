/*
 * Hands out records one by one from a buffer that next() refills through fill() once it is used
 * up, each read continuing where the last one ended.
 */
#include "calls/RecordReader.h"

#include <algorithm>

namespace orvel {
namespace {

constexpr std::size_t kPieceBytes = 64 * 1024;

} // namespace

RecordReader::RecordReader(FileHandle& file, std::size_t recordSize, std::uint64_t first,
                           WindowRef owner)
    : file_(file)
    , recordSize_(recordSize)
    , owner_(owner)
    , number_(first) {
    std::uint64_t size = 0;
    failed_ = !file_ || file_.file().size(size) != NO_ERROR ||
              file_.file().seek(static_cast<std::int64_t>(first * recordSize), SeekFrom::Begin) !=
                  NO_ERROR;
    // The division drops a broken tail: 100 bytes with 24-byte records give 4 records.
    end_ = size / recordSize;
}

bool RecordReader::fill() {
    if (failed_ || number_ >= end_)
        return false;
    // At least one record, even when a single one exceeds kPieceBytes and the division gives 0.
    const std::uint64_t piece = std::max<std::size_t>(kPieceBytes / recordSize_, 1);
    const std::uint64_t records = std::min(piece, end_ - number_);
    buffer_.resize(static_cast<std::size_t>(records) * recordSize_);
    offset_ = 0;
    if (!ReadFile(file_, buffer_, file_.name(), owner_)) {
        failed_ = true;
        return false;
    }
    return true;
}

std::span<const std::uint8_t> RecordReader::next() {
    if (offset_ >= buffer_.size() && !fill())
        return {};
    // The span points into buffer_, so its bytes last only until a later call refills it.
    const std::span<const std::uint8_t> record(buffer_.data() + offset_, recordSize_);
    offset_ += recordSize_;
    ++number_;
    return record;
}

} // namespace orvel
