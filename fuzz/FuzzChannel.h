#pragma once
// The exchange's side of the line in memory, played by the fuzzer: each read round hands out the
// next piece of the input (a length byte, then up to that many bytes); once the input is used up
// the line is silent. Everything handed out and written is kept for the targets' checks.

#include "FuzzSupport.h"

#include "platform/ByteChannel.h"

#include <algorithm>
#include <vector>

namespace orvel::fuzz {

class FuzzChannel final : public ByteChannel {
public:
    explicit FuzzChannel(FuzzInput& input)
        : input_(input) {}

    ApiRet read(std::span<std::uint8_t> buffer, std::size_t& received, std::uint32_t) override {
        if (pending_.empty())
            pending_ = input_.piece();
        const std::size_t n = std::min(buffer.size(), pending_.size());
        std::copy_n(pending_.begin(), n, buffer.begin());
        handedOut_.insert(handedOut_.end(), pending_.begin(), pending_.begin() + n);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        received = n;
        return NO_ERROR;
    }

    ApiRet write(std::span<const std::uint8_t> data, std::size_t& written, std::uint32_t) override {
        written_.insert(written_.end(), data.begin(), data.end());
        written = data.size();
        return NO_ERROR;
    }

    const std::vector<std::uint8_t>& handedOut() const { return handedOut_; }
    const std::vector<std::uint8_t>& written() const { return written_; }

private:
    FuzzInput& input_;
    std::vector<std::uint8_t> pending_;
    std::vector<std::uint8_t> handedOut_;
    std::vector<std::uint8_t> written_;
};

} // namespace orvel::fuzz
