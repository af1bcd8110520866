// The speed-dial page and the local-area and barred number pages in the real main window over
// speed-dial data read from the simulated exchange: editing in place, the popup menus and keys,
// the clipboard, the delete question, the names-changed flags, and the way back to the exchange.

#include "RyWinLib/UserDialogs.h"
#include "RyWinLib/ui/RyHint.h"
#include "RyWinLib/ui/RyMenus.h"
#include "RyWinLib/ui/RyNotebook.h"
#include "RyWinLib/ui/RyWindow.h"
#include "context/AppContext.h"
#include "data/SpeedDialIndex.h"
#include "link/TransferJobs.h"
#include "pages/PageTable.h"
#include "pages/SpeedDialRules.h"
#include "pages/ui/NumberListPage.h"
#include "pages/ui/SpeedDialPage.h"
#include "platform/Cp850.h"
#include "support/MainWindowOnSim.h"
#include "support/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace orvel;
using test::Bytes;
using test::hintWindows;

namespace {

// One slot's texts for put(). The pointers are borrowed, so a string built by the caller has to
// live until put() returns.
struct Record {
    const char* number;
    const char* name; ///< UTF-8
};

} // namespace

// Qt Test runs init() and cleanup() around each test function, so each one starts with a new
// window and data read anew from the simulator. Rows of the table and slots of the image have the
// same numbers, counted from 0.
class SpeedDialPageTest : public QObject, public test::MainWindowOnSim {
    Q_OBJECT

private:
    std::unique_ptr<test::ScriptedDialogs> dialogs_;
    // Borrowed from the notebook: set in init(), dropped in cleanup(), and to be fetched again
    // after a transfer that may have made the pages anew.
    SpeedDialPage* page_ = nullptr;

    // Made afresh at each call, so it works on the content as it is now, also after a transfer.
    // Writing through it changes the data set itself, past the table model.
    KwzImage kwz() const { return KwzImage(context_->speedDial.content); }
    SpeedDialView* view() const { return page_->view(); }

    // Null when the page has no id or is of another class than Page; callers check the result
    // before they use it.
    template <typename Page>
    Page* pageAt(std::size_t index) const {
        const std::uint32_t id = context_->pageIds[index];
        return id ? qobject_cast<Page*>(RyPageWindow(notebook(), id)) : nullptr;
    }

    /// Puts the records into the image from slot first on, and lets the page show them.
    void put(std::size_t first, std::initializer_list<Record> records) {
        // The texts go straight into the image, which the model does not notice; hence the
        // refresh() at the end. A pair of empty strings empties its slot. An editor left open
        // would be committed by that refresh.
        for (const Record& r : records) {
            kwz().setNumber(first, r.number);
            kwz().setNameUtf8(first, r.name);
            ++first;
        }
        page_->refresh();
    }

