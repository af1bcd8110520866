// faxworks-sim: a stand-in for the fax program that shares the exchange's serial line. It holds
// the device while it waits for faxes, shows its state in a status list of two lines and lets go
// of the device on the reception-off message. It takes part in the hook library's message traffic
// as any cooperating program does: every message that reaches one of its windows runs through the
// library's dispatcher first.
//
// One line per event on standard output, one command per line on standard input (see usage()).

#include "RyWinLib/RyHook/RyHook.h"
#include "RyWinLib/RyHook/RyHookWire.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// The messages as the fax program understands them: a command message whose first parameter
// says what to do, and the answer it posts to itself once reception is off.
constexpr std::uint32_t WM_COMMAND = 0x20;
constexpr std::uint32_t kCommandReceptionOff = 0x74;
constexpr std::uint32_t kCommandReceptionOn = 0x77;
constexpr std::uint32_t kReceptionOffAnswer = 0x1007;
// The two list queries are answered only when they reach the list window; sent to the frame, the
// same numbers fall through to the "message" line in handle().
constexpr std::uint32_t LM_QUERYITEMCOUNT = 0x160;
constexpr std::uint32_t LM_QUERYITEMTEXT = 0x168;

const char* const kDefaultTitle = "FaxWorks für OS/2";
const char* const kHeading = "FaxWorks-Status";
const char* const kWaiting = "Fax Warten auf Empfang.";
const char* const kIdle = "Fax untätig";

// The flush after each line matters when standard output is a pipe: it is then block-buffered, and
// a reader waiting for an event would not see it until the buffer filled.
void say(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

std::string usage() {
    return "usage: faxworks-sim --device PATH [options]\n"
           "  --device PATH        the serial device held while waiting for faxes\n"
           "  --title TEXT         the window title (default \"FaxWorks für OS/2\")\n"
           "  --idle               start idle, not waiting for faxes (the device is not held)\n"
           "  --no-answer          post no answer to reception off\n"
           "  --answer-delay MS    post the answer MS milliseconds after reception off\n"
           "  --keep-port          keep the device on reception off\n"
           "  --hang-status MS     take MS milliseconds to answer the status text query\n"
           "  --items N            the status list holds N lines (default 2)\n"
           "  --extra-child        a second child window beside the status list\n"
           "  --no-participate     do not load the hook library: no message is hooked\n"
           "commands on standard input:\n"
           "  status waiting|idle  set the status line (and take or let go of the device)\n"
           "  title TEXT           change the window title\n"
           "  state                one line: status, device, title\n"
           "  quit                 end\n";
}

struct Options {
    std::string device;
    std::string title = kDefaultTitle;
    bool idle = false;
    bool noAnswer = false;
    int answerDelayMs = 0;
    bool keepPort = false;
    int hangStatusMs = 0;
    int items = 2;
    bool extraChild = false;
    bool participate = true;
};

// A whole decimal number from 0 to 3600000, or nothing. errno is cleared first because strtol sets
// it on overflow but does not reset it. "12x" is refused because end stops at the x, and an empty
// text because end does not move. The upper limit also keeps the cast to int exact.
std::optional<int> number(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 3600000)
        return std::nullopt;
    return static_cast<int>(value);
}

// The options, or an error text.
std::variant<Options, std::string> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        // Takes the next argument as the value by advancing the loop's own i, so the loop goes on
        // behind the value. The target is left alone when the value is missing or malformed.
        auto intValue = [&](int& into) -> bool {
            if (!hasValue)
                return false;
            const auto value = number(argv[++i]);
            if (!value)
                return false;
            into = *value;
            return true;
        };
        if (option == "--device" && hasValue) {
            options.device = argv[++i];
        } else if (option == "--title" && hasValue) {
            options.title = argv[++i];
        } else if (option == "--idle") {
            options.idle = true;
        } else if (option == "--no-answer") {
            options.noAnswer = true;
        } else if (option == "--answer-delay") {
            if (!intValue(options.answerDelayMs))
                return "--answer-delay needs milliseconds";
        } else if (option == "--keep-port") {
            options.keepPort = true;
        } else if (option == "--hang-status") {
            if (!intValue(options.hangStatusMs))
                return "--hang-status needs milliseconds";
        } else if (option == "--items") {
            if (!intValue(options.items) || options.items > 100)
                return "--items needs a count from 0 to 100";
        } else if (option == "--extra-child") {
            options.extraChild = true;
        } else if (option == "--no-participate") {
            options.participate = false;
        } else {
            return "unknown option or missing value: " + option;
        }
    }
    // Catches an empty path given explicitly as well as an option that was left out.
    if (options.device.empty())
        return "--device is missing";
    return options;
}

