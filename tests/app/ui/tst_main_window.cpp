/*
 * Checks the main window as a whole: which notebook pages appear for which data, what is asked at
 * start and at close, what reaches the profile and how worker threads get through to the window.
 * Each test starts with an empty directory; context() puts an AppContext over a profile there and
 * open() builds the frame on it, so whatever the start depends on is set between the two. Later
 * steps change the shared context and have MainClient rebuild or turn pages. Dialog answers are
 * scripted before the step that asks for them.
 */
#include "RyWinLib/RyFrame.h"
#include "RyWinLib/RyHelp.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyHelpWindow.h"
#include "RyWinLib/ui/RyLogo.h"
#include "RyWinLib/ui/RyNotebook.h"
#include "RyWinLib/ui/RyWindow.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProductBox.h"
#include "context/AppContext.h"
#include "context/Settings.h"
#include "data/CfgImage.h"
#include "data/DataFiles.h"
#include "link/LinkPort.h"
#include "link/LinkWindows.h"
#include "pages/PageTable.h"
#include "pages/ui/MainPage.h"
#include "platform/Profile.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

#include <memory>

using namespace orvel;

namespace {

// A complete notebook style word: used as it stands for the "right" row and with BKS_TABBEDDIALOG
// added for "warp 4".
constexpr std::uint32_t kRightTabs = 0x9511;

// Creates the directory on the way, because saving an image does not create missing folders.
QString screenshotDir() {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// The tests call setters on the returned object and expect the context's own bytes to change, so
// it has to work on the content itself and not on a copy.
CfgImage cfgOf(AppContext& context) {
    return CfgImage(context.configuration.content);
}

/// A new configuration as the program makes it: exchange A with three connections.
void newConfiguration(AppContext& context) {
    NewConfiguration(context.configuration);
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Made once in initTestCase and shared by all tests, unlike the three members below, which
    // cleanup() resets after each one.
    std::unique_ptr<RyQtWindowSystem> windows_;
    std::unique_ptr<test::TempDir> dir_;
    std::unique_ptr<AppContext> context_;
    // A plain pointer that cleanup() deletes. A test that destroys the frame itself must set it to
    // null, or it would be deleted twice.
    RyFrameWindow* frame_ = nullptr;

    /// A context over a profile of its own; with the port keys, so that it is no first start.
    AppContext& context(bool withPorts = true) {
        // Each call replaces the context, so a test calls this once, before open(), and uses
        // *context_ from then on. A second call would drop the markers and data already set, and
        // would free the context under an open frame.
        context_ = std::make_unique<AppContext>();
        OpenSettingsProfile(*context_, dir_->file("Orvel.ini"));
        if (withPorts) {
            // The last arguments 2 and 3 differ from the 1 that a first start settles on, so
            // stored ports can be told from found ones.
            context_->frame.profile->writeData("OrvelPM", "Com", DefaultPortConfig(0, 2).bytes);
            context_->frame.profile->writeData("OrvelPM", "ComG", DefaultPortConfig(1, 3).bytes);
        }
        return *context_;
    }

    // Makes a context with port keys if the test has not prepared one. Returns null when no frame
    // was created or its central widget is no MainClient; frame_ is set in the latter case all the
    // same.
    MainClient* open() {
        if (!context_)
            context();
        frame_ = CreateMainWindow(*context_, RyCreateContext(context_->frame, *context_));
        return frame_ ? qobject_cast<MainClient*>(frame_->centralWidget()) : nullptr;
    }

    // Looked up on each call, so that no notebook pointer is held across recreateNotebook().
    RyNotebook* notebook() const { return RyFindNotebook(frame_->centralWidget()); }

    /// The tab texts as the notebook shows them, in page order.
    QStringList tabs() const {
        QStringList texts;
        for (const std::uint32_t page : notebook()->pageIds())
            texts << RyTabDisplayText(notebook()->tabText(page));
        return texts;
    }

    // Takes a slot index such as PAGE_CALLS, not a notebook page id; pageIds translates between
    // them. The result is null if the slot's window is no PlaceholderPage.
    PlaceholderPage* page(std::size_t index) const {
        return qobject_cast<PlaceholderPage*>(RyPageWindow(notebook(), context_->pageIds[index]));
    }

    /// The page slots hold the notebook's pages in slot order, each with the slot's dialog.
    void verifySlots() const {
        // A failing check returns from this helper only: the test is marked as failed, but its
        // remaining steps still run.
        std::vector<std::uint32_t> inSlotOrder;
        for (std::size_t index = 0; index < kPageCount; ++index) {
            // An id of 0 marks a slot whose page is not in the notebook at present.
            const std::uint32_t id = context_->pageIds[index];
            if (id == 0)
                continue;
            inSlotOrder.push_back(id);
            QWidget* dialog = RyPageWindow(notebook(), id);
            QVERIFY(dialog);
            QCOMPARE(RyWindowId(dialog), int(PageTableSlot(index).dialogId));
            QCOMPARE(qobject_cast<PlaceholderPage*>(dialog)->pageIndex(), int(index));
        }
        // Comparing the whole lists also catches a page in the notebook that no slot knows, and
        // pages inserted in the wrong place.
        QCOMPARE(inSlotOrder, notebook()->pageIds());
    }

private slots:
    void initTestCase() {
        windows_ = std::make_unique<RyQtWindowSystem>();
        // No serial port can be opened: a first start settles on COM1 without touching a device.
        for (int n = 1; n <= 9; ++n)
            qputenv(QStringLiteral("ORVEL_COM%1").arg(n).toLatin1(), "/nonexistent/tty");
        // A value inherited from the environment would show the product box at each start and
        // delay these tests.
        qunsetenv("ORVEL_LOGO_TIME");
    }

    // Runs before each test function and each data row, so no row finds the profile of the one
    // before.
    void init() { dir_ = std::make_unique<test::TempDir>("mainwindow"); }

    // Runs after failed tests too. The frame goes first because it was built on the context, and
    // the directory last because the profile lies in it.
    void cleanup() {
        delete frame_;
        frame_ = nullptr;
        context_.reset();
        dir_.reset();
    }

    // Takes one window through a series of data changes, calling rebuildPageSet() after each.
    // Every stage checks tabs that must be there or must be gone, and verifySlots() confirms that
    // slots and notebook still agree.
    void pageSetFollowsTheData() {
        test::ScriptedDialogs dialogs;
        MainClient* client = open();
        QVERIFY(client);
        // Without configuration data there are nine pages, none of them for ports or numbers.
        QCOMPARE(tabs(), (QStringList{"Datei", "Anlage", "Service", "Erw. Service", "Gespräche",
                                      "Gebühren 1000", "Gespräche kommend", "Einstellungen",
                                      "Schnittstelle"}));
        verifySlots();

        // A new configuration has three connections.
        newConfiguration(*context_);
        client->rebuildPageSet(false);
        QStringList shown = tabs();
        for (const char* port : {"Anlage A Port 1", "Anlage A Port 2", "Anlage A Port 3"})
            QVERIFY2(shown.contains(QString::fromUtf8(port)), port);
        QVERIFY(!shown.contains(QStringLiteral("Anlage B Port 1")));
        QVERIFY(!shown.contains(QStringLiteral("MSN")));
        QVERIFY(!shown.contains(QStringLiteral("FaxWorks")));
        QVERIFY(shown.contains(QStringLiteral("Rufnummern")));
        verifySlots();

        // Loading a configuration with one connection takes ports 2 and 3 away.
        DataSet file(kCfgImageSize, "*.cfg");
        // This data set only supplies the bytes for one.cfg; the context gets them through
        // LoadDataSet, as it would from a user's file.
        NewConfiguration(file);
        CfgImage(file.content).setExchangeType(Exchange::A, ExchangeType::Vizivuv180);
        // Built from iterators, the string keeps zero bytes and has the full length of the
        // content.
        context_->configuration.fileName =
            dir_->write("one.cfg", std::string(file.content.begin(), file.content.end()));
        QCOMPARE(LoadDataSet(nullptr, context_->configuration), DS_OK);
        // Turned to before the rebuild, so that the topPage() check shows that the user's page
        // stays on top although other pages are taken away.
        client->turnToPage(PAGE_TERMINALS);
        client->rebuildPageSet(false);
        shown = tabs();
        QVERIFY(shown.contains(QStringLiteral("Anlage A Port 1")));
        QVERIFY(!shown.contains(QStringLiteral("Anlage A Port 2")));
        QVERIFY(!shown.contains(QStringLiteral("Anlage A Port 3")));
        QCOMPARE(notebook()->topPage(), context_->pageIds[PAGE_TERMINALS]);
        QVERIFY(notebook()->isVisible());
        verifySlots();

        // A cascade with an external point-to-multipoint line.
        cfgOf(*context_).numberPlan(Exchange::A).setOperatingMode(OperatingMode::Networked);
        // As type Vizivuv181, exchange B shows two port pages, so "Anlage B Port 3" must be
        // missing below.
        cfgOf(*context_).setExchangeType(Exchange::B, ExchangeType::Vizivuv181);
        cfgOf(*context_).port(Exchange::A, 1).setFlags(0x90);
        client->rebuildPageSet(false);
        shown = tabs();
        for (const char* tab : {"Rufnummern A", "Rufnummern B", "Steuerkontakte A",
                                "Steuerkontakte B", "Anlage B Port 1", "Anlage B Port 2", "MSN"})
            QVERIFY2(shown.contains(QString::fromUtf8(tab)), tab);
        QVERIFY(!shown.contains(QStringLiteral("Anlage B Port 3")));
        QCOMPARE(notebook()->statusText(context_->pageIds[PAGE_NUMBERS_A]),
                 std::string("Rufnummernzuordnung - Anlage A"));
        QCOMPARE(notebook()->statusText(context_->pageIds[PAGE_NUMBERS_B]),
                 std::string("Rufnummernzuordnung - Anlage B"));
        QCOMPARE(notebook()->topPage(), context_->pageIds[PAGE_TERMINALS]);
        verifySlots();

        // Back to a single exchange: the texts lose their suffix again.
        cfgOf(*context_).numberPlan(Exchange::A).setOperatingMode(OperatingMode::Single);
        client->rebuildPageSet(false);
        QVERIFY(tabs().contains(QStringLiteral("Rufnummern")));
        QCOMPARE(notebook()->statusText(context_->pageIds[PAGE_NUMBERS_A]),
                 std::string("Rufnummernzuordnung"));
        QCOMPARE(context_->pageIds[PAGE_NUMBERS_B], 0u);
        QVERIFY(dialogs.boxes().empty());
    }

    // One row per answer. Yes sends a read command for each of the two marked data sets, No sends
    // none. The speed dial data has no marker, so its read command appears in neither row.
    void startWarningNamesTheDataAndOffersTheReads_data() {
        QTest::addColumn<std::uint32_t>("answer");
        QTest::addColumn<std::vector<int>>("commands");
        QTest::newRow("yes") << MBID_YES
                             << std::vector<int>{CMD_READ_CONFIGURATION, CMD_READ_SUBSCRIBERS};
        QTest::newRow("no") << MBID_NO << std::vector<int>{};
    }

    void startWarningNamesTheDataAndOffersTheReads() {
        QFETCH(std::uint32_t, answer);
        QFETCH(std::vector<int>, commands);
        test::ScriptedDialogs dialogs;
        // The warning comes up inside open(), so its answer has to be ready before that.
        dialogs.answer({answer});
        SetWriteMarker(context(), DataSetKind::Configuration, true);
        SetWriteMarker(*context_, DataSetKind::Subscribers, true);
        QVERIFY(open());

        const auto boxes = dialogs.boxes();
        QCOMPARE(boxes.size(), std::size_t{1});
        QVERIFY(boxes[0].text.find("daß die Konfiguration und Teilnehmerdaten in der Anlage") !=
                std::string::npos);
        // The two true arguments stand for the configuration and the subscribers, the false
        // between them for the unmarked speed dial data.
        QCOMPARE(boxes[0].text, WriteMarkerWarningText(true, false, true));
        QCOMPARE(boxes[0].title, std::string("Übertragungsfehler"));
        QCOMPARE(boxes[0].helpId, std::uint16_t{5200});
        QCOMPARE(boxes[0].style & MB_BUTTON_MASK, MB_YESNO);
        QCOMPARE(boxes[0].style & MB_ICON_MASK, MB_QUERY);
        QCOMPARE(page(PAGE_EXCHANGE)->commands, commands);
        // Being asked does not remove a marker: both are still set after Yes as well as after No.
        QVERIFY(context_->configuration.flags & DataSet::kWriteMarker);
        QVERIFY(context_->subscribers.flags & DataSet::kWriteMarker);
        QVERIFY(!(context_->speedDial.flags & DataSet::kWriteMarker));
    }

    // The reads are expected as configuration, speed dial, subscribers. Only the configuration can
    // bring up a question here, and only when edited: No goes on with all three reads, Cancel
    // drops the configuration read and leaves the other two. The answer in the "unchanged" row is
    // not used.
    void commandLineReadsStartInOrderAndAskOnlyAboutChangedData_data() {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<std::uint32_t>("answer");
        QTest::addColumn<std::vector<int>>("commands");
        const std::vector<int> all{CMD_READ_CONFIGURATION, CMD_READ_SPEED_DIAL,
                                   CMD_READ_SUBSCRIBERS};
        QTest::newRow("unchanged") << false << MBID_OK << all;
        QTest::newRow("changed, no") << true << MBID_NO << all;
        QTest::newRow("changed, cancel")
            << true << MBID_CANCEL << std::vector<int>{CMD_READ_SPEED_DIAL, CMD_READ_SUBSCRIBERS};
    }

    void commandLineReadsStartInOrderAndAskOnlyAboutChangedData() {
        QFETCH(bool, changed);
        QFETCH(std::uint32_t, answer);
        QFETCH(std::vector<int>, commands);
        test::ScriptedDialogs dialogs;
        dialogs.answer({answer});
        AppContext& data = context();
        // The configuration as a file named on the command line left it, edited or not.
        newConfiguration(data);
        // Flipping one bit is sure to change the byte, whatever value it had.
        if (changed)
            data.configuration.content[100] ^= 1;
        // Set in another order than the expected commands, so the order of the reads cannot come
        // from the order of the set() calls.
        for (const StartFlag flag :
             {SF_READ_SUBSCRIBERS, SF_READ_SPEED_DIAL, SF_READ_CONFIGURATION})
            data.startFlags.set(flag);
        QVERIFY(open());

        // QTRY_VERIFY keeps the event loop running until the configuration flag is cleared; the
        // other two must be cleared by then as well.
        QTRY_VERIFY(!context_->startFlags.test(SF_READ_CONFIGURATION));
        QVERIFY(!context_->startFlags.test(SF_READ_SPEED_DIAL));
        QVERIFY(!context_->startFlags.test(SF_READ_SUBSCRIBERS));
        QCOMPARE(page(PAGE_EXCHANGE)->commands, commands);
        const auto texts = dialogs.texts();
        QCOMPARE(texts.size(), std::size_t(changed ? 1 : 0));
        if (changed)
            QCOMPARE(texts[0], std::string("Die Konfiguration wurde verändert.\nSoll die "
                                           "Konfiguration nun in eine Datei gespeichert werden?"));
    }

    // The same answer means different things in the two questions. About a marker, "is the data
    // OK?", No keeps the program open, Yes closes and removes the marker, Cancel closes but keeps
    // the marker. About changed data, Cancel keeps the program open and No lets it close without
    // saving.
    void closeQueryAsksAboutMarkersAndChangedData_data() {
        QTest::addColumn<bool>("marker");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<std::uint32_t>("answer");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("markerAfter");
        QTest::newRow("nothing to ask") << false << false << MBID_OK << true << false;
        QTest::newRow("marker, no") << true << false << MBID_NO << false << true;
        QTest::newRow("marker, cancel") << true << false << MBID_CANCEL << true << true;
        QTest::newRow("marker, yes") << true << false << MBID_YES << true << false;
        QTest::newRow("changed, cancel") << false << true << MBID_CANCEL << false << false;
        QTest::newRow("changed, no") << false << true << MBID_NO << true << false;
    }

    void closeQueryAsksAboutMarkersAndChangedData() {
        QFETCH(bool, marker);
        QFETCH(bool, changed);
        QFETCH(std::uint32_t, answer);
        QFETCH(bool, allowed);
        QFETCH(bool, markerAfter);
        test::ScriptedDialogs dialogs;
        if (marker) {
            SetWriteMarker(context(), DataSetKind::SpeedDial, true);
            // A marker already brings up the warning at start; this No belongs to that box, not to
            // the close query under test.
            dialogs.answer({MBID_NO});
        }
        QVERIFY(open());
        if (changed) {
            newConfiguration(*context_);
            // Reference and content are made equal first, so the flipped bit is their only
            // difference.
            context_->configuration.reference = context_->configuration.content;
            context_->configuration.content[100] ^= 1;
        }
        // Drops the start warning, so that the boxes counted below come from the close query
        // alone.
        dialogs.clear();
        dialogs.answer({answer});

        const WindowRef frame = RyRef(frame_);
        QCOMPARE(RyCloseWindow(frame, frame, false), allowed);
        const auto boxes = dialogs.boxes();
        // No row sets both marker and changed, so one box is the most that can come.
        QCOMPARE(boxes.size(), std::size_t(marker || changed ? 1 : 0));
        if (marker) {
            QCOMPARE(boxes[0].text, std::string("Wahren die Anlagendaten OK?"));
            QCOMPARE(boxes[0].title, std::string("Übertragungsfehler"));
            QCOMPARE(boxes[0].helpId, std::uint16_t{5300});
            QCOMPARE(boxes[0].style & MB_BUTTON_MASK, MB_YESNOCANCEL);
        }
        // The profile entry lasts as long as a marker is left. Only the speed dial marker is set
        // here, so removing it removes the entry.
        QCOMPARE(context_->frame.profile->querySize("OrvelPM", "WriteKwz").has_value(),
                 markerAfter);
        // Once it has let the program close, the query is no longer asked.
        QCOMPARE(RyGetCloseQueryMsg(frame), allowed ? 0u : kMainCloseQueryMsg);
    }

    void answeringNoKeepsTheProgramOpen() {
        test::ScriptedDialogs dialogs;
        SetWriteMarker(context(), DataSetKind::Configuration, true);
        // The answers are used in this order: No to the warning at start, No to the first close
        // query, which keeps the program open, and Yes to the second, which lets it close.
        dialogs.answer({MBID_NO, MBID_NO, MBID_YES});
        QVERIFY(open());
        bool openAfterNo = false;
        // Both closes are queued before the message loop blocks. The second comes 100 ms later and
        // first notes whether the frame is still there; had the first close ended the loop,
        // openAfterNo would stay false.
        QTimer::singleShot(0, frame_, [this] { frame_->closeAction()->trigger(); });
        QTimer::singleShot(100, frame_, [this, &openAfterNo] {
            openAfterNo = RyIsWindow(RyRef(frame_)) && frame_->isVisible();
            frame_->closeAction()->trigger();
        });
        QCOMPARE(RyMessageLoop(frame_), 1);
        QVERIFY(openAfterNo);
        QCOMPARE(dialogs.texts().size(), std::size_t{3});
        QCOMPARE(dialogs.texts()[1], std::string("Wahren die Anlagendaten OK?"));
        QCOMPARE(dialogs.texts()[2], std::string("Wahren die Anlagendaten OK?"));
    }

    // A worker thread makes two calls that need the window thread to act: a port hand-over it
    // waits for, and a function that PostAndWait has run there. The test passes only if the window
    // thread keeps handling events meanwhile.
    void linkWorkersReachTheWindowThread() {
        test::ScriptedDialogs dialogs;
        MainClient* client = open();
        QVERIFY(client);
        QThread* windowThread = QThread::currentThread();
        std::atomic<bool> done{false};
        // Both results start as errors, so a call that was never reached cannot pass for a
        // success.
        ApiRet handover = ERROR_TIMEOUT;
        ApiRet waited = ERROR_TIMEOUT;
        bool ranOnWindowThread = false;
        std::thread worker([&] {
            // The port hand-over: the main window lets the link have the port at once.
            RequestPortHandover(*context_, PortHandoverStep::Wanted);
            handover = context_->portEvent.wait(10000);
            waited = PostAndWait(
                *context_, [&] { ranOnWindowThread = QThread::currentThread() == windowThread; });
            done = true;
        });
        // The waiting must run the event loop. Calling join() straight away would block the very
        // thread the worker is waiting for.
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        // The plain result variables are read only after join(), which makes the worker's writes
        // to them visible here.
        worker.join();
        QCOMPARE(handover, NO_ERROR);
        QCOMPARE(waited, NO_ERROR);
        QVERIFY(ranOnWindowThread);

        // Once the window is gone, a worker's call finds no window thread to wait for.
        delete frame_;
        frame_ = nullptr;
        QCOMPARE(context_->linkWindows.windowThread.load(), nullptr);
        QCOMPARE(context_->linkWindows.mainWindow.load(), nullptr);
    }

    void pagesHearWhenTheNotebookTurns() {
        test::ScriptedDialogs dialogs;
        newConfiguration(context());
        // Set before open(), so the second number page and the MSN page exist from the start and
        // no rebuild is needed.
        cfgOf(*context_).numberPlan(Exchange::A).setOperatingMode(OperatingMode::Networked);
        cfgOf(*context_).port(Exchange::A, 1).setFlags(0x90);
        MainClient* client = open();
        QVERIFY(client);
        PlaceholderPage* numbersA = page(PAGE_NUMBERS_A);
        PlaceholderPage* numbersB = page(PAGE_NUMBERS_B);
        PlaceholderPage* msn = page(PAGE_MSN);
        QVERIFY(numbersA && numbersB && msn);

        client->turnToPage(PAGE_NUMBERS_A);
        // A count of 1 also shows that opening the window had not refreshed this page already.
        QCOMPARE(numbersA->refreshes, 1);
        client->turnToPage(PAGE_NUMBERS_B);
        QCOMPARE(numbersA->leavings, 1);
        // Turning from one number page to the other counts as an ordinary leaving only.
        // numberPageLeavings goes up when the turn leads out of the number pages, as from B to MSN
        // below.
        QCOMPARE(numbersA->numberPageLeavings, 0);
        QCOMPARE(numbersB->refreshes, 1);
        client->turnToPage(PAGE_MSN);
        QCOMPARE(numbersB->leavings, 1);
        QCOMPARE(numbersB->numberPageLeavings, 1);
        QCOMPARE(msn->refreshes, 1);

        client->startReadingCallLists();
        // The three call list pages get the start command; the file page stands for those that
        // must not.
        for (const std::size_t index : {PAGE_CALLS, PAGE_CHARGES_1000, PAGE_INCOMING_CALLS})
            QCOMPARE(page(index)->commands, std::vector<int>{CMD_START_READING});
        QVERIFY(page(PAGE_FILES)->commands.empty());
    }

    void recreatingInAnotherStyleKeepsPagesAndTopPage() {
        test::ScriptedDialogs dialogs;
        newConfiguration(context());
        MainClient* client = open();
        client->turnToPage(PAGE_TERMINALS);
        const QStringList before = tabs();
        // A QPointer becomes null when its widget is deleted. Comparing with these later proves
        // that the same dialogs were moved into the recreated notebook and not built anew.
        std::vector<QPointer<QWidget>> dialogsBefore;
        for (const std::uint32_t page : notebook()->pageIds())
            dialogsBefore.emplace_back(RyPageWindow(notebook(), page));

        const std::uint32_t style =
            BKS_BACKPAGESTL | BKS_MAJORTABLEFT | BKS_POLYGONTABS | BKS_SOLIDBIND | BKS_TABTEXTLEFT;
        context_->notebookStyle = style;
        client->recreateNotebook();
        QCOMPARE(notebook()->notebookStyle(), style);
        QCOMPARE(tabs(), before);
        QCOMPARE(notebook()->topPage(), context_->pageIds[PAGE_TERMINALS]);
        // The ids are read again and the dialogs compared by position, so the check does not
        // depend on ids surviving the recreation.
        const std::vector<std::uint32_t> ids = notebook()->pageIds();
        for (std::size_t i = 0; i < ids.size(); ++i)
            QCOMPARE(RyPageWindow(notebook(), ids[i]), dialogsBefore[i].data());
        verifySlots();

        // The style in use is what the profile keeps.
        client->saveApplication();
        std::array<std::uint8_t, 4> saved{};
        QVERIFY(context_->frame.profile->queryData("OrvelPM", "NoteBookStyle", saved));
        // The stored value is four bytes, lowest first, and includes WS_VISIBLE, which
        // notebookStyle() does not report.
        QCOMPARE(LoadLe32(saved.data()), style | WS_VISIBLE);

        // The standard layout brings the standard style back.
        client->resetNotebookStyle();
        QCOMPARE(notebook()->notebookStyle(), kDefaultNotebookStyle);
        QCOMPARE(tabs(), before);
        verifySlots();
    }

    void disabledPageIgnoresTypingWithABeep() {
        test::ScriptedDialogs dialogs;
        open();
        frame_->activateWindow();
        // The edit field can only get the keyboard focus in an active window.
        QVERIFY(QTest::qWaitForWindowActive(frame_));
        QWidget* dialog = RyFindPageDialog(notebook(), DLG_FILES);
        auto* edit = new QLineEdit(dialog);
        edit->show();
        edit->setFocus();
        // The counter-check: while the page is enabled the key arrives and nothing beeps, so the
        // silence after disabling is no fault of the set-up.
        QTest::keyClick(edit, Qt::Key_A);
        QCOMPARE(edit->text(), QStringLiteral("a"));
        QVERIFY(dialogs.beeps().empty());

        // Disabling the dialog disables the edit field too, as its child. The text must stay "a"
        // and the key must give exactly one beep.
        dialog->setEnabled(false);
        QTest::keyClick(edit, Qt::Key_B);
        QCOMPARE(edit->text(), QStringLiteral("a"));
        QCOMPARE(dialogs.beeps().size(), std::size_t{1});
    }

    void firstStartShowsTheCopyrightAndTheInterfacePage() {
        test::ScriptedDialogs dialogs;
        // Without the port keys in the profile the program takes this for a first start.
        context(false);
        open();
        RyHelpWindow* help = frame_->helpInstance()->helpWindow();
        QVERIFY(help);
        QCOMPARE(help->heading(), QStringLiteral("Produktinformation"));
        // The turn to the interface page may come after open() has returned, so the check is
        // repeated while events run.
        QTRY_COMPARE(notebook()->topPage(), context_->pageIds[PAGE_INTERFACE]);
        QVERIFY(dialogs.boxes().empty());
        // The panel sends the user on to the interface page's own help.
        const auto library = frame_->helpInstance()->library();
        const std::optional<std::uint32_t> interfacePanel =
            RyHelpPanelFor(DLG_INTERFACE, DLG_INTERFACE);
        QVERIFY(interfacePanel);
        const QString link = QStringLiteral("href=\"%1\"").arg(*interfacePanel);
        QVERIFY(library->find(QStringLiteral("PanelCopyright"))->html.contains(link));
        QCOMPARE(library->find(QString::number(*interfacePanel))->title,
                 QStringLiteral("serielle Schnittstelle"));
        // With no port to be opened both settings end on 1, not on the 2 and 3 that context()
        // stores for a later start.
        QCOMPARE(context_->ports[0].load().bytes, DefaultPortConfig(0, 1).bytes);
        QCOMPARE(context_->ports[1].load().bytes, DefaultPortConfig(1, 1).bytes);
    }

    void aRunWritesTheProfileOnceAtItsStartAndOnceAtItsEnd() {
        test::ScriptedDialogs dialogs;
        // The reference stays valid after the window is destroyed, because the context lives until
        // cleanup().
        Profile& profile = *context(false).frame.profile;
        // Opening the profile alone must not create the file.
        QVERIFY(!QFile::exists(QString::fromStdString(profile.path())));
        QVERIFY(open());
        const std::uint32_t atStart = profile.fileWrites();
        QVERIFY(atStart <= 1);

        // The settings, the ports found and the frame's position: one write.
        DestroyMainWindow(frame_);
        frame_ = nullptr;
        // All settings saved at the end have to be gathered into a single write, whether the start
        // wrote once or not at all.
        QCOMPARE(profile.fileWrites(), atStart + 1);
        // A second Profile on the same path reads the file itself, so the keys are checked as
        // written and not as the running program holds them.
        Profile written(profile.path());
        for (const char* key : {"NoteBookStyle", "Com", "ComG", "Fax", "Main.Frame"})
            QVERIFY2(written.querySize("OrvelPM", key), key);
        QVERIFY(dialogs.boxes().empty());
    }

    void startPageFromTheCommandLine() {
        test::ScriptedDialogs dialogs;
        // Has to be set before open(); the turn to that page may follow later, hence the repeated
        // check.
        context().startPage = PAGE_CALLS;
        open();
        QTRY_COMPARE(notebook()->topPage(), context_->pageIds[PAGE_CALLS]);
    }

    void menusOfferHelpProductBoxAndWindowList() {
        test::ScriptedDialogs dialogs;
        open();
        QMenu* windows = nullptr;
        for (QAction* action : frame_->systemMenu()->actions()) {
            if (action->menu() && action->text() == QStringLiteral("&Fenster"))
                windows = action->menu();
        }
        QVERIFY(windows);
        // Sends the signal that Qt gives before a menu appears, so the window list can be filled
        // without showing the menu.
        emit windows->aboutToShow();
        QStringList listed;
        for (QAction* action : windows->actions())
            listed << action->text();
        QVERIFY(listed.contains(QStringLiteral("Vizivuv - Konfig")));

        QStringList system;
        for (QAction* action : frame_->systemMenu()->actions())
            system << action->text();
        QVERIFY(system.contains(QStringLiteral("Standardgröße")));
        QVERIFY(system.contains(QStringLiteral("Standardlayout")));
        QCOMPARE(system.last(), QStringLiteral("&Schließen"));
    }

    // Needs no context or frame: the box is made on its own, shown without blocking and closed
    // through its button, so result() can still be read afterwards.
    void productBoxShowsWhatTheProgramIs() {
        ProductBox box(nullptr, 0);
        QCOMPARE(box.windowTitle(), QStringLiteral("Orvel - Produktinformation"));
        for (const char* line : {"VIZIVUV 180/181/182", "DEVUZI IS-1, IS-2, IS-3", "Version 1.4",
                                 "Konfiguration und Auswertung"})
            QVERIFY2(box.text().contains(QString::fromUtf8(line)), line);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(box.logo()->turning());
        QVERIFY(RyFrameSnapshot(&box).save(screenshotDir() + QStringLiteral("/product_box.png"),
                                           "PNG"));
        box.findChild<QPushButton*>()->click();
        QCOMPARE(box.result(), int(QDialog::Accepted));
    }

    // The box is shown during open(), so the clock around it must count at least the 30 ms set.
    // There is no upper limit, since building the window takes time as well. Afterwards logoTime
    // is back at 0.
    void logoTimeShowsTheBoxAtStartForThatLong() {
        test::ScriptedDialogs dialogs;
        qputenv("ORVEL_LOGO_TIME", "30");
        QElapsedTimer clock;
        clock.start();
        QVERIFY(open());
        qunsetenv("ORVEL_LOGO_TIME");
        QVERIFY(clock.elapsed() >= 30);
        QCOMPARE(context_->logoTime, 0u);
    }

    // One row for each side of the notebook that can carry the major tabs, with differing bindings
    // and tab shapes, and the right side once more with BKS_TABBEDDIALOG.
    void screenshotsOfTheMajorTabPositions_data() {
        QTest::addColumn<std::uint32_t>("style");
        QTest::addColumn<QString>("name");
        QTest::newRow("right") << kRightTabs << QStringLiteral("right");
        QTest::newRow("left") << (BKS_BACKPAGESBL | BKS_MAJORTABLEFT | BKS_ROUNDEDTABS |
                                  BKS_SPIRALBIND | BKS_TABTEXTCENTER | BKS_STATUSTEXTRIGHT)
                              << QStringLiteral("left");
        QTest::newRow("top") << (BKS_BACKPAGESTR | BKS_MAJORTABTOP | BKS_POLYGONTABS |
                                 BKS_SOLIDBIND | BKS_STATUSTEXTCENTER)
                             << QStringLiteral("top");
        QTest::newRow("bottom") << (BKS_BACKPAGESBR | BKS_MAJORTABBOTTOM | BKS_SQUARETABS |
                                    BKS_SPIRALBIND | BKS_TABTEXTCENTER)
                                << QStringLiteral("bottom");
        QTest::newRow("warp 4") << (kRightTabs | BKS_TABBEDDIALOG) << QStringLiteral("warp4");
    }

    void screenshotsOfTheMajorTabPositions() {
        QFETCH(std::uint32_t, style);
        QFETCH(QString, name);
        test::ScriptedDialogs dialogs;
        AppContext& data = context();
        // Lowest byte first, the order in which the saved style is read with LoadLe32: 0x9511
        // becomes 11 95 00 00. It must be in the profile before open(), as the window takes its
        // style from there.
        const std::array<std::uint8_t, 4> styleBytes = {
            std::uint8_t(style), std::uint8_t(style >> 8), std::uint8_t(style >> 16),
            std::uint8_t(style >> 24)};
        data.frame.profile->writeData("OrvelPM", "NoteBookStyle", styleBytes);
        newConfiguration(data);
        cfgOf(data).numberPlan(Exchange::A).setOperatingMode(OperatingMode::Networked);
        NewSpeedDial(data.speedDial);
        // Comes after newConfiguration(), because the subscriber data is made from the
        // configuration.
        NewSubscriberData(data.subscribers, data.configuration, true);
        MainClient* client = open();
        client->turnToPage(PAGE_PORT_A1 + 1);
        QVERIFY(QTest::qWaitForWindowExposed(frame_));
        // The notebook may still have a layout pending; page and tab rectangles are read, and the
        // picture taken, only when that is done.
        QTRY_VERIFY_WITH_TIMEOUT(!notebook()->relayoutWaiting(), 2000);

        QCOMPARE(notebook()->notebookStyle(), style);
        // The first start sizes the window to the largest page.
        QVERIFY(notebook()->pageRect().width() >= kPlaceholderWidth);
        QVERIFY(notebook()->pageRect().height() >= kPlaceholderHeight);
        // An empty rectangle would mean that the tab has no place on screen. The operating mode
        // tab is checked as well as that of the page turned to.
        QVERIFY(!notebook()->tabRect(context_->pageIds[PAGE_OPERATING_MODE]).isEmpty());
        QVERIFY(!notebook()->tabRect(context_->pageIds[PAGE_PORT_A1 + 1]).isEmpty());
        const QImage image = RyFrameSnapshot(frame_);
        // The row's name goes into the file name, for example main_warp4.png, so the rows do not
        // overwrite each other.
        QVERIFY(image.save(screenshotDir() + QStringLiteral("/main_%1.png").arg(name), "PNG"));
    }
};

// Supplies main() with a QApplication. The moc file has to be included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