    /// Selects the rows first..last alone, the cursor on first.
    void select(int first, int last) {
        auto* model = page_->model();
        // The cursor goes first, because setting the current index normally changes the selection
        // too. ClearAndSelect then leaves just the wanted rows, both ends included: select(10, 15)
        // gives six.
        view()->setCurrentIndex(model->index(first, kNumberColumn));
        view()->selectionModel()->select(
            QItemSelection(model->index(first, 0), model->index(last, 2)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    /// A key of the page, pressed in the table.
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // A popup menu may have taken the activation with it.
        QApplication::setActiveWindow(frame_);
        view()->setFocus(Qt::OtherFocusReason);
        // When the focus does not come, this macro fails the test and returns from the helper
        // alone: the key is not sent, but the calling test function runs on.
        QTRY_COMPARE(QApplication::focusWidget(), view());
        QTest::keyClick(view(), key, modifiers);
    }

    // Reads count slots beginning with first: records(10, 6) gives slots 10 to 15. Names come as
    // UTF-8, so they compare with plain literals.
    std::vector<std::pair<std::string, std::string>> records(std::size_t first,
                                                             std::size_t count) const {
        std::vector<std::pair<std::string, std::string>> out;
        for (std::size_t n = first; n < first + count; ++n)
            out.emplace_back(kwz().number(n), kwz().nameUtf8(n));
        return out;
    }

    /// Types text key by key, letters beyond ASCII too.
    static void typeText(QWidget* widget, const QString& text) {
        // QTest::keyClicks() is made for Latin-1 characters, so the text travels in the key event
        // itself under an unknown key code. One QChar makes one key press; a character outside the
        // basic plane would be split in two.
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        }
    }

    /// Opens the editor of the cursored record's column by its button.
    QLineEdit* openEditor(int row, int buttonId) {
        // The column of the cursor does not matter here, as the button decides whether number or
        // name is edited.
        view()->setCurrentIndex(page_->model()->index(row, 0));
        qobject_cast<QPushButton*>(RyWindowFromId(page_, buttonId))->click();
        QLineEdit* editor = view()->openEditor();
        if (editor) {
            editor->setFocus(Qt::OtherFocusReason);
            // Null stands for both failures, no editor and no focus, so one QVERIFY in the caller
            // covers them.
            if (!QTest::qWaitFor([editor] { return QApplication::focusWidget() == editor; }))
                return nullptr;
        }
        return editor;
    }

private slots:
    void initTestCase() {
        // One simulator serves the whole run. What a test function changes in memory is gone with
        // the next init(), but what it writes to the exchange is not taken back here.
        startSimulator();
        RySetHintTimeDivisor(100);
    }

    /// A main window whose speed-dial data were read from the simulator, on the speed-dial page.
    void init() {
        dir_ = std::make_unique<test::TempDir>("speeddial");
        dialogs_ = std::make_unique<test::ScriptedDialogs>();
        open();
        show();
        // A failed check inside open() or show() ends just that helper, so the failure has to be
        // asked for before a transfer is started on a window that may be missing.
        if (QTest::currentTestFailed())
            return;
        transfer(TAG_READ_SPEED_DIAL);
        // The transfer may have left another window active. Without an active main window the
        // waits for the focus in pressKey() and openEditor() would run out.
        QApplication::setActiveWindow(frame_);
        QVERIFY(QTest::qWaitForWindowActive(frame_));
        turnTo(PAGE_SPEED_DIAL);
        page_ = pageAt<SpeedDialPage>(PAGE_SPEED_DIAL);
        QVERIFY(page_);
        QCOMPARE(page_->model()->rowCount(), 200);
    }

    void cleanup() {
        page_ = nullptr;
        // If the window could not be closed, the dialogs and the directory stay, since it may
        // still use them. Otherwise they go after it, in the reverse order of init().
        if (!closeWhenIdle())
            return;
        dialogs_.reset();
        dir_.reset();
    }

    void editsNumbersAndNamesInPlace() {
        DataSet& set = context_->speedDial;
        // Cleared first, so that the check after the edit proves that this edit set the flags.
        set.namesChangedFlags = 0;
        QLineEdit* editor = openEditor(7, kEditNumberButtonId);
        QVERIFY(editor);
        QCOMPARE(RyWindowId(editor), kSpeedDialEditorId);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("030x1234"));
        QCOMPARE(editor->text(), QStringLiteral("0301234"));
        // The letter was refused with a beep.
        QCOMPARE(dialogs_->beeps().size(), std::size_t{1});
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor may go away only when the event loop runs, so its end is waited for before
        // the image is looked at.
        QTRY_VERIFY(!view()->openEditor());
        QCOMPARE(kwz().number(7), std::string("0301234"));
        // A new number counts as a change of the names too: the lookup further down finds a name
        // by its number.
        QCOMPARE(set.namesChangedFlags, kNamesChangedAll);

        editor = openEditor(7, kEditNameButtonId);
        QVERIFY(editor);
        editor->selectAll();
        // Code page 850 has ü and ß but no euro sign, so of twelve characters typed eleven stay.
        typeText(editor, QString::fromUtf8("Jürgen €Weiß"));
        QCOMPARE(editor->text(), QString::fromUtf8("Jürgen Weiß"));
        // And the euro sign.
        QCOMPARE(dialogs_->beeps().size(), std::size_t{2});
        QTest::keyClick(editor, Qt::Key_Enter);
        QTRY_VERIFY(!view()->openEditor());
        // name() gives the stored bytes in code page 850, while the model gives the same name back
        // as Unicode.
        QCOMPARE(kwz().name(7), utf8ToCp850("Jürgen Weiß"));
        QCOMPARE(page_->model()->index(7, kNameColumn).data().toString(),
                 QString::fromUtf8("Jürgen Weiß"));
        // The call lists find the name by the end of a dialled number.
        QCOMPARE(LookupSpeedDialName("0890301234", set, context_->speedDialIndex),
                 std::string("Jürgen Weiß"));

        // Sixteen digits are typed, the seventeenth is refused.
        editor = openEditor(8, kEditNumberButtonId);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("12345678901234567"));
        QCOMPARE(editor->text(), QStringLiteral("1234567890123456"));
        // The beeps add up over the test function: the letter x, the euro sign and now the
        // seventeenth digit.
        QCOMPARE(dialogs_->beeps().size(), std::size_t{3});
        // Text that came in by other means than typing is put right when the edit ends.
        editor->setText(QStringLiteral("12ab34"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!view()->openEditor());
        QCOMPARE(kwz().number(8), std::string("1234"));
        QTRY_VERIFY(hintWindows().contains(QString::fromUtf8(
            "Es wurden nichtnumerische Zeichen festgestellt.\nDiese Zeichen wurden gelöscht")));
        QVERIFY(page_->grab().save(test::screenshotDir() + QStringLiteral("/speed_dial_edit.png")));
    }

