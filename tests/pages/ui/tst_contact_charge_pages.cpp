// The control-contact pages of both exchanges and the global charge page in the real main window
// over a configuration read from the simulated exchange (networked): stored values their spins
// cannot hold are shown and kept until the user changes them, the hour and minute spins share
// one pair of arrows, and the edits reach the exchange and come back byte for byte.

#include "RyWinLib/ui/RyWindow.h"
#include "context/AppContext.h"
#include "link/TransferJobs.h"
#include "link/TransferStart.h"
#include "pages/ChargePagesRules.h"
#include "pages/PageTable.h"
#include "pages/ui/ChargePages.h"
#include "pages/ui/ContactPages.h"
#include "pages/ui/PageHelpers.h"
#include "support/MainWindowOnSim.h"
#include "support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace orvel;
using test::Bytes;
using test::part;

namespace {

constexpr std::size_t kContactsA = ConstCfgImage::kControlContacts[0];
constexpr std::size_t kContactsB = ConstCfgImage::kControlContacts[1];
constexpr std::size_t kChargesA = ConstCfgImage::kChargeSettings[0];
constexpr std::size_t kContactSize = ConstControlContactBlock::kSize;
constexpr std::size_t kChargeSize = ConstChargeSettingsBlock::kSize;

QAbstractButton* button(QWidget* page, int id) {
    return qobject_cast<QAbstractButton*>(RyWindowFromId(page, id));
}

} // namespace

class ContactChargePagesTest : public QObject, public test::MainWindowOnSim {
    Q_OBJECT

private:
    Bytes& cfg() { return context_->configuration.content; }

private slots:
    void initTestCase() {
        startSimulator({"--cascade"});
        dir_ = std::make_unique<test::TempDir>("contactpages");
    }

    void cleanupTestCase() {
        if (closeWhenIdle())
            dir_.reset();
    }

    void editsReachTheExchange() {
        test::ScriptedDialogs dialogs;
        open(QSize(760, 560));
        show();
        transfer(TAG_READ_CONFIGURATION);
        QVERIFY(dialogs.texts().empty());

        // Values the spins cannot hold: no start time on A and B, a long actor time, many lines.
        cfg()[kContactsA + ConstControlContactBlock::kSensorStartHour] = kBcdNoValue;
        cfg()[kContactsB + ConstControlContactBlock::kSensorStartHour] = kBcdNoValue;
        cfg()[kContactsA + ConstControlContactBlock::kActor1Time] = 0xB0; // 1200
        cfg()[kContactsA + ConstControlContactBlock::kActor1Time + 1] = 0x04;
        cfg()[kChargesA + ConstChargeSettingsBlock::kLinesPerPage] = 150;

        auto* a = qobject_cast<ControlContactPage*>(turnTo(PAGE_CONTACTS_A));
        QVERIFY(a);
        QCOMPARE(a->exchange(), Exchange::A);
        FieldSpin* hour = a->spin(ID_SENSOR_START_HOUR);
        FieldSpin* minute = a->spin(ID_SENSOR_START_MINUTE);
        FieldSpin* actor1 = a->spin(ID_ACTOR1_TIME);
        QCOMPARE(hour->value(), 255);
        QCOMPARE(actor1->value(), 1200);
        QCOMPARE(minute->text().size(), 2);
        shoot("page_contacts_a");

        // Editing elsewhere leaves them as they are.
        button(a, ID_ACTOR2_ACTION + 1)->click();
        QCOMPARE(cfg()[kContactsA + ConstControlContactBlock::kActor2Action], std::uint8_t{1});
        QCOMPARE(cfg()[kContactsA + ConstControlContactBlock::kSensorStartHour], kBcdNoValue);
        QCOMPARE(part(cfg(), kContactsA + ConstControlContactBlock::kActor1Time, 2),
                 (Bytes{0xB0, 0x04}));

        // One step down from "no value" lands at the top of the range, never at 0x95.
        hour->stepDown();
        QCOMPARE(hour->value(), 23);
        QCOMPARE(hour->maximum(), 23);
        QCOMPARE(cfg()[kContactsA + ConstControlContactBlock::kSensorStartHour],
                 std::uint8_t{0x23});
        actor1->stepDown();
        QCOMPARE(actor1->value(), 999);
        QCOMPARE(part(cfg(), kContactsA + ConstControlContactBlock::kActor1Time, 2),
                 (Bytes{0xE7, 0x03}));

        // 07:05: minute at offset 0, hour at offset 1. The hour's arrows step the minute while
        // the minute has the focus; the minute shows two digits.
        hour->setValue(7);
        minute->setValue(4);
        QApplication::setActiveWindow(frame_);
        QVERIFY(QTest::qWaitForWindowActive(frame_));
        minute->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(minute));
        QCOMPARE(hour->activeField(), minute);
        QTest::keyClick(hour, Qt::Key_Up);
        QCOMPARE(minute->value(), 5);
        QCOMPARE(hour->value(), 7);
        QCOMPARE(minute->text(), QStringLiteral("05"));
        QCOMPARE(part(cfg(), kContactsA, 2), (Bytes{0x05, 0x07}));

