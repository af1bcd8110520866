/*
 * Sums call-list rows into grouped reports and chart statistics, and writes reports as text, CSV
 * or JSON. BuildCallReport drops rows the filter refuses, collects the rest by a key per group and
 * labels each group from the first row it met; the three format functions then read just the
 * finished report. BuildCallStatistics goes over a selection once and derives its series from the
 * maps filled there. Rows without a valid date count in neither. The kind passed along decides
 * which sums exist and what a row's value means, so it must be the kind the rows came from.
 */
#include "calls/CallReports.h"

#include "calls/CallExport.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <unordered_map>

namespace orvel {
namespace {

// The fields are zero-padded and run from year to day, so these labels sort as text in the order
// of their dates.
std::string isoDate(const ReportDate& date, bool withDay) {
    char text[16];
    if (withDay)
        std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{date.year},
                      unsigned{date.month}, unsigned{date.day});
    else
        std::snprintf(text, sizeof text, "%04u-%02u", unsigned{date.year}, unsigned{date.month});
    return text;
}

// The calendar check knows the month lengths: 31 April is refused, and 29 February passes in leap
// years alone.
bool possible(unsigned year, unsigned month, unsigned day) {
    using namespace std::chrono;
    return year_month_day{std::chrono::year(static_cast<int>(year)), std::chrono::month(month),
                          std::chrono::day(day)}
        .ok();
}

// Plain digits are accepted, with no sign or blank. The limit of four keeps the value at 9999 or
// below, so the sum cannot overflow.
std::optional<unsigned> number(std::string_view text) {
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

const char* groupTitle(ReportGrouping grouping) {
    switch (grouping) {
    case ReportGrouping::Subscriber:
        return "Teilnehmer";
    case ReportGrouping::Day:
        return "Tag";
    case ReportGrouping::Month:
        return "Monat";
    case ReportGrouping::Number:
        return "Rufnummer";
    default:
        return "Typ";
    }
}

const char* groupingName(ReportGrouping grouping) {
    switch (grouping) {
    case ReportGrouping::Subscriber:
        return "teilnehmer";
    case ReportGrouping::Day:
        return "tag";
    case ReportGrouping::Month:
        return "monat";
    case ReportGrouping::Number:
        return "rufnummer";
    default:
        return "typ";
    }
}

// Declared ahead because numericKey takes the key of a record type from its label.
std::string labelOf(CallListKind kind, ReportGrouping grouping, const CallListRow& row);

/// The order key of a row's group, in the order of the labels (subscribers by number); the
/// number grouping keys by text instead.
std::uint64_t numericKey(CallListKind kind, ReportGrouping grouping, const CallListRow& row) {
    switch (grouping) {
    case ReportGrouping::Subscriber:
        return row.subscriber;
    case ReportGrouping::Day:
        // Each part has its own decimal places, so keys order like dates: year 2024, month 3 and
        // day 5 give 20240305. The ull factors make the sum 64 bits wide.
        return FullYear(row.year) * 10000ull + row.month * 100ull + row.day;
    case ReportGrouping::Month:
        return FullYear(row.year) * 100ull + row.month;
    default:
        // The type is keyed by the first character of its label, which therefore must not be
        // empty; labels beginning with the same character would fall into one group.
        return static_cast<unsigned char>(labelOf(kind, grouping, row).front());
    }
}

std::string labelOf(CallListKind kind, ReportGrouping grouping, const CallListRow& row) {
    switch (grouping) {
    case ReportGrouping::Subscriber:
        return SubscriberTextOf(row);
    case ReportGrouping::Day:
        // The date is taken without a test. That holds because BuildCallReport labels just rows
        // that ReportFilter::accepts let through, and it refuses rows without a date.
        return isoDate(*RowDate(row), true);
    case ReportGrouping::Month:
        return isoDate(*RowDate(row), false);
    case ReportGrouping::Number:
        return NumberTextOf(row);
    default:
        return RecordTypeText(kind, row);
    }
}

/// The name shown beside a number: empty when the speed-dial data have none for it.
std::string nameBeside(const SpeedDialNames& names, const CallListRow& row) {
    if (!row.takesName())
        return {};
    // The source returns the number itself when it has no name for it, so an equal text means no
    // name.
    std::string name = names.nameOf(row.numberDigits());
    return name == row.numberDigits() ? std::string() : name;
}

void appendLeft(std::string& out, std::string_view text, std::size_t width) {
    // Counts characters of UTF-8 text by skipping continuation bytes (10xxxxxx). "Müller" has 7
    // bytes but 6 characters, so at width 16 it gets 10 blanks. A text wider than the column is
    // kept whole and shifts the rest of its line.
    std::size_t characters = 0;
    for (const char c : text)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    out.append(text);
    if (characters < width)
        out.append(width - characters, ' ');
}

// Titles and the values of metricTexts are matched by position alone, so both must test the same
// conditions in the same order. The machine form names the unit in the title because its values
// are bare numbers.
std::vector<std::string> metricTitles(CallListKind kind, bool machine) {
    std::vector<std::string> titles{"Anzahl"};
    if (KindHasUnits(kind))
        titles.emplace_back("Einheiten");
    if (KindHasDuration(kind))
        titles.emplace_back(machine ? "Dauer (s)" : "Dauer");
    if (KindHasAmount(kind))
        titles.emplace_back(machine ? "Betrag (Pfennig)" : "Betrag");
    return titles;
}

std::vector<std::string> metricTexts(CallListKind kind, const ReportSums& sums, bool machine) {
    std::vector<std::string> texts{std::to_string(sums.calls)};
    if (KindHasUnits(kind))
        texts.push_back(std::to_string(sums.units));
    if (KindHasDuration(kind)) {
        std::string duration = DurationSumText(sums.seconds);
        // The leading blanks are removed so that the column width alone sets the alignment.
        duration.erase(0, duration.find_first_not_of(' '));
        texts.push_back(machine ? std::to_string(sums.seconds) : duration);
    }
    if (KindHasAmount(kind))
        texts.push_back(machine ? std::to_string(sums.amount) : AmountSumText(sums.amount));
    return texts;
}

// The values stay numbers, in the raw units their keys name. The ordered object keeps the keys in
// the order they are added.
nlohmann::ordered_json sumsJson(CallListKind kind, const ReportSums& sums) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["anzahl"] = sums.calls;
    if (KindHasUnits(kind))
        out["einheiten"] = sums.units;
    if (KindHasDuration(kind))
        out["dauer_s"] = sums.seconds;
    if (KindHasAmount(kind))
        out["betrag_pfennig"] = sums.amount;
    return out;
}

// Counts days from the system clock's epoch, so neighbouring dates differ by 1 across month and
// year ends too. The date must exist in the calendar.
std::int64_t dayNumber(const ReportDate& date) {
    using namespace std::chrono;
    return sys_days{year_month_day{std::chrono::year(date.year), std::chrono::month(date.month),
                                   std::chrono::day(date.day)}}
        .time_since_epoch()
        .count();
}

// The inverse of dayNumber; BuildCallStatistics steps through numbers and turns them back into
// dates here.
ReportDate dateOfDayNumber(std::int64_t number) {
    using namespace std::chrono;
    const year_month_day ymd{sys_days{days{number}}};
    return {static_cast<std::uint16_t>(static_cast<int>(ymd.year())),
            static_cast<std::uint8_t>(static_cast<unsigned>(ymd.month())),
            static_cast<std::uint8_t>(static_cast<unsigned>(ymd.day()))};
}

} // namespace

