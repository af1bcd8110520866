#pragma once
// A program's link against the simulated exchange: a context whose COM1 is the simulator's
// configuration line, a window thread that runs the completions as the exchange page would, a
// progress dialog that keeps every text, scripted dialogs and a profile of its own.

#include "context/AppContext.h"
#include "link/JobThreads.h"
#include "link/LinkWindows.h"
#include "link/TransferStart.h"
#include "support/PageTransfer.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include "LinkTestPeer.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvel::test {

/// Keeps the progress texts; onText runs on the window thread for each line.
class RecordingProgress final : public ProgressView {
public:
    void showProgressText(const std::string& text, bool isTitle) override {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard lock(mutex_);
            (isTitle ? titles_ : lines_).push_back(text);
            hook = onText;
        }
        if (hook && !isTitle)
            hook(text);
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> titles() const {
        std::lock_guard lock(mutex_);
        return titles_;
    }
    /// The lines that name blocks, without the port and session steps.
    std::vector<std::string> blockLines() const {
        std::vector<std::string> blocks;
        for (const std::string& line : lines()) {
            if (!IsFrameProgressText(line))
                blocks.push_back(line);
        }
        return blocks;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
        titles_.clear();
    }

    std::function<void(const std::string&)> onText;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::string> titles_;
};

class TransferFixture : public ::testing::Test {
protected:
    /// Short read rounds keep failures quick; no line pauses.
    static constexpr PortTiming kTiming{200, 0};

    void SetUp() override {
        context.frame.profile = std::make_unique<Profile>(dir.file("Orvel.ini"));
        context.ports[kConfigPort].store({0x00, 0x48}); // COM1, 4800 bit/s
        context.linkWindows.windowThread = windowThread.executor();
        context.linkWindows.progressDialog = &progress;
    }
    void TearDown() override {
        EXPECT_TRUE(JoinJobThreads(30000));
        context.linkWindows.progressDialog = nullptr;
        context.linkWindows.windowThread = nullptr;
    }

    /// Starts the simulator; the test is skipped when it is not built.
    bool startSimulator(const std::vector<std::string>& options = {}) {
        if (!std::filesystem::exists(simulatorProgram()))
            return false;
        // One simulator at a time; the old variable goes first, so it cannot restore its value
        // over the new one.
        com1.reset();
        sim.reset();
        sim = std::make_unique<SimProcess>(options);
        if (!sim->running())
            return false;
        com1 = std::make_unique<ScopedEnv>("ORVEL_COM1", sim->config());
        return true;
    }

    /// Plays the exchange page: starts the job of tag, runs the completion rules for each job
    /// that ends, and returns once no data set is transferred any more (at most a minute). The
    /// results are those of every job that ended, in order.
    std::vector<TransferResult> transfer(std::uint32_t tag) {
        progress.clear();
        const PageTransfer run =
            TransferAsPage(context, tag, &pageWindow, kTiming, std::chrono::minutes(1));
        EXPECT_TRUE(run.ended || !run.started) << "the transfer did not end";
        return run.results;
    }

    bool markerPresent(const char* key) const {
        return context.frame.profile->querySize(context.frame.applicationName, key).has_value();
    }

    TempDir dir{"transfer"};
    ScriptedDialogs dialogs;
    TestWindowThread windowThread;
    RecordingProgress progress;
    AppContext context;
    int pageWindow = 0;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<ScopedEnv> com1;
};

} // namespace orvel::test
