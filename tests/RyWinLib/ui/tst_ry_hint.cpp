/*
 * Checks the hint windows that RyShowHint puts beside a field: where they lie, how long they live
 * and who hears of their end. init builds a frame whose client holds a focused line edit and
 * records hintClosed. A hint is destroyed once it has closed, so the tests hold it in a QPointer
 * and take the pointer turning null as proof; where that needs the event loop, they poll with QTRY
 * checks. Two tests call in from a worker thread and check that the work is done on the window
 * thread.
 */
#include "RyWinLib/RyFrame.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyHint.h"
#include "RyWinLib/ui/RyWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using namespace orvel;

namespace {

constexpr int kFieldId = 1204;

class HintClient : public QWidget, public RyHintOwner {
public:
    void hintClosed(QWidget* hint) override { closed.push_back(hint); }
    std::vector<QWidget*> closed;
};

} // namespace

class RyHintTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<RyQtWindowSystem> windows_;
    std::unique_ptr<RyContext> names_;
    RyFrameWindow* frame_ = nullptr;
    HintClient* client_ = nullptr;
    QLineEdit* field_ = nullptr;

    bool inChildList(QWidget* hint) const {
        const auto& children = frame_->context()->children();
        return std::find(children.begin(), children.end(), RyRef(hint)) != children.end();
    }

