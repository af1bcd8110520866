// The fax program hand-over end to end: the main window on a display of the test's own (xcb),
// the simulated exchange, and faxworks-sim holding the exchange's configuration line as the fax
// program does. A configuration read must get the line from the fax program and give it back.

#include "RyHook/HelperProcess.h"
#include "RyWinLib/ui/RyNotebook.h"
#include "RyWinLib/ui/RyWindow.h"
#include "context/AppContext.h"
#include "data/DataSet.h"
#include "fax/FaxSettings.h"
#include "fax/ui/FaxPage.h"
#include "link/TransferJobs.h"
#include "pages/FaxPageRules.h"
#include "pages/PageTable.h"
#include "platform/Cp850.h"
#include "platform/Profile.h"
#include "support/MainWindowOnSim.h"
#include "support/ScriptedDialogs.h"
#include "support/Xvfb.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace orvel;
using namespace orvel::test;

namespace {

// Long enough that a test sees the fax program switched off while Orvel holds the line.
constexpr const char* kSwitchOnMs = "1500";
// Longer than any test waits: a switch-on seen earlier came from closing the window.
constexpr const char* kSwitchOnNeverMs = "600000";
// An upper limit only: the waiting macros go on as soon as their condition holds, so a passing
// test does not take this long.
constexpr int kEventMs = 20000;
// Names the environment variable with the path of the hook library. It is set again after each
// test because one of them points it at a file that does not exist.
constexpr const char* kLibraryVariable = "ORVEL_RYHOOK";

// The settings the "FaxWorks" page starts with, switched on, waiting for the answer to off.
FaxSettings faxSettings() {
    FaxSettings settings;
    // The settings hold code page 850 bytes while this source is UTF-8, so the texts are
    // converted, or the umlauts would not match.
    settings.setText(FaxSettings::kWindowTitle, utf8ToCp850("FaxWorks für OS/2"));
    settings.setText(FaxSettings::kWaitingText, utf8ToCp850("Fax Warten auf Empfang."));
    settings.setText(FaxSettings::kIdleText, utf8ToCp850("Fax untätig"));
    // Switching off and on use the same message, second parameter and answer; only the first
    // parameter tells them apart, 0x74 for off and 0x77 for on.
    settings.setValue(FaxSettings::kOffMsg, 0x20);
    settings.setValue(FaxSettings::kOffMp1, 0x74);
    settings.setValue(FaxSettings::kOffMp2, 0x10002);
    settings.setValue(FaxSettings::kOffAnswerMsg, 0x1007);
    settings.setValue(FaxSettings::kOffWaitSeconds, 10);
    settings.setValue(FaxSettings::kOnMsg, 0x20);
    settings.setValue(FaxSettings::kOnMp1, 0x77);
    settings.setValue(FaxSettings::kOnMp2, 0x10002);
    settings.setValue(FaxSettings::kOnAnswerMsg, 0x1007);
    settings.setValue(FaxSettings::kOnWaitSeconds, 10);
    // The marks for valid fields run over two bytes: those for the second parameter and the answer
    // of the on message lie in the option byte below. Both bytes must be set for the on message to
    // be complete.
    settings.bytes[FaxSettings::kValidBits] =
        FaxSettings::kOffMsgValid | FaxSettings::kOffMp1Valid | FaxSettings::kOffMp2Valid |
        FaxSettings::kOffAnswerMsgValid | FaxSettings::kOnMsgValid | FaxSettings::kOnMp1Valid;
    settings.bytes[FaxSettings::kOptionBits] =
        FaxSettings::kOnMp2Valid | FaxSettings::kOnAnswerMsgValid |
        FaxSettings::kReceptionOffActive | FaxSettings::kReceptionOnActive |
        FaxSettings::kWaitForOffAnswer | FaxSettings::kWaitForOnAnswer;
    return settings;
}

/// The pointer as another program on the display sees it, moved and pressed through the
/// server's test extension.
class TestPointer {
public:
    // Connects to the display named in DISPLAY. This connection is separate from the one Qt uses,
    // so a grab held by the window under test counts as another client's here.
    TestPointer()
        : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~TestPointer() { xcb_disconnect(connection_); }
    // A copy would disconnect the same connection a second time.
    TestPointer(const TestPointer&) = delete;
    TestPointer& operator=(const TestPointer&) = delete;