// The match is exact, including case. These English names are input; groupingName supplies the
// German ones written to JSON, which are not accepted here.
std::optional<ReportGrouping> ParseReportGrouping(std::string_view name) {
    if (name == "subscriber")
        return ReportGrouping::Subscriber;
    if (name == "day")
        return ReportGrouping::Day;
    if (name == "month")
        return ReportGrouping::Month;
    if (name == "number")
        return ReportGrouping::Number;
    if (name == "type")
        return ReportGrouping::Type;
    return std::nullopt;
}

// Takes year-month-day with fixed widths, or day.month.year, where day and month may have a single
// digit. In "5.3.2024" the dots are at 1 and 3, which leaves 8 - 3 - 1 = 4 characters for the
// year.
std::optional<ReportDate> ParseReportDate(std::string_view text) {
    std::optional<unsigned> year, month, day;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        year = number(text.substr(0, 4));
        month = number(text.substr(5, 2));
        day = number(text.substr(8, 2));
    } else if (const auto dot = text.find('.'); dot != std::string_view::npos) {
        const auto second = text.find('.', dot + 1);
        // A short year such as in "5.3.24" is refused rather than assigned to a century.
        if (second == std::string_view::npos || text.size() - second - 1 != 4)
            return std::nullopt;
        day = number(text.substr(0, dot));
        month = number(text.substr(dot + 1, second - dot - 1));
        year = number(text.substr(second + 1));
    }
    // Text in neither form leaves all three values empty and ends here. The emptiness tests must
    // come first, since the later ones read the values.
    if (!year || !month || !day || *year < 1900 || !possible(*year, *month, *day))
        return std::nullopt;
    return ReportDate{static_cast<std::uint16_t>(*year), static_cast<std::uint8_t>(*month),
                      static_cast<std::uint8_t>(*day)};
}

