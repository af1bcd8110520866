/*
 * Checks the page base class and the control helpers on small widgets built inside the tests,
 * without a main window or a transfer. A minimal page with one text field stands in for a
 * configuration page: typing goes through its change handler into the configuration image, and a
 * refresh carries the image back into the field. The page tests follow both directions by
 * comparing field text, image bytes and a count of fills. The remaining tests drive radio groups,
 * focus events and control timers directly, mostly through window ids that must be set first.
 */
#include "RyWinLib/ui/RyWindow.h"
#include "context/AppContext.h"
#include "data/DataFiles.h"
#include "pages/ui/ConfigPage.h"
#include "pages/ui/PageControls.h"
#include "pages/ui/PageHelpers.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include <span>

using namespace orvel;

namespace {

constexpr int kDigitField = 2055;
constexpr std::size_t kFieldOffset = 2055;
// Six digits and the terminating zero, which is why the field's maximum length is one less than
// the slot.
constexpr std::size_t kFieldSize = 7;

/// A page showing one digit field of the configuration, as the configuration pages do.
class DigitPage final : public ConfigPage {
public:
    explicit DigitPage(AppContext& context)
        : ConfigPage(context, 400, PageImage::Configuration, false)
        , field(new QLineEdit(this)) {
        RySetWindowId(field, kDigitField);
        field->setMaxLength(static_cast<int>(kFieldSize) - 1);
        // The signal also fires when fill() sets the text, so the handler does nothing while the
        // page is initialising; otherwise showing the image would count as an edit.
        connect(field, &QLineEdit::textChanged, this, [this] {
            if (!initialising())
                FilterDigits(this, kDigitField, slot(), false);
        });
    }

    // A writable view into the image, not a copy: the tests change the image through it behind the
    // field's back.
    std::span<std::uint8_t> slot() const { return image().subspan(kFieldOffset, kFieldSize); }
    using ConfigPage::layoutChanged;
    QLineEdit* field;

protected:
    // Returns a copy, so that bytes kept from one moment can still be compared after the image has
    // changed.
    std::vector<std::uint8_t> shownBytes() const override {
        const auto bytes = slot();
        return {bytes.begin(), bytes.end()};
    }
    void fill() override {
        // Reads up to the first zero, so the slot has to contain one within its seven bytes.
        field->setText(QString::fromLatin1(reinterpret_cast<const char*>(slot().data())));
    }
};

/// Counts the rebuilds of the page set.
class CountingPageSet final : public PageSetView {
public:
    void rebuildPageSet(bool) override { ++rebuilds; }
    void turnToPage(std::size_t) override {}
    int rebuilds = 0;
};

// Stops at the first zero as well; bytes behind the terminator don't show in the result and need a
// check of their own.
std::string slotText(std::span<const std::uint8_t> slot) {
    return std::string(reinterpret_cast<const char*>(slot.data()));
}

} // namespace

class ConfigPageTest : public QObject {
    Q_OBJECT

private slots:
    void typedLettersLeaveOnlyDigits() {
        AppContext context;
        NewConfiguration(context.configuration);
        DigitPage page(context);
        page.refresh();
        // A new configuration holds 999999, which already fills the six places; without clearing,
        // the typed keys would find no room.
        page.field->clear();
        QTest::keyClicks(page.field, QStringLiteral("0a1b"));
        QCOMPARE(page.field->text(), QStringLiteral("01"));
        QCOMPARE(slotText(page.slot()), std::string("01"));
        QCOMPARE(page.slot()[2], std::uint8_t{0});
    }

