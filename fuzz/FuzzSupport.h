#pragma once
// What every fuzz target shares: a reader over the fuzzer's bytes, the check that stops the run
// on a broken property, a UTF-8 check and a scratch directory for targets that go through files.

#include "support/TempDir.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvel::fuzz {

/// A broken property is a finding like a crash: the fuzzer keeps the input that showed it.
inline void Require(bool property) {
    if (!property)
        __builtin_trap();
}

/// Whether a text the program shows or writes is UTF-8 (the JSON writer refuses anything else).
inline bool ValidUtf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

/// Takes the fuzzer's bytes from the front, a field at a time; past the end everything is 0.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : bytes_(data, size) {}

    bool empty() const { return bytes_.empty(); }
    std::size_t size() const { return bytes_.size(); }

    std::uint8_t byte() {
        if (bytes_.empty())
            return 0;
        const std::uint8_t b = bytes_.front();
        bytes_ = bytes_.subspan(1);
        return b;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(u16() | (std::uint32_t{u16()} << 16)); }
    bool flag() { return (byte() & 1) != 0; }

    /// Up to count bytes.
    std::span<const std::uint8_t> take(std::size_t count) {
        const std::size_t n = std::min(count, bytes_.size());
        const auto taken = bytes_.first(n);
        bytes_ = bytes_.subspan(n);
        return taken;
    }
    /// A piece whose length is the next byte (at most max).
    std::vector<std::uint8_t> piece(std::size_t max = 255) {
        const std::size_t n = std::min<std::size_t>(byte(), max);
        const auto taken = take(n);
        return {taken.begin(), taken.end()};
    }
    std::span<const std::uint8_t> rest() {
        const auto all = bytes_;
        bytes_ = {};
        return all;
    }
    std::string restText() {
        const auto all = rest();
        return {all.begin(), all.end()};
    }

private:
    std::span<const std::uint8_t> bytes_;
};

/// One scratch directory per run, below the working directory; removed at the end.
inline const test::TempDir& Scratch() {
    static const test::TempDir dir("fuzz-scratch");
    return dir;
}

} // namespace orvel::fuzz
