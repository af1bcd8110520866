// A call list of a million records: loading a record file into the store and its model (time,
// peak memory), and the selection operations and the delete on it. Targets on the development
// machine: load into the model within 1.5 s and 250 MB peak; each selection operation within
// 100 ms; a delete of a tenth of the rows within 1 s.
// The list page itself (offscreen): from its making to the first rows painted, within 2 s and
// 300 MB peak, and a select-all by the view's own gesture. Run these alone
// (--benchmark_filter=BM_Page) for a peak of their own.

#include "RyWinLib/ui/RyWindow.h"
#include "calls/CallListPageCore.h"
#include "calls/RecordFiles.h"
#include "calls/ui/CallListModel.h"
#include "calls/ui/CallListPageWindow.h"
#include "calls/ui/CallListView.h"
#include "context/AppContext.h"
#include "data/ImageFields.h"
#include "pages/PageTable.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace orvel;

// Generates a charge file of synthetic calls once per process and times the list code on it at two
// levels. Most benchmarks drive the page core, store and model directly through LoadedList, whose
// host does the load in the calling thread, so no application or event loop is needed. The page
// benchmarks build the real window and must pump events until rows reach the screen. File writing,
// set-up and teardown are kept out of the timed sections, either before the loop or between
// PauseTiming and ResumeTiming. The selection benchmarks share one loaded list, while the delete
// benchmark makes a new one for each pass because it uses its rows up.
constexpr std::uint32_t kRecords = 1000000;

/// A charge file of n records: one call a minute, 20 subscribers, 5000 numbers.
std::string writeChargeFile(std::uint32_t n) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("orvel-bench-list-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string name = (dir / "million.geb").string();
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    ChargeFileRecord r{};
    for (std::uint32_t j = 0; j < n; ++j) {
        // Every byte not set below stays 0xFF, so the record is refilled on each pass and nothing
        // is left over from the one before.
        r.fill(0xFF);
        StoreLe32(r.data() + ChargeLayout::kAmount, 12 + j % 500);
        StoreLe16(r.data() + ChargeLayout::kSeconds, static_cast<std::uint16_t>(j % 3600));
        const std::uint32_t subscriber = j % 20;
        // Two decimal digits packed into one byte, tens in the high half: subscriber 17 becomes
        // 0x17.
        r[ChargeLayout::kSubscriber] =
            static_cast<std::uint8_t>(subscriber / 10 << 4 | subscriber % 10);
        // The calendar has months of 28 days, so a month is 40320 minutes and a year 483840. The
        // last record, j = 999999, falls on day 23 of month 1 in 1992 at 10:39. The divisors here,
        // in the day and in the year must change together, or the dates stop rising with j.
        r[ChargeLayout::kMonth] = static_cast<std::uint8_t>(1 + j / 40320 % 12);
        r[ChargeLayout::kDay] = static_cast<std::uint8_t>(1 + j / 1440 % 28);
        r[ChargeLayout::kHour] = static_cast<std::uint8_t>(j / 60 % 24);
        r[ChargeLayout::kMinute] = static_cast<std::uint8_t>(j % 60);
        const std::uint32_t number = j % 5000;
        // Four digits after a fixed prefix, two to a byte: number 4321 gives 0x43, 0x21. Leading
        // zeros are kept, so every number has the same length.
        const std::uint8_t packed[] = {
            0x03, 0x01, static_cast<std::uint8_t>(number / 1000 << 4 | number / 100 % 10),
            static_cast<std::uint8_t>(number / 10 % 10 << 4 | number % 10), 0xFF};
        std::copy(std::begin(packed), std::end(packed), r.begin() + ChargeLayout::kNumber);
        StoreLe16(r.data() + ChargeLayout::kYear, static_cast<std::uint16_t>(1990 + j / 483840));
        out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
    }
    return name;
}

// The file is written on the first call and its name reused after that. Benchmarks call this
// before their timed loop so that the writing is not measured.
const std::string& chargeFile() {
    static const std::string name = writeChargeFile(kRecords);
    return name;
}

double peakMemoryBytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes. It is the highest value since the process began and
    // never falls, so a benchmark also reports the peaks of those run before it.
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

/// A page whose jobs run on the calling thread.
class InlineHost final : public CallListHost {
public:
    WindowRef window() const override { return nullptr; }
    OwnerThread* ownerThread() const override { return nullptr; }
    // The load is done inside this call, which is why LoadedList can be checked for its rows as
    // soon as it is constructed.
    void startLoad(CallListPage& page) override { LoadRecordFile(page); }
    void startReader(CallListPage&, AppContext&) override {}
};

/// Every fifth number has a speed-dial name.
class BenchNames final : public SpeedDialNames {
public:
    bool present() const override { return true; }
    std::string nameOf(std::string_view number) const override {
        // The length test comes first and keeps back() from being called on an empty string.
        // Numbers ending in 0 or 5 get a name, for example "Name 03010005".
        return number.size() > 4 && (number.back() - '0') % 5 == 0 ? "Name " + std::string(number)
                                                                   : std::string(number);
    }
};

// The member order matters: core is built from context, host and names, and model from the core's
// store. Each is therefore declared after what it uses and destroyed before it.
struct LoadedList {
    LoadedList()
        : core(CallListKind::CALLS_1000, context, host, &names)
        , model(core.store()) {
        // The name has to be in the context before reload() runs, since the load takes its file
        // from there.
        context.callFileName(CallFileName::ChargeRecordFile) = chargeFile();
        core.reload();
    }
    AppContext context;
    InlineHost host;
    BenchNames names;
    CallListPageCore core;
    CallListModel model;
};

void BM_LoadIntoModel(benchmark::State& state) {
    chargeFile();
    for (auto _ : state) {
        auto list = std::make_unique<LoadedList>();
        if (list->model.rowCount() != static_cast<int>(kRecords))
            state.SkipWithError("not every record arrived");
        // Freeing a million rows is not part of loading, so it happens while the clock is stopped.
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = kRecords;
    state.counters["peak_memory_bytes"] = peakMemoryBytes();
}

// Built on first use and kept until the process ends, so the selection benchmarks pay for one load
// between them. Its memory stays in use during the benchmarks that follow.
LoadedList& sharedList() {
    static LoadedList list;
    return list;
}

void runSelection(benchmark::State& state, std::optional<std::size_t> reference,
                  std::uint32_t code) {
    CallListStore& store = sharedList().core.store();
    for (auto _ : state) {
        // Each pass must start with nothing selected. Otherwise BM_Invert would swing between all
        // rows and none, and BM_SelectAll would select rows already selected. The clearing is
        // inside the timed loop, so a result covers both calls.
        store.applySelection(std::nullopt, SEL_DESELECT);
        store.applySelection(reference, code);
        benchmark::DoNotOptimize(store.selectedCount());
    }
    state.counters["selected"] = static_cast<double>(store.selectedCount());
}

void BM_SelectAll(benchmark::State& state) {
    runSelection(state, std::nullopt, SEL_SELECT);
}
void BM_Invert(benchmark::State& state) {
    runSelection(state, std::nullopt, SEL_INVERT);
}
void BM_SameSubscriber(benchmark::State& state) {
    // Subscribers repeat every 20 records, so whichever one row 7 has, 50,000 rows share it.
    runSelection(state, 7, SEL_SELECT | SEL_SAME_SUBSCRIBER);
}
void BM_SameNumberAsShown(benchmark::State& state) {
    // Numbers repeat every 5000 records, which leaves 200 rows to find among the million.
    runSelection(state, 5, SEL_SELECT | SEL_SAME_NUMBER);
}

void BM_DeleteTenthOfTheRows(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<LoadedList>();
        CallListStore& store = list->core.store();
        // Rows 0, 10, 20 and so on are marked, 100,000 in all. Spread like this, the delete has to
        // close gaps throughout the store instead of cutting out one block.
        for (std::size_t i = 0; i < store.size(); i += 10)
            store.setSelected(i, true);
        state.ResumeTiming();
        // Collecting the marked rows is timed together with removing them.
        const auto selection = store.buildSelection(std::nullopt);
        store.removeRecords(*selection);
        state.PauseTiming();
        if (store.size() != kRecords - kRecords / 10)
            state.SkipWithError("wrong rows removed");
        list.reset();
        state.ResumeTiming();
    }
}

