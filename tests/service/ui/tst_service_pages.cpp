// The service pages on the simulated exchange: the "Service" page reads the version, the
// checksums and the protocol log and appends the log to a file; the "Rufe" window of the
// "Erw. Service" page connects, starts and stops a call, and leaves the exchange quiet when it
// closes; whichever way a service window is closed, it goes only once the exchange is quiet; an
// S0 window opens behind the service password.

#include "RyWinLib/RyFrame.h"
#include "RyWinLib/ui/RyDialogWindow.h"
#include "context/AppContext.h"
#include "link/JobThreads.h"
#include "pages/PageTable.h"
#include "service/ServicePassword.h"
#include "service/ui/ExtServicePage.h"
#include "service/ui/ServicePage.h"
#include "support/MainWindowOnSim.h"
#include "support/ScriptedDialogs.h"

#include <QAction>
#include <QButtonGroup>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace orvel;

/// How a service window is closed.
enum class CloseBy { SystemMenu, WindowButton, Escape, ProgramEnd };
// Lets a QVariant hold the enum, so that a column of the test-data table can carry it from
// addColumn<CloseBy> to QFETCH. ServiceKind gets the same below, with its namespace written out
// because the macro has to stand at global scope.
Q_DECLARE_METATYPE(CloseBy)
Q_DECLARE_METATYPE(orvel::ServiceKind)

class ServicePagesTest : public QObject, public test::MainWindowOnSim {
    Q_OBJECT

    std::filesystem::path home_;

    /// What the exchange and the session were at the moment a service window went.
    struct AtClose {
        // Tells a window that went with nothing pending from one that never went: pending is 0 in
        // both cases, so the tests check seen first.
        bool seen = false;
        // Commands the session still had outstanding; also 0 when the page was already gone at
        // that moment.
        std::size_t pending = 0;
        std::string status;
    };

    /// Runs the program's message loop over the main window, as the program does, with body as
    /// its first event; then the main window's Close ends it. A loop still running after two
    /// minutes is made to end, and fails.
    void inMessageLoop(const std::function<void()>& body) {
        // Written by the watchdog's lambda through a reference. The timer is declared after it and
        // so is destroyed first, and cannot fire into a dead variable.
        bool stuck = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, this, [this, &stuck] {
            stuck = true;
            // Busy state and close query are reset on every frame before the quit is posted, so
            // that the quit meets neither of them.
            for (RyFrameContext* context : windowSystem().frameContexts()) {
                RySetBusy(context->frame(), RY_BUSY_RESET);
                RySetCloseQueryMsg(context->frame(), 0, nullptr);
            }
            windowSystem().postQuit(RyRef(frame_));
        });
        // Started before the loop runs; the count covers the body and the closing of the main
        // window together.
        watchdog.start(120000);
        // A zero timer fires only once the loop is turning, so the body and its QTRY waits run
        // inside it. A failed check in the body returns from the body alone, and the Close after
        // it still ends the loop. The references stay valid because this function does not return
        // before the loop has ended.
        QTimer::singleShot(0, frame_, [this, &body] {
            body();
            frame_->closeAction()->trigger();
        });
        // A failure here leaves only this helper. The calling test goes on to its own checks,
        // which therefore must not take for granted that the body ran to its end.
        QCOMPARE(RyMessageLoop(frame_), 1);
        QVERIFY2(!stuck, "the message loop did not end by itself");
    }

    /// Notes the session and the exchange at the moment window is destroyed.
    void watchClose(ServiceWindow* window, ExtServicePage* page, AtClose& at) {
        // QObject's destructor emits the signal when the ServiceWindow part is already gone, so
        // the lambda asks the page and the simulator and leaves the window alone. The page is held
        // in a QPointer because it may go first when the program ends. The caller's AtClose is
        // written by reference and has to outlive the window, so it is declared outside the loop
        // body.
        connect(window, &QObject::destroyed, this,
                [this, page = QPointer<ExtServicePage>(page), &at] {
                    at.seen = true;
                    at.pending = page ? page->session().pending() : 0;
                    // Asked inside the signal, so it shows what the exchange had carried out by
                    // then and not what reached it afterwards.
                    at.status = sim_->command("status");
                });
    }

    /// Opens the window of kind on the "Erw. Service" page.
    ServiceWindow* openServiceWindow(ExtServicePage* page, ServiceKind kind) {
        // The window is looked up as soon as the click returns. A message box shown during the
        // click needs its scripted answer queued beforehand. The result is null if no window
        // opened, so callers check it before use.
        page->button(kind)->click();
        return page->serviceWindow(kind);
    }

    /// Waits until the window's command has completed.
    static bool settled(ServiceWindow* window) {
        // Button 0 being enabled again stands for "command completed". The wait ends at once if
        // the condition already holds, so this relies on the click itself having disabled the
        // button. False after kTransferMs, which callers turn into a failure with QVERIFY.
        return QTest::qWaitFor([window] { return window->choices()->button(0)->isEnabled(); },
                               test::kTransferMs);
    }

