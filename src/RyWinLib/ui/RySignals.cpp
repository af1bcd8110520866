/*
 * Carries end signals out of the signal handler through a pipe, one byte per signal, to a notifier
 * that emits them as endRequested. The handler and the object share only the pipe's write end in
 * signalPipe, which also marks that an instance is active. The rest lets the program finish
 * without a user: it picks cautious answers for message boxes and closes the modal windows still
 * open.
 */
#include "RyWinLib/ui/RySignals.h"

#include "RyWinLib/ui/QtUserDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace orvel {
namespace {

// The handler's only state: where it writes. -1 while no RyEndSignals lives.
std::atomic<int> signalPipe{-1};
// Indexed like kRyEndSignals; the destructor puts the entries back in the same order.
struct sigaction previous[std::size(kRyEndSignals)];

extern "C" void onEndSignal(int signalNumber) {
    // The handler can interrupt code that is about to check errno, and write() may change it.
    const int saved = errno;
    const int fd = signalPipe.load();
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a request to end; one more changes nothing.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = saved;
}

} // namespace

RyEndSignals::RyEndSignals(QObject* parent)
    : QObject(parent) {
    // A second instance stops here with pipe_ still at -1 and no notifier, so its destructor
    // leaves the first one's handlers alone. O_NONBLOCK keeps the handler from hanging on a full
    // pipe and lets readSignals() stop at an empty one.
    if (signalPipe.load() >= 0 || ::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readSignals(); });
    // Stored before the handlers are installed, so that the first signal already has a pipe to go
    // to.
    signalPipe.store(pipe_[1]);
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kRyEndSignals); ++i)
        ::sigaction(kRyEndSignals[i], &action, &previous[i]);
}

RyEndSignals::~RyEndSignals() {
    if (notifier_) {
        // The old handlers return before the pipe is withdrawn and closed, so a later signal does
        // not write to a closed descriptor.
        for (std::size_t i = 0; i < std::size(kRyEndSignals); ++i)
            ::sigaction(kRyEndSignals[i], &previous[i], nullptr);
        signalPipe.store(-1);
    }
    for (int& fd : pipe_) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void RyEndSignals::readSignals() {
    unsigned char numbers[16];
    for (;;) {
        const ssize_t n = ::read(pipe_[0], numbers, sizeof numbers);
        // An empty non-blocking pipe gives -1, the normal end of this loop.
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            emit endRequested(numbers[i]);
    }
}

std::uint32_t RyUnattendedAnswer(std::uint32_t style) {
    const std::vector<std::uint32_t> buttons = messageBoxButtons(style);
    // The order matters: a Yes/No/Cancel box is answered with Cancel, not No.
    for (const std::uint32_t cautious : {MBID_CANCEL, MBID_NO, MBID_ABORT}) {
        if (std::find(buttons.begin(), buttons.end(), cautious) != buttons.end())
            return cautious;
    }
    return messageBoxDefaultButton(style);
}

std::uint32_t RyUnattendedDialogs::messageBox(const MessageBoxRequest& request) {
    const std::uint32_t answer = RyUnattendedAnswer(request.style);
    std::fprintf(stderr, "%s%s%s\n[%s]\n", request.title.c_str(), request.title.empty() ? "" : ": ",
                 request.text.c_str(), messageBoxButtonText(answer));
    return answer;
}

std::optional<std::string> RyUnattendedDialogs::selectFile(const FileDialogRequest& request) {
    std::fprintf(stderr, "%s: %s [Abbruch]\n", request.title.c_str(), request.initialName.c_str());
    return std::nullopt;
}

void RyUnattendedDialogs::beep(std::uint32_t, std::uint32_t) {}

void RyCloseModalWindows() {
    // Each answered box returns from its own loop only after this returns; a box opened from
    // inside another is met first.
    QWidgetList open;
    // Collected first, because closing windows changes the set of visible top-level widgets.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isModal())
            open.append(widget);
    }
    for (QWidget* widget : open) {
        // Tested before the general dialog case, so that the box's caller receives one of its
        // button ids rather than QDialog::Rejected.
        if (auto* box = qobject_cast<RyMessageDialog*>(widget))
            box->done(static_cast<int>(RyUnattendedAnswer(box->request().style)));
        else if (auto* dialog = qobject_cast<QDialog*>(widget))
            dialog->done(QDialog::Rejected);
        else
            widget->close();
    }
}

} // namespace orvel