    void refreshRebuildsOnlyForChangesMadeElsewhere() {
        AppContext context;
        NewConfiguration(context.configuration);
        DigitPage page(context);
        page.refresh();
        QCOMPARE(page.fillCount(), 1);
        QCOMPARE(page.field->text(), QStringLiteral("999999"));

        // Edited here, left, come back: the controls stay as the user left them.
        page.field->setText(QStringLiteral("123"));
        page.leaving();
        page.refresh();
        QCOMPARE(page.fillCount(), 1);

        // Another image (a file loaded meanwhile): rebuilt.
        SetSlotText(page.slot(), "4711");
        page.refresh();
        QCOMPARE(page.fillCount(), 2);
        QCOMPARE(page.field->text(), QStringLiteral("4711"));

        // Edited here, then replaced by a read that brings exactly what the page showed before
        // the edit: the controls show the image again, not the edit.
        page.field->setText(QStringLiteral("123"));
        // The slot now equals what the second fill showed, while the field still reads 123.
        // Comparing the image only with the bytes of that fill would find no change and leave the
        // edit standing.
        SetSlotText(page.slot(), "4711");
        context.configuration.setSource(DataSet::kSourceExchange);
        page.refresh();
        QCOMPARE(page.fillCount(), 3);
        QCOMPARE(page.field->text(), QStringLiteral("4711"));

        // While a transfer writes the image the page keeps still and is disabled.
        context.configuration.flags |= DataSet::kReadRunning;
        // The change made during the transfer is not lost: the fill count stays at 3 for now, and
        // the first refresh after the flags are cleared shows 55.
        SetSlotText(page.slot(), "55");
        page.refresh();
        page.updateEnabling();
        QCOMPARE(page.fillCount(), 3);
        QVERIFY(!page.isEnabled());
        QCOMPARE(page.cursor().shape(), Qt::WaitCursor);
        context.configuration.flags = 0;
        page.refresh();
        page.updateEnabling();
        QCOMPARE(page.field->text(), QStringLiteral("55"));
        QVERIFY(page.isEnabled());
    }

    void pageTakesTheBusyRuleAtOnce() {
        AppContext context;
        NewConfiguration(context.configuration);
        // Made while a transfer runs: disabled before any message of the transfer reaches it.
        context.configuration.flags |= DataSet::kWriteRunning;
        DigitPage page(context);
        QVERIFY(!page.isEnabled());
        // The transfer ended without telling this page; the refresh catches up.
        context.configuration.flags = 0;
        // Here refresh() alone has to update the enabling, in both directions; updateEnabling() is
        // not called.
        page.refresh();
        QVERIFY(page.isEnabled());
        context.configuration.flags |= DataSet::kReadRunning;
        page.refresh();
        QVERIFY(!page.isEnabled());
        QCOMPARE(page.cursor().shape(), Qt::WaitCursor);
    }

    void layoutChangeRebuildsAfterTheClick() {
        AppContext context;
        NewConfiguration(context.configuration);
        CountingPageSet pageSet;
        context.linkWindows.pageSet = &pageSet;
        DigitPage page(context);
        page.layoutChanged();
        // The rebuild may delete the page; it must not run inside the page's own handler.
        QCOMPARE(pageSet.rebuilds, 0);
        // Lets the event loop run until the postponed rebuild arrives.
        QTRY_COMPARE(pageSet.rebuilds, 1);
        // The page set is destroyed before the context, which must not keep a pointer to it.
        context.linkWindows.pageSet = nullptr;
    }

    void radioGroupKnowsNoneChecked() {
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        auto* grouped = new QButtonGroup(&page);
        for (int i = 0; i < 6; ++i) {
            auto* button = new QRadioButton(&page);
            RySetWindowId(button, 500 + i);
            layout->addWidget(button);
            // 500..502 in an exclusive group, 503..505 exclusive as siblings.
            if (i < 3)
                grouped->addButton(button);
        }
        for (const int first : {500, 503}) {
            QCOMPARE(RadioGroupIndex(&page, first, 3), -1);
            CheckRadioIndex(&page, first, 3, 2);
            QCOMPARE(RadioGroupIndex(&page, first, 3), 2);
            CheckRadioIndex(&page, first, 3, 1);
            QCOMPARE(RadioGroupIndex(&page, first, 3), 1);
            // Qt refuses to uncheck the checked button of an exclusive group through
            // setChecked(false), so reaching -1 takes more than that call. The steps below make
            // sure exclusivity is back afterwards.
            CheckRadioIndex(&page, first, 3, -1);
            QCOMPARE(RadioGroupIndex(&page, first, 3), -1);
            // Still exclusive afterwards.
            CheckRadioIndex(&page, first, 3, 0);
            // Checked directly and not through CheckRadioIndex, so that only Qt's own exclusivity
            // can clear the first button.
            qobject_cast<QRadioButton*>(RyWindowFromId(&page, first + 1))->setChecked(true);
            QCOMPARE(RadioGroupIndex(&page, first, 3), 1);
            QVERIFY(!qobject_cast<QRadioButton*>(RyWindowFromId(&page, first))->isChecked());
        }
    }

