/*
 * Reads the system's steady and local clocks and shifts a date and time by whole minutes. The
 * shift turns the date into a day number, adds in minutes and converts back, so month ends and
 * leap days need no special cases. It knows no time zones or daylight saving.
 */
#include "SimClock.h"

#include <chrono>
#include <ctime>

namespace orvel::sim {

namespace {

constexpr std::int64_t kMinutesPerDay = 24 * 60;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    // Years are counted from March, so a leap day comes last and shifts no other month. 2000-03-01
    // gives era 5 and day 0 of it: 5 * 146097 - 719468 = 11017.
    year -= month <= 2 ? 1 : 0;
    // Subtracting 399 makes the division round down for negative years too.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(std::int64_t days, SimDateTime& out) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month 0 is March, so 10 and 11 are January and February of the next calendar year.
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    out.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    out.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    out.year = static_cast<int>(yearOfEra + era * 400 + (out.month <= 2 ? 1 : 0));
}

} // namespace

std::int64_t SystemSimClock::steadyMs() const {
    // The starting point is arbitrary, so only differences between two readings mean anything.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

SimDateTime SystemSimClock::localTime() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return SimDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour,        local.tm_min,     local.tm_sec};
}

SimDateTime AddMinutes(const SimDateTime& time, std::int64_t minutes) {
    std::int64_t total = DaysFromCivil(time.year, time.month, time.day) * kMinutesPerDay +
                         time.hour * 60 + time.minute + minutes;
    std::int64_t days = total / kMinutesPerDay;
    std::int64_t minuteOfDay = total % kMinutesPerDay;
    // Division rounds toward zero, so times before 1970 need this. 1970-01-01 00:10 less 30
    // minutes is -20, which becomes minute 1420 (23:40) of day -1.
    if (minuteOfDay < 0) {
        minuteOfDay += kMinutesPerDay;
        --days;
    }
    // Starting from a copy keeps the seconds.
    SimDateTime result = time;
    CivilFromDays(days, result);
    result.hour = static_cast<int>(minuteOfDay / 60);
    result.minute = static_cast<int>(minuteOfDay % 60);
    return result;
}

} // namespace orvel::sim
