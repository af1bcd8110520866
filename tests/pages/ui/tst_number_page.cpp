// The internal-number pages in the real main window over a configuration read from the
// simulated exchange (networked): the hints and when they come, the shared hint places, the
// feature numbers 98/99 and the check of all fields when the user leaves the number pages.

#include "RyWinLib/ui/RyHint.h"
#include "RyWinLib/ui/RyNotebook.h"
#include "context/AppContext.h"
#include "link/TransferJobs.h"
#include "pages/PageTable.h"
#include "pages/ui/NumberPage.h"
#include "pages/ui/PageControls.h"
#include "support/MainWindowOnSim.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace orvel;
using test::hintWindows;
using test::screenshotDir;

namespace {

// 8 s become 80 ms, 15 s 150 ms.
constexpr unsigned kTimeDivisor = 100;

} // namespace

class NumberPageTest : public QObject, public test::MainWindowOnSim {
    Q_OBJECT

private:
    std::unique_ptr<test::ScriptedDialogs> dialogs_;

    NumberPage* numberPage(std::size_t index) const {
        const std::uint32_t id = context_->pageIds[index];
        return id ? qobject_cast<NumberPage*>(RyPageWindow(notebook(), id)) : nullptr;
    }

    /// Types text into the field of slot (what was there goes), then goes to the field of the
    /// first door intercom, whose number is fine.
    void typeAndLeave(NumberPage* page, SubscriberIndex slot, const char* text) {
        QLineEdit* field = page->field(slot);
        field->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), field);
        test::type(field, QString::fromLatin1(text));
        page->field(kDoorIntercom1)->setFocus(Qt::TabFocusReason);
    }

    /// The texts of the hint windows open now.
    QStringList openHints() const {
        QStringList texts;
        for (const OpenNumberHint& open : context_->numberHints) {
            if (auto* hint = qobject_cast<RyHintWindow*>(RyWidget(open.window)))
                texts << hint->text();
        }
        return texts;
    }

    static QString hintOf(NumberFault fault) { return QString::fromUtf8(NumberFaultHint(fault)); }

    std::string slotText(Exchange exchange, SubscriberIndex slot) const {
        const ConstCfgImage cfg(std::span<const std::uint8_t>(context_->configuration.content));
        return cfg.numberPlan(exchange).internalNumber(slot);
    }

