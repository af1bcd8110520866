#pragma once
// Holds outgoing bytes to the speed of a serial line: N bit/s with start and stop bits carry
// N/10 bytes a second, so transfer times over a pseudo-terminal can be compared with the wire.

#include <cstddef>
#include <cstdint>

namespace orvel::sim {

class SimPacer {
public:
    // baud 0: no pacing at all.
    explicit SimPacer(unsigned baud);

    // Bytes that may leave at nowUs (microseconds on a steady clock).
    std::size_t allowance(std::int64_t nowUs) const;
    void sent(std::size_t count, std::int64_t nowUs);
    // When the next byte may leave.
    std::int64_t nextUs() const;

private:
    double byteUs_ = 0;
    double nextFreeUs_ = 0;
    std::size_t burst_ = 1;
};

} // namespace orvel::sim