std::optional<ReportDate> RowDate(const CallListRow& row) {
    if (!row.valid())
        return std::nullopt;
    return ReportDate{FullYear(row.year), row.month, row.day};
}

bool ReportFilter::accepts(const CallListRow& row) const {
    // A row without a valid date is refused even when the filter sets no limits.
    const std::optional<ReportDate> date = RowDate(row);
    if (!date)
        return false;
    // Both limits belong to the range, so equal from and to select a single day. An unset limit
    // leaves that side open.
    if ((from && *date < *from) || (to && *date > *to))
        return false;
    return !subscriber || row.subscriber == *subscriber;
}

void ReportSums::add(CallListKind kind, const CallListRow& row) {
    ++calls;
    // The same field feeds two sums: units or seconds, depending on the kind.
    if (KindHasUnits(kind))
        units += row.value;
    if (KindHasDuration(kind))
        seconds += row.value;
    if (KindHasAmount(kind))
        amount += row.amount;
}

CallReport BuildCallReport(CallListKind kind, std::span<const CallListRow> rows,
                           ReportGrouping grouping, const ReportFilter& filter,
                           const SpeedDialNames* names) {
    CallReport report;
    report.kind = kind;
    report.grouping = grouping;
    // From here on withNames also stands for a usable source: names is dereferenced below just
    // where it is set.
    report.withNames = grouping == ReportGrouping::Number && names && names->present();
    // Each group keeps the first row it saw, for its label; the rows are many, the groups few.
    struct Entry {
        // Points into the caller's rows, which have to stay in place until the labels are made.
        // The report itself holds copies.
        const CallListRow* first;
        ReportSums sums;
    };
    if (grouping == ReportGrouping::Number) {
        std::unordered_map<std::string, Entry> byNumber;
        std::string key;
        for (const CallListRow& row : rows) {
            if (!filter.accepts(row))
                continue;
            // The kind of number leads the key, so rows with equal digits but different kinds stay
            // in separate groups.
            key.assign(1, static_cast<char>(row.numberKind));
            key.append(row.numberDigits());
            // An existing entry is left as it is, so the first row stays the one that gives the
            // label; the sums are added in either case.
            auto [entry, added] = byNumber.try_emplace(key, Entry{&row, {}});
            entry->second.sums.add(kind, row);
            report.total.add(kind, row);
        }
        for (const auto& [unused, entry] : byNumber) {
            ReportGroup group{labelOf(kind, grouping, *entry.first), {}, entry.sums};
            if (report.withNames)
                group.name = nameBeside(*names, *entry.first);
            report.groups.push_back(std::move(group));
        }
        // The hash map has no useful order. Labels compare as text, so "10" comes before "9".
        std::sort(report.groups.begin(), report.groups.end(),
                  [](const ReportGroup& a, const ReportGroup& b) { return a.label < b.label; });
        return report;
    }
    // This map iterates by ascending key, so the groups come out in order without a sort.
    std::map<std::uint64_t, Entry> byKey;
    for (const CallListRow& row : rows) {
        if (!filter.accepts(row))
            continue;
        auto [entry, added] = byKey.try_emplace(numericKey(kind, grouping, row), Entry{&row, {}});
        entry->second.sums.add(kind, row);
        report.total.add(kind, row);
    }
    for (const auto& [unused, entry] : byKey)
        report.groups.push_back({labelOf(kind, grouping, *entry.first), {}, entry.sums});
    return report;
}