private slots:
    void initTestCase() {
        startSimulator({"--cascade"});
        ControlTimers::setTimeDivisor(kTimeDivisor);
    }

    /// A main window over a profile whose COM1 is the simulator's line, with the configuration
    /// read from it.
    void init() {
        dir_ = std::make_unique<test::TempDir>("numberpage");
        dialogs_ = std::make_unique<test::ScriptedDialogs>();
        open();
        show();
        if (QTest::currentTestFailed())
            return;
        transfer(TAG_READ_CONFIGURATION);
        // Fields lose the focus only in the active window (the progress dialog was it).
        QApplication::setActiveWindow(frame_);
        QVERIFY(QTest::qWaitForWindowActive(frame_));
        QVERIFY(numberPage(PAGE_NUMBERS_A));
        QVERIFY(numberPage(PAGE_NUMBERS_B));
    }

    void cleanup() {
        if (!closeWhenIdle())
            return;
        dialogs_.reset();
        dir_.reset();
    }

    void pagesShowTheNumbersOfTheirExchange() {
        turnTo(PAGE_NUMBERS_A);
        NumberPage* a = numberPage(PAGE_NUMBERS_A);
        NumberPage* b = numberPage(PAGE_NUMBERS_B);
        QCOMPARE(a->field(0)->text(), QStringLiteral("11"));
        QCOMPARE(a->field(8)->text(), QStringLiteral("91"));
        QCOMPARE(a->field(20)->text(), QString::fromStdString(slotText(Exchange::A, 20)));
        QVERIFY(a->field(11)->isEnabled());
        a->grab().save(screenshotDir() + QStringLiteral("/number_page_a.png"));
        turnTo(PAGE_NUMBERS_B);
        QCOMPARE(b->field(0)->text(), QStringLiteral("41"));
        // Exchange B has no ISDN ports for subscribers: a number stored for one goes.
        QVERIFY(!b->field(11)->isEnabled());
        QVERIFY(!b->field(25)->isEnabled());
        turnTo(PAGE_FILES);
        CfgImage(context_->configuration.content)
            .numberPlan(Exchange::B)
            .setInternalNumber(11, "77");
        turnTo(PAGE_NUMBERS_B);
        QCOMPARE(slotText(Exchange::B, 11), std::string());
        QVERIFY(b->field(11)->text().isEmpty());
        b->grab().save(screenshotDir() + QStringLiteral("/number_page_b.png"));
    }

    void faultsGiveTheirHintsAfterTheirDelays() {
        turnTo(PAGE_NUMBERS_A);
        NumberPage* page = numberPage(PAGE_NUMBERS_A);
        const struct {
            const char* text;
            NumberFault fault;
            unsigned delayMs;
        } cases[] = {
            {"5", NumberFault::OneDigit, 100},
            {"05", NumberFault::LeadingZero, 100},
            {"12", NumberFault::Duplicate, 8000}, // subscriber 2 has 12
        };
        for (const auto& c : cases) {
            typeAndLeave(page, 0, c.text);
            QCOMPARE(slotText(Exchange::A, 0), std::string(c.text));
            QCOMPARE(page->timers().delay(NumberFieldId(0)), c.delayMs);
            QTRY_COMPARE(openHints(), QStringList{hintOf(c.fault)});
            QTRY_COMPARE(QApplication::focusWidget(), page->field(0));
            // The fault stays, so the hint is due again.
            QCOMPARE(page->timers().delay(NumberFieldId(0)), 15000u);
            for (OpenNumberHint& open : context_->numberHints) {
                if (QWidget* hint = RyWidget(open.window))
                    hint->close();
            }
            QTRY_VERIFY(openHints().isEmpty());
        }
        // A number from the other exchange is a duplicate too.
        typeAndLeave(page, 0, "41");
        QTRY_COMPARE(openHints(), QStringList{hintOf(NumberFault::Duplicate)});
        page->grab().save(screenshotDir() + QStringLiteral("/number_page_hint.png"));
    }

    void noMoreThanTwoHintsAreOpen() {
        turnTo(PAGE_NUMBERS_A);
        NumberPage* page = numberPage(PAGE_NUMBERS_A);
        typeAndLeave(page, 0, "5");
        QTRY_COMPARE(openHints().size(), 1);
        typeAndLeave(page, 2, "6");
        QTRY_COMPARE(openHints().size(), 2);
        typeAndLeave(page, 4, "7");
        // The third waits until a place is free, and tries again in half a second.
        QTRY_COMPARE(page->timers().delay(NumberFieldId(4)), 500u);
        QCOMPARE(hintWindows().size(), 2);
        // The first fault is mended; when its hint closes, the waiting one takes its place.
        typeAndLeave(page, 0, "29");
        RyWidget(context_->numberHints[0].window)->close();
        QTRY_COMPARE(context_->numberHints[0].controlId, NumberFieldId(4));
        QCOMPARE(hintWindows().size(), 2);
    }

    void busyPageRestartsItsTimersWithoutChecking() {
        turnTo(PAGE_NUMBERS_A);
        NumberPage* page = numberPage(PAGE_NUMBERS_A);
        context_->configuration.flags |= DataSet::kReadRunning;
        typeAndLeave(page, 0, "5");
        QTRY_COMPARE(page->timers().delay(NumberFieldId(0)), 500u);
        QTest::qWait(50);
        QVERIFY(openHints().isEmpty());
        context_->configuration.flags &= ~DataSet::kReadRunning;
        QTRY_COMPARE(openHints(), QStringList{hintOf(NumberFault::OneDigit)});
    }

    void featureNumbersTurnToTheExchangeThatHasThem() {
        NumberPage* a = numberPage(PAGE_NUMBERS_A);
        NumberPage* b = numberPage(PAGE_NUMBERS_B);
        turnTo(PAGE_NUMBERS_A);
        if (a->lmCheck()->isChecked())
            a->lmCheck()->click();
        QVERIFY(!b->lmCheck()->isChecked());
        turnTo(PAGE_NUMBERS_B);
        typeAndLeave(b, 3, "98");
        QCOMPARE(slotText(Exchange::B, 3), std::string("98"));

        turnTo(PAGE_NUMBERS_A);
        a->lmCheck()->click();
        // Both pages show the state; the image holds it.
        QVERIFY(b->lmCheck()->isChecked());
        QCOMPARE(context_->configuration.content[2022 + 79] & 0x02, 0);
        QTRY_COMPARE(notebook()->topPage(), context_->pageIds[PAGE_NUMBERS_B]);
        QTRY_COMPARE(openHints(), QStringList{hintOf(NumberFault::Uses98)});
        QCOMPARE(context_->numberHints[0].controlId, NumberFieldId(3));
        QTRY_COMPARE(QApplication::focusWidget(), b->field(3));
        b->grab().save(screenshotDir() + QStringLiteral("/number_page_lm.png"));
    }

    void leavingTheNumberPagesChecksEveryField() {
        NumberPage* a = numberPage(PAGE_NUMBERS_A);
        NumberPage* b = numberPage(PAGE_NUMBERS_B);
        turnTo(PAGE_NUMBERS_A);
        a->noHintsCheck()->click();
        QVERIFY(b->noHintsCheck()->isChecked());
        typeAndLeave(a, 0, "5");
        typeAndLeave(a, 2, "05");
        typeAndLeave(a, 4, "6");
        QTest::qWait(50);
        QVERIFY(openHints().isEmpty());

        turnTo(PAGE_FILES);
        QVERIFY(!a->noHintsCheck()->isChecked());
        QVERIFY(!b->noHintsCheck()->isChecked());
        // One turn back to the faults, two hints, the first fault has the focus.
        QTRY_COMPARE(notebook()->topPage(), context_->pageIds[PAGE_NUMBERS_A]);
        QTRY_COMPARE(openHints(), (QStringList{hintOf(NumberFault::OneDigit),
                                               hintOf(NumberFault::LeadingZero)}));
        QTRY_COMPARE(QApplication::focusWidget(), a->field(0));
        QCOMPARE(hintWindows().size(), 2);
    }

    void editedNumbersReachTheExchange() {
        turnTo(PAGE_NUMBERS_A);
        NumberPage* a = numberPage(PAGE_NUMBERS_A);
        typeAndLeave(a, 0, "19");
        transfer(TAG_WRITE_CONFIGURATION);
        const std::vector<std::uint8_t> written = context_->configuration.content;
        a->field(0)->setText(QStringLiteral("77"));
        QCOMPARE(slotText(Exchange::A, 0), std::string("77"));
        transfer(TAG_READ_CONFIGURATION);
        QCOMPARE(slotText(Exchange::A, 0), std::string("19"));
        QCOMPARE(context_->configuration.content, written);
    }
};

QTEST_MAIN(NumberPageTest)
#include "tst_number_page.moc"
