#include "RyWinLib/RyDate.h"

namespace orvel {
namespace {

constexpr unsigned kLastMonthOfFirstRule = 8;
constexpr unsigned kFebruary = 2;
constexpr std::uint32_t kDaysPerYear = 365;
constexpr double kHoursPerDay = 24.0;
constexpr double kMinutesPerHour = 60.0;
constexpr double kSecondsPerMinute = 60.0;
constexpr double kHundredthsPerSecond = 100.0;

bool isLeapYear(unsigned year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days of the year before the first of `month`, counting February as 30 days; the caller takes
// off what February lacks. Unsigned arithmetic keeps an out-of-range month defined, if useless.
std::uint32_t daysBeforeMonth(unsigned month) {
    if (month <= kLastMonthOfFirstRule) {
        return month * 30 + ((month + 2) >> 1) - 31;
    }
    return month * 30 + ((month + 1) >> 1) - 30;
}

} // namespace

std::uint32_t RyDayNumber(unsigned day, unsigned month, unsigned year) {
    std::uint32_t c = daysBeforeMonth(month);
    if (month > kFebruary) {
        c -= isLeapYear(year) ? 1 : 2;
    }
    if (year == 0) {
        return day + c;
    }
    const std::uint32_t before = year - 1;
    return day + c + kDaysPerYear * year + before / 4 - before / 100 + before / 400;
}

double RyDateTimeValue(const DateTime& dt) {
    const double days = static_cast<double>(RyDayNumber(dt.day, dt.month, dt.year)) - 1.0;
    const double hours = days * kHoursPerDay + dt.hours;
    return ((hours * kMinutesPerHour + dt.minutes) * kSecondsPerMinute + dt.seconds) *
               kHundredthsPerSecond +
           dt.hundredths;
}

} // namespace orvel
