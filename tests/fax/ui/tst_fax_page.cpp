// The FaxWorks page on its own, offscreen, with a fake desktop and hook library in place of the
// main window's fax binding: its controls, what typing stores, that making it stores nothing of
// its own, the status capture and the tests of both messages.

#include "../FaxFakes.h"

#include "RyWinLib/ui/RyWindow.h"
#include "context/AppContext.h"
#include "fax/ui/FaxPage.h"
#include "pages/PageTable.h"
#include "support/MainWindowOnSim.h"
#include "support/ScriptedDialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <memory>

using namespace orvel;
using test::control;
using S = FaxSettings;

namespace {

// Works a FaxPage through its controls and compares what they show with context_.fax, the settings
// the page reads when it is made and writes as its fields change. Controls are found by their ids,
// labels by their text. The tests that need a fax program hand the page a link to a Fakes object,
// whose desktop takes the posted messages and whose hook and endpoints let the test play the
// answer. Such a Fakes object has to be made before the page and outlive it.
QLineEdit* entry(QWidget* page, int id) {
    return control<QLineEdit>(page, id);
}

QLabel* labelWithText(QWidget* page, const QString& text) {
    // The text must match exactly, including the & of the shortcut and trailing blanks; the first
    // match wins, and null means that there is none.
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

} // namespace

class FaxPageTest : public QObject {
    Q_OBJECT

private:
    struct Fakes {
        test::FakeEndpoints endpoints;
        test::FakeDesktop desktop{endpoints};
        test::FakeHook hook;
        std::unique_ptr<SharedSender> sender;
        // The sender gets the three fakes declared above it, so they exist by now and are
        // destroyed after it.
        Fakes() { sender = std::make_unique<SharedSender>(hook.library, desktop, endpoints); }
        FaxPageLinkSource link() {
            // The lambda keeps only this, so the Fakes object must neither move nor end while a
            // page may still call it.
            return [this](QWidget*) -> std::optional<FaxPageLink> {
                return FaxPageLink{hook.library, desktop, endpoints, *sender};
            };
        }
    };

    AppContext context_;

private slots:
    // Qt Test calls init before each test function, so each one starts from the default settings
    // although context_ is shared.
    void init() { context_.fax = FaxSettings{}; }

