/*
 * Supplies the local date and time as a DateTime, either from the operating system or from a clock
 * put in its place. One process-wide atomic pointer holds the replacement; while it is null,
 * currentClock() falls back to a static SystemClock. ScopedClock saves that raw pointer, null
 * included, and puts it back, so nested overrides must end in reverse order of creation.
 */
#include "platform/Clock.h"

#include <atomic>
#include <ctime>

namespace orvel {
namespace {

constexpr long kNanosecondsPerHundredth = 10'000'000;
constexpr long kSecondsPerMinute = 60;
constexpr int kTmYearBase = 1900;
constexpr int kMaxSecond = 59; // a leap second shows as the last second of its minute

std::atomic<const Clock*> installedClock{nullptr};

const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}

// Reads the installed clock without the system fallback, so a scoped override can restore it.
const Clock* installed() {
    return installedClock.load(std::memory_order_acquire);
}

} // namespace

DateTime SystemClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);

    DateTime dt;
    dt.hours = static_cast<std::uint8_t>(local.tm_hour);
    dt.minutes = static_cast<std::uint8_t>(local.tm_min);
    dt.seconds = static_cast<std::uint8_t>(local.tm_sec > kMaxSecond ? kMaxSecond : local.tm_sec);
    // The division truncates, so 999,999,999 ns gives 99 and the field never reaches 100.
    dt.hundredths = static_cast<std::uint8_t>(ts.tv_nsec / kNanosecondsPerHundredth);
    dt.day = static_cast<std::uint8_t>(local.tm_mday);
    dt.month = static_cast<std::uint8_t>(local.tm_mon + 1);
    dt.year = static_cast<std::uint16_t>(local.tm_year + kTmYearBase);
    // tm_gmtoff counts seconds east of UTC, hence the flipped sign: one hour east, 3600, gives
    // -60.
    dt.timezone = static_cast<std::int16_t>(-local.tm_gmtoff / kSecondsPerMinute);
    dt.weekday = static_cast<std::uint8_t>(local.tm_wday);
    return dt;
}

DateTime FixedClock::now() const {
    std::lock_guard lock(mutex_);
    return time_;
}

void FixedClock::set(const DateTime& time) {
    std::lock_guard lock(mutex_);
    time_ = time;
}

const Clock& currentClock() {
    const Clock* clock = installed();
    return clock != nullptr ? *clock : systemClock();
}

void setClock(const Clock* clock) {
    installedClock.store(clock, std::memory_order_release);
}

ScopedClock::ScopedClock(const Clock& clock)
    : previous_(installed()) {
    setClock(&clock);
}

ScopedClock::~ScopedClock() {
    setClock(previous_);
}

} // namespace orvel
