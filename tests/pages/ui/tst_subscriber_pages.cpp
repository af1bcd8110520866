// The subscriber pages in the real main window over the configuration and subscriber data read
// from the simulated exchange in the networked mode: a subscriber of exchange B edited from its
// data page through the terminal and permission pages, the multiple selection, the forwarding
// fields, the wake-up time and the saved charge list; and what the exchange holds afterwards.

#include "RyWinLib/ui/RyNotebook.h"
#include "context/AppContext.h"
#include "data/SubscriberList.h"
#include "link/JobThreads.h"
#include "link/TransferJobs.h"
#include "pages/PageTable.h"
#include "pages/ui/PageHelpers.h"
#include "pages/ui/SubscriberDataPage.h"
#include "pages/ui/SubscriberPages.h"
#include "platform/Clock.h"
#include "support/MainWindowOnSim.h"
#include "support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <memory>

using namespace orvel;
using test::Bytes;
using test::control;
using test::part;
using test::rowOf;

namespace {

// The checks treat these 100 bytes as two blocks of 50, exchange A from 1408 and exchange B from
// 1458, so the first 50 must stay untouched when a B subscriber is edited.
constexpr std::size_t kPermissionsFirst = 1408;
constexpr std::size_t kPermissionsEnd = 1508;
// The half-open range of configuration bytes compared after a write and read-back: 2134 - 36 =
// 2098 bytes. Bytes outside it are not required to match.
constexpr std::size_t kTransferredFirst = 36;
constexpr std::size_t kTransferredEnd = 2134;
constexpr std::size_t kRecordSize = 124;
// Exchange B's records follow 30 records of exchange A, 30 * 124 = 3720.
constexpr std::size_t kRecordsB = 3720;

/// Clicks the item of the subscriber as the user does.
void clickItem(QListWidget* list, SubscriberHandle handle) {
    // A failed check returns from this helper alone; the failure is recorded, but the calling test
    // goes on with its next statement.
    const int row = rowOf(list, handle);
    QVERIFY2(row >= 0, "the subscriber is not listed");
    list->scrollToItem(list->item(row));
    // The item rectangle is in viewport coordinates, so the click has to go to the viewport and
    // not to the list itself, and the item must have been scrolled into view first.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
}

// The page must be a SubscriberListPage: the cast gives null for any other page and the result is
// used unchecked.
std::vector<SubscriberHandle> selected(QWidget* page) {
    return qobject_cast<SubscriberListPage*>(page)->selectedSubscribers();
}

// A subscriber who is not listed gives an empty string, so a text comparison fails instead of
// asking the list for row -1.
QString itemText(QListWidget* list, SubscriberHandle handle) {
    const int row = rowOf(list, handle);
    return row < 0 ? QString() : list->item(row)->text();
}

} // namespace

// QObject has to stay the first base, as moc requires. Qt Test calls initTestCase once and init
// and cleanup around each test function, so the simulator is started once while the dialogs and
// the data read from it are set up anew for each test.
class SubscriberPagesTest : public QObject, public test::MainWindowOnSim {
    Q_OBJECT

private:
    std::unique_ptr<test::ScriptedDialogs> dialogs_;

    // A reference to the live bytes, so tests can both plant values here and see what a click on a
    // page has written.
    Bytes& cfg() { return context_->configuration.content; }
    Bytes& tln() { return context_->subscribers.content; }
    QWidget* currentPage() const { return RyPageWindow(notebook(), notebook()->topPage()); }

    // Returns the record by value, so a result kept in a variable can serve as the "before" side
    // of a later comparison. Subscriber 1 of exchange B starts at 3720 + 124 * 1 = 3844.
    Bytes record(Exchange exchange, SubscriberIndex k) {
        return part(tln(), (exchange == Exchange::A ? 0 : kRecordsB) + kRecordSize * k,
                    kRecordSize);
    }

private slots:
    void initTestCase() { startSimulator({"--cascade"}); }

    void init() {
        dialogs_ = std::make_unique<test::ScriptedDialogs>();
        openAndRead("subscriberpages", {TAG_READ_CONFIGURATION, TAG_READ_SUBSCRIBERS});
        QVERIFY(configuration().networked());
    }

    // The scripted dialogs and the directory are released after the window has closed, and both
    // are kept when closeWhenIdle() reports failure.
    void cleanup() {
        if (!closeWhenIdle())
            return;
        dialogs_.reset();
        dir_.reset();
    }

