#pragma once
// The pointer grab of the title capture. Other programs' pointer events never pass through the
// hook library on X11, so while the capture runs the page holds an active grab of the pointer on
// Qt's own connection, with owner events: the program's own windows get their events as always,
// and every event over another window comes to the root window, where the grab takes it. The
// grab shows a question mark over a titled top-level window, a cross elsewhere and the arrow over
// the program's own windows.
//
// A held grab freezes the pointer for the whole desktop, so it is released when the capture
// stops, when its owner goes, on Escape, when a modal dialog blocks the program's windows and
// when the connection is lost.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>

struct xcb_connection_t;

namespace orvel {

class FaxTitleGrab final : public QObject, public QAbstractNativeEventFilter {
public:
    struct Handlers {
        /// A right click on a titled top-level window of another program; the title in UTF-8.
        std::function<void(const std::string& title)> titleClicked;
        /// A right click on anything else.
        std::function<void()> refused;
        /// The grab ended by itself: Escape, a modal dialog, a lost connection.
        std::function<void()> ended;
    };

    /// The grab works only where the program's windows are X11 windows (the xcb platform).
    static bool available();

    explicit FaxTitleGrab(Handlers handlers, QObject* parent = nullptr);
    ~FaxTitleGrab() override;
    FaxTitleGrab(const FaxTitleGrab&) = delete;
    FaxTitleGrab& operator=(const FaxTitleGrab&) = delete;

    /// False when the server refuses the grab (another program holds one).
    bool start();
    void stop();
    bool running() const { return running_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Shape { None, Arrow, Question, Illegal };
    void show(Shape shape);
    /// The title of the top-level window (or of the client inside a window manager's frame).
    std::string titleOf(std::uint32_t window, int depth);
    std::string textProperty(std::uint32_t window, std::uint32_t property, bool utf8);
    std::uint32_t atom(const char* name);
    /// Ends the grab from inside: the owner learns of it.
    void end();

    Handlers handlers_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t font_ = 0;
    std::uint32_t cursors_[3] = {0, 0, 0};
    Shape shown_ = Shape::None;
    bool running_ = false;
    QTimer watch_;
};

} // namespace orvel
