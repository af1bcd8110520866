/*
 * Runs commands on the main thread while workers do the link jobs and hand their calls back
 * through windowThread_. waitUntil and runWorker serve those calls in short slices and look for a
 * stop signal in between, which becomes a request to cancel instead of ending the process. The
 * constructor blocks the signals and installs the dialogs and the progress view; open then loads
 * the settings that transfers and reads depend on. signal_ keeps the first signal taken, so later
 * transfers and reads are refused.
 */
#include "ctl/CtlSession.h"

#include "context/Settings.h"
#include "data/DataFiles.h"
#include "link/JobThreads.h"
#include "link/LinkJob.h"
#include "link/ServiceJobs.h"
#include "link/TransferStart.h"
#include "platform/Threads.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace orvel {
namespace {

/// How long the main thread waits for a call before it looks for a stop signal again.
constexpr std::uint32_t kWaitSliceMs = 50;

constexpr std::string_view kMarkerTitle = "Übertragungsfehler";
constexpr std::uint16_t kMarkerHelpId = 5200;

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, signal);
    return set;
}

} // namespace

CtlSession::CtlSession(const CtlOptions& options)
    : options_(options)
    , console_(stderr, ::isatty(STDERR_FILENO) == 1)
    , dialogs_(console_, options.yes, options.force)
    , progress_(context_, console_) {
    // Blocked here, before any worker exists: the workers inherit it, and only the waits of
    // this thread take a stop signal, as a request to cancel.
    const sigset_t signals = stopSignals();
    // stopped depends on this as well: sigtimedwait can only collect signals that are blocked, and
    // an unblocked one would end the process by its default action.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    installUserDialogs(&dialogs_);
    context_.linkWindows.windowThread = &windowThread_;
    if (!options_.quiet)
        context_.linkWindows.progressDialog = &progress_;
}

CtlSession::~CtlSession() {
    // Jobs end first, because they may still use the progress view, the window thread and the
    // dialogs that are taken away below.
    EndJobThreads();
    context_.linkWindows.progressDialog = nullptr;
    context_.linkWindows.windowThread = nullptr;
    windowThread_.stop();
    installUserDialogs(nullptr);
}

void CtlSession::open() {
    OpenSettingsProfile(context_, options_.ini);
    const MissingPortSettings missing = ReadPortSettings(context_);
    if (missing.config)
        context_.ports[kConfigPort].store(DefaultPortConfig(kConfigPort, 1));
    if (missing.charge)
        context_.ports[kChargePort].store(DefaultPortConfig(kChargePort, 2));
    // The stored port number is one less than the option's: 3 is written as 2.
    if (options_.com)
        context_.ports[kConfigPort].setBits(0, PortConfig::kPortMask,
                                            static_cast<std::uint8_t>(*options_.com - 1));
    // Loaded after --com has been applied, so --device is tied to the port number finally in use:
    // with comNumber 3 it sets ORVEL_COM3, replacing a value from the caller's environment.
    const PortConfig port = context_.ports[kConfigPort].load();
    if (options_.device) {
        // The COM mapping looks at the environment first; the tool has no other use for it.
        const std::string variable = "ORVEL_COM" + std::to_string(port.comNumber());
        ::setenv(variable.c_str(), options_.device->c_str(), 1);
    }

    if (ReadWriteMarkers(context_)) {
        auto marked = [](const DataSet& dataSet) {
            return (dataSet.flags & DataSet::kWriteMarker) != 0;
        };
        // The text must contain a line break, since everything from the last one on is cut off
        // below and erase would throw without one.
        std::string text =
            WriteMarkerWarningText(marked(context_.configuration), marked(context_.speedDial),
                                   marked(context_.subscribers));
        // The program goes on to offer reading the data; the tool leaves that to its caller.
        text.erase(text.rfind('\n'));
        RyMessageBox(window(), text, kMarkerTitle, kMarkerHelpId, MB_OK | MB_WARNING);
    }
}

// The zero timeout makes sigtimedwait a mere look at pending signals. Once one has been taken
// signal_ stays set, so each later call returns true without looking again.
bool CtlSession::stopped() {
    if (signal_ == 0) {
        const sigset_t signals = stopSignals();
        const timespec now{0, 0};
        const int signal = sigtimedwait(&signals, nullptr, &now);
        if (signal > 0)
            signal_ = signal;
    }
    return signal_ != 0;
}

// Has a meaning only after stopped has returned true; SIGINT, signal 2, gives CTL_EXIT_SIGNAL_BASE
// + 2.
int CtlSession::stopCode() const {
    return CTL_EXIT_SIGNAL_BASE + signal_;
}

// A stop signal does not end the wait. It sets the cancel bit once, and the loop goes on serving
// calls until done holds, because the job's completion has to run on this thread.
void CtlSession::waitUntil(const std::function<bool()>& done) {
    while (!done()) {
        windowThread_.runOne(kWaitSliceMs);
        if (!cancelled_ && stopped()) {
            context_.linkState.set(LINK_CANCEL_MASK);
            cancelled_ = true;
        }
    }
}

// Calls that work makes to the window thread are served by this loop; a plain join would leave
// them unanswered. stop is called at most once, and the loop still waits for work to return.
void CtlSession::runWorker(const std::function<void()>& work, const std::function<void()>& stop) {
    std::atomic<bool> done{false};
    Thread worker("orvelctl-job", [&] {
        work();
        done = true;
    });
    bool stopAsked = false;
    while (!done) {
        windowThread_.runOne(kWaitSliceMs);
        if (!stopAsked && stopped()) {
            stop();
            stopAsked = true;
        }
    }
    // The worker refers to done and work by reference, so it must have ended before this function
    // returns.
    worker.join();
}