// The hook library's entry points a cooperating program uses.
struct HookLibrary {
    // decltype takes just the types from the header and does not use the functions, so the program
    // links without the library and a missing one can be reported at run time.
    decltype(&RhDispatchPosted) dispatchPosted = nullptr;
    decltype(&RhDispatchSent) dispatchSent = nullptr;
    decltype(&RhSetDelivery) setDelivery = nullptr;
    decltype(&RhGetShared) getShared = nullptr;

    // All or nothing: a HookLibrary that leaves loadHookLibrary() has four usable pointers, so
    // users of hook_ test the optional and not the single entries.
    bool bound() const { return dispatchPosted && dispatchSent && setDelivery && getShared; }
};

// A missing symbol comes back as a null pointer, which bound() catches. The cast checks nothing,
// so Function has to match the exported function's signature.
template <typename Function>
Function bind(void* library, const char* name) {
    return reinterpret_cast<Function>(::dlsym(library, name));
}

// On failure the result is empty and error says why. On success the handle is not kept: the
// library stays loaded until the process ends, as the pointers into it require.
std::optional<HookLibrary> loadHookLibrary(std::string& error) {
    const char* path = std::getenv(RH_LIBRARY_ENV);
    // An unset and an empty environment variable both fall back to the default name. RTLD_NOW
    // resolves the library's functions here, so an unresolved one fails the load and not a later
    // call.
    void* library = ::dlopen(path && *path ? path : RH_LIBRARY_NAME, RTLD_NOW);
    if (!library) {
        error = ::dlerror();
        return std::nullopt;
    }
    HookLibrary hook;
    hook.dispatchPosted = bind<decltype(&RhDispatchPosted)>(library, "RhDispatchPosted");
    hook.dispatchSent = bind<decltype(&RhDispatchSent)>(library, "RhDispatchSent");
    hook.setDelivery = bind<decltype(&RhSetDelivery)>(library, "RhSetDelivery");
    hook.getShared = bind<decltype(&RhGetShared)>(library, "RhGetShared");
    if (!hook.bound()) {
        error = "an entry point is missing";
        return std::nullopt;
    }
    return hook;
}

// The device as the fax program holds it: locked against every other open, and exclusive for
// every process that is not root.
class Device {
public:
    explicit Device(std::string path)
        : path_(std::move(path)) {}
    ~Device() { close(); }

    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // An empty string means success, also when the device was already held; otherwise it is the
    // system's error text.
    std::string open() {
        if (fd_ >= 0)
            return {};
        // O_NONBLOCK keeps the open from waiting for a carrier on the serial line, and O_NOCTTY
        // keeps the line from becoming the controlling terminal.
        const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return std::strerror(errno);
        // LOCK_NB makes a held lock fail at once, where a waiting flock would stall the event
        // loop. The error text is fetched before the descriptor is closed, since close may change
        // errno.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const std::string error = std::strerror(errno);
            ::close(fd);
            return error;
        }
        ::ioctl(fd, TIOCEXCL);
        // Stored only once the lock is held, so isOpen() also means locked.
        fd_ = fd;
        return {};
    }

    // Does nothing when the device is not held, so the destructor can call it at any time. The
    // exclusive mode belongs to the terminal and not to the descriptor, so it is cleared before
    // the close; the lock goes with the descriptor.
    void close() {
        if (fd_ < 0)
            return;
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
    }

private:
    std::string path_;
    int fd_ = -1;
};