std::string FormatReportText(const CallReport& report) {
    const std::vector<std::string> titles = metricTitles(report.kind, false);
    constexpr std::size_t kGroupWidth = 16;
    constexpr std::size_t kNameWidth = 24;
    constexpr std::size_t kMetricWidth = 12;
    std::string out;
    const auto line = [&](std::string_view group, std::string_view name,
                          const std::vector<std::string>& metrics) {
        appendLeft(out, group, kGroupWidth);
        if (report.withNames)
            appendLeft(out, name, kNameWidth);
        for (const std::string& metric : metrics)
            AppendPadded(out, metric, kMetricWidth);
        // The search covers the whole output but stops at the newline of the line before, so just
        // this line loses its trailing blanks.
        out.erase(out.find_last_not_of(' ') + 1);
        out += '\n';
    };
    line(groupTitle(report.grouping), "Name", titles);
    for (const ReportGroup& group : report.groups)
        line(group.label, group.name, metricTexts(report.kind, group.sums, false));
    line("Summe", "", metricTexts(report.kind, report.total, false));
    return out;
}

std::string FormatReportCsv(const CallReport& report) {
    std::string out;
    std::vector<std::string> fields{groupTitle(report.grouping)};
    if (report.withNames)
        fields.emplace_back("Name");
    for (std::string& title : metricTitles(report.kind, true))
        fields.push_back(std::move(title));
    AppendCsvLine(out, fields);
    const auto row = [&](const std::string& label, const std::string& name,
                         const ReportSums& sums) {
        // The list is reused and starts afresh with each line. The name field has to follow
        // withNames as in the heading, or the values would move under the wrong titles.
        fields = {label};
        if (report.withNames)
            fields.push_back(name);
        for (std::string& text : metricTexts(report.kind, sums, true))
            fields.push_back(std::move(text));
        AppendCsvLine(out, fields);
    };
    for (const ReportGroup& group : report.groups)
        row(group.label, group.name, group.sums);
    row("Summe", "", report.total);
    return out;
}

