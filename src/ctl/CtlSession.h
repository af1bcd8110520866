#pragma once
// One run of orvelctl: the program's context over the settings profile, the tool's dialogs and
// progress, and the jobs of the program run as the exchange page runs them. The tool's main
// thread plays the window thread: it works off what the jobs hand to their windows while it
// waits for them, and turns a stop signal (Ctrl-C) into the jobs' cancel bits, so that every port
// is closed and restored before the tool ends.

#include "RyWinLib/OwnerThread.h"
#include "context/AppContext.h"
#include "ctl/CtlCommand.h"
#include "ctl/CtlConsole.h"
#include "ctl/CtlDialogs.h"
#include "link/LinkFrames.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orvel {

class CtlSession {
public:
    /// Installs the tool's dialogs and takes the stop signals from the calling thread and from
    /// every thread it starts.
    explicit CtlSession(const CtlOptions& options);
    ~CtlSession();
    CtlSession(const CtlSession&) = delete;
    CtlSession& operator=(const CtlSession&) = delete;

    AppContext& context() { return context_; }
    const CtlOptions& options() const { return options_; }
    /// The window the tool's boxes belong to (the link shows boxes only for a window).
    WindowRef window() { return &windowToken_; }

    /// Opens the profile, sets up the configuration port from the profile and the options, and
    /// warns about a write that did not finish in an earlier run.
    void open();

    /// Runs the data job of tag as the exchange page does, with every job it starts, and settles
    /// their completions. An exit code.
    int transfer(std::uint32_t tag);
    /// Reads one service item into data; SINGLE_BLOCK_OK, SINGLE_BLOCK_FAILED or
    /// SINGLE_BLOCK_CANCELLED.
    std::uint32_t readItem(std::uint32_t blockType, std::uint32_t length,
                           std::array<std::uint8_t, LINK_MAX_DATA>& data);

    /// Runs work on a worker thread while this thread plays the window thread; the first stop
    /// signal calls stop (from this thread) so that the work can end. Returns when work has.
    void runWorker(const std::function<void()>& work, const std::function<void()>& stop);

    /// Loads a data set from name; false after the reason was shown.
    bool load(DataSet& dataSet, const std::string& name);
    /// Saves a data set as name; false after the reason was shown.
    bool save(DataSet& dataSet, const std::string& name);

    /// Prints "orvelctl: " and text to standard error and returns CTL_EXIT_FAILED.
    int fail(std::string_view text);
    /// Prints "orvelctl: " and text to standard error, also when the tool is to be quiet: what
    /// someone reading a service's log must see although the command goes on.
    void warn(std::string_view text);
    /// Prints a result line to standard output.
    void out(std::string_view text);
    /// Prints a remark to standard error, unless the tool is to be quiet.
    void note(std::string_view text);
    /// A stop signal has arrived (it is looked for now); stopCode() is then the code to end with.
    bool stopped();
    int stopCode() const;

private:
    bool identifyFamily();
    /// Works off the calls for the window thread until done holds; a stop signal sets the
    /// cancel bits of every job once.
    void waitUntil(const std::function<bool()>& done);

    CtlOptions options_;
    CtlConsole console_;
    CtlDialogs dialogs_;
    QueueOwnerThread windowThread_;
    AppContext context_;
    CtlProgress progress_;
    int windowToken_ = 0;
    int signal_ = 0;
    bool cancelled_ = false;
    /// The last identification read told no family.
    bool familyUnknown_ = false;
};

} // namespace orvel