// The program's windows, its device and its message handling. X11 client messages enter through
// nativeEventFilter(), pass the library's dispatcher if there is one, and end in handle();
// messages the library delivers itself reach handle() through deliver(). Commands from standard
// input enter through command() and change the same state.
class FaxWorks final : public QAbstractNativeEventFilter {
public:
    // Needs a running QApplication on the xcb platform, since the connection is taken from it. The
    // steps build on each other: atoms need the connection, window ids need the created windows,
    // and delivery is registered only when handle() has ids to compare with.
    FaxWorks(const Options& options, std::optional<HookLibrary> hook)
        : options_(options)
        , hook_(hook)
        , device_(options.device) {
        // Used without a null check because main() has already made sure of the X11 interface. The
        // connection belongs to Qt and is not closed here.
        connection_ = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        messageAtom_ = atom(RH_WIRE_MESSAGE_ATOM);
        replyAtom_ = atom(RH_WIRE_REPLY_ATOM);

        window_.setWindowTitle(QString::fromStdString(options.title));
        auto* layout = new QVBoxLayout(&window_);
        list_ = new QListWidget(&window_);
        // The status list and the extra child are windows of their own, as in the real program:
        // the other side finds them among the frame's children.
        list_->setAttribute(Qt::WA_NativeWindow);
        layout->addWidget(list_);
        if (options.extraChild) {
            auto* extra = new QLabel(QStringLiteral("Eingang"), &window_);
            extra->setAttribute(Qt::WA_NativeWindow);
            layout->addWidget(extra);
        }
        for (int i = 0; i < options.items; ++i) {
            list_->addItem(i == 0   ? QString::fromUtf8(kHeading)
                           : i == 1 ? QString::fromUtf8(kIdle)
                                    : QStringLiteral("Eingang %1").arg(i - 1));
        }
        window_.resize(320, 160);
        window_.show();
        // winId() creates the native window if there is none yet. X11 window ids have 32 bits, so
        // the cast loses nothing.
        frame_ = static_cast<std::uint32_t>(window_.winId());
        listWindow_ = static_cast<std::uint32_t>(list_->winId());

        // The library gets this object's address as context, so the object must stay where it is
        // for as long as messages can be delivered.
        if (hook_)
            hook_->setDelivery(&FaxWorks::deliver, this);
        say("window " + hex(frame_) + " list " + hex(listWindow_) + " pid " +
            std::to_string(::getpid()));
        // Comes last because it writes to the list and may print a port line, which thus follows
        // the line with the window ids.
        setWaiting(!options.idle);
    }

    // Returning true keeps the event from Qt; everything that is not one of the protocol's
    // messages returns false and takes Qt's normal way.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_client_message_event_t*>(message);
        // The top bit of response_type marks events made with xcb_send_event and has to be masked
        // off: 0xA1 becomes 0x21, a client message. This test comes first because the other fields
        // have their meaning only in that kind of event.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE || event->format != 32 ||
            event->type != messageAtom_)
            return false;
        const std::uint32_t* words = event->data.data32;
        const std::uint32_t window = event->window;
        // Not const, unlike its neighbours: dispatchSent gets its address and may change it.
        std::uint32_t msg = words[RH_WIRE_MSG];
        const std::uint32_t mp1 = words[RH_WIRE_MP1], mp2 = words[RH_WIRE_MP2];
        const std::uint32_t replyTo = words[RH_WIRE_REPLY_TO];
        // Without a reply window nobody waits for a result, so what handle() returns is dropped.
        if (replyTo == 0) {
            // A posted message: the library may take it (and deliver it itself).
            if (!hook_ || hook_->dispatchPosted(window, msg, mp1, mp2) == 0)
                handle(window, msg, mp1, mp2);
            return true;
        }
        // A sent message the library has taken is not handled again, but its sender still waits.
        // Setting msg to 0 skips handle() and lets the answer go out with result 0.
        if (hook_ && hook_->dispatchSent(window, &msg, mp1, mp2) != 0)
            msg = 0;
        const std::uint32_t result = msg != 0 ? handle(window, msg, mp1, mp2) : 0;
        // The serial goes back unchanged so that the sender can match the answer to its question.
        const std::uint32_t reply[5] = {words[RH_WIRE_SERIAL], result, mp1, 0, 0};
        xcb_client_message_event_t answer{};
        answer.response_type = XCB_CLIENT_MESSAGE;
        answer.format = 32;
        answer.window = replyTo;
        answer.type = replyAtom_;
        std::memcpy(answer.data.data32, reply, sizeof reply);
        // With an empty event mask the X server delivers the event to the client that created the
        // window, whatever events that client has selected.
        xcb_send_event(connection_, 0, replyTo, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&answer));
        // xcb only queues requests; without the flush the answer could stay in the buffer while
        // the sender waits.
        xcb_flush(connection_);
        return true;
    }

    // Lines such as "status busy" or a bare "title" match no branch and are reported as an unknown
    // command; an empty line is ignored.
    void command(const std::string& line) {
        const std::size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (word == "status" && (rest == "waiting" || rest == "idle")) {
            // Port lines are printed before the "ok", and "ok" also follows when the device turned
            // out to be busy.
            setWaiting(rest == "waiting");
            say("ok");
        } else if (word == "title" && !rest.empty()) {
            window_.setWindowTitle(QString::fromStdString(rest));
            say("ok");
        } else if (word == "state") {
            say(std::string("ok ") + (waiting_ ? "waiting" : "idle") + " port " +
                (device_.isOpen() ? "open" : "closed") + " title " +
                window_.windowTitle().toStdString());
        } else if (word == "quit") {
            say("ok");
            // This returns at once, so commands read in the same chunk behind "quit" are still
            // carried out.
            QCoreApplication::quit();
        } else if (!word.empty()) {
            say("error: unknown command " + word);
        }
    }

