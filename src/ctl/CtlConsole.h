#pragma once
// orvelctl's standard error: message boxes, the progress texts of the running job and, on a
// terminal, a bar of the blocks done out of the blocks to do. Boxes come from worker threads and
// progress from the tool's main thread, so every line goes through one lock, and a line that
// appears while the bar is drawn takes the bar's place first.

#include "link/LinkWindows.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace orvel {

struct AppContext;

class CtlConsole {
public:
    /// terminal: the stream is a terminal, so a bar can be redrawn in place.
    CtlConsole(std::FILE* stream, bool terminal);

    bool terminal() const { return terminal_; }
    /// Prints text (which may hold several lines) as whole lines.
    void print(std::string_view text);
    /// Shows text as the bar line, replacing the one shown before.
    void showBar(std::string_view text);
    /// Ends the bar line, so that what follows starts on a line of its own.
    void endBar();

private:
    void clearBar();

    std::mutex mutex_;
    std::FILE* stream_;
    bool terminal_;
    bool barShown_ = false;
};

/// "[####......]  4/10": done out of total blocks in a bar of width marks.
std::string ProgressBar(std::size_t done, std::size_t total, std::size_t width = 30);

/// The progress dialog of orvelctl: the job's title, each progress text indented below it, and
/// the bar on a terminal. It runs on the tool's main thread while the job waits for it, so it
/// may look at the image the job fills to learn how many blocks are still to come.
class CtlProgress final : public ProgressView {
public:
    CtlProgress(const AppContext& context, CtlConsole& console);

    void showProgressText(const std::string& text, bool isTitle) override;
    /// The job has ended: the bar line is closed.
    void finish();

private:
    const AppContext& context_;
    CtlConsole& console_;
    std::uint32_t tag_ = 0;
    std::size_t done_ = 0;
};

} // namespace orvel
