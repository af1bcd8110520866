#pragma once
// The two calls the frame protocol needs from a line: a serial port implements them on a tty,
// a test stands in for the exchange with scripted bytes.

#include "platform/ReturnCodes.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvel {

class ByteChannel {
public:
    virtual ~ByteChannel() = default;

    /// Reads until buffer is full or timeoutMs has passed since the call; received tells how
    /// much arrived (also on error). A short read without error means the time ran out.
    virtual ApiRet read(std::span<std::uint8_t> buffer, std::size_t& received,
                        std::uint32_t timeoutMs) = 0;
    /// Writes until all of data is out or timeoutMs has passed; a short count without error
    /// means the time ran out.
    virtual ApiRet write(std::span<const std::uint8_t> data, std::size_t& written,
                         std::uint32_t timeoutMs) = 0;

protected:
    ByteChannel() = default;
    ByteChannel(const ByteChannel&) = default;
    ByteChannel& operator=(const ByteChannel&) = default;
};

} // namespace orvel
