/*
 * Opens dialog windows under a main window and follows them through sizing, closing, refused
 * closes, worker threads and a missing template. The template registered in initTestCase makes a
 * ServiceDialog, which RyCreateDialogWindow puts in a RySecWindow inside a RyDialogFrame. Tests
 * that close something do it inside runLoop, because the close rules work through the owner's
 * message loop, and the loop ends only when the owner closes. init builds a fresh profile and
 * owner for each test, while the window system and the templates are shared.
 */
#include "RyWinLib/RyFrame.h"
#include "RyWinLib/ui/RyDialogWindow.h"
#include "RyWinLib/ui/RyMenus.h"
#include "RyWinLib/ui/RyWindow.h"
#include "platform/Semaphores.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>

using namespace orvel;

namespace {

constexpr int kDialogId = 0x0700;
// Never registered with the module, so creating this dialog has to fail.
constexpr int kMissingDialogId = 0x0701;
constexpr QSize kDialogSize(360, 240);
constexpr std::uint32_t kCloseQueryMsg = 0x100E;

/// A small service dialog that stops its worker when asked.
class ServiceDialog : public QWidget, public RyThreadOwner {
public:
    // The children sit at fixed places and reach to x = 340 and y = 226, inside the 360 by 240 of
    // the dialog.
    ServiceDialog() {
        auto* label = new QLabel(QStringLiteral("Rufnummer:"), this);
        label->setGeometry(12, 14, 90, 24);
        auto* number = new QLineEdit(QStringLiteral("0211 4711"), this);
        number->setGeometry(110, 12, 230, 26);
        auto* send = new QPushButton(QStringLiteral("Senden"), this);
        send->setGeometry(12, 196, 100, 30);
        auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
        cancel->setGeometry(240, 196, 100, 30);
        resize(kDialogSize);
    }
    // Closing calls this to end the worker; the post wakes it from its wait on stop. The thread id
    // is ignored because the dialog has one worker at most.
    void stopThread(RyThreadId) override { stop.post(); }

    EventSem stop;
};

QString screenshotDir() {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

} // namespace

class RyDialogWindowTest : public QObject {
    Q_OBJECT

private:
    // Declared first and so destroyed last, after the members that are used with it.
    std::unique_ptr<RyQtWindowSystem> windows_;
    std::unique_ptr<test::TempDir> dir_;
    std::unique_ptr<RyContext> names_;
    RyResourceModule module_;
    // Turns null when the frame is deleted by its own close, so a later delete of it does nothing.
    QPointer<RyFrameWindow> owner_;
    bool watchdogFired_ = false;
    /// What RyDlgInitialising told while the template ran.
    bool initialisingInTemplate_ = false;
    /// The template holds the dialog's initialising.
    bool holdInTemplate_ = false;

    // The window gets a context derived from its owner's, with windowName as its own name. Without
    // an owner given, the main window is the owner.
    RyDialogFrame* openDialog(int dialogId = kDialogId, RyFrameWindow* owner = nullptr,
                              const std::string& windowName = "Dienst") {
        if (!owner)
            owner = owner_;
        RyDialogWindowParams params;
        params.owner = owner;
        params.title = "Dienst";
        params.dialogId = dialogId;
        params.context = RyCreateContext(*owner->context(), "", windowName);
        params.module = &module_;
        return RyCreateDialogWindow(std::move(params));
    }

    // Gives null for a missing frame, a frame without a holder or a dialog of another class.
    // ServiceDialog has no Q_OBJECT, so the cast is a dynamic_cast and not a qobject_cast.
    static ServiceDialog* dialogOf(RyDialogFrame* frame) {
        return frame && frame->secWindow()
                   ? dynamic_cast<ServiceDialog*>(frame->secWindow()->dialog())
                   : nullptr;
    }

