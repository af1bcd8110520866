/*
 * Checks the day count of RyDayNumber and the hundredths of a second counted by RyDateTimeValue.
 * Hand-picked boundaries come first, then a run over every day of years 1 to 9999 against
 * std::chrono, and finally pairs of times one second apart. Day numbers start at 1 on 1 January of
 * year 0, while the time value is 0 at the start of that day.
 */
#include "RyWinLib/RyDate.h"

#include <gtest/gtest.h>

#include <chrono>

namespace orvel {
namespace {

TEST(RyDayNumber, MonthAndYearBoundaries) {
    EXPECT_EQ(RyDayNumber(1, 3, 2000) - RyDayNumber(28, 2, 2000), 2U); // leap year
    EXPECT_EQ(RyDayNumber(1, 3, 1900) - RyDayNumber(28, 2, 1900), 1U); // century, no leap year
    EXPECT_EQ(RyDayNumber(1, 3, 2100) - RyDayNumber(28, 2, 2100), 1U);
    EXPECT_EQ(RyDayNumber(1, 3, 2024) - RyDayNumber(28, 2, 2024), 2U);
    EXPECT_EQ(RyDayNumber(31, 12, 1999) + 1, RyDayNumber(1, 1, 2000));
    EXPECT_EQ(RyDayNumber(1, 1, 1), 366U);
}

TEST(RyDayNumber, YearZeroGivesTheDayOfTheYear) {
    EXPECT_EQ(RyDayNumber(1, 1, 0), 1U);
    // 31 days of January plus 5.
    EXPECT_EQ(RyDayNumber(5, 2, 0), 36U);
    // Year 0 obeys the 400-year rule, so March follows a 29-day February.
    EXPECT_EQ(RyDayNumber(1, 3, 0), 61U);
    EXPECT_EQ(RyDayNumber(31, 12, 0), 366U);
}

// Every date of years 1 to 9999 against the standard library's proleptic Gregorian count: a
// constant offset means each month length, each leap day and each year start is right.
TEST(RyDayNumber, AgreesWithTheProlepticGregorianCalendar) {
    using namespace std::chrono;
    const sys_days first = year{1} / January / 1;
    const sys_days last = year{9999} / December / 31;
    // The library counts from 1 January 1970, which puts the first day at -719162, so the offset
    // is 366 + 719162 = 719528.
    const long long offset = RyDayNumber(1, 1, 1) - first.time_since_epoch().count();
    int mismatches = 0;
    // Gives up after ten mismatches, since a single wrong rule could otherwise report a large part
    // of some 3.6 million days.
    for (sys_days d = first; d <= last && mismatches < 10; d += days{1}) {
        const year_month_day ymd{d};
        const long long number =
            RyDayNumber(static_cast<unsigned>(ymd.day()), static_cast<unsigned>(ymd.month()),
                        static_cast<unsigned>(static_cast<int>(ymd.year())));
        if (number - d.time_since_epoch().count() != offset) {
            ADD_FAILURE() << "wrong day number for " << static_cast<unsigned>(ymd.day()) << '.'
                          << static_cast<unsigned>(ymd.month()) << '.'
                          << static_cast<int>(ymd.year());
            ++mismatches;
        }
    }
}

// The casts narrow silently: the year must fit 16 bits and the other values 8 bits.
DateTime at(unsigned day, unsigned month, unsigned year, unsigned hours, unsigned minutes,
            unsigned seconds, unsigned hundredths) {
    DateTime dt;
    dt.day = static_cast<std::uint8_t>(day);
    dt.month = static_cast<std::uint8_t>(month);
    dt.year = static_cast<std::uint16_t>(year);
    dt.hours = static_cast<std::uint8_t>(hours);
    dt.minutes = static_cast<std::uint8_t>(minutes);
    dt.seconds = static_cast<std::uint8_t>(seconds);
    dt.hundredths = static_cast<std::uint8_t>(hundredths);
    return dt;
}

TEST(RyDateTimeValue, CountsHundredthsAcrossDaysAndYears) {
    EXPECT_DOUBLE_EQ(RyDateTimeValue(at(1, 1, 0, 0, 0, 0, 0)), 0.0);
    // One full day and one hour are 90000 seconds, plus 123 makes 90123, so the value is 9012304.
    EXPECT_DOUBLE_EQ(RyDateTimeValue(at(2, 1, 0, 1, 2, 3, 4)),
                     ((24.0 + 1) * 3600 + 2 * 60 + 3) * 100 + 4);

    struct Pair {
        DateTime earlier;
        DateTime later;
    };
    // Apart from the first, each pair carries into a larger unit: the hour, a leap day, the turn
    // of a century year, and the last year of the range.
    const Pair oneSecondApart[] = {
        {at(14, 6, 2021, 10, 15, 30, 0), at(14, 6, 2021, 10, 15, 31, 0)},
        {at(14, 6, 2021, 10, 59, 59, 42), at(14, 6, 2021, 11, 0, 0, 42)},
        {at(28, 2, 2000, 23, 59, 59, 99), at(29, 2, 2000, 0, 0, 0, 99)},
        {at(31, 12, 1999, 23, 59, 59, 50), at(1, 1, 2000, 0, 0, 0, 50)},
        {at(31, 12, 9998, 23, 59, 59, 0), at(1, 1, 9999, 0, 0, 0, 0)},
    };
    // One second is 100 hundredths. In the message the day and month go through int because 8-bit
    // values would print as characters.
    for (const auto& p : oneSecondApart) {
        // Values reach about 3e13, far inside a double's exact integers.
        EXPECT_EQ(RyDateTimeValue(p.later) - RyDateTimeValue(p.earlier), 100.0)
            << int{p.earlier.day} << '.' << int{p.earlier.month} << '.' << p.earlier.year;
    }
}

} // namespace
} // namespace orvel
