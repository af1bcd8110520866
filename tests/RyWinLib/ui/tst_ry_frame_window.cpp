/*
 * Runs real frames through creation, sizing, closing and restoring, with TestClient noting what
 * its frame tells it. openFrame builds a context from names_, hands over a client factory and
 * leaves the results in frame_ and client_. Because runLoop blocks until the frame has closed, a
 * test queues its close and other steps on timers first and looks at the recorded values
 * afterwards. Worker threads take part through RyAddThread, the client's stop semaphore and
 * RyThreadDone, so a close can be seen waiting for them. Each test gets its own profile, which
 * carries window positions from one frame to the next.
 */
#include "RyWinLib/RyFrame.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "platform/Semaphores.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using namespace orvel;

namespace {

constexpr std::uint32_t kCloseQueryMsg = 0x100E;

/// A client that records what the frame tells it and stops its worker when asked.
class TestClient : public QWidget, public RyClient, public RyThreadOwner {
public:
    explicit TestClient(RyFrameWindow& frame)
        : frame_(frame) {}

    // Reached when the frame has no saved position to restore. The move must come before the
    // sizing, since RySizeFrameToClient is expected to bring a frame that sticks out back onto the
    // screen from where it then stands.
    void noPosition(std::uint32_t) override {
        ++noPositions;
        if (placedAt)
            frame_.move(*placedAt);
        RySizeFrameToClient(&frame_, 300, 200, 0);
    }
    // Takes copies at the moment of the call, because the tests look after the loop has ended and
    // could not tell then what was already set when the client was told.
    void closing(std::uint32_t code) override {
        closingCodes.push_back(code);
        titleWhileClosing = frame_.windowTitle();
        closeEnabledWhileClosing = frame_.closeEnabled();
        enabledWhileClosing = isEnabled();
    }
    void stopThread(RyThreadId thread) override {
        stops.push_back(thread);
        stop.post();
    }
    void threadDone(RyThreadId) override { ++threadsDone; }
    RyFrameWindow& frame() { return frame_; }

    /// Where the window system has put the frame before the client lays itself out.
    std::optional<QPoint> placedAt;
    int noPositions = 0;
    std::vector<std::uint32_t> closingCodes;
    QString titleWhileClosing;
    bool closeEnabledWhileClosing = true;
    bool enabledWhileClosing = true;
    std::vector<RyThreadId> stops;
    int threadsDone = 0;
    EventSem stop;

private:
    RyFrameWindow& frame_;
};

} // namespace

class RyFrameWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<RyQtWindowSystem> windows_;
    std::unique_ptr<test::TempDir> dir_;
    // Passed to RyCreateContext for each frame, so a second frame in the same test shares the
    // application name and the profile settings.
    std::unique_ptr<RyContext> names_;
    // Deleted by cleanup. A test that destroys the frame itself must set this to null, or it would
    // be deleted twice.
    RyFrameWindow* frame_ = nullptr;
    TestClient* client_ = nullptr;
    bool watchdogFired_ = false;

    RyFrameWindow* openFrame(const std::string& title, const std::string& windowName = "Main",
                             const std::function<void(TestClient&)>& prepare = {}) {
        // Must be set before names_ goes to RyCreateContext; it tells frames with the same title
        // apart when positions are saved and restored.
        names_->windowName = windowName;
        RyMainFrameParams params;
        params.title = title;
        params.context = RyCreateContext(*names_);
        params.client = [this, prepare](RyFrameWindow& frame) -> QWidget* {
            client_ = new TestClient(frame);
            if (prepare)
                prepare(*client_);
            return client_;
        };
        frame_ = RyCreateMainFrame(std::move(params));
        return frame_;
    }

    /// Runs the message loop; a loop still running after 10 s is made to end (and fails).
    void runLoop(RyFrameWindow* frame) {
        watchdogFired_ = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, this, [this, frame] {
            watchdogFired_ = true;
            // A busy state or a refusing query would hold the window open, so both are cleared
            // before the quit is posted.
            RySetBusy(RyRef(frame), RY_BUSY_RESET);
            RySetCloseQueryMsg(RyRef(frame), 0, nullptr);
            for (const auto& entry : frame->context()->threads())
                RyRemoveThread(RyRef(frame), entry.thread);
            windowSystem().postQuit(RyRef(frame));
        });
        watchdog.start(10000);
        QCOMPARE(RyMessageLoop(frame), 1);
        QVERIFY2(!watchdogFired_, "the message loop did not end by itself");
    }

    // Queues the close for the loop that runLoop starts next. With frame_ as context object the
    // timer is dropped if the frame is deleted first.
    void closeLater(int ms = 0) {
        QTimer::singleShot(ms, frame_, [frame = frame_] { frame->closeAction()->trigger(); });
    }