    // Takes root window coordinates. The motion comes first because a button event lands wherever
    // the pointer is; button 3 is the right one. Without the flush the requests could stay in the
    // client's buffer.
    void rightClick(int x, int y) {
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 3, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 3, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
        xcb_flush(connection_);
    }

    /// Whether another program may take the pointer, that is, nobody holds it.
    bool free() {
        // Finds out by trying: the server grants the grab only when no other client holds the
        // pointer. The answer is true for this moment only, so callers wait for the capture to
        // change state before they ask.
        xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(
            connection_,
            xcb_grab_pointer(connection_, 0, root_, XCB_EVENT_MASK_BUTTON_PRESS,
                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                             XCB_CURRENT_TIME),
            nullptr);
        const bool granted = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        // xcb replies are allocated with malloc and belong to the caller; free accepts the null of
        // a failed request.
        std::free(reply);
        // A granted grab is given back at once, otherwise the test itself would keep the pointer
        // from the window under test.
        if (granted)
            xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        return granted;
    }

    /// Puts a window where nothing else lies, above the others (there is no window manager).
    void place(std::uint32_t window, int x, int y) {
        // The values must stand in the order of their mask bits: x, y, then the stacking mode.
        const std::uint32_t values[] = {static_cast<std::uint32_t>(x),
                                        static_cast<std::uint32_t>(y), XCB_STACK_MODE_ABOVE};
        xcb_configure_window(
            connection_, window,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_STACK_MODE, values);
        xcb_aux_sync();
    }

private:
    // Asks for the input focus only to wait for a reply. The server handles the requests of one
    // connection in order, so once the reply is here the window has been moved.
    void xcb_aux_sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};

std::string faxProgram() {
    return FAXWORKS_SIM;
}

/// faxworks-sim and the lines it has written so far, read without blocking the window thread.
class FaxSim {
public:
    // The command line is put together in a lambda because the process starts in the initialiser
    // list. The extra options follow the device.
    FaxSim(const std::string& device, std::vector<std::string> options)
        : process_([&] {
            std::vector<std::string> words{faxProgram(), "--device", device};
            words.insert(words.end(), options.begin(), options.end());
            return words;
        }()) {}

    /// Every line so far.
    const std::vector<std::string>& lines() {
        // Takes lines until none arrives within 5 ms. Lines are only appended, so an index found
        // earlier stays valid, and every query on this class passes through here and sees the
        // latest output.
        while (const auto line = process_.ReadLine(std::chrono::milliseconds(5)))
            lines_.push_back(*line);
        return lines_;
    }
    /// Where line first stands, or -1.
    int indexOf(const std::string& line) {
        const auto& all = lines();
        const auto found = std::find(all.begin(), all.end(), line);
        return found == all.end() ? -1 : static_cast<int>(found - all.begin());
    }
    /// Where line last stands, or -1.
    int lastIndexOf(const std::string& line) {
        const auto& all = lines();
        const auto found = std::find(all.rbegin(), all.rend(), line);
        // The distance to rend counts from the front, starting at 1. With five lines and the match
        // at index 3, found is one step past rbegin, rend minus found is 4, and less 1 gives 3.
        return found == all.rend() ? -1 : static_cast<int>(all.rend() - found) - 1;
    }
    bool saw(const std::string& line) { return indexOf(line) >= 0; }
    /// One command on the stand-in's input.
    bool send(const std::string& line) { return process_.Send(line); }
    bool sawStarting(const std::string& prefix) {
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test.
        const auto& all = lines();
        return std::any_of(all.begin(), all.end(),
                           [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }
    std::string log() {
        std::string text;
        for (const std::string& line : lines())
            text += line + "\n";
        return text;
    }

private:
    ryhook::test::HelperProcess process_;
    std::vector<std::string> lines_;
};

} // namespace

// QObject has to be the first base class for moc. The other base brings the main window and the
// simulated exchange, whose sim_, frame_, context_ and dir_ are used below.
class FaxPortHandoverTest : public QObject, public MainWindowOnSim {
    Q_OBJECT

    std::unique_ptr<FaxSim> fax_;

