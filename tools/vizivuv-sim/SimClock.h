#pragma once
// Time as the simulated exchange sees it: a steady millisecond count for the frame time-out and
// the local date and time for the calls it records. Tests replace both.

#include <cstdint>

namespace orvel::sim {

struct SimDateTime {
    int year = 1997;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    friend bool operator==(const SimDateTime&, const SimDateTime&) = default;
};

class SimClock {
public:
    virtual ~SimClock() = default;
    virtual std::int64_t steadyMs() const = 0;
    virtual SimDateTime localTime() const = 0;
};

class SystemSimClock final : public SimClock {
public:
    std::int64_t steadyMs() const override;
    SimDateTime localTime() const override;
};

// The same wall-clock minute shifted by a number of minutes (negative: earlier).
SimDateTime AddMinutes(const SimDateTime& time, std::int64_t minutes);

} // namespace orvel::sim