    void controlsCarryTheirTextsAndLimits() {
        FaxPage page(context_, nullptr, false);
        struct Entry {
            int id;
            int maxLength;
            const char* text;
        };
        // Numbers are shown in hexadecimal: "10002" is 0x10002. Four digits reach FFFF for a
        // message, eight reach FFFFFFFF for a parameter.
        const Entry entries[] = {
            {ID_FAX_TITLE, 60, "FaxWorks für OS/2"},
            {ID_FAX_WAITING, 60, "Fax Warten auf Empfang."},
            {ID_FAX_IDLE, 60, "Fax untätig"},
            {ID_FAX_OFF_MSG, 4, "20"},
            {ID_FAX_OFF_MP1, 8, "74"},
            {ID_FAX_OFF_MP2, 8, "10002"},
            {ID_FAX_OFF_ANSWER_MSG, 4, "1007"},
            {ID_FAX_OFF_ANSWER_MP1, 8, ""},
            {ID_FAX_OFF_ANSWER_MP2, 8, ""},
            {ID_FAX_ON_MSG, 4, "20"},
            {ID_FAX_ON_MP1, 8, "77"},
            {ID_FAX_ON_MP2, 8, "10002"},
            {ID_FAX_ON_ANSWER_MSG, 4, "1007"},
            {ID_FAX_ON_ANSWER_MP1, 8, ""},
            {ID_FAX_ON_ANSWER_MP2, 8, ""},
        };
        for (const Entry& e : entries) {
            QLineEdit* field = entry(&page, e.id);
            QVERIFY2(field, qPrintable(QString::number(e.id)));
            QCOMPARE(field->maxLength(), e.maxLength);
            QCOMPARE(field->text(), QString::fromUtf8(e.text));
        }
        struct Button {
            int id;
            const char* text;
        };
        // The three capture buttons bear the same word, so each marks another letter, m, i or t,
        // to keep their shortcuts apart.
        const Button buttons[] = {
            {ID_FAX_CAPTURE_TITLE, "er&mitteln"},
            {ID_FAX_WAITING_CAPTURE, "erm&itteln"},
            {ID_FAX_IDLE_CAPTURE, "ermi&tteln"},
            {ID_FAX_OFF_TEST, "Test"},
            {ID_FAX_ON_TEST, "Test"},
            {515, "Hilfe"},
            {ID_FAX_SET1, "&Set1"},
            {ID_FAX_OFF_ACTIVE, "aktiv"},
            {ID_FAX_ON_ACTIVE, "aktiv"},
            {ID_FAX_OFF_WAIT_FOR_ANSWER, "Antwort"},
            {ID_FAX_ON_WAIT_FOR_ANSWER, "Antwort"},
        };
        for (const Button& b : buttons) {
            // The common base class lets push buttons and check boxes share one table.
            auto* button = control<QAbstractButton>(&page, b.id);
            QVERIFY2(button, qPrintable(QString::number(b.id)));
            QCOMPARE(button->text(), QString::fromUtf8(b.text));
        }
        struct Spin {
            int id, max;
        };
        for (const Spin s :
             {Spin{ID_FAX_OFF_WAIT, 120}, Spin{ID_FAX_ON_WAIT, 120}, Spin{ID_FAX_INTERVAL, 1440}}) {
            auto* spin = control<QSpinBox>(&page, s.id);
            QVERIFY(spin);
            QCOMPARE(spin->minimum(), 0);
            QCOMPARE(spin->maximum(), s.max);
        }
        for (const int id : {ID_FAX_INSTRUCTION, ID_FAX_OFF_RESULT, ID_FAX_ON_RESULT})
            QCOMPARE(control<QLabel>(&page, id)->text(), QString());
        // This label has two texts. By default the page waits for an answer, so it names the
        // answer fields; typingWritesTheBytesAndValidBits checks the other text.
        QCOMPARE(control<QLabel>(&page, ID_FAX_OFF_WAIT_LABEL)->text(), QStringLiteral("Antwort"));

        // Labels and their fields.
        struct Buddy {
            const char* text;
            int id;
        };
        for (const Buddy b :
             {Buddy{"&FaxWorks-Titelzeile  ", ID_FAX_TITLE},
              Buddy{"&warten auf Empfang  ", ID_FAX_WAITING}, Buddy{"Fax &untätig", ID_FAX_IDLE},
              Buddy{"Empfang &aus", ID_FAX_OFF_MSG}, Buddy{"Empfang &ein", ID_FAX_ON_MSG},
              Buddy{"&Intervall:", ID_FAX_INTERVAL}}) {
            QLabel* label = labelWithText(&page, QString::fromUtf8(b.text));
            QVERIFY2(label, b.text);
            // The buddy gets the focus when the label's shortcut is pressed, so a wrong one would
            // send the user to another field.
            QCOMPARE(label->buddy(), RyWindowFromId(&page, b.id));
        }
        for (const char* head : {"msg", "mp1", "mp2"})
            QVERIFY(labelWithText(&page, QString::fromLatin1(head)));

        // A child of a window that is not shown is never visible, so without this step the checks
        // for hidden controls would pass whatever the page did.
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (QWidget* hidden :
             {RyWindowFromId(&page, ID_FAX_INTERVAL), RyWindowFromId(&page, ID_FAX_SET1),
              static_cast<QWidget*>(labelWithText(&page, "&Intervall:")),
              static_cast<QWidget*>(labelWithText(&page, "Minuten"))})
            QVERIFY(!hidden->isVisible());
        QVERIFY(RyWindowFromId(&page, ID_FAX_OFF_ANSWER_MSG)->isVisible());
        QVERIFY(!RyWindowFromId(&page, ID_FAX_OFF_WAIT)->isVisible());

        // Title capture by a click needs the X server's pointer grab: off X11 the button says
        // so, and a capture asked for all the same only beeps.
        auto* capture = control<QPushButton>(&page, ID_FAX_CAPTURE_TITLE);
        QVERIFY(!capture->isEnabled());
        QVERIFY(!capture->toolTip().isEmpty());
        {
            test::ScriptedDialogs dialogs;
            // Called directly, because the disabled button would not react to a click.
            page.startTitleCapture();
            QCOMPARE(dialogs.beeps().size(), std::size_t{1});
        }
        // The refused capture must leave no trace: the button keeps its text, no instruction
        // appears and the start flag stays clear.
        QCOMPARE(capture->text(), QStringLiteral("er&mitteln"));
        QVERIFY(control<QLabel>(&page, ID_FAX_INSTRUCTION)->text().isEmpty());
        QVERIFY(!context_.startFlags.test(SF_FAX_TITLE_CAPTURE));

        page.grab().save(test::screenshotDir() + QStringLiteral("/fax_page.png"));
    }

