#pragma once
// "Now" for records, reports and file headers. Everything reads it through currentClock(), so
// tests and the command-line tool can pin the date and time.

#include <cstdint>
#include <mutex>

namespace orvel {

// The fields and widths of the date-time record the program's stored data was built around.
struct DateTime {
    std::uint8_t hours = 0;
    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;
    std::uint8_t hundredths = 0;
    std::uint8_t day = 1;
    std::uint8_t month = 1;
    std::uint16_t year = 1970;
    // Minutes between local time and UTC, positive west of Greenwich (UTC minus local time).
    std::int16_t timezone = 0;
    std::uint8_t weekday = 0; // 0 = Sunday

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() const = 0;
};

// The local date and time of this machine.
class SystemClock final : public Clock {
public:
    DateTime now() const override;
};

// A clock that shows whatever it was last set to; safe to set while other threads read it.
class FixedClock final : public Clock {
public:
    FixedClock() = default;
    explicit FixedClock(const DateTime& time)
        : time_(time) {}

    DateTime now() const override;
    void set(const DateTime& time);

private:
    mutable std::mutex mutex_;
    DateTime time_;
};

// The clock the whole process reads. The installed clock must outlive its installation.
const Clock& currentClock();
// nullptr goes back to the system clock.
void setClock(const Clock* clock);

// Installs a clock for the lifetime of the object and puts the previous one back afterwards.
class ScopedClock {
public:
    explicit ScopedClock(const Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    const Clock* previous_;
};

} // namespace orvel
