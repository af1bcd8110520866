// Reports and exports of a record file of a million logged calls, as "orvelctl report" and
// "orvelctl export --format csv" make them: the file read, grouped and written out. Each run
// includes reading the file, so the times are what a user waits for.

#include "calls/CallExport.h"
#include "calls/CallReports.h"
#include "platform/File.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace orvel;

// Writes a file of synthetic logged calls and times two complete ways through it. One reads the
// rows, groups them into a report and formats that as CSV text in memory. The other reads the
// rows, turns them into a selection and streams it as CSV into a file. Both write their input
// before the timed loop and remove the directory at the end, so each run starts with a fresh file.
constexpr std::uint32_t kMillion = 1000000;

/// A logged-calls file of count calls: 40 subscribers, 2000 numbers, a call every few minutes
/// over about a year.
std::string writeCallsFile(const std::filesystem::path& dir, std::uint32_t count) {
    const std::string name = (dir / "gespraeche.dat").string();
    std::ofstream out(name, std::ios::binary);
    for (std::uint32_t i = 0; i < count; ++i) {
        CallEntry e;
        e.marker = CallEntry::kCapturedMarker;
        e.type = "GVK"[i % 3];
        e.subscriber = 10 + i % 40;
        // Twelve calls cover seven minutes, so the million spans 583,333 minutes. A year here is
        // 12 months of 28 days, or 483,840 minutes, and the year field stays at 97. Later calls
        // therefore start again in January, and there are at most 336 different days to group by.
        const std::uint32_t minute = i * 7 / 12;
        e.minute = static_cast<std::uint16_t>(minute % 60);
        e.hour = static_cast<std::uint16_t>(minute / 60 % 24);
        e.day = static_cast<std::uint16_t>(1 + minute / 1440 % 28);
        e.month = static_cast<std::uint16_t>(1 + minute / (1440 * 28) % 12);
        e.year = 97;
        // Starting from 100000 keeps all numbers at ten digits, from 0301100000 to 0301101999.
        e.setNumberText("0301" + std::to_string(100000 + i % 2000));
        e.value = 1 + i % 9;
        e.amount = 12 * e.value;
        const auto bytes = e.toBytes();
        out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    return name;
}

std::filesystem::path benchDir() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("orvel-bench-reports-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

void BM_ReportMillionRecords(benchmark::State& state) {
    // The argument given at registration is the grouping, so one function serves all four runs.
    const auto grouping = static_cast<ReportGrouping>(state.range(0));
    const auto dir = benchDir();
    const std::string name = writeCallsFile(dir, kMillion);
    std::size_t groups = 0;
    for (auto _ : state) {
        std::vector<CallListRow> rows;
        if (ReadRecordRows(name, CallListKind::CALLS_LOG, rows) != NO_ERROR)
            state.SkipWithError("the file was not read");
        const CallReport report = BuildCallReport(CallListKind::CALLS_LOG, rows, grouping);
        const std::string text = FormatReportCsv(report);
        // Keeps the compiler from dropping the formatting, whose result is not used otherwise.
        benchmark::DoNotOptimize(text.data());
        // Kept for the counter after the loop. The data holds 40 subscribers, 2000 numbers and 3
        // types to compare it with.
        groups = report.groups.size();
    }
    state.counters["records"] = kMillion;
    state.counters["groups"] = static_cast<double>(groups);
    std::filesystem::remove_all(dir);
}

void BM_CsvExportMillionRecords(benchmark::State& state) {
    const auto dir = benchDir();
    const std::string name = writeCallsFile(dir, kMillion);
    const std::string csv = (dir / "gespraeche.csv").string();
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        std::vector<CallListRow> rows;
        if (ReadRecordRows(name, CallListKind::CALLS_LOG, rows) != NO_ERROR)
            state.SkipWithError("the file was not read");
        // The rows are moved because they are not needed again, which avoids a second copy of a
        // million of them.
        const RecordSelection selection = SelectionOfRows(std::move(rows), nullptr);
        File out;
        // Replace makes each pass write the whole file anew instead of adding to the last one.
        if (out.open(csv, {.access = FileAccess::Write, .action = FileAction::Replace}) != NO_ERROR)
            state.SkipWithError("the CSV file was not opened");
        // Reset on each pass, so the counter gives the size of one export and not the sum of all
        // three.
        bytes = 0;
        // The table arrives in pieces, each written as it comes, so the whole text is never held
        // here. A failed write is reported back as false.
        WriteCsvTable(CallListKind::CALLS_LOG, selection, [&](std::string_view piece) {
            std::size_t written = 0;
            bytes += piece.size();
            return out.write(
                       std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()),
                       written) == NO_ERROR;
        });
        // Closing is inside the timed part, as it belongs to producing the file.
        out.close();
    }
    state.counters["records"] = kMillion;
    state.counters["csv_bytes"] = static_cast<double>(bytes);
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_ReportMillionRecords)
    ->Arg(static_cast<int>(ReportGrouping::Subscriber))
    ->Arg(static_cast<int>(ReportGrouping::Day))
    ->Arg(static_cast<int>(ReportGrouping::Number))
    ->Arg(static_cast<int>(ReportGrouping::Type))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_CsvExportMillionRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
