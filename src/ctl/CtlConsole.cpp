/*
 * Writes text lines to a stream and keeps a progress bar as its last, unterminated line. print and
 * showBar first erase a drawn bar, so showProgressText puts each new text where the bar stood and
 * then draws the bar again below it. barShown_ carries that state between calls and is touched
 * only under mutex_.
 */
#include "ctl/CtlConsole.h"

#include "context/AppContext.h"
#include "link/TransferJobs.h"

#include <algorithm>

namespace orvel {
namespace {

constexpr std::string_view kClearLine = "\r\033[K";
constexpr std::string_view kIndent = "  ";

} // namespace

CtlConsole::CtlConsole(std::FILE* stream, bool terminal)
    : stream_(stream)
    , terminal_(terminal) {}

// The caller holds mutex_; it is not recursive, so locking it again here would be an error.
void CtlConsole::clearBar() {
    if (barShown_)
        std::fwrite(kClearLine.data(), 1, kClearLine.size(), stream_);
    barShown_ = false;
}

void CtlConsole::print(std::string_view text) {
    std::lock_guard lock(mutex_);
    clearBar();
    std::fwrite(text.data(), 1, text.size(), stream_);
    if (text.empty() || text.back() != '\n')
        std::fputc('\n', stream_);
    std::fflush(stream_);
}

void CtlConsole::showBar(std::string_view text) {
    std::lock_guard lock(mutex_);
    clearBar();
    std::fwrite(text.data(), 1, text.size(), stream_);
    std::fflush(stream_);
    barShown_ = true;
}

void CtlConsole::endBar() {
    std::lock_guard lock(mutex_);
    if (barShown_)
        std::fputc('\n', stream_);
    barShown_ = false;
    std::fflush(stream_);
}

std::string ProgressBar(std::size_t done, std::size_t total, std::size_t width) {
    total = std::max(total, done);
    // With total raised to at least done, marks stays within width: 4 of 10 at width 30 gives 12.
    // Zero blocks to do draw a full bar.
    const std::size_t marks = total == 0 ? width : done * width / total;
    return "[" + std::string(marks, '#') + std::string(width - marks, '.') + "] " +
           std::to_string(done) + "/" + std::to_string(total);
}

CtlProgress::CtlProgress(const AppContext& context, CtlConsole& console)
    : context_(context)
    , console_(console) {}

void CtlProgress::showProgressText(const std::string& text, bool isTitle) {
    if (isTitle) {
        // Leaves the previous job's last bar on screen; print alone would erase it.
        console_.endBar();
        console_.print(text);
        const TransferKind* kind = FindTransferByTitle(text);
        tag_ = kind ? kind->tag : 0;
        done_ = 0;
        return;
    }
    console_.print(std::string(kIndent) + text);
    if (!IsFrameProgressText(text))
        ++done_;
    if (console_.terminal() && tag_ != 0)
        console_.showBar(std::string(kIndent) +
                         ProgressBar(done_, PlannedTransferBlocks(tag_, context_)));
}

void CtlProgress::finish() {
    console_.endBar();
}

} // namespace orvel