    void typingWritesTheBytesAndValidBits() {
        FaxPage page(context_, nullptr, false);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // A reference, not a copy, so each check below sees what the page has stored by then.
        const FaxSettings& fax = context_.fax;

        QLineEdit* mp1 = entry(&page, ID_FAX_OFF_MP1);
        // Emptying the field clears only its valid bit. The number stays in the settings, so the
        // bit alone tells whether it counts.
        mp1->clear();
        QVERIFY(!fax.has(S::kValidBits, S::kOffMp1Valid));
        QCOMPARE(fax.value(S::kOffMp1), 0x74u); // an empty field keeps the value
        // Typed key by key, so that the field can refuse single characters: g is dropped, 1 and 2
        // remain, and 0x12 is stored.
        QTest::keyClicks(mp1, QStringLiteral("1g2"));
        QCOMPARE(mp1->text(), QStringLiteral("12"));
        QCOMPARE(fax.value(S::kOffMp1), 0x12u);
        QVERIFY(fax.has(S::kValidBits, S::kOffMp1Valid));
        // The six letters fill the field up to its eight digits, giving 0x12ABCDEF; z is no
        // hexadecimal digit and does not get in.
        QTest::keyClicks(mp1, QStringLiteral("abcdefz"));
        QCOMPARE(mp1->text(), QStringLiteral("12abcdef"));
        QCOMPARE(fax.value(S::kOffMp1), 0x12ABCDEFu);

        QLineEdit* title = entry(&page, ID_FAX_TITLE);
        title->setText(QStringLiteral("Fäx"));
        // The settings hold text in code page 850, where ä is the single byte 0x84.
        QCOMPARE(fax.text(S::kWindowTitle), std::string("F\x84x"));

        // "aktiv" stores its bit; a message that is not valid unticks and disables it.
        auto* active = control<QCheckBox>(&page, ID_FAX_OFF_ACTIVE);
        QVERIFY(active->isEnabled());
        QTest::mouseClick(active, Qt::LeftButton);
        QVERIFY(fax.has(S::kOptionBits, S::kReceptionOffActive));
        auto* answerBox = control<QCheckBox>(&page, ID_FAX_OFF_WAIT_FOR_ANSWER);
        QVERIFY(answerBox->isEnabled());
        // The box starts ticked, so this click takes the tick away and clears the bit.
        QTest::mouseClick(answerBox, Qt::LeftButton);
        QVERIFY(!fax.has(S::kOptionBits, S::kWaitForOffAnswer));
        // Without waiting for an answer the wait time takes the answer fields' place.
        QVERIFY(RyWindowFromId(&page, ID_FAX_OFF_WAIT)->isVisible());
        QVERIFY(!RyWindowFromId(&page, ID_FAX_OFF_ANSWER_MSG)->isVisible());
        QCOMPARE(control<QLabel>(&page, ID_FAX_OFF_WAIT_LABEL)->text(),
                 QStringLiteral("Wartezeit"));
        // Setting the value from code is stored just like typing it.
        control<QSpinBox>(&page, ID_FAX_OFF_WAIT)->setValue(33);
        QCOMPARE(fax.value(S::kOffWaitSeconds), 33u);

        // Without a valid message the whole row falls back: the tick and its bit go, the wait time
        // is hidden and the label says "Antwort" again, although waiting for an answer is still
        // switched off.
        entry(&page, ID_FAX_OFF_MSG)->clear();
        QVERIFY(!active->isChecked());
        QVERIFY(!fax.has(S::kOptionBits, S::kReceptionOffActive));
        QVERIFY(!RyWindowFromId(&page, ID_FAX_OFF_WAIT)->isVisible());
        QCOMPARE(control<QLabel>(&page, ID_FAX_OFF_WAIT_LABEL)->text(), QStringLiteral("Antwort"));
        // The refresh after the unticking disables it.
        title->setText(QStringLiteral("Fax"));
        QVERIFY(!active->isEnabled());
    }

    void makingThePageStoresNothingOfItsOwn() {
        FaxSettings saved;
        saved.setText(S::kWindowTitle, "Fax 9");
        saved.setValue(S::kOffMsg, 0x1A);
        // The spin button can show no more than 120. If its cut value were written back, the
        // settings would hold 120 instead of 200 and the comparison of the bytes would fail.
        saved.setValue(S::kOffWaitSeconds, 200); // more than the spin button takes
        saved.setValue(S::kOnWaitSeconds, 5);
        // Assigning the whole byte, here and for the options below, also drops the default bits,
        // so only the named one is left.
        saved.bytes[S::kValidBits] = S::kOffMsgValid;
        saved.bytes[S::kOptionBits] = S::kReceptionOffActive;
        FaxSettings expected = saved;
        FaxPageFields fields = FaxDialogFields();
        // InitFaxPage may change the settings itself, so the expected bytes come from running it
        // on a copy; whatever differs beyond that was written by the page's controls.
        InitFaxPage(expected, true, fields);

        // The settings have to be in place before the page is made, because its constructor fills
        // the controls from them.
        context_.fax = saved;
        FaxPage page(context_, nullptr, true);
        QCOMPARE(context_.fax.bytes, expected.bytes);
        // The field shows the cut value while the settings keep 200.
        QCOMPARE(control<QSpinBox>(&page, ID_FAX_OFF_WAIT)->value(), 120);
        QCOMPARE(entry(&page, ID_FAX_OFF_MSG)->text(), QStringLiteral("1A"));
        QVERIFY(control<QCheckBox>(&page, ID_FAX_OFF_ACTIVE)->isChecked());
        // The saved option byte had only the bit for "aktiv", yet both answer boxes come up
        // ticked.
        QVERIFY(control<QCheckBox>(&page, ID_FAX_OFF_WAIT_FOR_ANSWER)->isChecked());
        QVERIFY(control<QCheckBox>(&page, ID_FAX_ON_WAIT_FOR_ANSWER)->isChecked());
    }

