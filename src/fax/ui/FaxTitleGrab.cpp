/*
 * Holds an X11 pointer grab and turns the raw xcb events it brings into a cursor shape and calls
 * to the owner's handlers. start() takes the grab on Qt's connection and then hooks in two
 * filters: the native one judges motion and clicks, the Qt one looks for Escape and blocked
 * windows. When the grab ends from inside, end() calls stop() and then tells the owner; a plain
 * stop() is silent. running_ gates both filters and makes repeated calls of start() and stop()
 * harmless. Window titles are read by blocking round trips to the server.
 */
#include "fax/ui/FaxTitleGrab.h"

#include "pages/FaxPageRules.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace orvel {
namespace {

// Used both when the grab is taken and when its cursor changes: the change request replaces the
// event mask too, so a different value there would alter what the grab reports.
constexpr std::uint32_t kGrabEvents =
    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
// Glyphs of the standard cursor font: left_ptr, question_arrow, X_cursor.
constexpr std::uint16_t kGlyphs[3] = {68, 92, 0};
constexpr std::uint8_t kRightButton = 3;
// How often a lost connection is looked for while the grab is held.
constexpr int kWatchMs = 250;
// A window manager's frame holds the client window a level or two below it.
constexpr int kFrameDepth = 3;
// As much of a title as the capture reads.
constexpr std::uint32_t kTitleBytes = 200;

// xcb hands out replies as malloc memory that the caller must free. The deleter is a function
// pointer, so std::free has to be passed with each reply.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Null without an application object or on another platform than X11. The connection stays Qt's
// own, so it is never closed here.
xcb_connection_t* QtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

bool FaxTitleGrab::available() {
    return QGuiApplication::platformName() == QStringLiteral("xcb") && QtConnection() != nullptr;
}

FaxTitleGrab::FaxTitleGrab(Handlers handlers, QObject* parent)
    : QObject(parent)
    , handlers_(std::move(handlers)) {
    // The timer is only set up here; it ticks from a successful start() until stop().
    watch_.setInterval(kWatchMs);
    connect(&watch_, &QTimer::timeout, this, [this] {
        if (connection_ && xcb_connection_has_error(connection_))
            end();
    });
}

FaxTitleGrab::~FaxTitleGrab() {
    stop();
}

bool FaxTitleGrab::start() {
    if (running_)
        return true;
    connection_ = QtConnection();
    if (!connection_ || xcb_connection_has_error(connection_))
        return false;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    font_ = xcb_generate_id(connection_);
    const char* fontName = "cursor";
    xcb_open_font(connection_, font_, static_cast<std::uint16_t>(std::strlen(fontName)), fontName);
    // The index ties kGlyphs to cursors_. In the cursor font the mask of a shape is the glyph
    // right after it, so the arrow takes 68 with mask 69.
    for (int i = 0; i < 3; ++i) {
        cursors_[i] = xcb_generate_id(connection_);
        xcb_create_glyph_cursor(connection_, cursors_[i], font_, font_, kGlyphs[i],
                                static_cast<std::uint16_t>(kGlyphs[i] + 1), 0, 0, 0, 0xffff, 0xffff,
                                0xffff);
    }
    shown_ = Shape::Arrow;
    // Waiting for the reply also sends the queued font and cursor requests. The 1 asks for owner
    // events, and the async modes keep pointer and keyboard events flowing during the grab.
    Reply<xcb_grab_pointer_reply_t> grab(
        xcb_grab_pointer_reply(connection_,
                               xcb_grab_pointer(connection_, 1, root_, kGrabEvents,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                                                cursors_[0], XCB_CURRENT_TIME),
                               nullptr),
        &std::free);
    if (!grab || grab->status != XCB_GRAB_STATUS_SUCCESS) {
        running_ = true; // lets stop() free the cursors
        stop();
        return false;
    }
    running_ = true;
    qApp->installNativeEventFilter(this);
    qApp->installEventFilter(this);
    watch_.start();
    return true;
}

void FaxTitleGrab::stop() {
    if (!running_)
        return;
    // Cleared first, so a nested call returns at once and the filters let events pass.
    running_ = false;
    watch_.stop();
    if (qApp) {
        qApp->removeNativeEventFilter(this);
        qApp->removeEventFilter(this);
    }
    // A broken connection took the grab with it; there is nothing left to ask the server.
    if (connection_ && !xcb_connection_has_error(connection_)) {
        xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        for (std::uint32_t& cursor : cursors_)
            xcb_free_cursor(connection_, cursor);
        xcb_close_font(connection_, font_);
        // A round trip: the server has let go of the pointer before the capture counts as
        // ended, whatever another program asks for next.
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    for (std::uint32_t& cursor : cursors_)
        cursor = 0;
    font_ = 0;
    shown_ = Shape::None;
}

// The handler runs last, so it already finds running() false and the pointer free.
void FaxTitleGrab::end() {
    stop();
    if (handlers_.ended)
        handlers_.ended();
}

// Motion events come in quick succession; a request goes out only when the shape really changes.
void FaxTitleGrab::show(Shape shape) {
    if (shape == shown_ || shape == Shape::None)
        return;
    shown_ = shape;
    // None has no cursor, so the index is one less than the enum value: Question is 2 and takes
    // cursors_[1], made from glyph 92.
    const std::uint32_t cursor = cursors_[static_cast<int>(shape) - 1];
    xcb_change_active_pointer_grab(connection_, cursor, XCB_CURRENT_TIME,
                                   static_cast<std::uint16_t>(kGrabEvents));
    // The change has no reply to wait for, so without the flush it could linger in the output
    // buffer and the cursor would lag.
    xcb_flush(connection_);
}

bool FaxTitleGrab::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!running_ || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client; masking it lets 0x86 count as motion, type
    // 6, too.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MOTION_NOTIFY) {
        const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
        // With owner events the program's own windows get their motion themselves; only what
        // happens over other windows is reported to the root window of the grab.
        const bool own = motion->event != root_;
        // The child is the root's direct child under the pointer, often a window manager's frame,
        // and none over the bare desktop. The order of the tests spares the server queries where
        // no title is needed.
        const bool titled =
            !own && motion->child != XCB_NONE && !titleOf(motion->child, kFrameDepth).empty();
        const auto self = static_cast<std::uint32_t>(::getpid());
        switch (ChooseFaxPointer(own ? self : 0, self, titled ? kTitleBarClass : "")) {
        case FaxPointer::Arrow:
            show(Shape::Arrow);
            break;
        case FaxPointer::Question:
            show(Shape::Question);
            break;
        case FaxPointer::Illegal:
            show(Shape::Illegal);
            break;
        }
        return !own;
    }
    if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
        const auto* button = reinterpret_cast<const xcb_button_press_event_t*>(event);
        if (button->event != root_)
            return false;
        // Only the press of the right button calls a handler. Its release and the other buttons
        // are swallowed without effect, so one click reports once.
        if (type == XCB_BUTTON_PRESS && button->detail == kRightButton) {
            const std::string title =
                button->child == XCB_NONE ? std::string() : titleOf(button->child, kFrameDepth);
            if (title.empty()) {
                if (handlers_.refused)
                    handlers_.refused();
            } else if (handlers_.titleClicked) {
                handlers_.titleClicked(title);
            }
        }
        // Clicks on other programs' windows are the capture's, not theirs.
        return true;
    }
    return false;
}

