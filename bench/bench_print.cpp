// Printing a call list of 100,000 rows into a PDF file: the time from the first row to the
// closed file, the pages and the peak memory. The rows are laid out page by page, so the memory
// should not grow with the rows. Runs offscreen unless a platform is given.

#include "calls/ui/PrintDialog.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace orvel;

// Builds a selection of synthetic rows once and prints it to a PDF through the same print job the
// dialog code provides. Each pass makes its own printer and painter, runs the job, closes the file
// and then lays the list out again to count its pages, all within the timed loop. The program has
// its own main because a Qt application object must exist before any benchmark runs.
constexpr std::uint32_t kRows = 100000;

double peakMemoryBytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux reports the peak in kilobytes, and it covers the whole process, including the building
    // of the rows.
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

std::unique_ptr<RecordSelection> rows() {
    auto selection = std::make_unique<RecordSelection>();
    selection->fileName = "/daten/anlage/gebuehren.geb";
    selection->rows.reserve(kRows);
    for (std::uint32_t i = 0; i < kRows; ++i) {
        CallEntry e;
        e.subscriber = 10 + i % 20;
        e.minute = static_cast<std::uint16_t>(i % 60);
        e.hour = static_cast<std::uint16_t>(i / 60 % 24);
        e.day = 1 + i % 28;
        e.month = 1 + i % 12;
        e.year = 1997;
        e.recordNumber = i;
        const std::string number = "0301" + std::to_string(i % 5000);
        // The extra byte copies the terminating zero. The counter is not padded, so texts run from
        // "03010" to "03014999", and the field needs room for nine bytes.
        std::memcpy(e.number.data(), number.c_str(), number.size() + 1);
        e.value = i % 3600;
        e.amount = 12 + i % 500;
        selection->rows.push_back(MakeListRow(e));
    }
    return selection;
}

void BM_CallListIntoPdf(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("orvel-bench-print-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "gespraeche.pdf").string();
    PrintJob job;
    // The job owns the rows through its request and is reused by each pass, so building them is
    // not timed.
    job.request = PrintRequest::calls(rows(), CallListKind::CALLS_1000);
    std::uint64_t pages = 0;
    for (auto _ : state) {
        job.printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        job.printer->setOutputFormat(QPrinter::PdfFormat);
        job.printer->setOutputFileName(QString::fromStdString(file));
        job.painter = std::make_unique<QPainter>();
        if (!job.painter->begin(job.printer.get())) {
            state.SkipWithError("the PDF file cannot be written");
            break;
        }
        RunPrintJob(job);
        // Has to be read while the printer still exists, because the page count below needs the
        // same area.
        const QRectF area = job.printer->pageRect(QPrinter::Millimeter);
        // The painter goes before the printer it draws on. Ending it completes the document, so
        // the file is whole by the time its size is read.
        job.painter.reset();
        job.printer.reset();
        pages = 0;
        const std::atomic<bool> cancel{false};
        // Millimetres become hundredths, so a width of 190 mm is passed as 19000. The callback
        // only counts: its comma expression adds one and returns true.
        LayoutCallList(CallListKind::CALLS_1000, *job.request.selection,
                       {static_cast<std::int32_t>(area.width() * 100),
                        static_cast<std::int32_t>(area.height() * 100)},
                       cancel, [&pages](const PrintPage&) { return ++pages, true; });
    }
    state.counters["rows"] = kRows;
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
    state.counters["peak_memory_bytes"] = peakMemoryBytes();
    std::filesystem::remove_all(dir);
}

} // namespace

BENCHMARK(BM_CallListIntoPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    // Must come before the application is constructed, which is when Qt chooses its platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes its own options out of argc and argv here, so the benchmark library then parses
    // what remains.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
