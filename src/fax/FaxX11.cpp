/*
 * Talks to the X server over one connection that the calling threads and one endpoint thread
 * share. Connect() prepares the atoms and the reply window and starts that thread last. run()
 * takes the events and handleEvent() sorts them: a reply goes into replies_ under replyMutex_ and
 * wakes send(), a message for an endpoint goes to its handler under handlersMutex_. Questions
 * about windows, titles and process ids are blocking round trips on the caller's thread. Since
 * replies arrive on the endpoint thread, a handler that called send() would hold up its own answer
 * until the deadline.
 */
#include "fax/FaxX11.h"

#include "RyWinLib/RyHook/RyHookWire.h"
#include "platform/Cp850.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

namespace orvel {
namespace {

// How often the endpoint thread looks whether it is to end.
constexpr int kPollMs = 100;
// Titles are read bounded: 60 characters of at most 4 bytes fit into 64 words.
constexpr std::uint32_t kTitleWords = 64;
// Counted in 32-bit words, one per window id, so at most 4096 ids are read from the window
// manager's list.
constexpr std::uint32_t kMaxWindows = 4096;

// Owns one reply that xcb allocated with malloc and frees it at the end of the scope, also on an
// early return. A copy would free the same block twice, so it stays a local of the function that
// asked.
template <typename T>
struct Reply {
    T* value = nullptr;
    ~Reply() { std::free(value); }
    T* operator->() const { return value; }
    explicit operator bool() const { return value != nullptr; }
};

std::string hostName() {
    // gethostname is offered one byte less than the zeroed buffer holds, so even a name of 255
    // bytes ends with a NUL.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// Latin-1 codes equal the first 256 Unicode code points, so two UTF-8 bytes are enough for the
// upper half: 0xFC becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x3C = 0xBC.
std::string latin1ToUtf8(std::string_view latin1) {
    std::string text;
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

} // namespace

// From the moment connection_ is set the object owns the connection, and a later return of nullptr
// closes it through the destructor. The thread does not exist yet on those paths, so there is
// nothing to join.
std::unique_ptr<X11FaxDesktop> X11FaxDesktop::Connect() {
    int screenNumber = 0;
    // xcb_connect gives back an object even when it fails, so the error state has to be asked for
    // and the object released all the same. The null name means the display that DISPLAY names.
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    std::unique_ptr<X11FaxDesktop> desktop(new X11FaxDesktop);
    desktop->connection_ = connection;
    // The setup lists the screens in order, so the default screen is reached by stepping
    // screenNumber times; a number beyond the list ends with rem 0.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return nullptr;
    desktop->root_ = screens.data->root;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_res_id);
    if (extension && extension->present) {
        // Asking for client ids needs version 1.2 of the X-Resource extension. A server with 1.0
        // leaves resources_ false, and processId() then relies on the window's own properties.
        Reply<xcb_res_query_version_reply_t> version{xcb_res_query_version_reply(
            connection, xcb_res_query_version(connection, 1, 2), nullptr)};
        desktop->resources_ =
            version && (version->server_major > 1 ||
                        (version->server_major == 1 && version->server_minor >= 2));
    }
    desktop->messageAtom_ = desktop->atom(RH_WIRE_MESSAGE_ATOM);
    desktop->replyAtom_ = desktop->atom(RH_WIRE_REPLY_ATOM);
    desktop->replyWindow_ = desktop->createWindow();
    if (!desktop->messageAtom_ || !desktop->replyAtom_ || !desktop->replyWindow_)
        return nullptr;
    // Serials start from the process id in the upper half, so two programs are unlikely to use the
    // same ones: process 1234 (0x4D2) starts at 0x04D20000 and its first send gets 0x04D20001.
    desktop->serial_ = static_cast<std::uint32_t>(::getpid()) << 16;
    // Started last, because handleEvent() reads the atoms and the reply window without a lock. The
    // raw pointer stays valid, as the destructor joins the thread before the members go.
    desktop->thread_ = std::thread([raw = desktop.get()] { raw->run(); });
    return desktop;
}

// The thread uses the connection, so it is joined before the disconnect. It notices stop_ after at
// most one poll interval, unless a handler is still running.
X11FaxDesktop::~X11FaxDesktop() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (connection_)
        xcb_disconnect(connection_);
}

// The 0 for only_if_exists makes the server create a name it does not know yet, so a result of 0
// means that the request failed, not that the atom is new.
std::uint32_t X11FaxDesktop::atom(const char* name) {
    Reply<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr)};
    return reply ? reply->atom : 0;
}

// The checked request waits for the server's verdict, so the id returned belongs to a window that
// exists. The size is 1 by 1 because X refuses a width or height of 0, and an input-only window
// must have depth and border 0.
FaxWindow X11FaxDesktop::createWindow() {
    const FaxWindow window = xcb_generate_id(connection_);
    // Never mapped: it only takes messages.
    xcb_generic_error_t* error = xcb_request_check(
        connection_,
        xcb_create_window_checked(connection_, 0, window, root_, 0, 0, 1, 1, 0,
                                  XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr));
    if (error) {
        std::free(error);
        return 0;
    }
    return window;
}