private slots:
    void mnemonicText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("marked letter")
            << QStringLiteral("~Suchen...") << QStringLiteral("&Suchen...");
        QTest::newRow("inside a word")
            << QStringLiteral("Mehr~fachrufnummern") << QStringLiteral("Mehr&fachrufnummern");
        // Existing ampersands must be doubled before the tilde is replaced: the other way round
        // ~Zähler would end as &&Zähler, a plain ampersand without a mnemonic.
        QTest::newRow("literal ampersand")
            << QStringLiteral("Gebühren & ~Zähler") << QStringLiteral("Gebühren && &Zähler");
        QTest::newRow("none") << QStringLiteral("Amt") << QStringLiteral("Amt");
    }

    void mnemonicText() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(RyMnemonicText(text), shown);
    }

    void initTestCase() { windows_ = std::make_unique<RyQtWindowSystem>(); }

    void init() {
        dir_ = std::make_unique<test::TempDir>("frame");
        names_ = std::make_unique<RyContext>();
        names_->applicationName = "OrvelPM";
        names_->profile = std::make_unique<Profile>(dir_->file("Orvel.ini"));
    }

    void cleanup() {
        delete frame_;
        frame_ = nullptr;
        names_.reset();
        dir_.reset();
    }

    void closeWithoutWorkersEndsAtOnce() {
        openFrame("Test");
        QCOMPARE(client_->noPositions, 1);
        closeLater();
        runLoop(frame_);
        // The client hears closing when the close has to wait for workers, so with none registered
        // it is not called and the title keeps its text.
        QVERIFY(client_->closingCodes.empty());
        QCOMPARE(frame_->windowTitle(), QStringLiteral("Test"));
    }

    void workerIsStoppedAndTheCloseWaitsForIt() {
        openFrame("Test");
        TestClient* client = client_;
        std::atomic<bool> ended{false};
        std::thread worker([client, &ended] {
            client->stop.wait(10000);
            ended = true;
            RyThreadDone(RyRef(client));
        });
        const RyThreadId workerId = worker.get_id();
        // Registering after the start is in time: the worker waits on stop, which is posted only
        // once the close is handled in the loop.
        RyAddThread(RyRef(client), workerId);

        closeLater();
        runLoop(frame_);
        worker.join();

        QVERIFY(ended);
        QCOMPARE(client->stops.size(), std::size_t{1});
        QVERIFY(client->stops[0] == workerId);
        QCOMPARE(client->threadsDone, 1);
        QCOMPARE(client->closingCodes, std::vector<std::uint32_t>{0});
        QCOMPARE(client->titleWhileClosing, QStringLiteral("Fenster wird geschlossen - Test"));
        QVERIFY(!client->closeEnabledWhileClosing);
        QVERIFY(!client->isEnabled());
        QCOMPARE(frame_->windowTitle(), QStringLiteral("Fenster wird geschlossen - Test"));
        QVERIFY(frame_->context()->threads().empty());
    }

    void workerEndAfterItsFrameIsGoneIsDropped() {
        openFrame("Erstes");
        EventSem stop;
        // The window reference is made here, on the window thread and while the client lives; the
        // worker just carries it and hands it back after the client is gone.
        std::thread worker([&stop, window = RyRef(client_)] {
            stop.wait(10000);
            RyThreadDone(window);
        });
        RyAddThread(RyRef(client_), worker.get_id());
        // Destroyed with its worker running: the frame's context goes with it.
        delete frame_;
        frame_ = nullptr;
        stop.post();
        worker.join();

        // The end report waits in the queue of the next frame's loop, which closes undisturbed.
        openFrame("Zweites");
        closeLater();
        runLoop(frame_);
        QVERIFY(client_->closingCodes.empty());
        QCOMPARE(frame_->windowTitle(), QStringLiteral("Zweites"));
    }

    void refusingCloseQueryKeepsTheWindow() {
        openFrame("Test");
        int asked = 0;
        bool openAfterRefusal = false;
        // The first question is answered with 1, which refuses the close, and the second with 0,
        // which agrees.
        RySetCloseQueryMsg(RyRef(client_), kCloseQueryMsg,
                           [&](WindowRef) { return ++asked == 1 ? 1u : 0u; });
        closeLater();
        // The 100 ms leave time for the refusal; then the window must still be there, and the
        // second close ends the loop.
        QTimer::singleShot(100, frame_, [&] {
            openAfterRefusal = frame_->isVisible() && asked == 1;
            frame_->closeAction()->trigger();
        });
        runLoop(frame_);
        QVERIFY(openAfterRefusal);
        QCOMPARE(asked, 2);
    }

    void oneCloseAsksItsQueryOnce_data() {
        QTest::addColumn<bool>("worker");
        QTest::addColumn<bool>("secondRequestWhileAsking");
        QTest::newRow("waiting for a worker") << true << false;
        QTest::newRow("closed again while the question is open") << false << true;
    }

    // In the worker row the close is held up until the worker ends; finishing it then must not
    // repeat the question.
    void oneCloseAsksItsQueryOnce() {
        QFETCH(bool, worker);
        QFETCH(bool, secondRequestWhileAsking);
        openFrame("Test");
        TestClient* client = client_;
        int asked = 0;
        // A query that agrees and stays registered, as a window with unsaved data would.
        RySetCloseQueryMsg(RyRef(client_), kCloseQueryMsg, [&](WindowRef) {
            if (++asked == 1 && secondRequestWhileAsking) {
                // A message box runs its own event loop: another close gets through meanwhile.
                windowSystem().postQuit(RyRef(frame_));
                // Processing events here lets the posted quit arrive before the query has
                // returned. It must not ask again, so asked stays at 1.
                QTest::qWait(50);
            }
            return 0u;
        });
        std::thread thread;
        if (worker) {
            thread = std::thread([client] {
                client->stop.wait(10000);
                RyThreadDone(RyRef(client));
            });
            RyAddThread(RyRef(client), thread.get_id());
        }
        closeLater();
        runLoop(frame_);
        if (thread.joinable())
            thread.join();
        QCOMPARE(asked, 1);
    }

    void busyRefusesTheClose() {
        openFrame("Test");
        // Set through the client and lifted later through the frame: both references must lead to
        // the same busy state.
        RySetBusy(RyRef(client_), RY_BUSY_MORE);
        QVERIFY(!frame_->closeAction()->isEnabled());
        bool stayed = false;
        // Closing by hand is ignored while busy; a quit that gets through is refused.
        closeLater();
        QTimer::singleShot(0, frame_, [frame = frame_] { windowSystem().postQuit(RyRef(frame)); });
        QTimer::singleShot(100, frame_, [&] {
            stayed = true;
            RySetBusy(RyRef(frame_), RY_BUSY_LESS);
            frame_->closeAction()->trigger();
        });
        runLoop(frame_);
        QVERIFY(stayed);
        QVERIFY(frame_->closeAction()->isEnabled());
    }

    void firstStartKeepsTheFrameOnTheScreen_data() {
        QTest::addColumn<int>("minimumHeight");
        QTest::newRow("client as asked") << 0;
        QTest::newRow("client taller than asked") << 260;
    }

    void firstStartKeepsTheFrameOnTheScreen() {
        QFETCH(int, minimumHeight);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        openFrame("Test", "Main", [&](TestClient& client) {
            client.setMinimumHeight(minimumHeight);
            // The frame's top is placed 150 above the lower screen edge while the client asks for
            // a height of 200, so without a correction the lower part would hang off the screen.
            client.placedAt = QPoint(screen.left() + 10, screen.bottom() - 150);
        });
        QCOMPARE(client_->noPositions, 1);
        QVERIFY(client_->height() >= minimumHeight);
        QTest::qWait(0);
        // frameGeometry includes the title bar and borders, so these must fit on the screen too.
        QVERIFY2(screen.contains(frame_->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                .arg(frame_->frameGeometry().x())
                                .arg(frame_->frameGeometry().y())
                                .arg(frame_->frameGeometry().width())
                                .arg(frame_->frameGeometry().height())
                                .arg(screen.width())
                                .arg(screen.height())));
    }

    void sizingBeforeTheDecorationIsKnownIsAskedAgainOnce_data() {
        QTest::addColumn<bool>("frameless");
        QTest::newRow("decoration told once shown") << false;
        // No decoration is ever told: a sizing that asked again each time would never stop.
        QTest::newRow("decoration never told") << true;
    }

    void sizingBeforeTheDecorationIsKnownIsAskedAgainOnce() {
        QFETCH(bool, frameless);
        openFrame("Test", "Main", [&](TestClient& client) {
            // The flag is changed before the frame is first shown; setWindowFlag would hide a
            // window that is already visible.
            client.frame().setWindowFlag(Qt::FramelessWindowHint, frameless);
        });
        QCOMPARE(client_->noPositions, 1);
        QTest::qWait(50);
        // One call during creation and one repeat from the event loop; a third within the 50 ms
        // would mean that the sizing keeps asking.
        QCOMPARE(client_->noPositions, 2);
        QVERIFY(frame_->isVisible());
    }

    void savedPositionIsRestoredOnTheNextStart() {
        openFrame("Test");
        frame_->move(120, 90);
        frame_->resize(500, 380);
        RyDestroyMainFrame(frame_);
        frame_ = nullptr;

        openFrame("Test");
        QCOMPARE(client_->noPositions, 0);
        QCOMPARE(frame_->pos(), QPoint(120, 90));
        QCOMPARE(frame_->size(), QSize(500, 380));
    }

    void restoredFrameMovesOffAnotherFramesTitleBar() {
        openFrame("Test", "Erstes");
        frame_->move(100, 100);
        // Files the first frame's position under the name of the second, which would therefore
        // open exactly on top of it.
        RySaveWindowPos(frame_, "OrvelPM", "Zweites");
        // openFrame overwrites frame_, so the first frame needs its own pointer. It is deleted
        // before the checks, since a failed check leaves the function and cleanup knows only the
        // second frame.
        RyFrameWindow* first = frame_;

        openFrame("Test", "Zweites");
        const QPoint shift = frame_->pos() - first->pos();
        delete first;
        QVERIFY2(shift.x() > 0 && shift.y() > 0, "moved right and down");
        QCOMPARE(shift.x(), shift.y());
    }

    void missingClientIsReportedAndTheProgramEnds() {
        test::ScriptedDialogs dialogs;
        RyMainFrameParams params;
        params.title = "Leer";
        params.context = RyCreateContext(*names_);
        params.client = [](RyFrameWindow&) -> QWidget* { return nullptr; };
        frame_ = RyCreateMainFrame(std::move(params));
        // No close is queued: the failed creation itself has to end the loop, otherwise the
        // watchdog steps in after 10 s.
        runLoop(frame_);
        QCOMPARE(
            dialogs.texts(),
            std::vector<std::string>{
                "Das Fenster 'Leer' konnte nicht erstellt werden.\n Fehlernummer = 0x00000000"});
        QCOMPARE(dialogs.boxes()[0].title, std::string("OrvelPM"));
    }
};

QTEST_MAIN(RyFrameWindowTest)
#include "tst_ry_frame_window.moc"
