#include "pages/ui/PageControls.h"

#include "context/AppContext.h"

#include <QEvent>
#include <QFocusEvent>
#include <QTimer>

#include <atomic>

namespace orvel {

namespace {

std::atomic<unsigned> g_timeDivisor{1};
/// Set while an error gives its field the focus: the field the focus comes from is not left
/// by the user, and its own check must not start (two faulty fields would else take the focus
/// from each other for ever).
bool g_errorFocusMove = false;

class FieldLeaveWatcher : public QObject {
public:
    FieldLeaveWatcher(QWidget* field, std::function<void()> left)
        : QObject(field)
        , left_(std::move(left)) {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut && watched == parent()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                !g_errorFocusMove)
                left_();
        }
        return false;
    }

private:
    std::function<void()> left_;
};

} // namespace

void OnFieldLeft(QWidget* field, std::function<void()> left) {
    new FieldLeaveWatcher(field, std::move(left));
}

ControlTimers::ControlTimers(QObject* parent, std::function<void(int, bool)> fired)
    : QObject(parent)
    , fired_(std::move(fired)) {}

void ControlTimers::start(int id, unsigned delayMs, bool forced) {
    Entry& entry = timers_[id];
    if (!entry.timer) {
        entry.timer = new QTimer(this);
        entry.timer->setSingleShot(true);
        connect(entry.timer, &QTimer::timeout, this, [this, id] {
            const bool forcedStart = timers_[id].forced;
            timers_[id].delayMs = 0;
            fired_(id, forcedStart);
        });
    }
    entry.delayMs = delayMs;
    entry.forced = forced;
    entry.timer->start(static_cast<int>(delayMs / std::max(1u, g_timeDivisor.load())));
}

void ControlTimers::stop(int id) {
    if (auto it = timers_.find(id); it != timers_.end()) {
        it->second.timer->stop();
        it->second.delayMs = 0;
    }
}

bool ControlTimers::active(int id) const {
    const auto it = timers_.find(id);
    return it != timers_.end() && it->second.timer->isActive();
}

unsigned ControlTimers::delay(int id) const {
    return active(id) ? timers_.at(id).delayMs : 0;
}

void ControlTimers::setTimeDivisor(unsigned divisor) {
    g_timeDivisor = std::max(1u, divisor);
}

unsigned ControlTimers::timeDivisor() {
    return g_timeDivisor.load();
}

void PostPageError(AppContext& context, QWidget* field, std::size_t pageIndex, bool turn,
                   std::function<bool()> wanted, std::function<void()> show) {
    const QPointer<QWidget> target(field);
    QMetaObject::invokeMethod(
        field,
        [&context, target, pageIndex, turn, wanted = std::move(wanted), show = std::move(show)] {
            if (!target || !wanted())
                return;
            PageSetView* pageSet = context.linkWindows.pageSet.load();
            if (turn && pageSet)
                pageSet->turnToPage(pageIndex);
            show();
            if (!turn)
                return;
            // The notebook gives its new page's first control the focus in a call of its own
            // behind the turn; the field takes it after that.
            QMetaObject::invokeMethod(
                target,
                [target] {
                    if (!target || !target->isEnabled())
                        return;
                    g_errorFocusMove = true;
                    target->setFocus(Qt::OtherFocusReason);
                    g_errorFocusMove = false;
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace orvel