    void statusCaptureReadsTheFaxProgram() {
        Fakes fakes;
        // The window bears the default title, which the fresh settings hold too, so the page finds
        // it without further setting up.
        fakes.desktop.addFaxProgram("FaxWorks für OS/2", 7, "Fax empfängt");
        FaxPage page(context_, fakes.link(), false);
        control<QPushButton>(&page, ID_FAX_IDLE_CAPTURE)->click();
        QCOMPARE(entry(&page, ID_FAX_IDLE)->text(), QStringLiteral("Fax empfängt"));
        // The captured text goes the same way as typed text: UTF-8 in the field, code page 850 in
        // the settings.
        QCOMPARE(context_.fax.text(S::kIdleText), std::string("Fax empf\x84ngt"));

        // Without the fax program nothing changes.
        entry(&page, ID_FAX_TITLE)->setText(QStringLiteral("anders"));
        control<QPushButton>(&page, ID_FAX_WAITING_CAPTURE)->click();
        QCOMPARE(entry(&page, ID_FAX_WAITING)->text(), QStringLiteral("Fax Warten auf Empfang."));
    }

    void testsShowOkOrFehler() {
        Fakes fakes;
        fakes.desktop.addFaxProgram("FaxWorks für OS/2", 7, "");
        FaxPage page(context_, fakes.link(), false);
        control<QPushButton>(&page, ID_FAX_OFF_TEST)->click();
        QCOMPARE(fakes.endpoints.handlers.size(), 1u);
        const FaxWindow endpoint = fakes.endpoints.handlers.begin()->first;
        // The posted message is made of the default fields for switching reception off: 20, 74 and
        // 10002, read as hexadecimal.
        QCOMPARE(fakes.desktop.posted.back(), (test::Posted{0x100, 0x20, 0x74, 0x10002}));
        const RhHookTyp* watch = fakes.hook.registration(kFaxOffTestHookId);
        QVERIFY(watch);
        // The watch looks for the expected answer 0x1007 from process 7 and has it passed on to
        // the page's endpoint as kFaxOffTestMsg.
        QCOMPARE(watch->msg, 0x1007u);
        QCOMPARE(watch->QueryProcID, 7u);
        QCOMPARE(watch->msgSend, kFaxOffTestMsg);
        QCOMPARE(watch->hwnd, endpoint);
        // The message is out but the answer is not in yet, so no result may be shown.
        QCOMPARE(control<QLabel>(&page, ID_FAX_OFF_RESULT)->text(), QString());

        // The test plays the fax program here: the record describes the answer as sent, and notify
        // delivers it the way the hook would.
        const std::uint32_t record =
            fakes.hook.addRecord(RhMsgTyp{0x100, 0x1007, 0, 0, 0, RH_TYP_SENT, 7, 1, 0, 0});
        QCOMPARE(fakes.endpoints.notify(endpoint, kFaxOffTestMsg, record), 0u);
        // The result need not be there when notify returns; this check keeps the event loop
        // running until it appears or the time is up.
        QTRY_COMPARE(control<QLabel>(&page, ID_FAX_OFF_RESULT)->text(), QStringLiteral("OK"));
        QVERIFY(fakes.hook.records.empty());
        // Both ids are released although only the first test was started.
        QCOMPARE(fakes.hook.released,
                 (std::vector<std::uint32_t>{kFaxOffTestHookId, kFaxOnTestHookId}));

        // No window with the title: "Fehler", and the registration goes again.
        entry(&page, ID_FAX_TITLE)->setText(QStringLiteral("kein Fax"));
        control<QPushButton>(&page, ID_FAX_ON_TEST)->click();
        // With no window to post to there is nothing to wait for, so the result must stand as soon
        // as the click returns.
        QCOMPARE(control<QLabel>(&page, ID_FAX_ON_RESULT)->text(), QStringLiteral("Fehler"));
        QCOMPARE(fakes.hook.released.back(), kFaxOnTestHookId);
        // The registration was made before the message failed to go out, which is why it had to be
        // released again.
        QCOMPARE(fakes.hook.registration(kFaxOnTestHookId)->msgSend, kFaxOnTestMsg);
    }
};

// Makes the application object, which must exist before the first widget, and then runs the
// private slots.
QTEST_MAIN(FaxPageTest)
#include "tst_fax_page.moc"