void X11FaxDesktop::run() {
    const int fd = xcb_get_file_descriptor(connection_);
    while (!stop_ && !xcb_connection_has_error(connection_)) {
        // The queue is emptied after a timeout too, not just when the socket is readable: a thread
        // waiting for a reply may have read events off the socket into xcb's queue, and poll does
        // not see those. They wait 100 ms at most.
        pollfd descriptor{fd, POLLIN, 0};
        ::poll(&descriptor, 1, kPollMs);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            handleEvent(event);
            std::free(event);
        }
    }
    // A sender still waiting is not to wait out its whole deadline.
    replied_.notify_all();
}

void X11FaxDesktop::handleEvent(const void* raw) {
    const auto* event = static_cast<const xcb_client_message_event_t*>(raw);
    // The top bit marks an event that came through SendEvent, as client messages do: 0xA1 & 0x7F
    // is 0x21, the client message code 33. Other events, and errors with their code 0, end here.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE || event->format != 32)
        return;
    const std::uint32_t* words = event->data.data32;
    if (event->type == replyAtom_ && event->window == replyWindow_) {
        // The result is stored before the wake-up and under the mutex the waiter checks with, so
        // send() cannot miss it between its check and its sleep.
        std::lock_guard lock(replyMutex_);
        replies_[words[RH_WIRE_REPLY_SERIAL]] = words[RH_WIRE_REPLY_RESULT];
        replied_.notify_all();
        return;
    }
    if (event->type != messageAtom_)
        return;
    std::uint32_t result = 0;
    {
        // The handler runs with this mutex held, so it must not call createEndpoint() or
        // destroyEndpoint(): the mutex is not recursive. A message for a window without a handler
        // gets no answer, and its sender waits until its own deadline.
        std::lock_guard lock(handlersMutex_);
        const auto found = handlers_.find(event->window);
        if (found == handlers_.end())
            return;
        result = found->second(words[RH_WIRE_MSG], words[RH_WIRE_MP1], words[RH_WIRE_MP2]);
    }
    if (words[RH_WIRE_REPLY_TO] != 0) {
        // The serial goes back unchanged, because the sender finds its waiting call by it.
        const std::uint32_t reply[5] = {words[RH_WIRE_SERIAL], result, words[RH_WIRE_MP1], 0, 0};
        xcb_client_message_event_t answer{};
        answer.response_type = XCB_CLIENT_MESSAGE;
        answer.format = 32;
        answer.window = words[RH_WIRE_REPLY_TO];
        answer.type = replyAtom_;
        std::memcpy(answer.data.data32, reply, sizeof reply);
        xcb_send_event(connection_, 0, answer.window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&answer));
        // xcb buffers requests, and the endpoint thread may send nothing more for a long time;
        // without the flush the answer could stay in the buffer past the sender's deadline.
        xcb_flush(connection_);
    }
}

// Reads at most max 32-bit values. An absent property comes back with format 0 and one of another
// type with that type, and both give nullopt; a property that exists but is empty gives an empty
// vector, which callers must expect.
std::optional<std::vector<std::uint32_t>> X11FaxDesktop::cardinals(FaxWindow window,
                                                                   std::uint32_t property,
                                                                   std::uint32_t type,
                                                                   std::uint32_t max) {
    Reply<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, type, 0, max), nullptr)};
    if (!reply || reply->format != 32 || reply->type != type)
        return std::nullopt;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.value));
    // The length is in bytes here, so 12 bytes are three values.
    const int count = xcb_get_property_value_length(reply.value) / 4;
    return std::vector<std::uint32_t>(values, values + count);
}

// Returns the raw bytes, cut after 256 (64 words of 4), in whatever encoding the property has. An
// absent property, or one of another type, gives an empty string.
std::string X11FaxDesktop::textProperty(FaxWindow window, std::uint32_t property,
                                        std::uint32_t type) {
    Reply<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, type, 0, kTitleWords),
        nullptr)};
    if (!reply || reply->format != 8)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.value)),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.value)));
}

// Starts with the window manager's stacking list and adds the root's children that it lacks: a
// list of A, B and a tree of B, C give A, B, C. A window may vanish before the caller uses it, so
// later queries on it can come back empty.
std::vector<FaxWindow> X11FaxDesktop::topLevelWindows() {
    std::vector<FaxWindow> windows;
    if (auto stacking =
            cardinals(root_, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, kMaxWindows))
        windows = *stacking;
    // Without a window manager, and for windows it does not list (unmapped ones), the tree.
    Reply<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr)};
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.value);
        for (int i = 0; i < xcb_query_tree_children_length(tree.value); ++i) {
            bool known = false;
            for (const FaxWindow window : windows)
                known = known || window == children[i];
            if (!known)
                windows.push_back(children[i]);
        }
    }
    return windows;
}