    void leavingAFieldIsNotSwitchingWindows_data() {
        QTest::addColumn<Qt::FocusReason>("reason");
        QTest::addColumn<bool>("left");
        QTest::newRow("tab") << Qt::TabFocusReason << true;
        QTest::newRow("mouse") << Qt::MouseFocusReason << true;
        QTest::newRow("other") << Qt::OtherFocusReason << true;
        QTest::newRow("Alt+Tab") << Qt::ActiveWindowFocusReason << false;
        QTest::newRow("popup") << Qt::PopupFocusReason << false;
    }

    void leavingAFieldIsNotSwitchingWindows() {
        QFETCH(Qt::FocusReason, reason);
        QFETCH(bool, left);
        QLineEdit field;
        int leaves = 0;
        OnFieldLeft(&field, [&leaves] { ++leaves; });
        // Sent straight to the field, so the test needs neither a visible window nor real focus,
        // and the handler has run when sendEvent returns.
        QFocusEvent out(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(&field, &out);
        QCOMPARE(leaves, left ? 1 : 0);
    }

    void controlTimersKeepOneTimerPerControl() {
        // Shortens the waits by a factor of 1000, while delay() still reports the undivided
        // values. The divisor is shared by all timers, hence the reset to 1 at the end.
        ControlTimers::setTimeDivisor(1000);
        QList<QPair<int, bool>> fired;
        QObject owner;
        ControlTimers timers(&owner,
                             [&fired](int id, bool forced) { fired << qMakePair(id, forced); });
        timers.start(702, 8000);
        timers.start(702, 100, true); // the second start replaces the first
        timers.start(703, 15000);
        QCOMPARE(timers.delay(702), 100u);
        QCOMPARE(timers.delay(703), 15000u);
        timers.stop(703);
        QVERIFY(!timers.active(703));
        QTRY_COMPARE(fired, (QList<QPair<int, bool>>{qMakePair(702, true)}));
        QVERIFY(!timers.active(702));
        // Long enough for the replaced start (8000 / 1000 = 8 ms) and the stopped timer (15 ms) to
        // show up if either were still running.
        QTest::qWait(30);
        QCOMPARE(fired.size(), 1);
        ControlTimers::setTimeDivisor(1);
    }

    void fixRadioGroup_data() {
        QTest::addColumn<int>("checked");
        QTest::addColumn<QList<bool>>("enabled");
        QTest::addColumn<int>("expected");
        QTest::newRow("first enabled") << 0 << QList<bool>{false, true, true} << 1;
        QTest::newRow("the last one") << 1 << QList<bool>{false, false, true} << 2;
        // With no enabled button to move to, the check stays where it is, even on a disabled
        // button.
        QTest::newRow("none enabled") << 1 << QList<bool>{false, false, false} << 1;
        QTest::newRow("checked is enabled") << 2 << QList<bool>{true, true, true} << 2;
    }

    void fixRadioGroup() {
        QFETCH(int, checked);
        QFETCH(QList<bool>, enabled);
        QFETCH(int, expected);
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        QList<QRadioButton*> buttons;
        for (int i = 0; i < enabled.size(); ++i) {
            auto* button = new QRadioButton(&page);
            RySetWindowId(button, 300 + i);
            layout->addWidget(button);
            buttons << button;
        }
        buttons[checked]->setChecked(true);
        for (int i = 0; i < enabled.size(); ++i)
            buttons[i]->setEnabled(enabled[i]);
        FixRadioGroup(&page, 300, static_cast<int>(enabled.size()));
        // The buttons are exclusive as siblings, so finding the expected one checked also means
        // the former one was released. In the first row the check moves from 0, which is disabled,
        // to 1, the first enabled button.
        QVERIFY(buttons[expected]->isChecked());
    }
};

QTEST_MAIN(ConfigPageTest)
#include "tst_config_page.moc"
