#pragma once
// The system's requests to end the program (SIGTERM, SIGHUP, SIGINT) reach the window thread as
// a Qt signal. The handler itself only writes the signal's number into a pipe; a socket notifier
// on the window thread reads it, so nothing runs inside the handler that could not run there.
//
// While the program ends that way nobody may be at the screen: RyUnattendedDialogs answers every
// box without showing it, with the answer that starts nothing new.

#include "RyWinLib/UserDialogs.h"

#include <QObject>

#include <csignal>
#include <cstdint>

class QSocketNotifier;

namespace orvel {

/// The signals that ask the program to end.
inline constexpr int kRyEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

/// Catches the end signals for as long as it lives; only one may exist at a time. Create it on
/// the window thread; the previous handlers come back when it is destroyed.
class RyEndSignals final : public QObject {
    Q_OBJECT

public:
    explicit RyEndSignals(QObject* parent = nullptr);
    ~RyEndSignals() override;
    RyEndSignals(const RyEndSignals&) = delete;
    RyEndSignals& operator=(const RyEndSignals&) = delete;

    /// Whether the handlers are in place (false when the pipe could not be made).
    bool active() const { return notifier_ != nullptr; }

signals:
    /// One of the end signals arrived; emitted on the window thread, once per signal.
    void endRequested(int signalNumber);

private:
    void readSignals();

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

/// The answer to a box nobody can see: Cancel where there is one, else No, else Abort, else the
/// box's only or default button.
std::uint32_t RyUnattendedAnswer(std::uint32_t style);

/// Prints every box to standard error and answers it with RyUnattendedAnswer; file dialogs are
/// cancelled; no beeps.
class RyUnattendedDialogs final : public UserDialogs {
public:
    std::uint32_t messageBox(const MessageBoxRequest& request) override;
    std::optional<std::string> selectFile(const FileDialogRequest& request) override;
    void beep(std::uint32_t frequencyHz, std::uint32_t durationMs) override;
};

/// Answers every modal box and dialog that is open now as nobody could, so that the loops they
/// run return. Window thread only.
void RyCloseModalWindows();

} // namespace orvel
