#pragma once
// The exchange in memory: it answers each scripted request once the request has been written in
// full, and hands out what it has to say one read round at a time. A round with nothing to hand
// out ends at once, as if its time had run out, so that silence costs no waiting.

#include "platform/ByteChannel.h"

#include "LinkTestPeer.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

namespace orvel::test {

class MemoryChannel : public ByteChannel {
public:
    struct Step {
        Bytes request;
        Bytes reply;
    };

    explicit MemoryChannel(std::vector<Step> steps = {})
        : steps_(std::move(steps)) {}

    /// Everything written so far.
    const Bytes& written() const { return written_; }
    /// All requests of the script, in a row.
    Bytes expectedRequests() const {
        Bytes all;
        for (const Step& step : steps_)
            all = all + step.request;
        return all;
    }
    /// Read rounds taken so far.
    std::size_t rounds() const { return rounds_; }

    /// At most this many bytes come in one read round (a frame trickling in); 0 is no limit.
    std::size_t bytesPerRound = 0;
    /// Returned by every read and write, after the bytes a read hands out.
    ApiRet readError = NO_ERROR;
    ApiRet writeError = NO_ERROR;
    /// Called at the start of every read round with the round's number (from 1).
    std::function<void(std::size_t)> onRound;

    ApiRet read(std::span<std::uint8_t> buffer, std::size_t& received, std::uint32_t) override {
        ++rounds_;
        if (onRound)
            onRound(rounds_);
        std::size_t count = std::min(buffer.size(), pending_.size());
        if (bytesPerRound != 0)
            count = std::min(count, bytesPerRound);
        std::copy_n(pending_.begin(), count, buffer.begin());
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
        received = count;
        return readError;
    }

    ApiRet write(std::span<const std::uint8_t> data, std::size_t& written, std::uint32_t) override {
        written = 0;
        if (writeError != NO_ERROR)
            return writeError;
        written_.insert(written_.end(), data.begin(), data.end());
        written = data.size();
        while (next_ < steps_.size() && written_.size() >= due_ + steps_[next_].request.size()) {
            due_ += steps_[next_].request.size();
            pending_.insert(pending_.end(), steps_[next_].reply.begin(), steps_[next_].reply.end());
            ++next_;
        }
        return NO_ERROR;
    }

private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::size_t due_ = 0;
    Bytes written_;
    std::deque<std::uint8_t> pending_;
    std::size_t rounds_ = 0;
};

} // namespace orvel::test
