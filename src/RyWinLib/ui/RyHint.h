#pragma once
// Hint windows: a short text beside a control that closes by itself after a while (50 ms per
// character, at least 5 s) or on a double click. A hint never takes the focus, so the user can
// go on typing in the field it points at. While it is open it is a child of its owner's frame,
// which closes it when the frame closes; when it has closed it tells its owner.

#include <QFrame>
#include <QPointer>
#include <QString>

#include <cstdint>

class QLabel;
class QTimer;

namespace orvel {

class RyFrameContext;

/// The control id of a hint's text.
inline constexpr int kHintTextId = 701;
/// The longest text a hint shows, in bytes of UTF-8.
inline constexpr std::size_t kHintTextLimit = 4060;

/// A window that wants to know when one of its hints has closed.
class RyHintOwner {
public:
    virtual ~RyHintOwner() = default;
    /// RYM_HINTCLOSED: the hint window has closed.
    virtual void hintClosed(QWidget* hint) = 0;
};

class RyHintWindow : public QFrame {
    Q_OBJECT

public:
    /// A hint for the owner's control (the owner itself when controlId is 0 or not found).
    RyHintWindow(QWidget* owner, int controlId, const QString& text);
    ~RyHintWindow() override;

    /// How long the hint stays, from its text.
    std::uint32_t lifetimeMs() const { return lifetimeMs_; }
    QString text() const;
    /// The control the hint points at, or nullptr.
    QWidget* control() const { return control_; }

signals:
    /// The hint has closed (also sent to its owner and the owner's parent as RyHintOwner).
    void hintClosed(QWidget* hint);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void layOut();
    void place();
    void leaveFrame();

    QPointer<QWidget> owner_;
    QPointer<QWidget> control_;
    QPointer<QWidget> frame_;
    RyFrameContext* context_ = nullptr;
    QLabel* label_;
    QTimer* timer_;
    std::uint32_t lifetimeMs_;
};

/// Shows a hint. With waitMs 0 it returns at once; otherwise it waits until the hint has closed
/// or waitMs has passed. The hint, or nullptr when it has closed already. Any thread.
QPointer<RyHintWindow> RyShowHint(QWidget* owner, int controlId, std::uint32_t waitMs,
                                  const QString& text);

/// Divides the life time of every hint shown from now on; tests set it to see hints close
/// without waiting seconds. 1 is the real time.
void RySetHintTimeDivisor(std::uint32_t divisor);

} // namespace orvel