bool FaxTitleGrab::eventFilter(QObject* watched, QEvent* event) {
    if (running_) {
        // The grab covers the pointer alone, so Escape arrives only while the program has the
        // keyboard focus. The key is consumed and does not also act on the focused widget.
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            end();
            return true;
        }
        // A modal dialog takes the user's attention; the pointer must be free for it.
        if (event->type() == QEvent::WindowBlocked)
            end();
    }
    return QObject::eventFilter(watched, event);
}

// Asks only for an existing atom. If nobody has created the name, no window can carry the
// property, and XCB_NONE makes textProperty() return an empty text.
std::uint32_t FaxTitleGrab::atom(const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 1, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : XCB_NONE;
}

std::string FaxTitleGrab::textProperty(std::uint32_t window, std::uint32_t property, bool utf8) {
    if (property == XCB_NONE)
        return {};
    // The length counts 32-bit units: 200 / 4 = 50 units, so longer titles are cut at 200 bytes. A
    // window that has vanished gives no reply and a missing property has format 0; both end as an
    // empty text.
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 0, window, property,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, kTitleBytes / 4),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 8)
        return {};
    const std::string raw(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    // WM_NAME of type STRING is Latin-1; _NET_WM_NAME is UTF-8.
    return utf8 ? raw
                : QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()))
                      .toUtf8()
                      .toStdString();
}

// Searches depth first, and the first title found wins. With depth 3 the window itself, its
// children and its grandchildren are asked; at depth 1 the search goes no deeper.
std::string FaxTitleGrab::titleOf(std::uint32_t window, int depth) {
    std::string title = textProperty(window, atom("_NET_WM_NAME"), true);
    if (title.empty())
        title = textProperty(window, XCB_ATOM_WM_NAME, false);
    if (!title.empty() || depth <= 1)
        return title;
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr),
        &std::free);
    if (!tree)
        return {};
    // The list lies inside the reply's memory, so tree must outlive the loop.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        title = titleOf(children[i], depth - 1);
        if (!title.empty())
            return title;
    }
    return {};
}

} // namespace orvel