private:
    // A static function because the library takes a plain function pointer; context is the object
    // given to setDelivery.
    static std::uint32_t deliver(void* context, std::uint32_t hwnd, std::uint32_t msg,
                                 std::uint32_t mp1, std::uint32_t mp2) {
        return static_cast<FaxWorks*>(context)->handle(hwnd, msg, mp1, mp2);
    }

    // Waits for the server's reply. The 0 after the connection asks for the atom to be created if
    // it does not exist, so it does not matter which program starts first. Without a reply the
    // value is 0.
    std::uint32_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const std::uint32_t value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    }

    // A message for one of the program's windows; its answer.
    std::uint32_t handle(std::uint32_t window, std::uint32_t msg, std::uint32_t mp1,
                         std::uint32_t mp2) {
        if (window == listWindow_ && msg == LM_QUERYITEMCOUNT) {
            say("count " + std::to_string(list_->count()));
            return static_cast<std::uint32_t>(list_->count());
        }
        if (window == listWindow_ && msg == LM_QUERYITEMTEXT)
            return itemText(mp1 & 0xFFFF, mp1 >> 16, mp2);
        if (window == frame_ && msg == WM_COMMAND && mp1 == kCommandReceptionOff) {
            receptionOff();
            return 0;
        }
        if (window == frame_ && msg == WM_COMMAND && mp1 == kCommandReceptionOn) {
            receptionOn();
            return 0;
        }
        // The program's own answer coming back from postAnswer(). It is swallowed here so that it
        // does not show up as a "message" line.
        if (window == frame_ && msg == kReceptionOffAnswer)
            return 0;
        say("message " + hex(window) + " " + hex(msg) + " " + hex(mp1) + " " + hex(mp2));
        return 0;
    }

    // The text of a line into the shared block the message names; its length.
    std::uint32_t itemText(std::uint32_t index, std::uint32_t maxChars, std::uint32_t block) {
        // Sleeps in the calling thread on purpose. When the query came through the event filter,
        // the event loop stands still meanwhile: no message, command or timer is served.
        if (options_.hangStatusMs > 0) {
            say("status hangs " + std::to_string(options_.hangStatusMs));
            std::this_thread::sleep_for(std::chrono::milliseconds(options_.hangStatusMs));
        }
        // Without the library there is no shared block to write to, so the query is answered with
        // 0, as for a line that does not exist.
        if (index >= static_cast<std::uint32_t>(list_->count()) || !hook_) {
            say("status read -");
            return 0;
        }
        // The limit counts QString characters, while the size used from here on counts UTF-8
        // bytes: "Fax untätig" has 11 characters but 12 bytes, so 13 bytes are requested with the
        // terminator.
        std::string text =
            list_->item(static_cast<int>(index))->text().left(maxChars).toStdString();
        void* shared = hook_->getShared(block, static_cast<std::uint32_t>(text.size() + 1));
        if (!shared) {
            say("status read failed");
            return 0;
        }
        std::memcpy(shared, text.c_str(), text.size() + 1);
        say("status read " + text);
        return static_cast<std::uint32_t>(text.size());
    }

    // With --items 0 or 1 there is no status line to change; waiting_ and the device still follow
    // the command.
    void setStatusLine(const char* text) {
        if (list_->count() > 1)
            list_->item(1)->setText(QString::fromUtf8(text));
    }

    // Used at start and by the "status" command. Unlike receptionOff() it posts no answer and pays
    // no heed to --keep-port.
    void setWaiting(bool waiting) {
        waiting_ = waiting;
        setStatusLine(waiting ? kWaiting : kIdle);
        if (waiting) {
            openDevice();
        } else if (device_.isOpen()) {
            device_.close();
            say("port closed");
        }
    }

    // Silent when the device is already held. A busy device is not tried again by itself; the next
    // "status waiting" or reception-on message does that.
    void openDevice() {
        if (device_.isOpen())
            return;
        const std::string error = device_.open();
        say(error.empty() ? "port open " + device_.path()
                          : "port busy " + device_.path() + ": " + error);
    }

    // The device is let go before the answer is scheduled, so whoever acts on the answer finds it
    // closed unless --keep-port is set. The answer is posted even if the program was idle already.
    void receptionOff() {
        say("off");
        waiting_ = false;
        setStatusLine(kIdle);
        if (options_.keepPort) {
            say("port kept");
        } else if (device_.isOpen()) {
            device_.close();
            say("port closed");
        }
        if (options_.noAnswer)
            return;
        // Even a delay of 0 goes through the event loop, so the reply to a sent reception-off
        // message leaves before the answer is posted. The timer uses this object later, which
        // therefore has to outlive the event loop.
        QTimer::singleShot(options_.answerDelayMs, [this] { postAnswer(); });
    }

    void receptionOn() {
        say("on");
        waiting_ = true;
        setStatusLine(kWaiting);
        openDevice();
    }

    // The answer goes to the program's own frame, as a posted message: the hook library sees it
    // there and tells whoever waits for it.
    void postAnswer() {
        // The message number stands first, where RH_WIRE_MSG has to point. The zeros include the
        // reply window, which makes nativeEventFilter() treat the message as posted.
        const std::uint32_t words[5] = {kReceptionOffAnswer, 0, 0, 0, 0};
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = frame_;
        event.type = messageAtom_;
        std::memcpy(event.data.data32, words, sizeof words);
        xcb_send_event(connection_, 0, frame_, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
        say("answer posted");
    }

    Options options_;
    std::optional<HookLibrary> hook_;
    Device device_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t messageAtom_ = 0;
    std::uint32_t replyAtom_ = 0;
    QWidget window_;
    QListWidget* list_ = nullptr;
    std::uint32_t frame_ = 0;
    std::uint32_t listWindow_ = 0;
    // What the program wants, not whether it holds the device: after --keep-port it is idle with
    // the port open, and with a busy device it waits with the port closed. The "state" command
    // prints both.
    bool waiting_ = false;
};

} // namespace