int CtlSession::transfer(std::uint32_t tag) {
    const TransferKind* kind = FindTransfer(tag);
    if (!kind)
        return fail("unbekannte Übertragung");
    if (stopped())
        return stopCode();
    // Shared with the completions, which run on this thread but only while it waits.
    struct Ended {
        std::vector<TransferResult> results;
        bool idle = false;
    };
    // The hook owns a share, so its target stays valid however long the hook is kept.
    auto ended = std::make_shared<Ended>();
    TransferHooks hooks;
    hooks.owner = window();
    hooks.identifyFamily = [this] { return identifyFamily(); };
    hooks.completed = [this, ended](const TransferResult& result) {
        ended->results.push_back(result);
        // One start can lead to several completions. Each result is kept, and the wait ends only
        // when the latest completion reports that no transfer is left.
        ended->idle = CompleteTransfer(context_, result.tag).transfersIdle;
    };
    const bool started = StartTransfer(context_, tag, hooks);
    if (started)
        waitUntil([&ended] { return ended->idle; });
    // Closes the bar line before any message below, also when the start failed.
    progress_.finish();
    // Checked before the results, so a cancelled transfer gives the signal's exit code and not
    // "nicht abgeschlossen".
    if (stopped())
        return stopCode();
    // identifyFamily, reached through the hook, sets familyUnknown_, which tells this cause from
    // other refusals.
    if (!started && familyUnknown_)
        return fail(std::string(kind->title) +
                    " nicht begonnen: Die Version der Anlage wurde nicht gelesen, ihre Familie "
                    "(VIZIVUV oder DEVUZI) ist unbekannt.");
    if (!started)
        return fail(std::string(kind->title) + " nicht begonnen");
    for (const TransferResult& result : ended->results) {
        if (!result.completed)
            return fail(std::string(FindTransfer(result.tag)->title) + " nicht abgeschlossen");
    }
    return CTL_EXIT_OK;
}

// data is left alone when the job was not started, but overwritten once it has ended, even without
// success. Callers must check the result before they use it.
std::uint32_t CtlSession::readItem(std::uint32_t blockType, std::uint32_t length,
                                   std::array<std::uint8_t, LINK_MAX_DATA>& data) {
    if (stopped())
        return SINGLE_BLOCK_CANCELLED;
    auto job = std::make_unique<LinkJob>();
    job->context = &context_;
    job->ownerWindow = window();
    job->tag = blockType;
    job->command = blockType;
    job->parameter = length;
    struct Item {
        bool ended = false;
        std::uint32_t result = SINGLE_BLOCK_FAILED;
        std::array<std::uint8_t, LINK_MAX_DATA> data{};
    };
    auto item = std::make_shared<Item>();
    const bool started = StartSingleBlockJob(
        std::move(job), [item](std::unique_ptr<LinkJob> record, std::uint32_t result) {
            item->result = result;
            item->data = record->data;
            item->ended = true;
        });
    if (!started)
        return SINGLE_BLOCK_FAILED;
    waitUntil([&item] { return item->ended; });
    data = item->data;
    return item->result;
}

// ApplyVersion runs only after a successful read, and a false from it also counts as an unknown
// family.
bool CtlSession::identifyFamily() {
    std::array<std::uint8_t, LINK_MAX_DATA> version{};
    // The job has already asked twice when this fails; a family is never guessed, because it
    // decides the header the file is saved with.
    familyUnknown_ =
        readItem(SERVICE_BLOCK_VERSION, SERVICE_VERSION_LENGTH, version) != SINGLE_BLOCK_OK ||
        !ApplyVersion(context_, std::span(version).first(SERVICE_VERSION_LENGTH));
    return !familyUnknown_;
}

// The new name stays in dataSet even when loading fails.
bool CtlSession::load(DataSet& dataSet, const std::string& name) {
    dataSet.fileName = name;
    const std::uint32_t result = LoadDataSet(window(), dataSet);
    if (result == DS_OK)
        return true;
    if (result == DS_WRONG_SIZE_DECLINED)
        fail("'" + name + "' hat nicht die Länge von " + std::to_string(dataSet.size) +
             " Bytes (--yes lädt sie trotzdem)");
    else
        fail("'" + name + "' wurde nicht geladen");
    return false;
}

bool CtlSession::save(DataSet& dataSet, const std::string& name) {
    dataSet.fileName = name;
    if (SaveDataSet(window(), dataSet) == DS_OK)
        return true;
    fail("'" + name + "' wurde nicht gespeichert");
    return false;
}

// Returns the exit code so that a command can report and leave in one statement; load and save use
// only the message.
int CtlSession::fail(std::string_view text) {
    warn(text);
    return CTL_EXIT_FAILED;
}

void CtlSession::warn(std::string_view text) {
    console_.print("orvelctl: " + std::string(text));
}

// Of the text methods here only this one obeys --quiet; warnings, failures and results still
// appear.
void CtlSession::note(std::string_view text) {
    if (!options_.quiet)
        console_.print(text);
}

// Results go to standard output, apart from the console's messages on standard error, so a pipe
// receives only them.
void CtlSession::out(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (text.empty() || text.back() != '\n')
        std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace orvel
