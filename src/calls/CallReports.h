#pragma once
// Reports over call records: counts, units, amounts and durations per subscriber, day, month,
// number or call type, with totals, as text, CSV or JSON; and the figures of the statistics
// window. Only rows with a possible date count, as in a list's sums.

#include "calls/CallNames.h"
#include "calls/CallRows.h"

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

enum class ReportGrouping : std::uint8_t { Subscriber, Day, Month, Number, Type };

/// "subscriber", "day", "month", "number", "type".
std::optional<ReportGrouping> ParseReportGrouping(std::string_view name);

struct ReportDate {
    std::uint16_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    friend auto operator<=>(const ReportDate&, const ReportDate&) = default;
};

/// "JJJJ-MM-TT" or "TT.MM.JJJJ"; nothing for another form or an impossible date.
std::optional<ReportDate> ParseReportDate(std::string_view text);
/// The date of a row with a possible date, with its full year.
std::optional<ReportDate> RowDate(const CallListRow& row);

struct ReportFilter {
    /// Inclusive bounds.
    std::optional<ReportDate> from;
    std::optional<ReportDate> to;
    /// 0-99.
    std::optional<std::uint8_t> subscriber;

    /// Whether the row counts: a possible date within the bounds, of the subscriber.
    bool accepts(const CallListRow& row) const;
};

struct ReportSums {
    std::uint64_t calls = 0;
    /// Logged calls only.
    std::uint64_t units = 0;
    /// Charge store only.
    std::uint64_t seconds = 0;
    /// Pfennig; logged calls and charge store.
    std::uint64_t amount = 0;

    void add(CallListKind kind, const CallListRow& row);
    friend bool operator==(const ReportSums&, const ReportSums&) = default;
};

struct ReportGroup {
    /// What the group is shown as: "12", "AVA", "2026-04-03", "2026-04", a number, "G" (a store
    /// record without a type is "-").
    std::string label;
    /// Number grouping with names: the speed-dial name of the number, empty without one.
    std::string name;
    ReportSums sums;
};

struct CallReport {
    CallListKind kind = CallListKind::CALLS_LOG;
    ReportGrouping grouping = ReportGrouping::Subscriber;
    /// Whether names were looked up (a name column).
    bool withNames = false;
    /// In the order of their labels (subscribers by number, "???" and "AVA" last).
    std::vector<ReportGroup> groups;
    ReportSums total;
};

/// The report over the rows the filter accepts; names may be nullptr.
CallReport BuildCallReport(CallListKind kind, std::span<const CallListRow> rows,
                           ReportGrouping grouping, const ReportFilter& filter = {},
                           const SpeedDialNames* names = nullptr);

/// A table with a header line and a line "Summe"; amounts in DM, durations as h:mm:ss.
std::string FormatReportText(const CallReport& report);
/// CSV with a header row and a last row "Summe"; amounts in Pfennig, durations in seconds.
std::string FormatReportCsv(const CallReport& report);
/// {"liste", "gruppierung", "gruppen": [...], "summe": {...}}; amounts in Pfennig, durations in
/// seconds.
std::string FormatReportJson(const CallReport& report);

/// The figures of the statistics window.
struct CallStatistics {
    struct Bar {
        std::string label;
        std::uint64_t value = 0;
    };
    struct TopNumber {
        std::string number;
        /// The speed-dial name, empty without one.
        std::string name;
        std::uint64_t calls = 0;
        std::uint64_t amount = 0;
    };
    /// The first and the last day with a call; none without calls.
    std::optional<ReportDate> first;
    std::optional<ReportDate> last;
    ReportSums total;
    /// Pfennig per subscriber, in subscriber order; the incoming calls, which cost nothing,
    /// count calls.
    std::vector<Bar> perSubscriber;
    /// Calls per day ("TT.MM.JJJJ") from first to last, days without calls included (as 0) as
    /// long as the period has at most kMaxChartDays days; a longer one (a damaged file) shows only
    /// the days with calls.
    std::vector<Bar> callsPerDay;
    std::array<std::uint64_t, 24> callsPerHour{};
    /// The most called numbers, most calls first (equal counts by number).
    std::vector<TopNumber> topNumbers;
};

inline constexpr std::size_t kTopNumberCount = 10;
inline constexpr std::size_t kMaxChartDays = 1000;

/// The figures of rows (the names of selection.names when given, through nameIds).
CallStatistics BuildCallStatistics(CallListKind kind, const RecordSelection& selection,
                                   std::size_t topCount = kTopNumberCount);

/// "TT.MM.JJJJ".
std::string GermanDateText(const ReportDate& date);

} // namespace orvel