int main(int argc, char** argv) {
    // Looked for before anything else, so help needs neither --device nor a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage().c_str(), stdout);
            return 0;
        }
    }
    auto parsed = parseOptions(argc, argv);
    if (auto* error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "faxworks-sim: %s\n%s", error->c_str(), usage().c_str());
        return 2;
    }
    const Options options = std::get<Options>(parsed);

    // The other side reaches the program's windows over X11 only.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Only the windows asked for are native: a native sibling more would be a child more.
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    // Declared before the window object so that it is destroyed after it; widgets must not outlive
    // the application.
    QApplication app(argc, argv);
    if (!qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        std::fprintf(stderr, "faxworks-sim: no X11 display\n");
        return 2;
    }

    std::optional<HookLibrary> hook;
    if (options.participate) {
        std::string error;
        hook = loadHookLibrary(error);
        // Not fatal: the program runs on, its messages go straight to handle(), and the status
        // text query returns 0.
        if (!hook)
            say("hook library not loaded: " + error);
    } else {
        say("not participating");
    }

    FaxWorks fax(options, hook);
    app.installNativeEventFilter(&fax);

    // Reading standard input through the event loop keeps commands and window messages on one
    // thread, one after the other.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[512];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // At the end of input the descriptor stays readable, so the notifier would fire without
        // pause if it were left on. A read error is treated the same way.
        if (got <= 0) {
            // At the end of its input it keeps running, as the simulated exchange does.
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        // A read can end in the middle of a line: "state\nqu" runs "state" and keeps "qu" until
        // the rest arrives. A last line without a newline is not carried out.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            fax.command(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    });
    return app.exec();
}