        auto* number = qobject_cast<QLineEdit*>(RyWindowFromId(a, ID_AUTO_CALL_NUMBER + 1));
        test::type(number, QStringLiteral("0621x4711"));
        QCOMPARE(number->text(), QStringLiteral("06214711"));

        // The signalling text keeps to code page 850: the euro sign is refused with a beep.
        auto* signal = qobject_cast<QLineEdit*>(RyWindowFromId(a, ID_ISDN_SIGNAL_TEXT));
        test::type(signal, QStringLiteral("Tor"));
        QTest::sendKeyEvent(QTest::Click, signal, Qt::Key_unknown, QStringLiteral("€"),
                            Qt::NoModifier);
        QCOMPARE(signal->text(), QStringLiteral("Tor"));
        QCOMPARE(ConstCfgImage(std::span<const std::uint8_t>(cfg()))
                     .controlContacts(Exchange::A)
                     .isdnSignalTextUtf8(),
                 std::string("Tor"));
        QCOMPARE(dialogs.beeps().size(), std::size_t{1});

        // B keeps its "no value" through the write.
        auto* b = qobject_cast<ControlContactPage*>(turnTo(PAGE_CONTACTS_B));
        QVERIFY(b);
        QCOMPARE(b->spin(ID_SENSOR_START_HOUR)->value(), 255);
        b->spin(ID_SENSOR_END_HOUR)->setValue(22);
        QCOMPARE(cfg()[kContactsB + ConstControlContactBlock::kSensorEndHour], std::uint8_t{0x22});
        shoot("page_contacts_b");

        auto* charges = qobject_cast<GlobalChargePage*>(turnTo(PAGE_CHARGES));
        QVERIFY(charges);
        QCOMPARE(charges->spin(ID_LINES_PER_PAGE)->value(), 150);
        const std::uint8_t flags = cfg()[kChargesA + ConstChargeSettingsBlock::kChargeFlags];
        button(charges, ID_CHARGE_PORT + 1)->click();
        QCOMPARE(cfg()[kChargesA + ConstChargeSettingsBlock::kChargeFlags],
                 std::uint8_t((flags & ~0x03) | 0x02));
        charges->spin(ID_LINES_PER_PAGE)->setValue(60);
        QCOMPARE(cfg()[kChargesA + ConstChargeSettingsBlock::kLinesPerPage], std::uint8_t{60});
        button(charges, ID_RECORD_CALL)->click();
        shoot("page_charges");

        // The first write after the start asks about the reset.
        dialogs.answer({MBID_OK});
        transfer(TAG_WRITE_CONFIGURATION);
        QCOMPARE(dialogs.texts(), std::vector<std::string>{std::string(kResetQuestion)});
        auto state = sim_->state(dir_->file("written.state"));
        QCOMPARE(part(cfg(), kContactsA, kContactSize), state["a.control-contacts"]);
        QCOMPARE(part(cfg(), kContactsB, kContactSize), state["b.control-contacts"]);
        QCOMPARE(part(cfg(), kChargesA, kChargeSize), state["a.charge-settings"]);
        QCOMPARE(state["b.control-contacts"][ConstControlContactBlock::kSensorStartHour],
                 kBcdNoValue);

        const Bytes written = cfg();
        transfer(TAG_READ_CONFIGURATION);
        QCOMPARE(part(cfg(), kContactsA, kContactSize), part(written, kContactsA, kContactSize));
        QCOMPARE(part(cfg(), kContactsB, kContactSize), part(written, kContactsB, kContactSize));
        QCOMPARE(part(cfg(), kChargesA, kChargeSize), part(written, kChargesA, kChargeSize));
        QCOMPARE(dialogs.texts().size(), std::size_t{1});
    }
};

QTEST_MAIN(ContactChargePagesTest)
#include "tst_contact_charge_pages.moc"