/// The application the page benchmarks show their page in, made once, offscreen unless a
/// platform is asked for.
QApplication& application() {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static and made before it.
    static int argc = 1;
    static char name[] = "bench_call_list";
    static char* argv[] = {name, nullptr};
    // Qt picks its platform plugin while the application is constructed, so the variable must be
    // set before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    static RyQtWindowSystem windows;
    return app;
}

/// Counts the paints of a widget that show rows.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(CallListPageWindow& page)
        : page_(page) {}
    bool painted = false;

protected:
    // Paints of the still empty list are ignored. The filter sees the event before the viewport
    // handles it, but showLoadedPage looks at the flag only after processEvents has returned, when
    // that paint is finished. The base class result lets the event go on to the viewport.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && page_.model().rowCount() > 0)
            painted = true;
        return QObject::eventFilter(watched, event);
    }

private:
    CallListPageWindow& page_;
};

/// A page over the million-record file, shown, with its rows painted. False when the rows did
/// not come within a minute.
bool showLoadedPage(AppContext& context, std::unique_ptr<CallListPageWindow>& page) {
    context.callFileName(CallFileName::ChargeRecordFile) = chargeFile();
    page = std::make_unique<CallListPageWindow>(context, CallListKind::CALLS_1000,
                                                PAGE_CHARGES_1000, CallListPrint{});
    PaintWatch watch(*page);
    // A scroll area paints its contents on its viewport, so the filter goes there, and before
    // show() so that no paint is missed.
    page->view()->viewport()->installEventFilter(&watch);
    page->resize(900, 600);
    page->show();
    QElapsedTimer limit;
    limit.start();
    // The wait has to run the event loop, since the paint arrives through it. The 10 ms limit lets
    // the flag and the timeout be checked regularly.
    while (!watch.painted && limit.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The page outlives watch, which is local to this function.
    page->view()->viewport()->removeEventFilter(&watch);
    return watch.painted;
}

void BM_PageFirstPaint(benchmark::State& state) {
    application();
    chargeFile();
    for (auto _ : state) {
        auto context = std::make_unique<AppContext>();
        std::unique_ptr<CallListPageWindow> page;
        if (!showLoadedPage(*context, page))
            state.SkipWithError("the rows were not painted");
        state.PauseTiming();
        if (page->model().rowCount() != static_cast<int>(kRecords))
            state.SkipWithError("not every record arrived");
        // The page was made with a reference to the context, so it has to go first.
        page.reset();
        context.reset();
        state.ResumeTiming();
    }
    state.counters["peak_memory_bytes"] = peakMemoryBytes();
}

void BM_PageSelectAll(benchmark::State& state) {
    application();
    AppContext context;
    std::unique_ptr<CallListPageWindow> page;
    // Loading and the first paint happen before the loop, so only the selecting is timed.
    if (!showLoadedPage(context, page)) {
        state.SkipWithError("the rows were not painted");
        return;
    }
    CallListView* view = page->view();
    for (auto _ : state) {
        view->selectAll();
        state.PauseTiming();
        if (page->core().store().selectedCount() != kRecords)
            state.SkipWithError("not every row selected");
        // Cleared off the clock, so that every pass selects from an empty selection.
        view->clearSelection();
        state.ResumeTiming();
    }
    state.counters["peak_memory_bytes"] = peakMemoryBytes();
}

BENCHMARK(BM_LoadIntoModel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Invert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameSubscriber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameNumberAsShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteTenthOfTheRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PageFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PageSelectAll)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