    /// A window over a profile with the fax settings, and the fax program holding the line
    /// (unless it starts idle).
    void start(const char* dirName, std::vector<std::string> faxOptions) {
        dir_ = std::make_unique<TempDir>(dirName);
        // The settings have to be in the profile before open() builds the window further down. The
        // Profile object is a temporary and gone by then.
        Profile(dir_->file("Orvel.ini"))
            .writeData("OrvelPM", "Fax", std::span<const std::uint8_t>(faxSettings().bytes));
        // Read before faxOptions is moved into FaxSim on the next statement.
        const bool idle =
            std::find(faxOptions.begin(), faxOptions.end(), "--idle") != faxOptions.end();
        fax_ = std::make_unique<FaxSim>(sim_->config(), std::move(faxOptions));
        // A failed wait returns from start() only, so callers ask currentTestFailed() before they
        // go on. Waiting for the fax program here means it has its window, and unless idle the
        // line, before Orvel's window opens.
        QTRY_VERIFY_WITH_TIMEOUT(fax_->sawStarting("window "), kEventMs);
        if (!idle)
            QTRY_VERIFY2_WITH_TIMEOUT(fax_->saw("port open " + sim_->config()), fax_->log().c_str(),
                                      kEventMs);
        // The size fits the capture coordinates below: with the frame at the origin, x 1010 lies
        // to the right of 980 and y 650 lies below 640.
        open(QSize(980, 640));
        show();
    }

    /// The notebook holds the "FaxWorks" tab.
    bool faxPageShown() const {
        // An id of 0 means the page was not made; otherwise the notebook must list the id and show
        // its tab text.
        const std::uint32_t id = context_->pageIds[PAGE_FAXWORKS];
        const std::vector<std::uint32_t> pages = notebook()->pageIds();
        return id != 0 && std::find(pages.begin(), pages.end(), id) != pages.end() &&
               RyTabDisplayText(notebook()->tabText(id)) == QStringLiteral("FaxWorks");
    }

    /// The fax program's window, as it announced it.
    std::uint32_t faxWindow() {
        // The line reads "window " and a hexadecimal number; 7 is the length of that prefix. Gives
        // 0 while no such line has come.
        for (const std::string& line : fax_->lines()) {
            if (line.rfind("window ", 0) == 0)
                return static_cast<std::uint32_t>(std::stoul(line.substr(7), nullptr, 16));
        }
        return 0;
    }

    /// The page with the title capture running, Orvel's window in the top left corner and the
    /// fax program's window below it.
    FaxPage* startCapture(TestPointer& pointer) {
        // Both windows get fixed places, so the constant coordinates of the clicks hit the window
        // they are meant for. Null is returned when a step is not possible, and the caller checks
        // for it.
        frame_->move(0, 0);
        const std::uint32_t window = faxWindow();
        if (window == 0)
            return nullptr;
        pointer.place(window, kFaxX, kFaxY);
        auto* page = qobject_cast<FaxPage*>(turnTo(PAGE_FAXWORKS));
        if (!page)
            return nullptr;
        auto* capture = qobject_cast<QPushButton*>(RyWindowFromId(page, ID_FAX_CAPTURE_TITLE));
        // Clicking a disabled button does nothing, so that case is reported here and not as a
        // capture that did not start.
        if (!capture || !capture->isEnabled())
            return nullptr;
        capture->click();
        return page;
    }

    /// The "FaxWorks" page turned to, with the fax program idle and never switched on again by
    /// the hand-over; nullptr when the window or the page did not come up.
    FaxPage* pageBesideIdleFaxProgram(const char* dirName) {
        // The delay is set before start() so that it is in place when the window is opened.
        qputenv("ORVEL_FAX_SWITCH_ON_MS", kSwitchOnNeverMs);
        start(dirName, {"--idle"});
        if (QTest::currentTestFailed())
            return nullptr;
        return qobject_cast<FaxPage*>(turnTo(PAGE_FAXWORKS));
    }

    static QString faxTitle(FaxPage* page) {
        return qobject_cast<QLineEdit*>(RyWindowFromId(page, ID_FAX_TITLE))->text();
    }