    void bSubscriberThroughItsDataPage() {
        const SubscriberHandle b2{Exchange::B, 2};
        const SubscriberHandle a2{Exchange::A, 2};
        QWidget* data = turnTo(PAGE_SUBSCRIBERS);
        QVERIFY(qobject_cast<SubscriberDataPage*>(data));
        auto* dataList = SubscriberList(data);
        // The same index must be listed for exchange A too; otherwise a page that mixed up the
        // exchanges could not be told from a correct one.
        QVERIFY(rowOf(dataList, a2) >= 0);
        clickItem(dataList, b2);
        QCOMPARE(selected(data), std::vector<SubscriberHandle>{b2});
        // The index counts from 0 and the label from 1, so index 2 reads "Nr. 3".
        QCOMPARE(control<QLabel>(data, ID_PORT_TEXT)->text(), QStringLiteral("A/B Nr. 3"));
        QVERIFY(control(data, ID_TO_TERMINAL)->isEnabled());
        QVERIFY(control(data, ID_PRINT_CHARGES)->isEnabled());
        shoot("page_subscriber_data");

        // "Endgerät": the terminal page with B's subscriber, not A's of the same slot.
        const Bytes permissionsBefore = part(cfg(), kPermissionsFirst, 100);
        control(data, ID_TO_TERMINAL)->click();
        QWidget* terminal = currentPage();
        QVERIFY(qobject_cast<TerminalPage*>(terminal));
        QCOMPARE(selected(terminal), std::vector<SubscriberHandle>{b2});
        QVERIFY(control(terminal, kBackButtonId)->isVisible());
        control(terminal, ID_TERMINAL_TYPE + 2)->click();
        // The image is taken once and read again after the clicks on the permission page, so it
        // has to be a view of the live bytes and not a copy.
        const ConstCfgImage image = configuration();
        QCOMPARE(image.permissions(Exchange::B).terminalType(2), TerminalType::Fax);
        // Exchange A's block, offsets 1408 to 1457, must not change, since the edit concerns slot
        // 2 of exchange B.
        QCOMPARE(part(cfg(), kPermissionsFirst, 50), part(permissionsBefore, 0, 50));
        QVERIFY(itemText(SubscriberList(terminal), b2).endsWith(QLatin1Char('F')));
        // The terminal letter belongs in column 13. As indexOf finds the first match, this also
        // shows that no earlier "F" in the line satisfied the check.
        QCOMPARE(itemText(SubscriberList(terminal), b2).indexOf(QLatin1Char('F')), 13);
        shoot("page_terminals");
        control(terminal, kBackButtonId)->click();
        QCOMPARE(currentPage(), data);
        // Going back must also clear the remembered page, or a later visit through the notebook
        // would still have somewhere to return to.
        QVERIFY(!context_->returnPage);
        QCOMPARE(selected(data), std::vector<SubscriberHandle>{b2});

        // "Berechtigung": the class and a mask of B's subscriber.
        control(data, ID_TO_PERMISSIONS)->click();
        QWidget* permission = currentPage();
        QVERIFY(qobject_cast<PermissionPage*>(permission));
        QCOMPARE(selected(permission), std::vector<SubscriberHandle>{b2});
        control(permission, ID_EXTERNAL_CLASS + 2)->click();
        // Read before the click because the click toggles the box. The expectations below are
        // built from the opposite value, so the test holds for either starting state.
        const bool mayIntrude = control(permission, ID_MAY_INTRUDE)->isChecked();
        control(permission, ID_MAY_INTRUDE)->click();
        QCOMPARE(image.permissions(Exchange::B).externalClass(2), ExternalClass::Local);
        QCOMPARE(MaskHas(image.permissions(Exchange::B).intrusionMask(), 2), !mayIntrude);
        // Column 13 shows the class and column 14 the intrusion mark: "OA" if the box was off
        // before the click, "O." if it was on.
        QCOMPARE(itemText(SubscriberList(permission), b2).mid(13, 2),
                 QStringLiteral("O") + (mayIntrude ? QStringLiteral(".") : QStringLiteral("A")));
        QCOMPARE(part(cfg(), kPermissionsFirst, 50), part(permissionsBefore, 0, 50));
        shoot("page_permissions");
        control(permission, kBackButtonId)->click();
        QCOMPARE(currentPage(), data);
        // Returned to by the notebook alone, the page shows no "Zurück".
        turnTo(PAGE_PERMISSIONS);
        QVERIFY(!control(permission, kBackButtonId)->isVisible());

        // Written and read back, the exchange holds the same bytes.
        dialogs_->answer({MBID_OK});
        transfer(TAG_WRITE_CONFIGURATION);
        // This must be a copy, because the following read refills the configuration and a
        // reference would compare the new bytes with themselves.
        const Bytes written = cfg();
        transfer(TAG_READ_CONFIGURATION);
        QCOMPARE(part(cfg(), kTransferredFirst, kTransferredEnd - kTransferredFirst),
                 part(written, kTransferredFirst, kTransferredEnd - kTransferredFirst));
        // The image is asked for again here, since the read may have replaced the bytes the
        // earlier view looked at.
        QCOMPARE(configuration().permissions(Exchange::B).terminalType(2), TerminalType::Fax);
    }

