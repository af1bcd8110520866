#pragma once
// Control helpers of the pages that check their fields: leaving a field (not the window), one
// one-shot timer per control, and a validation message that turns the notebook to the page of
// the field and gives it the focus.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <map>

class QTimer;

namespace orvel {

struct AppContext;

/// Calls left when the field loses the focus to another control. Switching to another window
/// (Alt+Tab), opening a popup menu or an error giving its own field the focus is not leaving
/// the field. The watcher belongs to the field.
void OnFieldLeft(QWidget* field, std::function<void()> left);

/// One single-shot timer per control id; starting a running one starts it anew. Delays are
/// divided by the time divisor, so that tests need not wait seconds.
class ControlTimers : public QObject {
    Q_OBJECT

public:
    /// fired gets the control id and whether the start was forced.
    ControlTimers(QObject* parent, std::function<void(int id, bool forced)> fired);

    void start(int id, unsigned delayMs, bool forced = false);
    void stop(int id);
    bool active(int id) const;
    /// The delay of the running timer of id as started (before the divisor), or 0.
    unsigned delay(int id) const;

    /// Divides every delay from now on; 1 is the real time.
    static void setTimeDivisor(unsigned divisor);
    static unsigned timeDivisor();

private:
    struct Entry {
        QTimer* timer = nullptr;
        unsigned delayMs = 0;
        bool forced = false;
    };
    std::map<int, Entry> timers_;
    std::function<void(int, bool)> fired_;
};

/// PG_ERROR: queued behind what runs now. When wanted answers true: with turn set, turns the
/// notebook to page index (when there is a page there); calls show; with turn set, gives the
/// field the focus behind the notebook's own focus move. Nothing happens when the field is gone.
void PostPageError(AppContext& context, QWidget* field, std::size_t pageIndex, bool turn,
                   std::function<bool()> wanted, std::function<void()> show);

} // namespace orvel