    bool readFromExchange() const {
        return context_->configuration.source() == DataSet::kSourceExchange;
    }

    // Inside the fax program's window once it is placed, and on the bare root window.
    static constexpr int kFaxX = 600;
    static constexpr int kFaxY = 650;
    // 100 to the right of and 50 below the corner where the fax program's window is placed.
    static constexpr int kOnFaxX = 700;
    static constexpr int kOnFaxY = 700;
    // To the right of Orvel's window and above the fax program's, so no window of the test lies
    // there.
    static constexpr int kOnRootX = 1010;
    static constexpr int kOnRootY = 300;

private slots:
    void initTestCase() {
        startSimulator();
        qputenv(kLibraryVariable, RYHOOK_LIBRARY);
        // The hook library's state of this test alone, shared with the fax program it starts.
        qputenv("ORVEL_RYHOOK_SEGMENT",
                QByteArray("/orvel-ryhook-faxtest-") + QByteArray::number(::getpid()));
    }

    void cleanup() {
        // The window goes first, while the fax program still runs, because closing it sends a
        // switch-on that is still due. The directory with the profile goes last.
        close();
        fax_.reset();
        dir_.reset();
        qputenv(kLibraryVariable, RYHOOK_LIBRARY);
    }

    // Removes the shared memory object by name. The name carries the process id, so without this
    // each run would leave one behind.
    void cleanupTestCase() { ::shm_unlink(qgetenv("ORVEL_RYHOOK_SEGMENT").constData()); }

    // Follows the hand-over through the fax program's own log: status read, off, port closed,
    // answer posted, then on and the port open again after the delay.
    void readTakesTheLineFromTheFaxProgramAndGivesItBack() {
        ScriptedDialogs dialogs;
        qputenv("ORVEL_FAX_SWITCH_ON_MS", kSwitchOnMs);
        start("faxhandover", {});
        if (QTest::currentTestFailed())
            return;
        QVERIFY(faxPageShown());
        QVERIFY(qobject_cast<FaxPage*>(turnTo(PAGE_FAXWORKS)));

        transfer(TAG_READ_CONFIGURATION);
        QVERIFY(readFromExchange());
        QVERIFY(dialogs.boxes().empty());
        // The line was free before the read opened it: otherwise the open had failed.
        QVERIFY2(fax_->saw("status read Fax Warten auf Empfang."), fax_->log().c_str());
        // The line has to be found before its place is compared: a missing line gives -1, which
        // would pass the comparisons below.
        QVERIFY2(fax_->indexOf("off") >= 0, fax_->log().c_str());
        QVERIFY(fax_->indexOf("off") < fax_->indexOf("port closed"));
        // The answer may come only after the line is closed, since it is what Orvel waits for
        // before it opens the line itself.
        QVERIFY(fax_->indexOf("port closed") < fax_->indexOf("answer posted"));

        QTRY_VERIFY2_WITH_TIMEOUT(fax_->saw("on"), fax_->log().c_str(), kEventMs);
        QVERIFY(fax_->indexOf("answer posted") < fax_->indexOf("on"));
        // The log holds a "port open" from the start of the program already, so only the last one,
        // after "on", shows that the line was taken back.
        QTRY_VERIFY2_WITH_TIMEOUT(fax_->lastIndexOf("port open " + sim_->config()) >
                                      fax_->indexOf("on"),
                                  fax_->log().c_str(), kEventMs);
        QVERIFY(!fax_->sawStarting("port busy"));
    }

    void idleFaxProgramIsLeftAlone() {
        ScriptedDialogs dialogs;
        qputenv("ORVEL_FAX_SWITCH_ON_MS", kSwitchOnMs);
        start("faxidle", {"--idle"});
        if (QTest::currentTestFailed())
            return;
        transfer(TAG_READ_CONFIGURATION);
        QVERIFY(readFromExchange());
        QVERIFY(dialogs.boxes().empty());
        // Shows that the fax program was found and its status read; the text matches the idle text
        // in the settings, so there is nothing to switch off.
        QVERIFY2(fax_->saw("status read Fax untätig"), fax_->log().c_str());
        // Well past the switch-on delay: nothing was switched off, so nothing is switched on.
        QTest::qWait(3000);
        QVERIFY2(!fax_->saw("off") && !fax_->saw("on"), fax_->log().c_str());
    }