    void multipleSelectionChangesExactlyTheSelected() {
        QWidget* permission = turnTo(PAGE_PERMISSIONS);
        auto* list = SubscriberList(permission);
        // Listed with A before B and rising indexes, because the comparison with selected()
        // depends on the order.
        const std::vector<SubscriberHandle> chosen = {
            {Exchange::A, 1}, {Exchange::B, 0}, {Exchange::B, 3}};
        control(permission, kExtendedSelectionId)->click();
        for (const SubscriberHandle& handle : chosen) {
            // In the extended mode a click toggles an item, so one that is already selected must
            // be skipped or it would be lost.
            if (!list->item(rowOf(list, handle))->isSelected())
                clickItem(list, handle);
        }
        // The first item was selected before "Erweitert"; it goes unless chosen.
        if (list->item(0)->isSelected() && ItemHandle(list->item(0)) != chosen.front())
            clickItem(list, ItemHandle(list->item(0)));
        QCOMPARE(selected(permission), chosen);
        QVERIFY(control<QLabel>(permission, kSeveralSelectedHintId)->isVisible());

        // A full copy, so that the loop below can find a stray write anywhere in the configuration
        // and not just in the permission blocks.
        const Bytes before = cfg();
        control(permission, ID_EXTERNAL_CLASS + 1)->click();
        for (const SubscriberHandle& handle : chosen)
            QCOMPARE(itemText(list, handle).at(13), QLatin1Char('H'));
        // Bytes that did not change are passed over, so a chosen subscriber who already had this
        // class does no harm; the list texts above have shown that all three have it now.
        for (std::size_t offset = 0; offset < cfg().size(); ++offset) {
            if (cfg()[offset] == before[offset])
                continue;
            // Only the class bytes of the chosen subscribers change.
            bool expected = false;
            // The class byte lies 12 bytes into the block of the exchange, plus the index: A 1
            // gives 1408 + 12 + 1 = 1421, B 0 gives 1470 and B 3 gives 1473.
            for (const SubscriberHandle& handle : chosen)
                expected |=
                    offset == (handle.exchange == Exchange::A ? 1408u : 1458u) + 12 + handle.index;
            QVERIFY2(expected, qPrintable(QStringLiteral("offset %1").arg(offset)));
        }
        shoot("page_permissions_several");

        // A refill keeps every chosen subscriber that is still there, and adds none.
        turnTo(PAGE_FILES);
        // Without an internal number B 0 drops out of the list. The number is cleared while
        // another page is on top, so that turning back has to refill the list from the changed
        // data.
        CfgImage(cfg()).numberPlan(Exchange::B).setInternalNumber(0, "");
        turnTo(PAGE_PERMISSIONS);
        QCOMPARE(selected(permission),
                 (std::vector<SubscriberHandle>{{Exchange::A, 1}, {Exchange::B, 3}}));

        // The distribution page: AVA 1 for a B and an A subscriber together.
        QWidget* distribution = turnTo(PAGE_DISTRIBUTION);
        auto* distributionList = SubscriberList(distribution);
        control(distribution, kExtendedSelectionId)->click();
        // Noted before the clicks, because the list starts with an item selected that has to be
        // deselected again if it is not one of the two wanted.
        const SubscriberHandle first = ItemHandle(distributionList->item(0));
        for (const SubscriberHandle& handle :
             {SubscriberHandle{Exchange::B, 4}, SubscriberHandle{Exchange::A, 4}})
            clickItem(distributionList, handle);
        if (first != SubscriberHandle{Exchange::A, 4} && first != SubscriberHandle{Exchange::B, 4})
            clickItem(distributionList, first);
        // B was clicked before A, yet A comes first here: the selection is reported in list order,
        // not in click order.
        QCOMPARE(selected(distribution),
                 (std::vector<SubscriberHandle>{{Exchange::A, 4}, {Exchange::B, 4}}));
        auto* ava1 = control(distribution, ID_DISTRIBUTION_BOX);
        // The target is the opposite of what the box shows, so the click is a real change whatever
        // the exchange held.
        const bool on = !ava1->isChecked();
        ava1->click();
        const ConstCfgImage after = configuration();
        for (Exchange exchange : {Exchange::A, Exchange::B})
            QCOMPARE(DistributionBit(after, {exchange, 4}, DistributionBox::Ava1), on);
        // Exchange B keeps bit 4 in two masks, its own and the one for the other exchange. With
        // subscriber 4 of both exchanges selected, both masks must follow the box.
        QCOMPARE(
            MaskHas(after.distribution(Exchange::B).ownMask(DistributionFeature::CallVariant1), 4),
            on);
        QCOMPARE(
            MaskHas(after.distribution(Exchange::B).otherMask(DistributionFeature::CallVariant1),
                    4),
            on);
        auto* time = qobject_cast<DistributionPage*>(distribution)->forwardingTime();
        time->setValue(45);
        // One spin box writes the same value to two places 50 bytes apart, 1556 and 1606.
        QCOMPARE(cfg()[1556], std::uint8_t{45});
        QCOMPARE(cfg()[1606], std::uint8_t{45});
        shoot("page_distribution");

        // "Anderes": a character code page 850 lacks is refused with a beep.
        QWidget* other = turnTo(PAGE_OTHER);
        auto* text = control<QLineEdit>(other, ID_USER_SIGNAL_TEXT);
        test::type(text, QStringLiteral("Gr"));
        // Typed key by key: the key-click helpers take ASCII only.
        for (const QString& key : {QStringLiteral("ü"), QStringLiteral("ß"), QStringLiteral("e"),
                                   QStringLiteral("€"), QStringLiteral("!")})
            QTest::sendKeyEvent(QTest::Click, text, Qt::Key_unknown, key, Qt::NoModifier);
        QCOMPARE(text->text(), QStringLiteral("Grüße!"));
        QCOMPARE(configuration().signalling().userSignalTextUtf8(), std::string("Grüße!"));
        // Exactly one beep, for the euro sign; "ü" and "ß" were accepted. The count is taken
        // before the next field is typed into, since that input contains a refused character too.
        QCOMPARE(dialogs_->beeps().size(), std::size_t{1});
        // The letter is dropped and typing continues behind it, so "12a3" leaves "123".
        test::type(control<QLineEdit>(other, ID_ROOM_MONITOR_CODE), QStringLiteral("12a3"));
        QCOMPARE(configuration().signalling().roomMonitorCode(), std::string("123"));
        shoot("page_other");
    }

