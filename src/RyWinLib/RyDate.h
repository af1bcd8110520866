#pragma once
// Day arithmetic on the Gregorian calendar. Call and charge records are compared and merged by
// these numbers, so their values must stay exactly as they are.

#include "platform/Clock.h"

#include <cstdint>

namespace orvel {

// Days counted so that consecutive dates differ by one; with year 0 the result is the day of
// the year (counted as in a leap year). `month` is 1-12.
std::uint32_t RyDayNumber(unsigned day, unsigned month, unsigned year);

// Hundredths of a second since the origin of the day numbers.
double RyDateTimeValue(const DateTime& dt);

} // namespace orvel