    void faxProgramKeepingTheLineGetsTheBoxAndIsSwitchedOnAgain() {
        ScriptedDialogs dialogs;
        qputenv("ORVEL_FAX_SWITCH_ON_MS", kSwitchOnMs);
        start("faxkeep", {"--keep-port"});
        if (QTest::currentTestFailed())
            return;
        // Only starts the read. The test waits for the box first and then for the window to be
        // idle, as the read is expected to fail.
        press(TAG_READ_CONFIGURATION);
        QTRY_VERIFY_WITH_TIMEOUT(!dialogs.boxes().empty(), kTransferMs);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), kTransferMs);
        QCOMPARE(dialogs.boxes()[0].helpId, 4900);
        QVERIFY(!readFromExchange());
        // The fax program received the request but did not let go of the line, so the read could
        // not open it. The switch-on still follows, because the switch-off had been sent.
        QVERIFY2(fax_->saw("off") && fax_->saw("port kept"), fax_->log().c_str());
        QTRY_VERIFY2_WITH_TIMEOUT(fax_->saw("on"), fax_->log().c_str(), kEventMs);
    }

    void unrecognisedFaxProgramIsNotSwitchedOff_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("three lines") << QStringLiteral("--items 3");
        QTest::newRow("one line") << QStringLiteral("--items 1");
        QTest::newRow("a child more") << QStringLiteral("--extra-child");
        QTest::newRow("not participating") << QStringLiteral("--no-participate");
    }
    // Each row alters one thing about the fax program's window. The result is the same box as for
    // a line that is kept, but without an off or an on in the log.
    void unrecognisedFaxProgramIsNotSwitchedOff() {
        QFETCH(QString, mode);
        ScriptedDialogs dialogs;
        qputenv("ORVEL_FAX_SWITCH_ON_MS", kSwitchOnMs);
        std::vector<std::string> options;
        // Each word becomes an argument of its own: "--items 3" is passed as two.
        for (const QString& word : mode.split(QLatin1Char(' ')))
            options.push_back(word.toStdString());
        start("faxunknown", options);
        if (QTest::currentTestFailed())
            return;
        // Its status cannot be read, so it is not asked to let go of the line it holds.
        press(TAG_READ_CONFIGURATION);
        QTRY_VERIFY_WITH_TIMEOUT(!dialogs.boxes().empty(), kTransferMs);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), kTransferMs);
        QCOMPARE(dialogs.boxes()[0].helpId, 4900);
        QVERIFY(!readFromExchange());
        QVERIFY2(!fax_->saw("off") && !fax_->saw("on"), fax_->log().c_str());
    }

    void closingWithinTheDelaySwitchesOnAtOnce() {
        ScriptedDialogs dialogs;
        qputenv("ORVEL_FAX_SWITCH_ON_MS", kSwitchOnNeverMs);
        start("faxclose", {});
        if (QTest::currentTestFailed())
            return;
        transfer(TAG_READ_CONFIGURATION);
        QVERIFY(readFromExchange());
        QVERIFY2(fax_->saw("port closed"), fax_->log().c_str());
        // Half a second after the read there must be no switch-on yet. With the delay at ten
        // minutes, the one seen below can only come from closing the window.
        QTest::qWait(500);
        QVERIFY2(!fax_->saw("on"), fax_->log().c_str());

        QVERIFY(closeWhenIdle());
        QTRY_VERIFY2_WITH_TIMEOUT(fax_->saw("on"), fax_->log().c_str(), kEventMs);
    }

    void titleCaptureTakesTheTitleOfTheClickedWindow() {
        ScriptedDialogs dialogs;
        qputenv("ORVEL_FAX_SWITCH_ON_MS", kSwitchOnNeverMs);
        start("faxtitle", {"--idle", "--title", "Faxprogramm für Büro"});
        if (QTest::currentTestFailed())
            return;
        TestPointer pointer;
        FaxPage* page = startCapture(pointer);
        QVERIFY(page);
        QVERIFY(page->titleCaptureRunning());
        QCOMPARE(qobject_cast<QPushButton*>(RyWindowFromId(page, ID_FAX_CAPTURE_TITLE))->text(),
                 QStringLiteral("&fertig"));
        QCOMPARE(qobject_cast<QLabel*>(RyWindowFromId(page, ID_FAX_INSTRUCTION))->text(),
                 QStringLiteral("Drücken sie auf der Titelzeile des FaxWorks-Fensters die rechte "
                                "Maustaste"));
        // A running capture holds the pointer, so the right click reaches it even when it lies
        // over another program's window.
        QVERIFY(!pointer.free());
        shoot("fax_title_capture");

        // The bare desktop has no title: a beep, and the capture goes on.
        pointer.rightClick(kOnRootX, kOnRootY);
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.beeps().size(), std::size_t{1}, kEventMs);
        QVERIFY(page->titleCaptureRunning());
        QVERIFY(!pointer.free());

        pointer.rightClick(kOnFaxX, kOnFaxY);
        QTRY_VERIFY_WITH_TIMEOUT(!page->titleCaptureRunning(), kEventMs);
        QCOMPARE(faxTitle(page), QStringLiteral("Faxprogramm für Büro"));
        // The captured title goes into the settings as code page 850 as well as into the entry
        // field.
        QCOMPARE(context_->fax.text(FaxSettings::kWindowTitle),
                 utf8ToCp850("Faxprogramm für Büro"));
        QCOMPARE(qobject_cast<QPushButton*>(RyWindowFromId(page, ID_FAX_CAPTURE_TITLE))->text(),
                 QStringLiteral("er&mitteln"));
        // Still the one beep of the click on the desktop: a title that is taken makes no sound.
        QCOMPARE(dialogs.beeps().size(), std::size_t{1});
        QVERIFY(pointer.free());
    }

    void titleCaptureReleasesThePointer_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << QStringLiteral("escape");
        QTest::newRow("modal dialog") << QStringLiteral("dialog");
        QTest::newRow("page destroyed") << QStringLiteral("close");
    }
    void titleCaptureReleasesThePointer() {
        QFETCH(QString, how);
        ScriptedDialogs dialogs;
        qputenv("ORVEL_FAX_SWITCH_ON_MS", kSwitchOnNeverMs);
        // A title code page 850 cannot hold is refused and not taken.
        start("faxtitlegrab", {"--idle", "--title", "Fax \u260e"});
        if (QTest::currentTestFailed())
            return;
        TestPointer pointer;
        FaxPage* page = startCapture(pointer);
        QVERIFY(page);
        QVERIFY(page->titleCaptureRunning());
        // The refused title first shows that a beep leaves the capture running and the field as
        // the profile set it. Each of the three ways to end it then starts from a held pointer.
        pointer.rightClick(kOnFaxX, kOnFaxY);
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.beeps().size(), std::size_t{1}, kEventMs);
        QVERIFY(page->titleCaptureRunning());
        QCOMPARE(faxTitle(page), QStringLiteral("FaxWorks für OS/2"));
        QVERIFY(!pointer.free());

        if (how == QStringLiteral("escape")) {
            QTest::keyClick(page, Qt::Key_Escape);
            QVERIFY(!page->titleCaptureRunning());
        } else if (how == QStringLiteral("dialog")) {
            // Opening a modal dialog must end the capture by itself, or the held pointer would
            // keep clicks from the dialog.
            QDialog dialog(page->window());
            dialog.setModal(true);
            dialog.show();
            QTRY_VERIFY_WITH_TIMEOUT(!page->titleCaptureRunning(), kEventMs);
        } else {
            // Destroys the page along with the window, so page must not be used after this; only
            // the pointer is asked.
            close();
        }
        QVERIFY(pointer.free());
    }

    void statusCaptureReadsTheFaxProgramsTwoTexts() {
        ScriptedDialogs dialogs;
        FaxPage* page = pageBesideIdleFaxProgram("faxstatus");
        QVERIFY(page);
        auto* idle = test::control<QLineEdit>(page, ID_FAX_IDLE);
        auto* waiting = test::control<QLineEdit>(page, ID_FAX_WAITING);
        // Both fields start with the texts from the profile. They are emptied so that what the
        // checks find can only come from the capture.
        idle->clear();
        waiting->clear();

        test::control<QPushButton>(page, ID_FAX_IDLE_CAPTURE)->click();
        QCOMPARE(idle->text(), QStringLiteral("Fax untätig"));
        QCOMPARE(context_->fax.text(FaxSettings::kIdleText), utf8ToCp850("Fax untätig"));

        QVERIFY(fax_->send("status waiting"));
        QTRY_VERIFY2_WITH_TIMEOUT(fax_->saw("port open " + sim_->config()), fax_->log().c_str(),
                                  kEventMs);
        test::control<QPushButton>(page, ID_FAX_WAITING_CAPTURE)->click();
        QCOMPARE(waiting->text(), QStringLiteral("Fax Warten auf Empfang."));
        QCOMPARE(context_->fax.text(FaxSettings::kWaitingText),
                 utf8ToCp850("Fax Warten auf Empfang."));
        QVERIFY2(fax_->saw("status read Fax untätig") &&
                     fax_->saw("status read Fax Warten auf Empfang."),
                 fax_->log().c_str());
        QVERIFY(dialogs.boxes().empty());
    }

    void testShowsOkWhenTheFaxProgramAnswersAndFehlerWithoutIt() {
        ScriptedDialogs dialogs;
        FaxPage* page = pageBesideIdleFaxProgram("faxtestbutton");
        QVERIFY(page);
        auto* offResult = test::control<QLabel>(page, ID_FAX_OFF_RESULT);
        auto* onResult = test::control<QLabel>(page, ID_FAX_ON_RESULT);

        test::control<QPushButton>(page, ID_FAX_OFF_TEST)->click();
        QTRY_COMPARE_WITH_TIMEOUT(offResult->text(), QStringLiteral("OK"), kEventMs);
        QVERIFY2(fax_->indexOf("off") >= 0 && fax_->indexOf("off") < fax_->indexOf("answer posted"),
                 fax_->log().c_str());
        // The test of the off message must not touch the result of the on message.
        QCOMPARE(onResult->text(), QString());

        // Once the fax program has gone there is no window to send to.
        fax_.reset();
        // The lambda is called again on each attempt, so the button is clicked until the window of
        // the ended program has gone from the display. After that one click on the other button is
        // enough.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                test::control<QPushButton>(page, ID_FAX_ON_TEST)->click();
                return onResult->text() == QStringLiteral("Fehler");
            }(),
            kEventMs);
        test::control<QPushButton>(page, ID_FAX_OFF_TEST)->click();
        QCOMPARE(offResult->text(), QStringLiteral("Fehler"));
        QVERIFY(dialogs.boxes().empty());
    }

    void withoutTheLibraryThereIsNoPageAndTheLineIsOpenedAtOnce() {
        ScriptedDialogs dialogs;
        // Set before start(), as the missing library has to be in effect when the window is built.
        // cleanup puts the right path back.
        qputenv(kLibraryVariable, "/nonexistent/libRyHook.so");
        // The fax program runs idle and leaves the line free, so a read that opens it without any
        // hand-over can succeed.
        start("faxnolibrary", {"--idle"});
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!faxPageShown());
        for (const std::uint32_t page : notebook()->pageIds())
            QVERIFY(RyTabDisplayText(notebook()->tabText(page)) != QStringLiteral("FaxWorks"));
        transfer(TAG_READ_CONFIGURATION);
        QVERIFY(readFromExchange());
        QVERIFY(dialogs.boxes().empty());
        // Nobody looked for the fax program.
        QVERIFY2(!fax_->sawStarting("count") && !fax_->sawStarting("status read"),
                 fax_->log().c_str());
    }
};

// The test brings its own X server: the hand-over reaches the fax program over X11 only.
int main(int argc, char** argv) {
    // Declared first and so destroyed last: the application must close its connection before its
    // display goes away.
    Xvfb xvfb;
    if (xvfb.display().empty()) {
        std::fprintf(stderr, "Xvfb did not start (is it installed?)\n");
        return 1;
    }
    // Must be set before QApplication, which picks its platform and display when it is made.
    // TestPointer and the fax program take the display from here too.
    qputenv("DISPLAY", QByteArray::fromStdString(xvfb.display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    FaxPortHandoverTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fax_port_handover.moc"