    void subscriberRecordEdits() {
        const SubscriberHandle b1{Exchange::B, 1};
        // A wake-up time that was never set.
        tln()[kRecordsB + kRecordSize * 1 + 8] = 0xFF;
        tln()[kRecordsB + kRecordSize * 1 + 9] = 0xFF;
        tln()[kRecordsB + kRecordSize * 1 + 122] = 0;
        // The page is opened after the bytes are planted, so that it is filled from them.
        auto* data = qobject_cast<SubscriberDataPage*>(turnTo(PAGE_SUBSCRIBERS));
        QVERIFY(data);
        clickItem(SubscriberList(data), b1);
        QCOMPARE(selected(data), std::vector<SubscriberHandle>{b1});
        QCOMPARE(data->wakeHour()->value(), 0);
        QCOMPARE(data->wakeMinute()->text(), QStringLiteral("00"));
        // Looking changes nothing.
        QCOMPARE(record(Exchange::B, 1)[8], std::uint8_t{0xFF});
        // The zeros shown for an unset time must not find their way into the record, or viewing a
        // subscriber would set a wake-up at midnight.
        QCOMPARE(record(Exchange::B, 1)[9], std::uint8_t{0xFF});
        data->wakeHour()->setValue(7);
        QCOMPARE(record(Exchange::B, 1)[9], std::uint8_t{0x07});
        // Setting the hour leaves the minute byte at 0xFF; each spin box writes its own byte.
        QCOMPARE(record(Exchange::B, 1)[8], std::uint8_t{0xFF});
        data->wakeMinute()->setValue(45);
        // The time is stored as binary-coded decimal: 45 minutes become 0x45, not 0x2D.
        QCOMPARE(record(Exchange::B, 1)[8], std::uint8_t{0x45});

        // "nach Zeit" with the ring time 0: 15, and "sofort" goes; and back the other way. The
        // emptied field never writes its emptiness over the number just typed.
        QLineEdit* immediate = data->forwardField(ID_FORWARD_IMMEDIATE);
        QLineEdit* delayed = data->forwardField(ID_FORWARD_DELAYED);
        test::type(immediate, QStringLiteral("0301"));
        test::type(delayed, QStringLiteral("08a91"));
        QCOMPARE(delayed->text(), QStringLiteral("0891"));
        // Both fields edit the same stored number, and the ring time tells which one shows it: 0
        // means immediate, anything else delayed. Filling one field therefore has to empty the
        // other.
        QVERIFY(immediate->text().isEmpty());
        QCOMPARE(data->ringTime()->value(), 15);
        QVERIFY(data->ringTime()->isEnabled());
        // A view over the live bytes 3844 to 3967, declared once and read again after each edit.
        // It stays valid as long as the subscriber data is not reallocated, so it is not used
        // after the transfers below.
        ConstSubscriberRecord shown(
            std::span<const std::uint8_t>(tln()).subspan(kRecordsB + kRecordSize * 1, kRecordSize));
        QCOMPARE(shown.forwardNumber(), std::string("0891"));
        QCOMPARE(shown.ringTime(), std::uint8_t{15});
        test::type(immediate, QStringLiteral("555"));
        QVERIFY(delayed->text().isEmpty());
        // Emptying the delayed field is itself a text change; had it been stored, the number would
        // be empty here instead of "555".
        QCOMPARE(shown.forwardNumber(), std::string("555"));
        QCOMPARE(shown.ringTime(), std::uint8_t{0});
        QVERIFY(!data->ringTime()->isEnabled());
        test::type(data->forwardField(ID_FORWARD_BUSY), QStringLiteral("17"));
        // The number for busy is stored apart from the other two, so setting it leaves "555" in
        // place.
        QCOMPARE(shown.forwardBusy(), std::string("17"));
        QCOMPARE(shown.forwardNumber(), std::string("555"));

        // Both buttons are off for a door intercom alone, its features too.
        clickItem(SubscriberList(data), {Exchange::A, kDoorIntercom1});
        QVERIFY(!control(data, ID_TO_PERMISSIONS)->isEnabled());
        QVERIFY(!control(data, ID_TO_TERMINAL)->isEnabled());
        QVERIFY(!control(data, 1910)->isEnabled());
        clickItem(SubscriberList(data), b1);

        // Busy while the configuration is transferred, not only the subscriber data.
        context_->configuration.flags |= DataSet::kReadRunning;
        // The flag is set by hand instead of by a running transfer, so the page has to be told to
        // look at it again.
        data->updateEnabling();
        QVERIFY(!data->isEnabled());
        // The complement is computed as an int, hence the cast back to a byte. Just this one bit
        // is cleared, and it must be gone before the real transfers start.
        context_->configuration.flags &= static_cast<std::uint8_t>(~DataSet::kReadRunning);
        data->updateEnabling();
        QVERIFY(data->isEnabled());

        // Written and read back, the record is the same.
        const Bytes written = record(Exchange::B, 1);
        transfer(TAG_WRITE_SUBSCRIBERS);
        transfer(TAG_READ_SUBSCRIBERS);
        // Byte 0 of the record is left out of the comparison; the other 123 bytes must survive the
        // round trip.
        QCOMPARE(part(record(Exchange::B, 1), 1, kRecordSize - 1),
                 part(written, 1, kRecordSize - 1));

        // The charge list, appended to the chosen text file.
        const std::string file = dir_->file("gebuehren.txt");
        // The answer is queued before the click, because the file dialog is asked for while the
        // click is being handled.
        dialogs_->chooseFile(file);
        control(data, ID_SAVE_CHARGES)->click();
        // The file is written by a job thread, so the test waits for it, at most kTransferMs,
        // before opening the file.
        QVERIFY(JoinJobThreads(test::kTransferMs));
        QCOMPARE(context_->callFileName(CallFileName::SubscriberChargeText), file);
        QFile saved(QString::fromStdString(file));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Latin-1 maps each byte to one character, so comparing the strings compares the bytes of
        // the file.
        const QString text = QString::fromLatin1(saved.readAll());
        const std::string expected =
            ChargeListText(configuration(), ConstTlnImage(std::span<const std::uint8_t>(tln())));
        QVERIFY(text.startsWith(QStringLiteral("gesichert am ")));
        // The date line is the clock's; everything after it is the list.
        QCOMPARE(text.mid(text.indexOf(QLatin1Char('\n'))),
                 QString::fromLatin1(expected.substr(expected.find('\n')).c_str()) +
                     QLatin1Char('\n'));
        QCOMPARE(text.count(QStringLiteral("Summe:")), 2);
        shoot("page_subscriber_data_b");
    }
};

// Supplies main() with the application object the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(SubscriberPagesTest)
#include "tst_subscriber_pages.moc"
