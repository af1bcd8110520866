/*
 * Checks that the system clock's local time, converted back to UTC, lies between two readings of
 * the standard clock, and that a fixed clock can replace the current one for a scope or until it
 * is reset.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace orvel {
namespace {

using namespace std::chrono;
using Centiseconds = duration<long long, std::centi>;

// Adding the zone field turns local time into UTC: 13:00 with -60 minutes gives 12:00.
sys_time<milliseconds> asUtc(const DateTime& dt) {
    const sys_days date = year{dt.year} / month{dt.month} / day{dt.day};
    return date + hours{dt.hours} + minutes{dt.minutes} + seconds{dt.seconds} +
           milliseconds{dt.hundredths * 10} + minutes{dt.timezone};
}

TEST(SystemClock, ReadsLocalTimeWithZoneAndWeekday) {
    // One hour east of UTC, no daylight saving: the zone field is UTC minus local time.
    ASSERT_EQ(setenv("TZ", "XXX-1", 1), 0);
    tzset();

    const auto before = floor<milliseconds>(system_clock::now());
    const DateTime dt = SystemClock().now();
    const auto after = floor<milliseconds>(system_clock::now());

    EXPECT_EQ(dt.timezone, -60);
    const auto shown = asUtc(dt);
    // DateTime carries hundredths, so the lower bound is rounded down as well: a reading of .127 s
    // may come back as .12.
    EXPECT_GE(shown, floor<Centiseconds>(before));
    EXPECT_LE(shown, after);
    const sys_days localDate = year{dt.year} / month{dt.month} / day{dt.day};
    EXPECT_EQ(dt.weekday, weekday{localDate}.c_encoding());
}

TEST(CurrentClock, FixedClockInstalledAndRestored) {
    DateTime pinned;
    pinned.day = 24;
    pinned.month = 12;
    pinned.year = 1999;
    pinned.hours = 18;
    FixedClock fixed(pinned);
    {
        ScopedClock scope(fixed);
        EXPECT_EQ(currentClock().now(), pinned);
        pinned.year = 2001;
        fixed.set(pinned);
        EXPECT_EQ(currentClock().now().year, 2001);
    }
    EXPECT_NE(&currentClock(), &fixed);

    setClock(&fixed);
    EXPECT_EQ(&currentClock(), &fixed);
    // Null removes the installed clock, which must happen before the local fixed clock is
    // destroyed.
    setClock(nullptr);
    EXPECT_NE(&currentClock(), &fixed);
}

} // namespace
} // namespace orvel