private slots:
    void initTestCase() { windows_ = std::make_unique<RyQtWindowSystem>(); }

    void init() {
        // The divisor outlives a single hint, so a test that shortened the lifetimes to a fiftieth
        // would otherwise affect the next one.
        RySetHintTimeDivisor(1);
        names_ = std::make_unique<RyContext>();
        RyMainFrameParams params;
        params.title = "Rufnummern";
        params.context = RyCreateContext(*names_);
        params.client = [this](RyFrameWindow&) -> QWidget* {
            client_ = new HintClient;
            field_ = new QLineEdit(client_);
            RySetWindowId(field_, kFieldId);
            auto* layout = new QVBoxLayout(client_);
            layout->addWidget(new QLineEdit(client_));
            layout->addWidget(field_);
            return client_;
        };
        frame_ = RyCreateMainFrame(std::move(params));
        frame_->resize(400, 300);
        QApplication::setActiveWindow(frame_);
        field_->setFocus();
        // Application focus counts only in the active window, and activation may take some rounds
        // of the event loop, so this polls.
        QTRY_COMPARE(QApplication::focusWidget(), field_);
    }

    void cleanup() {
        delete frame_;
        frame_ = nullptr;
        names_.reset();
    }

    void lifetimeFollowsTheTextLength_data() {
        QTest::addColumn<int>("characters");
        QTest::addColumn<int>("lifetime");
        // Five times the text gives only twice the time, so the lifetime is not simply
        // proportional to the length.
        QTest::newRow("40 characters") << 40 << 5000;
        QTest::newRow("200 characters") << 200 << 10000;
    }

    void lifetimeFollowsTheTextLength() {
        QFETCH(int, characters);
        QFETCH(int, lifetime);
        QPointer<RyHintWindow> hint =
            RyShowHint(client_, kFieldId, 0, QString(characters, QLatin1Char('x')));
        QVERIFY(hint);
        QCOMPARE(int(hint->lifetimeMs()), lifetime);
        auto* timer = hint->findChild<QTimer*>(QStringLiteral("RyHintTimer"));
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), lifetime);
        hint->close();
    }

    void hintLiesBesideItsFieldAndLeavesTheFocus() {
        QPointer<RyHintWindow> hint =
            RyShowHint(client_, kFieldId, 0,
                       QStringLiteral("Rufnummern dürfen nicht\ndoppelt vergeben werden "));
        QVERIFY(hint && hint->isVisible());
        QCOMPARE(hint->control(), field_);
        // The hint's top left corner sits on the middle of the field: for a field 200 wide and 20
        // high, 100 right and 10 down from the field's own corner.
        QCOMPARE(hint->pos(),
                 field_->mapToGlobal(QPoint(field_->width() / 2, field_->height() / 2)));
        QCOMPARE(QApplication::focusWidget(), field_);
        QVERIFY(inChildList(hint));
        auto* text = RyWindowFromId(hint, kHintTextId);
        QVERIFY(text);
        QCOMPARE(qobject_cast<QLabel*>(text)->text(),
                 QStringLiteral("Rufnummern dürfen nicht\ndoppelt vergeben werden "));
        // Both lines fit without wrapping: the hint is as high as two lines, no more.
        const int lineSpacing = text->fontMetrics().lineSpacing();
        QCOMPARE(text->height(), 2 * lineSpacing);
        // The text may be wider than its first line but not narrower, or that line would have to
        // wrap.
        QVERIFY(text->width() >=
                text->fontMetrics().horizontalAdvance(QStringLiteral("Rufnummern dürfen nicht")));
        hint->close();
    }

    void doubleClickClosesAndTellsTheOwner() {
        QPointer<RyHintWindow> hint = RyShowHint(client_, kFieldId, 0, QStringLiteral("Falsch"));
        // The QPointer becomes null with the hint, so the address is kept to compare with what the
        // owner was told.
        QWidget* shown = hint;
        QTest::mouseDClick(hint, Qt::LeftButton);
        QTRY_VERIFY(hint.isNull());
        QCOMPARE(client_->closed, std::vector<QWidget*>{shown});
        QVERIFY(!inChildList(shown));
    }

    void hintClosesByItselfAfterItsLifetime() {
        RySetHintTimeDivisor(50); // 5000 ms become 100 ms
        QPointer<RyHintWindow> hint =
            RyShowHint(client_, kFieldId, 0, QString(40, QLatin1Char('x')));
        QVERIFY(hint); // open until its lifetime is over, not closed at once
        QTRY_VERIFY_WITH_TIMEOUT(hint.isNull(), 5000);
        QCOMPARE(client_->closed.size(), std::size_t{1});
    }

    void waitingCallerReturnsWhenTheHintHasClosed() {
        RySetHintTimeDivisor(50);
        // Waiting longer than the hint lives: the call comes back once the hint has closed by
        // itself, and the owner has been told.
        QPointer<RyHintWindow> hint =
            RyShowHint(client_, kFieldId, 20000, QString(40, QLatin1Char('x')));
        // Checked without polling: by the time RyShowHint returns, the hint must already be
        // destroyed, so the pointer it hands back is null.
        QVERIFY(hint.isNull());
        QCOMPARE(client_->closed.size(), std::size_t{1});
    }

    void longTextWrapsAtTheScreenWidth() {
        // 8 characters repeated 200 times make 1600 without a line break of their own. With no
        // owner and no field the hint must still find a place on the screen.
        const QString text = QString(QStringLiteral("Zu lang ")).repeated(200);
        QPointer<RyHintWindow> hint = RyShowHint(nullptr, 0, 0, text);
        const QRect screen = QApplication::primaryScreen()->availableGeometry();
        QVERIFY(hint->width() <= screen.width());
        QVERIFY(screen.contains(hint->geometry()));
        auto* label = qobject_cast<QLabel*>(RyWindowFromId(hint, kHintTextId));
        QVERIFY(label->height() > 2 * label->fontMetrics().lineSpacing());
        hint->close();
    }

    void workerHintIsMadeOnTheWindowThread() {
        QPointer<RyHintWindow> hint;
        std::atomic<bool> returned{false};
        std::thread worker([&] {
            hint = RyShowHint(client_, kFieldId, 0, QStringLiteral("vom Auftrag"));
            returned = true;
        });
        // The worker's call needs the window thread to make the hint, so events are processed
        // until it has returned. Joining at once would leave both threads waiting for each other.
        QTRY_VERIFY(returned.load());
        worker.join();
        QVERIFY(hint);
        QCOMPARE(hint->thread(), QApplication::instance()->thread());
        QCOMPARE(hint->control(), field_);
        hint->close();
    }

    void delayedPostRunsOnTheReceiversThreadUnlessItIsGone() {
        QObject receiver;
        auto gone = std::make_unique<QObject>();
        std::atomic<bool> ranOnWindowThread{false};
        std::atomic<int> calls{0};
        QElapsedTimer clock;
        clock.start();
        bool posted = false;
        std::thread worker([&] {
            posted = RyPostDelayed(
                         &receiver,
                         [&] {
                             ranOnWindowThread = QThread::currentThread() == receiver.thread();
                             ++calls;
                         },
                         50) &&
                     RyPostDelayed(
                         gone.get(), [&] { ++calls; }, 50);
        });
        worker.join();
        QVERIFY(posted);
        // The window thread has processed no events since the posts, so the second receiver is
        // destroyed before its call can run, however long the worker took.
        gone.reset();
        QTRY_COMPARE(calls.load(), 1);
        QVERIFY(ranOnWindowThread);
        // The clock started before the post with its 50 ms delay; 5 ms are allowed for a timer
        // that fires a little early.
        QVERIFY(clock.elapsed() >= 45);
        // Waits well past the 50 ms, so a call for the destroyed receiver would show up as a
        // second count.
        QTest::qWait(100);
        QCOMPARE(calls.load(), 1);
    }

    void closingTheFrameClosesItsHints() {
        QPointer<RyHintWindow> hint = RyShowHint(client_, kFieldId, 0, QStringLiteral("Hinweis"));
        // The hint is registered in the frame's context, so closing the frame has to close it as
        // well and leave that list empty.
        QVERIFY(RyCloseWindow(RyRef(frame_), RyRef(frame_), false));
        QTRY_VERIFY(hint.isNull());
        QVERIFY(frame_->context()->children().empty());
    }
};

QTEST_MAIN(RyHintTest)
#include "tst_ry_hint.moc"