std::string FormatReportJson(const CallReport& report) {
    using json = nlohmann::ordered_json;
    json out = json::object();
    out["liste"] = std::string(ListKindTitle(report.kind));
    out["gruppierung"] = groupingName(report.grouping);
    json groups = json::array();
    for (const ReportGroup& group : report.groups) {
        json item = json::object();
        item["gruppe"] = group.label;
        if (report.withNames)
            item["name"] = group.name;
        // Merges the sums into the group's own object, beside its label and name, instead of
        // nesting them.
        item.update(sumsJson(report.kind, group.sums));
        groups.push_back(std::move(item));
    }
    out["gruppen"] = std::move(groups);
    out["summe"] = sumsJson(report.kind, report.total);
    // Labels can carry bytes that are not valid UTF-8. The replace handler writes a substitute
    // character for them, where the default one would throw.
    return out.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

CallStatistics BuildCallStatistics(CallListKind kind, const RecordSelection& selection,
                                   std::size_t topCount) {
    CallStatistics stats;
    std::map<std::uint8_t, std::uint64_t> perSubscriber;
    std::map<std::int64_t, std::uint64_t> perDay;
    struct NumberSums {
        // An index instead of a pointer, because shownName asks for the row by its position in the
        // selection.
        std::size_t row;
        std::uint64_t calls = 0;
        std::uint64_t amount = 0;
    };
    std::unordered_map<std::string, NumberSums> perNumber;
    std::string key;
    for (std::size_t i = 0; i < selection.rows.size(); ++i) {
        const CallListRow& row = selection.rows[i];
        const std::optional<ReportDate> date = RowDate(row);
        if (!date)
            continue;
        stats.total.add(kind, row);
        if (!stats.first || *date < *stats.first)
            stats.first = date;
        if (!stats.last || *date > *stats.last)
            stats.last = date;
        // For kinds with amounts this series adds up money, for the others it counts calls.
        perSubscriber[row.subscriber] += KindHasAmount(kind) ? row.amount : 1;
        ++perDay[dayNumber(*date)];
        // The remainder keeps the index from 0 to 23 whatever hour the row holds; an hour of 24
        // would count as 0.
        ++stats.callsPerHour[row.hour % 24];
        // The same key as in BuildCallReport, so both tell numbers apart alike.
        key.assign(1, static_cast<char>(row.numberKind));
        key.append(row.numberDigits());
        NumberSums& sums = perNumber.try_emplace(key, NumberSums{i}).first->second;
        ++sums.calls;
        sums.amount += row.amount;
    }
    for (const auto& [subscriber, value] : perSubscriber) {
        // An otherwise empty row carries the subscriber, so the chart uses the same label function
        // as the reports.
        CallListRow row;
        row.subscriber = subscriber;
        stats.perSubscriber.push_back({SubscriberTextOf(row), value});
    }
    if (!perDay.empty()) {
        const std::int64_t first = perDay.begin()->first;
        const std::int64_t last = perDay.rbegin()->first;
        // The difference is one less than the days covered: days 10 to 12 differ by 2 and give 3
        // entries. A range of exactly kMaxChartDays days is therefore still filled without gaps.
        if (static_cast<std::uint64_t>(last - first) < kMaxChartDays) {
            for (std::int64_t day = first; day <= last; ++day) {
                const auto found = perDay.find(day);
                // Days without calls get an entry of 0, so the series shows the pauses at their
                // true length.
                stats.callsPerDay.push_back({GermanDateText(dateOfDayNumber(day)),
                                             found == perDay.end() ? 0 : found->second});
            }
        } else {
            // Over a longer range just the days with calls are listed, so neighbouring entries may
            // lie far apart. This bounds the series by the days that occur, even if one stray date
            // stretches the range.
            for (const auto& [day, calls] : perDay)
                stats.callsPerDay.push_back({GermanDateText(dateOfDayNumber(day)), calls});
        }
    }
    for (const auto& [unused, sums] : perNumber) {
        const CallListRow& row = selection.rows[sums.row];
        CallStatistics::TopNumber top{NumberTextOf(row), {}, sums.calls, sums.amount};
        // A shown text equal to the number is no name, and top.name then stays empty.
        if (const std::optional<std::string_view> name = selection.shownName(sums.row);
            name && *name != top.number)
            top.name = std::string(*name);
        stats.topNumbers.push_back(std::move(top));
    }
    // Equal counts are ordered by number text. Without that the hash map's order would decide
    // which of them stay within topCount.
    std::sort(stats.topNumbers.begin(), stats.topNumbers.end(), [](const auto& a, const auto& b) {
        return a.calls != b.calls ? a.calls > b.calls : a.number < b.number;
    });
    // Cut after sorting, so the numbers with the most calls remain. A list shorter than topCount
    // is not padded.
    if (stats.topNumbers.size() > topCount)
        stats.topNumbers.resize(topCount);
    return stats;
}

std::string GermanDateText(const ReportDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u.%02u.%04u", unsigned{date.day}, unsigned{date.month},
                  unsigned{date.year});
    return text;
}

} // namespace orvel