    /// Runs the owner's message loop until its own close ends it; a loop still running after
    /// 10 s is made to end (and fails). step runs in the loop.
    void runLoop(const std::function<void()>& step) {
        watchdogFired_ = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, this, [this] {
            watchdogFired_ = true;
            // A busy frame or a refusing close query would turn the quit down as well, so both are
            // cleared on each frame before it is posted.
            for (RyFrameContext* context : windowSystem().frameContexts()) {
                RySetBusy(context->frame(), RY_BUSY_RESET);
                RySetCloseQueryMsg(context->frame(), 0, nullptr);
            }
            windowSystem().postQuit(RyRef(owner_));
        });
        watchdog.start(10000);
        // Posted rather than called, so that step starts once the loop below is running. Locals it
        // captures by reference stay alive, as runLoop returns only after the loop has ended.
        QTimer::singleShot(0, this, step);
        QCOMPARE(RyMessageLoop(owner_), 1);
        QVERIFY2(!watchdogFired_, "the message loop did not end by itself");
    }

    void closeOwnerLater(int ms) {
        // With the owner as context object, the timer is dropped if the owner is gone before it
        // fires.
        QTimer::singleShot(ms, owner_, [owner = owner_] {
            if (owner)
                owner->closeAction()->trigger();
        });
    }

    /// The main window the dialog windows belong to.
    void openOwner() {
        RyMainFrameParams params;
        params.title = "Orvel";
        params.context = RyCreateContext(*names_);
        params.client = [](RyFrameWindow&) -> QWidget* { return new QWidget; };
        owner_ = RyCreateMainFrame(std::move(params));
    }

private slots:
    void initTestCase() {
        windows_ = std::make_unique<RyQtWindowSystem>();
        module_.addDialog(kDialogId, [this](void*) -> QWidget* {
            auto* dialog = new ServiceDialog;
            // Asked while the template still runs, before RyCreateDialogWindow has returned; the
            // test reads the flag later.
            initialisingInTemplate_ = RyDlgInitialising(dialog);
            if (holdInTemplate_)
                RyDlgHoldInit(dialog, true);
            return dialog;
        });
    }

    void init() {
        dir_ = std::make_unique<test::TempDir>("dialog");
        names_ = std::make_unique<RyContext>();
        names_->applicationName = "OrvelPM";
        names_->windowName = "Main";
        names_->profile = std::make_unique<Profile>(dir_->file("Orvel.ini"));
        // Comes after the profile is in place, as the owner's context is derived from names_.
        openOwner();
        holdInTemplate_ = false;
    }