    void anUnchangedEditChangesNothing() {
        // 24 digits are more than the 16 that can be typed. An edit ended without a change must
        // not shorten such a number.
        const std::string stored(24, '4');
        put(9, {{stored.c_str(), "lang"}});
        context_->speedDial.namesChangedFlags = 0;
        // Copied after put(), so the comparison of the whole content below shows any byte the edit
        // touched, not just slot 9.
        const Bytes before = context_->speedDial.content;
        QLineEdit* editor = openEditor(9, kEditNumberButtonId);
        QVERIFY(editor);
        QCOMPARE(editor->text().size(), 24);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!view()->openEditor());
        QCOMPARE(kwz().number(9), stored);
        QCOMPARE(context_->speedDial.content, before);
        QCOMPARE(context_->speedDial.namesChangedFlags, std::uint8_t{0});
        // A hint still waiting in the event queue gets its chance to appear; without this the
        // check for none could pass too early.
        QCoreApplication::processEvents();
        QVERIFY(hintWindows().isEmpty());
    }

    void sortsAndCompactsFromTheMenuAndTheKeys() {
        // Filled and empty slots alternate, so there is something to sort and there are gaps to
        // close.
        put(10, {{"0301", "Anna Schulz"},
                 {"", ""},
                 {"089", "Zoe Müller"},
                 {"", ""},
                 {"040", "Bernd Adler"},
                 {"", ""}});
        select(10, 15);
        // Over a selected record: both may be done.
        page_->popup(12, QContextMenuEvent::Mouse);
        QMenu* menu = page_->recordMenu();
        QTRY_VERIFY(menu->isVisible());
        // The model marks the record the menu was opened over, and -1 means none. The mark goes
        // when the menu is hidden.
        QCOMPARE(page_->model()->emphasis(), 12);
        QVERIFY(RyMenuItem(menu, CMD_SORT_MENU)->isEnabled());
        QVERIFY(RyMenuItem(menu, CMD_COMPACT)->isEnabled());
        // The command is given directly, not by a click on the item, so the menu has to be hidden
        // by hand afterwards.
        page_->menuCommand(CMD_SORT_BY_LAST_NAME);
        menu->hide();
        QTRY_COMPARE(page_->model()->emphasis(), -1);
        // The last word of the name decides: Adler, Müller, Schulz. By first names Anna would
        // lead. The empty records go to the end.
        const std::vector<std::pair<std::string, std::string>> sorted = {{"040", "Bernd Adler"},
                                                                         {"089", "Zoe Müller"},
                                                                         {"0301", "Anna Schulz"},
                                                                         {"", ""},
                                                                         {"", ""},
                                                                         {"", ""}};
        QCOMPARE(records(10, 6), sorted);
        // The cascade's default is now the order last chosen.
        QCOMPARE(RyMenuItemId(RyMenuItem(menu, CMD_SORT_MENU)->menu()->defaultAction()),
                 CMD_SORT_BY_LAST_NAME);

        // Nothing to compact now; over a record outside the selection nothing to sort either.
        page_->popup(12, QContextMenuEvent::Mouse);
        QTRY_VERIFY(menu->isVisible());
        // Slots 10 to 12 are filled and 13 to 15 empty, so no gap lies before a filled record.
        QVERIFY(!RyMenuItem(menu, CMD_COMPACT)->isEnabled());
        menu->hide();
        // Waited for before the next popup, so that the reset belonging to this menu cannot wipe
        // out the mark of the next one.
        QTRY_COMPARE(page_->model()->emphasis(), -1);
        page_->popup(30, QContextMenuEvent::Mouse);
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(!RyMenuItem(menu, CMD_SORT_MENU)->isEnabled());
        menu->hide();
        QTRY_COMPARE(page_->model()->emphasis(), -1);

        // Ctrl+V compacts on this page.
        put(10, {{"1", "a"}, {"", ""}, {"", "nur Name"}, {"", ""}, {"5", ""}});
        select(10, 14);
        pressKey(Qt::Key_V, Qt::ControlModifier);
        // A record with just a name or just a number counts as filled. Slots 10, 12 and 14 move to
        // 10, 11 and 12 in their old order, and the empty ones follow.
        const std::vector<std::pair<std::string, std::string>> compacted = {
            {"1", "a"}, {"", "nur Name"}, {"5", ""}, {"", ""}, {"", ""}};
        QCOMPARE(records(10, 5), compacted);
        shoot("speed_dial_page");
    }

    void cutsAndPastesThroughTheClipboard() {
        put(20, {{"0301", "Eins"}, {"0302", "Zwei"}});
        select(20, 21);
        pressKey(Qt::Key_Delete, Qt::ShiftModifier);
        // One line for each record, number and name parted by a tab, with CR LF after the last one
        // too.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("0301\tEins\r\n0302\tZwei\r\n"));
        QCOMPARE(records(20, 2),
                 (std::vector<std::pair<std::string, std::string>>{{"", ""}, {"", ""}}));
        // One row is selected but two records are pasted: the paste runs on past the selection
        // into slot 41.
        select(40, 40);
        pressKey(Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(records(40, 2), (std::vector<std::pair<std::string, std::string>>{
                                     {"0301", "Eins"}, {"0302", "Zwei"}}));

        // From the popup menu over a record that is not selected, the paste starts there.
        QGuiApplication::clipboard()->setText(QStringLiteral("12ab34\tDrei\n"));
        // Row 40 is still the selected one, so a paste that went by the selection would miss slot
        // 60. The text also ends in a bare line feed and has letters in its number, which are
        // dropped.
        page_->popup(60, QContextMenuEvent::Mouse);
        page_->menuCommand(CMD_PASTE);
        page_->recordMenu()->hide();
        QCOMPARE(records(60, 1),
                 (std::vector<std::pair<std::string, std::string>>{{"1234", "Drei"}}));

        // Another program takes the clipboard over: the records stay.
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Setting the text raises dataChanged again; the comparison ends that circle. The cut thus
        // finds foreign text where it has just put its own.
        const auto taken = connect(clipboard, &QClipboard::dataChanged, this, [clipboard] {
            if (clipboard->text() != QStringLiteral("fremd"))
                clipboard->setText(QStringLiteral("fremd"));
        });
        const std::size_t beeps = dialogs_->beeps().size();
        select(40, 41);
        pressKey(Qt::Key_Delete, Qt::ShiftModifier);
        // The connection would otherwise last as long as the test object and overwrite the
        // clipboard in later test functions.
        disconnect(taken);
        QCOMPARE(dialogs_->beeps().size(), beeps + 1);
        QCOMPARE(records(40, 2), (std::vector<std::pair<std::string, std::string>>{
                                     {"0301", "Eins"}, {"0302", "Zwei"}}));
    }

    void deletesAfterTheQuestion() {
        put(50, {{"0301", "Eins"}, {"0302", "Zwei"}});
        select(50, 51);
        // The answer is laid ready before the key is pressed, because the box asks for it while
        // the key is being handled.
        dialogs_->answer({MBID_NO});
        pressKey(Qt::Key_Delete);
        QCOMPARE(dialogs_->boxes().size(), std::size_t{1});
        const MessageBoxRequest box = dialogs_->boxes().front();
        QCOMPARE(box.text, std::string("Sind sie sicher?"));
        QCOMPARE(box.title, std::string("Kurzwahl löschen"));
        QCOMPARE(box.helpId, std::uint16_t{3300});
        // The second button is the default, so a hasty Enter answers No. The masks leave the other
        // style bits out of the comparison.
        QCOMPARE(box.style & (MB_BUTTON_MASK | MB_ICON_MASK | MB_DEFBUTTON_MASK),
                 MB_YESNOCANCEL | MB_WARNING | MB_DEFBUTTON2);
        QCOMPARE(kwz().number(50), std::string("0301"));

        dialogs_->answer({MBID_YES});
        // The rows are still selected after the No, so the same two records are asked about again.
        pressKey(Qt::Key_Delete);
        QCOMPARE(records(50, 2),
                 (std::vector<std::pair<std::string, std::string>>{{"", ""}, {"", ""}}));
    }

    void anOpenEditorIsCommittedWhenThePageIsLeftOrRefreshed() {
        QLineEdit* editor = openEditor(70, kEditNumberButtonId);
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("4711"));
        turnTo(PAGE_LOCAL_AREA);
        // No Return was pressed: turning the page alone has to store the text.
        QCOMPARE(kwz().number(70), std::string("4711"));
        turnTo(PAGE_SPEED_DIAL);

        editor = openEditor(70, kEditNameButtonId);
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("Offen"));
        page_->refresh();
        // Checked without waiting: the editor must be gone and its text stored by the time
        // refresh() returns.
        QVERIFY(!view()->openEditor());
        QCOMPARE(kwz().nameUtf8(70), std::string("Offen"));
    }

    void lookingAtThePageChangesNothing() {
        // Data as a file from elsewhere brings them: bytes behind the texts' ends, in the
        // content and in the reference copy alike.
        DataSet& set = context_->speedDial;
        KwzImage(set.content).numberSlot(3)[20] = '9';
        KwzImage(set.content).nameSlot(3)[30] = 'x';
        // Content and reference start out equal, so a refresh that tidied the leftover bytes in
        // the content would show up as a change.
        set.reference = set.content;
        set.setSource(DataSet::kSourceFile);
        page_->refresh();
        QVERIFY(!set.changed());
        // A second refresh while the page stays (a transfer ended) finds nothing to show anew.
        const int fills = page_->fillCount();
        page_->refresh();
        QCOMPARE(page_->fillCount(), fills);
    }

    void numberListsWriteAndReadBackWithTheSpeedDial() {
        // Has to come before the turn to another page is of use to it: put() refreshes the
        // speed-dial page. The 24 digits try a number longer than can be typed.
        put(0, {{"012345678901234567890123", "Name bleibt im Programm"}, {"0301234", "B"}});
        turnTo(PAGE_LOCAL_AREA);
        auto* local = pageAt<NumberListPage>(PAGE_LOCAL_AREA);
        QVERIFY(local);
        QCOMPARE(RyWindowId(local), 1700);
        // Both number list pages use the id 1721 for their group box, so it is looked up within
        // its own page.
        QCOMPARE(qobject_cast<QGroupBox*>(RyWindowFromId(local, 1721))->title(),
                 QStringLiteral("Nahbereichsnummern"));
        test::type(local->field(0), QStringLiteral("0a1b"));
        QCOMPARE(local->field(0)->text(), QStringLiteral("01"));
        QCOMPARE(kwz().localAreaNumber(0), std::string("01"));
        shoot("local_area_page");

        turnTo(PAGE_BARRED);
        auto* barred = pageAt<NumberListPage>(PAGE_BARRED);
        QVERIFY(barred);
        QCOMPARE(RyWindowId(barred), 1750);
        QCOMPARE(qobject_cast<QGroupBox*>(RyWindowFromId(barred, 1721))->title(),
                 QStringLiteral("Sperrnummern"));
        test::type(barred->field(19), QStringLiteral("0190123"));
        // Seven digits were typed and the first five are kept.
        QCOMPARE(kwz().barredNumber(19), std::string("01901"));
        shoot("barred_page");

        // Forgets earlier dialogs, so that the check after the transfer speaks of that transfer
        // alone.
        dialogs_->clear();
        transfer(TAG_WRITE_SPEED_DIAL);
        QVERIFY(dialogs_->texts().empty());
        const Bytes written = context_->speedDial.content;
        // The simulator's own state is compared first. Reading back alone could hide an error made
        // alike in writing and reading.
        auto state = sim_->state(dir_->file("written.state"));
        QCOMPARE(state["speed-dial"], test::part(written, KwzImage::kNumbers, 5000));
        QCOMPARE(state["local-area"], test::part(written, KwzImage::kLocalAreaNumbers, 120));
        QCOMPARE(state["barred"], test::part(written, KwzImage::kBarredNumbers, 120));

        // The data in memory are spoilt on purpose; otherwise the comparison would also hold if
        // the read brought nothing.
        kwz().setNumber(0, "999");
        kwz().setLocalAreaNumber(0, "");
        transfer(TAG_READ_SPEED_DIAL);
        const Bytes read = context_->speedDial.content;
        QCOMPARE(test::part(read, KwzImage::kNumbers, 5000),
                 test::part(written, KwzImage::kNumbers, 5000));
        QCOMPARE(test::part(read, KwzImage::kLocalAreaNumbers, 240),
                 test::part(written, KwzImage::kLocalAreaNumbers, 240));
        // The read may have made the pages anew.
        local = pageAt<NumberListPage>(PAGE_LOCAL_AREA);
        QVERIFY(local);
        QCOMPARE(local->field(0)->text(), QStringLiteral("01"));
        turnTo(PAGE_SPEED_DIAL);
        // The old pointer may belong to a page that is gone, so it is fetched again before the
        // model is asked.
        page_ = pageAt<SpeedDialPage>(PAGE_SPEED_DIAL);
        QVERIFY(page_);
        QCOMPARE(page_->model()->index(0, kNumberColumn).data().toString(),
                 QStringLiteral("012345678901234567890123"));
    }
};

// Supplies main() with a QApplication. The moc file has to be included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(SpeedDialPageTest)
#include "tst_speed_dial_page.moc"