private slots:
    void initTestCase() {
        // Taken once, before a test can choose a file and so move the working directory.
        home_ = std::filesystem::current_path();
        startSimulator();
    }
    // Runs before every test and every data row, so no row finds the files of another.
    void init() { dir_ = std::make_unique<test::TempDir>("servicepages"); }
    void cleanup() {
        // Choosing a file makes its directory the working directory; the test's goes with it.
        std::filesystem::current_path(home_);
        // The directory is removed only when the main window reports itself closed. Otherwise it
        // stays until the next init() replaces it. Leaving it as working directory comes first
        // because Windows does not remove a directory that is in use as one.
        if (closeWhenIdle())
            dir_.reset();
    }

    // Reads the four items one after the other, then saves the log that the last read brought and
    // checks the file's text.
    void readsItemsAndSavesTheProtocol() {
        test::ScriptedDialogs dialogs;
        open();
        show();
        // The cast gives null if turning the page brought up one of another class; the check stops
        // the test before page is used.
        auto* page = qobject_cast<ServicePage*>(turnTo(PAGE_SERVICE));
        QVERIFY(page);
        // Each read is waited for before the next click: a button that is enabled again marks the
        // end of its own read.
        for (const int id : {301, 303, 305, 308}) {
            page->button(id)->click();
            QTRY_VERIFY_WITH_TIMEOUT(page->button(id)->isEnabled(), test::kTransferMs);
        }
        // A version text beginning with 'E' belongs to the Vizivuv family, and the context must
        // have drawn the same conclusion from it.
        QVERIFY2(page->result(301).startsWith(u'E'), qPrintable(page->result(301)));
        QCOMPARE(context_->family(), ExchangeFamily::Vizivuv);
        QVERIFY2(page->result(303).startsWith(QStringLiteral("CRC = ")),
                 qPrintable(page->result(303)));
        QVERIFY2(page->result(305).startsWith(QStringLiteral("CRC = ")),
                 qPrintable(page->result(305)));
        // The simulated log has three entries; the message and the list must agree on that number.
        QCOMPARE(page->result(308), QStringLiteral("3 Protokolleinträge gelesen"));
        QCOMPARE(page->protocolList()->count(), 3);
        QVERIFY(page->saveButton()->isVisible());
        QVERIFY(!page->cancelButton()->isEnabled());
        shoot("service_page");

        const std::string file = dir_->file("protokoll.txt");
        // Queued before the click, since the file dialog asks for its answer while the click is
        // being handled.
        dialogs.chooseFile(file);
        page->saveButton()->click();
        // The file exists as soon as it is opened, which can be before its text is complete. The
        // second wait, for the job threads to end, is what makes reading it back reliable. Both
        // poll, so events go on being processed meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(std::ifstream(file).good(), test::kTransferMs);
        QTRY_VERIFY_WITH_TIMEOUT(JoinJobThreads(0), test::kTransferMs);
        std::stringstream stream;
        stream << std::ifstream(file).rdbuf();
        const std::string text = stream.str();
        // rfind with position 0 can match only at the start, which makes this a test for the
        // heading as a prefix.
        QVERIFY(text.rfind("Task ; Fnkt ; Error; Line\n", 0) == 0);
        QVERIFY2(text.ends_with("\n\n\n"), text.c_str());
        // One line end for the heading, three for the entries and two for the empty lines at the
        // end: 1 + 3 + 2 = 6. The first of the three closing line ends is the last entry's own.
        QCOMPARE(std::count(text.begin(), text.end(), '\n'), 6);
        // No message box came up on the way, so no step reported an error.
        QVERIFY(dialogs.texts().empty());
    }

    // Drives one window through connect, call on and call off, then lets it go with a call still
    // on. It runs without inMessageLoop, so the QTRY waits are what keeps events moving.
    void callsWindowStartsAndStopsACall() {
        test::ScriptedDialogs dialogs;
        open();
        show();
        auto* page = qobject_cast<ExtServicePage*>(turnTo(PAGE_EXTENDED_SERVICE));
        QVERIFY(page);
        page->button(ServiceKind::Calls)->click();
        ServiceWindow* window = page->serviceWindow(ServiceKind::Calls);
        QVERIFY(window);
        // Set while a service window is open. Reading the configuration is barred for the same
        // time, and both are checked again after the window has gone.
        QCOMPARE(context_->startFlags.field(SF_SERVICE_CALL_WINDOWS), 1);
        QVERIFY(!exchangePage()->button(TAG_READ_CONFIGURATION)->isEnabled());
        // Opening only starts the connect; the choices can be used once it has been answered.
        QTRY_VERIFY_WITH_TIMEOUT(window->connected(), test::kTransferMs);
        QCOMPARE(window->status(), QStringLiteral("Verbindung hergestellt"));

        // Choice n of this window becomes call code 0x80 + n, printed in hex: 3 gives call=83 and
        // 4 gives call=84, while choice 0, the off choice, gives call=80.
        window->choices()->button(3)->click(); // "~Amtsruf"
        QTRY_COMPARE_WITH_TIMEOUT(window->status(), QStringLiteral("Kommando gesendet"),
                                  test::kTransferMs);
        // The status text alone does not show that the command is through; the exchange is asked
        // only after the buttons are enabled again.
        QTRY_VERIFY_WITH_TIMEOUT(window->choices()->button(0)->isEnabled(), test::kTransferMs);
        QVERIFY(sim_->command("status").find("call=83") != std::string::npos);
        window->window()->grab().save(test::screenshotDir() + QStringLiteral("/service_calls.png"));

        window->choices()->button(0)->click(); // "~Ruf aus"
        QTRY_VERIFY_WITH_TIMEOUT(window->choices()->button(0)->isEnabled(), test::kTransferMs);
        QVERIFY(sim_->command("status").find("call=80") != std::string::npos);

        window->choices()->button(4)->click(); // "A~larmruf", left on when the window closes
        QTRY_VERIFY_WITH_TIMEOUT(window->choices()->button(0)->isEnabled(), test::kTransferMs);
        // A window destroyed without its close (as when the program's frame goes down) still
        // switches the exchange off and disconnects.
        auto* frame = qobject_cast<RyDialogFrame*>(window->window());
        QVERIFY(frame);
        frame->quitDispatched();
        // Two waits, because on this path the window may be gone while its off command and
        // disconnect are still queued in the page's session. The exchange's status counts only
        // when nothing is pending.
        QTRY_VERIFY_WITH_TIMEOUT(!page->serviceWindow(ServiceKind::Calls), test::kTransferMs);
        QTRY_VERIFY_WITH_TIMEOUT(page->session().pending() == 0, test::kTransferMs);
        const std::string status = sim_->command("status");
        QVERIFY2(status.find("session=none") != std::string::npos, status.c_str());
        QVERIFY2(status.find("call=80") != std::string::npos, status.c_str());
        QCOMPARE(context_->startFlags.field(SF_SERVICE_CALL_WINDOWS), 0);
        QVERIFY(exchangePage()->button(TAG_READ_CONFIGURATION)->isEnabled());
        QVERIFY(dialogs.texts().empty());
    }

    // Each row pairs a way of closing with a window kind and a running signal. The columns on and
    // off are looked for in the exchange's status before and after the close. Calls are printed in
    // hex from 80, so selection 9 gives call=89, while tones are printed in decimal, so selection
    // 10 gives tone=10.
    void closeWaitsUntilTheExchangeIsQuiet_data() {
        QTest::addColumn<CloseBy>("closeBy");
        QTest::addColumn<ServiceKind>("kind");
        QTest::addColumn<int>("selection");
        QTest::addColumn<QString>("on");
        QTest::addColumn<QString>("off");
        QTest::newRow("Schließen im Systemmenü")
            << CloseBy::SystemMenu << ServiceKind::Calls << 4 << "call=84"
            << "call=80";
        QTest::newRow("Fensterknopf")
            << CloseBy::WindowButton << ServiceKind::Tones << 3 << "tone=3"
            << "tone=0";
        QTest::newRow("Escape") << CloseBy::Escape << ServiceKind::Calls << 9 << "call=89"
                                << "call=80";
        QTest::newRow("Programmende")
            << CloseBy::ProgramEnd << ServiceKind::Tones << 10 << "tone=10"
            << "tone=0";
    }

    // Switches a signal on, closes the window in the row's way while it is still on, and judges
    // the exchange by what watchClose noted at the moment the window went.
    void closeWaitsUntilTheExchangeIsQuiet() {
        QFETCH(CloseBy, closeBy);
        QFETCH(ServiceKind, kind);
        QFETCH(int, selection);
        QFETCH(QString, on);
        QFETCH(QString, off);
        test::ScriptedDialogs dialogs;
        open();
        show();
        auto* page = qobject_cast<ExtServicePage*>(turnTo(PAGE_EXTENDED_SERVICE));
        QVERIFY(page);
        // Declared outside the body because in the "Programmende" row the window goes only after
        // the body has returned.
        AtClose at;
        inMessageLoop([&] {
            ServiceWindow* window = openServiceWindow(page, kind);
            QVERIFY(window);
            QTRY_VERIFY_WITH_TIMEOUT(window->connected(), test::kTransferMs);
            window->choices()->button(selection)->click();
            QVERIFY(settled(window));
            // Proves that the signal is really on. Without this the check for off at the end would
            // pass even if the choice had done nothing.
            const std::string ringing = sim_->command("status");
            QVERIFY2(ringing.find(on.toStdString()) != std::string::npos, ringing.c_str());
            // Connected before the close is set off, so the moment cannot be missed.
            watchClose(window, page, at);
            auto* frame = qobject_cast<RyDialogFrame*>(window->window());
            QVERIFY(frame);
            switch (closeBy) {
            case CloseBy::SystemMenu:
                frame->closeAction()->trigger();
                break;
            case CloseBy::WindowButton:
                // QWidget::close() takes the path of the title bar's button: the window gets a
                // close event, which it may put off.
                frame->close();
                break;
            case CloseBy::Escape:
                // Sent to the chosen button and not to the window, so the key has to find its way
                // up from the control that has the focus in real use.
                QTest::keyClick(window->choices()->button(selection), Qt::Key_Escape);
                break;
            case CloseBy::ProgramEnd:
                // Leaves with the service window still open and the signal on. inMessageLoop then
                // triggers the main window's Close, which has to wait for this window.
                return; // the loop's end closes the main window
            }
            // Waits inside the body, so that in these rows the window goes by its own close and
            // not by the main window's.
            QTRY_VERIFY_WITH_TIMEOUT(!page->serviceWindow(kind), test::kTransferMs);
        });
        // The window went only after its off command and the disconnect had been carried out.
        QVERIFY(at.seen);
        // Zero pending means that the off command and the disconnect had been answered and were
        // not merely queued.
        QCOMPARE(at.pending, std::size_t{0});
        QVERIFY2(at.status.find("session=none") != std::string::npos, at.status.c_str());
        QVERIFY2(at.status.find(off.toStdString()) != std::string::npos, at.status.c_str());
        QCOMPARE(context_->startFlags.field(SF_SERVICE_CALL_WINDOWS), 0);
        QVERIFY(exchangePage()->button(TAG_READ_CONFIGURATION)->isEnabled());
        QVERIFY(dialogs.texts().empty());
    }

    // The first of two windows goes once its off command is through and leaves the session
    // to the other; the second disconnects.
    void onlyTheLastWindowToCloseDisconnects() {
        test::ScriptedDialogs dialogs;
        open();
        show();
        auto* page = qobject_cast<ExtServicePage*>(turnTo(PAGE_EXTENDED_SERVICE));
        QVERIFY(page);
        // One record for each window, since the two must find the exchange in different states
        // when they go.
        AtClose first;
        AtClose second;
        inMessageLoop([&] {
            ServiceWindow* calls = openServiceWindow(page, ServiceKind::Calls);
            QVERIFY(calls);
            QTRY_VERIFY_WITH_TIMEOUT(calls->connected(), test::kTransferMs);
            // Opened only after the first has connected, so it finds a session to join. Its status
            // therefore says that the connection exists, not that it was made.
            ServiceWindow* tones = openServiceWindow(page, ServiceKind::Tones);
            QVERIFY(tones);
            QTRY_VERIFY_WITH_TIMEOUT(tones->connected(), test::kTransferMs);
            QCOMPARE(tones->status(), QStringLiteral("Verbindung besteht"));
            // Leaves a call on, so that the first window has something to switch off when it
            // closes.
            calls->choices()->button(2)->click(); // "~Internruf"
            QVERIFY(settled(calls));

            watchClose(calls, page, first);
            qobject_cast<RyDialogFrame*>(calls->window())->closeAction()->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(!page->serviceWindow(ServiceKind::Calls), test::kTransferMs);
            // Checked after the first window is gone. The tone that follows shows that the session
            // still carries commands and is not just marked as connected.
            QVERIFY(tones->connected());
            tones->choices()->button(1)->click(); // "~Wählton" on the session that stayed
            QVERIFY(settled(tones));
            QCOMPARE(tones->status(), QStringLiteral("Kommando gesendet"));

            watchClose(tones, page, second);
            qobject_cast<RyDialogFrame*>(tones->window())->closeAction()->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(!page->serviceWindow(ServiceKind::Tones), test::kTransferMs);
        });
        QVERIFY(first.seen && second.seen);
        QCOMPARE(first.pending, std::size_t{0});
        // The session is still open for reading as the first window goes, though its own call is
        // already off.
        QVERIFY2(first.status.find("session=read") != std::string::npos, first.status.c_str());
        QVERIFY2(first.status.find("call=80") != std::string::npos, first.status.c_str());
        QCOMPARE(second.pending, std::size_t{0});
        // With no window left to need it, the session has ended, and the tone was switched off
        // before that.
        QVERIFY2(second.status.find("session=none") != std::string::npos, second.status.c_str());
        QVERIFY2(second.status.find("tone=0") != std::string::npos, second.status.c_str());
        QVERIFY(dialogs.texts().empty());
    }

    // In the first row the test sets no password and enters the built-in default; in the second it
    // sets one of its own first.
    void s0WindowOpensBehindThePassword_data() {
        QTest::addColumn<QString>("password");
        QTest::newRow("Werkspasswort") << QString();
        QTest::newRow("gesetztes Passwort") << QStringLiteral("Ke1n-Pw!");
    }

    void s0WindowOpensBehindThePassword() {
        QFETCH(QString, password);
        test::ScriptedDialogs dialogs;
        open();
        show();
        // Stored before the page is opened, so the window finds it in force from the first entry.
        if (!password.isEmpty())
            QCOMPARE(SetServicePassword(*context_, password.toStdString()), NO_ERROR);
        // Built from pointer and length, so the constant needs no terminating zero.
        const QString right =
            password.isEmpty() ? QString::fromUtf8(kDefaultServicePassword.data(),
                                                   static_cast<int>(kDefaultServicePassword.size()))
                               : password;
        auto* page = qobject_cast<ExtServicePage*>(turnTo(PAGE_EXTENDED_SERVICE));
        QVERIFY(page);
        AtClose at;
        inMessageLoop([&] {
            // The warning about the port comes up during the click in openServiceWindow, so its OK
            // has to be waiting already.
            dialogs.answer({MBID_OK});
            ServiceWindow* window = openServiceWindow(page, ServiceKind::S0Port2);
            QVERIFY(window);
            QCOMPARE(
                dialogs.texts(),
                std::vector<std::string>{
                    "Bitte stellen Sie sicher, daß S0-Port 2 nicht mit dem Amt verbunden ist"});
            QLineEdit* field = window->passwordField();
            QVERIFY(field && field->isVisible());
            // The choices stay hidden until the password has been accepted; nothing can be sent to
            // the port before that.
            QVERIFY(!window->choices()->button(0)->isVisible());

            // No echo, and no more than nine characters.
            test::type(field, QStringLiteral("123456789abc"));
            // Of twelve characters typed, the first nine are kept and "abc" is dropped.
            QCOMPARE(field->text(), QStringLiteral("123456789"));
            // text() holds the real entry and displayText() what is painted; the 1 is in the first
            // and must not be in the second.
            QVERIFY2(!field->displayText().contains(u'1'), qPrintable(field->displayText()));

            // Three wrong entries count but leave the window open; the next right one connects.
            for (const QString& wrong :
                 {QStringLiteral("123456789"), QStringLiteral("falsch"), right.toLower() + u'x'}) {
                test::type(field, wrong);
                // Return submits here and the button below, so both ways of entering a password
                // are covered.
                QTest::keyClick(field, Qt::Key_Return);
            }
            // Still the same window and no further message box: the three failures went by without
            // a word.
            QCOMPARE(page->serviceWindow(ServiceKind::S0Port2), window);
            QVERIFY(!window->connected());
            QCOMPARE(dialogs.texts().size(), std::size_t{1});
            test::type(field, right);
            window->passwordButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(window->connected(), test::kTransferMs);
            QCOMPARE(window->status(), QStringLiteral("Verbindung hergestellt"));
            QVERIFY(!field->isVisible());
            QVERIFY(!window->passwordButton()->isVisible());
            // The four modes are shown, usable, and not squeezed into the password row's room.
            for (QAbstractButton* mode : window->choices()->buttons()) {
                QVERIFY(mode->isVisible() && mode->isEnabled());
                QVERIFY(mode->height() >= mode->sizeHint().height());
            }

            // Port 2 is the exchange's second S0 port (index 1).
            window->choices()->button(2)->click(); // "~Continuous Pulses"
            QVERIFY(settled(window));
            std::string status = sim_->command("status");
            // The status shows one hex byte for each S0 port, ff meaning off. Choice 2 puts 01 in
            // the middle byte, and the ports beside it stay off.
            QVERIFY2(status.find("s0=ff,01,ff") != std::string::npos, status.c_str());
            window->choices()->button(3)->click(); // "~Test Loop": off first, then the loop
            QVERIFY(settled(window));
            status = sim_->command("status");
            // 02 has replaced 01: one port runs one mode at a time.
            QVERIFY2(status.find("s0=ff,02,ff") != std::string::npos, status.c_str());
            QCOMPARE(window->status(), QStringLiteral("Kommando gesendet"));
            // Only one row takes the picture, as both would write the same file.
            if (password.isEmpty())
                RyFrameSnapshot(window->window())
                    .save(test::screenshotDir() + QStringLiteral("/service_s0.png"));

            watchClose(window, page, at);
            qobject_cast<RyDialogFrame*>(window->window())->closeAction()->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(!page->serviceWindow(ServiceKind::S0Port2), test::kTransferMs);
        });
        QVERIFY(at.seen);
        QCOMPARE(at.pending, std::size_t{0});
        // All three ports are off, so the running test loop was stopped before the window went.
        QVERIFY2(at.status.find("s0=ff,ff,ff") != std::string::npos, at.status.c_str());
        QVERIFY2(at.status.find("session=none") != std::string::npos, at.status.c_str());
        QCOMPARE(dialogs.texts().size(), std::size_t{1});
    }

    // The counterpart to the three forgiven entries above: the fourth wrong one ends the window
    // with a message, without a session ever having been opened.
    void fourthWrongPasswordClosesTheS0Window() {
        test::ScriptedDialogs dialogs;
        open();
        show();
        auto* page = qobject_cast<ExtServicePage*>(turnTo(PAGE_EXTENDED_SERVICE));
        QVERIFY(page);
        inMessageLoop([&] {
            dialogs.answer({MBID_OK});
            ServiceWindow* window = openServiceWindow(page, ServiceKind::S0Port1);
            QVERIFY(window);
            for (int entry = 0; entry < 4; ++entry) {
                test::type(window->passwordField(), QStringLiteral("falsch"));
                // The fourth click may already bring the window down, so the loop does not touch
                // it afterwards and the wait below asks the page instead.
                window->passwordButton()->click();
            }
            QTRY_VERIFY_WITH_TIMEOUT(!page->serviceWindow(ServiceKind::S0Port1), test::kTransferMs);
        });
        const std::vector<std::string> texts = dialogs.texts();
        // The port warning comes first and the password message second; wrong entries one to three
        // add nothing.
        QCOMPARE(texts.size(), std::size_t{2});
        QCOMPARE(texts[1], std::string("DasPassword war falsch"));
        const std::string status = sim_->command("status");
        QVERIFY2(status.find("session=none") != std::string::npos, status.c_str());
        QCOMPARE(context_->startFlags.field(SF_SERVICE_CALL_WINDOWS), 0);
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ServicePagesTest)
#include "tst_service_pages.moc"