    void cleanup() {
        // Frames go before the contexts and the profile they were made with, and the directory
        // goes last because the profile's file lies in it. Frames left open by a failed test are
        // removed here too, so that they do not leak into the next one.
        delete owner_;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<RyFrameWindow*>(widget))
                delete widget;
        }
        names_.reset();
        dir_.reset();
    }

    void opensAtItsDialogSizeAsAChildOfItsOwner() {
        RyDialogFrame* frame = openDialog();
        QVERIFY(frame);
        RySecWindow* holder = frame->secWindow();
        QVERIFY(holder);
        QCOMPARE(frame->centralWidget(), holder);
        QCOMPARE(frame->context()->client(), RyRef(holder));
        QCOMPARE(holder->size(), kDialogSize);
        QVERIFY(!holder->horizontalBar()->isVisible());
        QVERIFY(!holder->verticalBar()->isVisible());
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->windowTitle(), QStringLiteral("Dienst"));
        QVERIFY(!frame->windowIcon().isNull());
        QCOMPARE(owner_->context()->children(), std::vector<WindowRef>{RyRef(frame)});
        QCOMPARE(frame->context()->ownerFrame(), RyRef(owner_.data()));
        QAction* standardSize = RySysMenuItem(frame, RY_IDM_STDSIZE);
        QVERIFY(standardSize);
        QCOMPARE(standardSize->text(), QStringLiteral("Standardgröße"));
        const QList<QAction*> items = frame->systemMenu()->actions();
        QVERIFY(items.indexOf(standardSize) < items.indexOf(frame->closeAction()));

        // Lets pending layout and resize events run, then checks that they did not change the
        // size.
        QTest::qWait(20);
        QCOMPARE(holder->size(), kDialogSize);
        QImage shot = RyFrameSnapshot(frame);
        QVERIFY(shot.save(screenshotDir() + QStringLiteral("/dialog_window.png")));
    }

    void standardSizeShowsTheWholeDialogAgain() {
        RyDialogFrame* frame = openDialog();
        RySecWindow* holder = frame->secWindow();
        // Smaller than the dialog's 360 by 240 in both directions, so both scroll bars are needed.
        frame->resize(200, 150);
        QVERIFY(holder->horizontalBar()->isVisible());
        QVERIFY(holder->verticalBar()->isVisible());
        RySysMenuItem(frame, RY_IDM_STDSIZE)->trigger();
        QCOMPARE(holder->size(), kDialogSize);
        QVERIFY(!holder->horizontalBar()->isVisible());
        QVERIFY(!holder->verticalBar()->isVisible());
    }

    void keepsItsPositionAndClosesThroughTheFrameRules() {
        QPointer<RyDialogFrame> frame = openDialog();
        frame->move(130, 110);
        frame->resize(420, 300);
        // The dialog window is closed first and the owner 50 ms later, which ends the loop.
        runLoop([&] {
            frame->closeAction()->trigger();
            closeOwnerLater(50);
        });
        QVERIFY(!frame);

        delete owner_;
        // The new owner uses the same names_ and so the same profile, which is where the reopened
        // window finds its position and size.
        openOwner();
        frame = openDialog();
        QCOMPARE(frame->pos(), QPoint(130, 110));
        QCOMPARE(frame->size(), QSize(420, 300));
        // The holder fills the frame's width of 420 and does not stay at the dialog's 360.
        QCOMPARE(frame->secWindow()->size().width(), 420);
    }

    void refusedCloseKeepsTheDialogWindow_data() {
        QTest::addColumn<bool>("busy");
        QTest::newRow("busy") << true;
        QTest::newRow("close query refuses") << false;
    }

    void refusedCloseKeepsTheDialogWindow() {
        QFETCH(bool, busy);
        QPointer<RyDialogFrame> frame = openDialog();
        QWidget* dialog = frame->secWindow()->dialog();
        int asked = 0;
        if (busy)
            RySetBusy(RyRef(dialog), RY_BUSY_MORE);
        else
            RySetCloseQueryMsg(RyRef(dialog), kCloseQueryMsg,
                               [&](WindowRef) { return ++asked == 1 ? 1u : 0u; });
        // Noted in the loop and checked after it: a QVERIFY inside the lambda would return from
        // the lambda alone and skip the closing steps.
        bool stayed = false;
        runLoop([&] {
            // A quit that reaches the loop is refused while busy, as Close is.
            windowSystem().postQuit(RyRef(frame.data()));
            QTimer::singleShot(100, this, [&] {
                stayed = frame && frame->isVisible();
                if (busy)
                    RySetBusy(RyRef(frame.data()), RY_BUSY_LESS);
                frame->closeAction()->trigger();
                closeOwnerLater(50);
            });
        });
        QVERIFY(stayed);
        QVERIFY(!frame);
        // The query runs once for the quit and once for Close; in the busy row none is set, so the
        // count stays 0.
        QCOMPARE(asked, busy ? 0 : 2);
    }

    void closeWaitsForTheDialogsWorker() {
        QPointer<RyDialogFrame> frame = openDialog();
        ServiceDialog* dialog = dialogOf(frame);
        QVERIFY(dialog);
        // Waits until the close calls stopThread. The limit of 10 s keeps the join below from
        // hanging if that call never comes.
        std::thread worker([dialog] {
            dialog->stop.wait(10000);
            RyThreadDone(RyRef(dialog));
        });
        // The worker cannot report itself done before it is added here: it stays blocked on stop
        // until the close, which starts only in runLoop.
        RyAddThread(RyRef(dialog), worker.get_id());
        QString titleWhileClosing;
        runLoop([&] {
            frame->closeAction()->trigger();
            // Runs on the next turn of the loop, to catch the title while the frame still waits
            // for the worker. If the frame were already gone, the title would stay empty and the
            // comparison fail.
            QTimer::singleShot(0, this, [&] {
                if (frame)
                    titleWhileClosing = frame->windowTitle();
            });
            closeOwnerLater(100);
        });
        // Joined before the checks, because a failed check returns from the test, and destroying a
        // thread that is still joinable ends the program.
        worker.join();
        QCOMPARE(titleWhileClosing, QStringLiteral("Fenster wird geschlossen - Dienst"));
        QVERIFY(!frame);
    }

    void closingAFrameClosesItsDialogWindows() {
        // The second window belongs to the first, the third to the main window. Closing the first
        // must therefore take the second along and leave the third open until the owner closes.
        QPointer<RyDialogFrame> first = openDialog();
        QPointer<RyDialogFrame> second = openDialog(kDialogId, first, "Zweit");
        QPointer<RyDialogFrame> third = openDialog(kDialogId, nullptr, "Dritt");
        // Taken now because third is null by the end, while the reference is still needed for the
        // comparison.
        const WindowRef thirdRef = RyRef(third.data());
        QCOMPARE(first->context()->children(), std::vector<WindowRef>{RyRef(second.data())});
        bool secondGoneWithFirst = false;
        std::vector<WindowRef> ownersChildrenAfterFirst;
        runLoop([&] {
            first->closeAction()->trigger();
            QTimer::singleShot(50, this, [&] {
                secondGoneWithFirst = !first && !second && third;
                ownersChildrenAfterFirst = owner_->context()->children();
                closeOwnerLater(0);
            });
        });
        QVERIFY(secondGoneWithFirst);
        QCOMPARE(ownersChildrenAfterFirst, std::vector<WindowRef>{thirdRef});
        QVERIFY(!third);
    }

    void missingDialogIsReportedAndTheWindowQuits() {
        test::ScriptedDialogs dialogs;
        QPointer<RyDialogFrame> frame = openDialog(kMissingDialogId);
        // A frame is returned even though the template is missing; it has no holder, and it is
        // gone by the time the loop ends.
        QVERIFY(frame);
        QVERIFY(!frame->secWindow());
        runLoop([&] { closeOwnerLater(50); });
        QVERIFY(!frame);
        QCOMPARE(
            dialogs.texts(),
            std::vector<std::string>{
                "Das Fenster Dienst konnte nicht erstellt werden.\n Fehlernummer = 0x00000000"});
        // The box carries the application name set in init, not the window's title.
        QCOMPARE(dialogs.boxes()[0].title, std::string("OrvelPM"));
    }

    void dialogIsInitialisingWhileMadeOrHeld_data() {
        QTest::addColumn<bool>("hold");
        QTest::newRow("made") << false;
        QTest::newRow("held by the dialog") << true;
    }

    void dialogIsInitialisingWhileMadeOrHeld() {
        QFETCH(bool, hold);
        holdInTemplate_ = hold;
        // Cleared so that a value left by an earlier test cannot pass for this one's.
        initialisingInTemplate_ = false;
        RyDialogFrame* frame = openDialog();
        QWidget* dialog = frame->secWindow()->dialog();
        QVERIFY(initialisingInTemplate_);
        // Without a hold, initialising is over once the window has been made. A hold taken in the
        // template outlasts that, until it is released; the last lines show that a finished dialog
        // can be held again.
        QCOMPARE(RyDlgInitialising(dialog), hold);
        RyDlgHoldInit(dialog, false);
        QVERIFY(!RyDlgInitialising(dialog));
        RyDlgHoldInit(dialog, true);
        QVERIFY(RyDlgInitialising(dialog));
    }
};

QTEST_MAIN(RyDialogWindowTest)
#include "tst_ry_dialog_window.moc"