// The UTF-8 name is preferred because WM_NAME of type STRING is Latin-1 and cannot hold every
// character; that one is converted first, so both paths cut UTF-8 text.
std::string X11FaxDesktop::windowTitle(FaxWindow window) {
    const std::string utf8 = textProperty(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
    if (!utf8.empty())
        return CutFaxText(utf8);
    return CutFaxText(latin1ToUtf8(textProperty(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING)));
}

// Returns 0 when the process is unknown. The server's own knowledge of the client comes first; the
// _NET_WM_PID property is the second choice, since the client writes it itself.
std::uint32_t X11FaxDesktop::processId(FaxWindow window) {
    if (resources_) {
        xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        Reply<xcb_res_query_client_ids_reply_t> reply{xcb_res_query_client_ids_reply(
            connection_, xcb_res_query_client_ids(connection_, 1, &spec), nullptr)};
        if (reply) {
            for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.value); ids.rem;
                 xcb_res_client_id_value_next(&ids)) {
                // The reply may hold ids of other kinds, so the mask is tested again, and the
                // length before the value is read.
                if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                    xcb_res_client_id_value_value_length(ids.data) >= 1)
                    return *xcb_res_client_id_value_value(ids.data);
            }
        }
    }
    // What the window says of itself counts only for a window of this machine.
    const auto pid = cardinals(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
    if (!pid || pid->empty())
        return 0;
    const std::string machine = textProperty(window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING);
    // A process id means something on one machine only, so a window whose client names another
    // host, or none, yields 0 and not the id of an unrelated local process.
    return machine == hostName() ? pid->front() : 0;
}

// The owner of the /proc entry stands for the user of the process. If the process has ended, stat
// fails and the answer is false.
bool X11FaxDesktop::sameUser(std::uint32_t pid) {
    struct stat status {};
    const std::string path = "/proc/" + std::to_string(pid);
    return ::stat(path.c_str(), &status) == 0 && status.st_uid == ::geteuid();
}

// Gives the direct children only, not their descendants; a window that has gone gives an empty
// list.
std::vector<FaxChildWindow> X11FaxDesktop::children(FaxWindow window) {
    std::vector<FaxChildWindow> result;
    Reply<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr)};
    if (!tree)
        return result;
    const xcb_window_t* children = xcb_query_tree_children(tree.value);
    for (int i = 0; i < xcb_query_tree_children_length(tree.value); ++i)
        result.push_back({children[i], 0});
    return result;
}

// Waits for the server's verdict, so a window that no longer exists shows as false at once and
// send() need not sit out its deadline. True says that the server took the message, not that the
// program has handled it.
bool X11FaxDesktop::sendClientMessage(FaxWindow window, const std::uint32_t (&words)[5]) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = messageAtom_;
    std::memcpy(event.data.data32, words, sizeof words);
    // With no event mask the message goes to the client that made the window.
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_send_event_checked(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                            reinterpret_cast<const char*>(&event)));
    std::free(error);
    return error == nullptr;
}

// Returns the target's answer, or 0 when the message could not be sent, the deadline passed or the
// desktop is shutting down. A target that answers 0 looks the same to the caller.
std::uint32_t X11FaxDesktop::send(FaxWindow window, std::uint32_t msg, std::uint32_t mp1,
                                  std::uint32_t mp2, FaxDeadline deadline) {
    std::uint32_t serial = 0;
    {
        // The lock covers just the counter. Holding it while sending would keep the endpoint
        // thread from storing replies to other calls.
        std::lock_guard lock(replyMutex_);
        serial = ++serial_;
    }
    if (!sendClientMessage(window, {msg, mp1, mp2, replyWindow_, serial}))
        return 0;
    std::unique_lock lock(replyMutex_);
    // An answer that came before this line is in replies_ already, and wait_until checks the
    // condition before it sleeps. Matching by serial lets several threads wait at the same time,
    // each for its own answer.
    replied_.wait_until(lock, deadline, [&] { return replies_.count(serial) || stop_; });
    const auto found = replies_.find(serial);
    if (found == replies_.end())
        return 0;
    const std::uint32_t result = found->second;
    replies_.erase(found);
    return result;
}

bool X11FaxDesktop::post(FaxWindow window, std::uint32_t msg, std::uint32_t mp1,
                         std::uint32_t mp2) {
    return sendClientMessage(window, {msg, mp1, mp2, 0, 0});
}

// The handler can be registered after the window is made without losing a message, because nobody
// is told the id before the return.
FaxWindow X11FaxDesktop::createEndpoint(OwnerHandler handler) {
    const FaxWindow window = createWindow();
    if (window == 0)
        return 0;
    std::lock_guard lock(handlersMutex_);
    handlers_[window] = std::move(handler);
    return window;
}

void X11FaxDesktop::destroyEndpoint(FaxWindow endpoint) {
    {
        // Taking the mutex waits for a handler that is running. Once the entry is erased, a
        // message still in the queue finds no handler, so what the handler refers to may be
        // destroyed after this call.
        std::lock_guard lock(handlersMutex_);
        handlers_.erase(endpoint);
    }
    xcb_destroy_window(connection_, endpoint);
    xcb_flush(connection_);
}

} // namespace orvel
