/*
 * Carries window messages to other X11 clients and waits for their replies. Connect() returns a
 * transport only when the X-Resource extension can name client processes and both message atoms
 * are known. Send() puts a serial number into each message and accepts only the reply that repeats
 * it. IsWindow() and Send() share one connection and lock it for their whole duration. After
 * Abandon() neither of them may be called.
 */
#include "RyWinLib/RyHook/X11Transport.h"

#include "RyWinLib/RyHook/RyHookWire.h"

#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

namespace ryhook {

namespace {

uint32_t InternAtom(xcb_connection_t* connection, const char* name) {
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

} // namespace

std::unique_ptr<X11Transport> X11Transport::Connect() {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // From here the transport owns the connection, so each early return below closes it through
    // the destructor.
    std::unique_ptr<X11Transport> transport(new X11Transport);
    transport->connection_ = connection;

    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_res_id);
    if (!extension || !extension->present)
        return nullptr;
    xcb_res_query_version_reply_t* version =
        xcb_res_query_version_reply(connection, xcb_res_query_version(connection, 1, 2), nullptr);
    const bool clientIds = version && (version->server_major > 1 ||
                                       (version->server_major == 1 && version->server_minor >= 2));
    std::free(version);
    if (!clientIds)
        return nullptr;

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // For display :0.1 the screen number is 1 and the loop steps once; a number past the last
    // screen leaves rem at 0.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return nullptr;
    // Never mapped: it only takes the owners' replies.
    transport->replyWindow_ = xcb_generate_id(connection);
    xcb_create_window(connection, 0, transport->replyWindow_, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screens.data->root_visual, 0, nullptr);
    transport->messageAtom_ = InternAtom(connection, RH_WIRE_MESSAGE_ATOM);
    transport->replyAtom_ = InternAtom(connection, RH_WIRE_REPLY_ATOM);
    if (!transport->messageAtom_ || !transport->replyAtom_)
        return nullptr;
    // The low 16 bits of the process id start the serials, so process 1234 begins with 80871425
    // and processes with other low bits begin elsewhere.
    transport->serial_ = static_cast<uint32_t>(::getpid()) << 16;
    return transport;
}

X11Transport::~X11Transport() {
    if (connection_)
        xcb_disconnect(connection_);
}

// The child shares the parent's socket, and disconnecting would shut it down for both. With the
// pointer null the destructor leaves it alone. The mutex is not taken, as a thread that is missing
// in the child may have held it at the fork.
void X11Transport::Abandon() {
    connection_ = nullptr;
}

bool X11Transport::IsWindow(uint32_t window, uint32_t ownerPid) {
    std::lock_guard lock(mutex_);
    // The window is looked up first because the client query goes by the id's range and would also
    // answer for an id without a window.
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr);
    if (!attributes)
        return false;
    std::free(attributes);

    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    xcb_res_query_client_ids_reply_t* reply = xcb_res_query_client_ids_reply(
        connection_, xcb_res_query_client_ids(connection_, 1, &spec), nullptr);
    if (!reply)
        return false;
    bool owned = false;
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply); ids.rem;
         xcb_res_client_id_value_next(&ids)) {
        // A client on another machine yields no local process id, and the result stays false.
        if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(ids.data) >= 1)
            owned = owned || *xcb_res_client_id_value_value(ids.data) == ownerPid;
    }
    std::free(reply);
    return owned;
}

uint32_t X11Transport::Send(uint32_t window, uint32_t msg, uint32_t mp1, uint32_t mp2,
                            std::chrono::milliseconds bound, bool* answered) {
    if (answered)
        *answered = false;
    std::lock_guard lock(mutex_);
    const uint32_t serial = ++serial_;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = messageAtom_;
    event.data.data32[RH_WIRE_MSG] = msg;
    event.data.data32[RH_WIRE_MP1] = mp1;
    event.data.data32[RH_WIRE_MP2] = mp2;
    event.data.data32[RH_WIRE_REPLY_TO] = replyWindow_;
    event.data.data32[RH_WIRE_SERIAL] = serial;
    // With no event mask the message goes to the client that made the window.
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_send_event_checked(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                            reinterpret_cast<const char*>(&event)));
    // The checked request waits for the server's verdict, so a window that is gone returns at once
    // instead of using up the bound.
    if (error) {
        std::free(error);
        return 0;
    }

    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        while (xcb_generic_event_t* received = xcb_poll_for_event(connection_)) {
            const auto* reply = reinterpret_cast<const xcb_client_message_event_t*>(received);
            // The top bit marks events sent by another client and is masked off. A late reply to
            // an earlier send carries an older serial and is dropped, as is every other event.
            const bool ours = (received->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                              reply->format == 32 && reply->type == replyAtom_ &&
                              reply->window == replyWindow_ &&
                              reply->data.data32[RH_WIRE_REPLY_SERIAL] == serial &&
                              reply->data.data32[RH_WIRE_REPLY_MP1] == mp1;
            const uint32_t result = reply->data.data32[RH_WIRE_REPLY_RESULT];
            std::free(received);
            if (ours) {
                if (answered)
                    *answered = true;
                return result;
            }
        }
        if (xcb_connection_has_error(connection_))
            return 0;
        // The time left is worked out anew in each round, so unrelated events or an interrupted
        // poll() do not extend the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return 0;
        pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(left.count()));
    }
}

} // namespace ryhook
