// The MSN page and the subscriber charge page in the real main window over a configuration read
// from the simulated exchange in the networked mode: an MSN of A's line assigned to a subscriber
// of exchange B reaches the exchange and comes back byte for byte; a setting changed for two
// selected subscribers of different exchanges.

#include "RyWinLib/RyHelp.h"
#include "RyWinLib/ui/RyHelpWindow.h"
#include "RyWinLib/ui/RyNotebook.h"
#include "context/AppContext.h"
#include "link/TransferJobs.h"
#include "pages/PageTable.h"
#include "pages/ui/MsnPage.h"
#include "pages/ui/PageHelpers.h"
#include "pages/ui/SubscriberChargePage.h"
#include "support/MainWindowOnSim.h"
#include "support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QApplication>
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

constexpr std::size_t kTransferredFirst = 36;
constexpr std::size_t kTransferredEnd = 2134;
/// The assignment entry of MSN 1 of A's port 1: A's mask, then B's.
constexpr std::size_t kMsn1Entry = 37 + 115 + 8;

/// Clicks an item as the user does.
void clickRow(QListWidget* list, int row) {
    QVERIFY2(row >= 0 && row < list->count(), "no such item");
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
}

/// Leaves exactly the subscribers selected, clicking the items that differ.
void selectOnly(QListWidget* list, const std::vector<SubscriberHandle>& wanted) {
    for (int row = 0; row < list->count(); ++row) {
        const bool want =
            std::find(wanted.begin(), wanted.end(), ItemHandle(list->item(row))) != wanted.end();
        if (list->item(row)->isSelected() != want)
            clickRow(list, row);
    }
}

QStringList texts(QListWidget* list) {
    QStringList all;
    for (int row = 0; row < list->count(); ++row)
        all << list->item(row)->text();
    return all;
}

std::vector<std::size_t> changedOffsets(const Bytes& before, const Bytes& after) {
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i])
            offsets.push_back(i);
    }
    return offsets;
}

bool hasHelpPanel(std::uint32_t dialogId) {
    const auto library = RyHelpLibrary::builtIn();
    const std::optional<std::uint32_t> panel = RyHelpPanelFor(dialogId, dialogId);
    return library && panel && library->find(QString::number(*panel));
}

} // namespace

class MsnAndChargePagesTest : public QObject, public test::MainWindowOnSim {
    Q_OBJECT

private:
    std::unique_ptr<test::ScriptedDialogs> dialogs_;

    Bytes& cfg() { return context_->configuration.content; }
private slots:
    void initTestCase() { startSimulator({"--cascade"}); }

    void init() {
        dialogs_ = std::make_unique<test::ScriptedDialogs>();
        openAndRead("msnchargepages", {TAG_READ_CONFIGURATION});
        QVERIFY(configuration().networked());
    }

    void cleanup() {
        if (!closeWhenIdle())
            return;
        dialogs_.reset();
        dir_.reset();
    }

    void msnAssignedToABSubscriberReachesTheExchange() {
        auto* page = qobject_cast<MsnPage*>(turnTo(PAGE_MSN));
        QVERIFY(page);
        QVERIFY(hasHelpPanel(DLG_MSN));
        // B's port 1 links the exchanges: only A's multipoint line has MSNs to offer.
        QCOMPARE(texts(page->msnList()), (QStringList{"A-S0-1 MSN  4711001", "A-S0-1 MSN  4711002",
                                                      "A-S0-1 MSN  4711003"}));
        QListWidget* subscribers = page->list();
        for (const SubscriberHandle door : {SubscriberHandle{Exchange::A, 8}, {Exchange::B, 9}})
            QVERIFY2(rowOf(subscribers, door) >= 0, "the door intercoms are listed");
        QVERIFY(rowOf(subscribers, {Exchange::B, 5}) >= 0);
        QVERIFY(!page->assignButton()->isEnabled());
        QVERIFY(!page->removeButton()->isEnabled());

        // MSN 1 rings A's subscribers 2 and 3.
        clickRow(page->msnList(), 1);
        QCOMPARE(page->chosenMsn(), (MsnRef{Exchange::A, 1, 1}));
        QCOMPARE(texts(page->assignedList()), (QStringList{"A AB-Tln 13  ", "A AB-Tln 14  "}));

        selectOnly(subscribers, {{Exchange::B, 5}});
        QVERIFY(page->assignButton()->isEnabled());
        const Bytes before = cfg();
        page->assignButton()->click();
        QCOMPARE(changedOffsets(before, cfg()), std::vector<std::size_t>{kMsn1Entry + 4});
        QCOMPARE(LoadLe32(cfg().data() + kMsn1Entry + 4), 1u << 5);
        QCOMPARE(texts(page->assignedList()),
                 (QStringList{"A AB-Tln 13  ", "A AB-Tln 14  ", "B AB-Tln 46  "}));
        QVERIFY(subscribers->selectedItems().isEmpty());
        QVERIFY(!page->assignButton()->isEnabled());

        // Enter in the subscriber list assigns too: B's door intercom 2 and A's subscriber 0.
        selectOnly(subscribers, {{Exchange::A, 0}, {Exchange::B, 9}});
        subscribers->setFocus();
        QTest::keyClick(subscribers, Qt::Key_Return);
        QCOMPARE(LoadLe32(cfg().data() + kMsn1Entry), 0b1101u);
        QCOMPARE(LoadLe32(cfg().data() + kMsn1Entry + 4), (1u << 5) | (1u << 9));

        // Enter in the assignment list takes A's subscriber 2 away, and only from A's mask.
        QListWidget* assigned = page->assignedList();
        clickRow(assigned, rowOf(assigned, {Exchange::A, 2}));
        QVERIFY(page->removeButton()->isEnabled());
        assigned->setFocus();
        QTest::keyClick(assigned, Qt::Key_Enter);
        QCOMPARE(LoadLe32(cfg().data() + kMsn1Entry), 0b1001u);
        QCOMPARE(LoadLe32(cfg().data() + kMsn1Entry + 4), (1u << 5) | (1u << 9));
        QCOMPARE(rowOf(assigned, {Exchange::A, 2}), -1);
        QVERIFY(!page->removeButton()->isEnabled());
        shoot("page_msn");

        // "Entfernen" for B's subscriber 9; then MSN 2 shows its own assignments.
        clickRow(assigned, rowOf(assigned, {Exchange::B, 9}));
        page->removeButton()->click();
        QCOMPARE(LoadLe32(cfg().data() + kMsn1Entry + 4), 1u << 5);
        clickRow(page->msnList(), 2);
        QCOMPARE(texts(assigned), (QStringList{"A AB-Tln 15  ", "A AB-Tln 16  "}));

        // Written and read back, the exchange holds the same bytes; B's assignment among them.
        dialogs_->answer({MBID_OK});
        transfer(TAG_WRITE_CONFIGURATION);
        const Bytes written = cfg();
        transfer(TAG_READ_CONFIGURATION);
        QCOMPARE(part(cfg(), kTransferredFirst, kTransferredEnd - kTransferredFirst),
                 part(written, kTransferredFirst, kTransferredEnd - kTransferredFirst));
        QCOMPARE(configuration().port(Exchange::A, 1).msnMaskB(1), 1u << 5);
        // The page shows what was read, the chosen MSN still chosen.
        turnTo(PAGE_MSN);
        QCOMPARE(page->chosenMsn(), (MsnRef{Exchange::A, 1, 2}));
        clickRow(page->msnList(), 1);
        QCOMPARE(texts(assigned), (QStringList{"A AB-Tln 11  ", "A AB-Tln 14  ", "B AB-Tln 46  "}));
    }

    void shortenedForTwoSubscribersOfBothExchanges() {
        auto* page = qobject_cast<SubscriberChargePage*>(turnTo(PAGE_SUBSCRIBER_CHARGES));
        QVERIFY(page);
        QVERIFY(hasHelpPanel(DLG_SUBSCRIBER_CHARGES));
        QListWidget* list = page->list();
        QVERIFY(list->count() > 0);
        for (int row = 0; row < list->count(); ++row) {
            const SubscriberHandle handle = ItemHandle(list->item(row));
            QVERIFY2(handle.index != 8 && handle.index != 9, "door intercoms have no charges");
        }
        // Printed in full with the exchange's unit price.
        QCOMPARE(list->item(rowOf(list, {Exchange::B, 0}))->text(),
                 QStringLiteral("B AB-Tln 41  D.E. 12"));

        const std::vector<SubscriberHandle> chosen = {{Exchange::A, 1}, {Exchange::B, 0}};
        control(page, kExtendedSelectionId)->click();
        selectOnly(list, chosen);
        QCOMPARE(page->selectedSubscribers(), chosen);
        QVERIFY(control<QWidget>(page, kSeveralSelectedHintId)->isVisible());

        const Bytes before = cfg();
        control(page, ID_NUMBER_STYLE + 2)->click();
        page->factor()->setValue(30);
        const ConstCfgImage image = configuration();
        for (const SubscriberHandle& handle : chosen) {
            const ConstChargeSettingsBlock block = image.chargeSettings(handle.exchange);
            QVERIFY(MaskHas(block.numberShortMask(), handle.index));
            QVERIFY(!MaskHas(block.numberFullMask(), handle.index));
            QCOMPARE(block.factor(handle.index), std::uint8_t{30});
            QCOMPARE(list->item(rowOf(list, handle))->text().mid(13), QStringLiteral("D.Ek 30"));
        }
        // Nothing but the two subscribers' bits and factors changed.
        for (const std::size_t offset : changedOffsets(before, cfg())) {
            const bool expected = offset == 1608 + 8 || offset == 1608 + 12 ||
                                  offset == 1608 + 52 + 1 || offset == 1696 + 8 ||
                                  offset == 1696 + 12 || offset == 1696 + 52;
            QVERIFY2(expected, qPrintable(QStringLiteral("offset %1").arg(offset)));
        }
        QCOMPARE(list->item(rowOf(list, {Exchange::A, 0}))->text().mid(13),
                 QStringLiteral("D.E. 12"));
        shoot("page_subscriber_charges");

        // One subscriber again: the controls show its settings.
        control(page, kExtendedSelectionId)->click();
        clickRow(list, rowOf(list, {Exchange::A, 0}));
        QCOMPARE(page->selectedSubscribers(), (std::vector<SubscriberHandle>{{Exchange::A, 0}}));
        QVERIFY(control(page, ID_NUMBER_STYLE + 1)->isChecked());
        QCOMPARE(page->factor()->value(), 12);
        QVERIFY(control(page, ID_PRINT_TO_PRINTER)->isChecked());
        QVERIFY(!control(page, ID_CHARGE_INFO)->isChecked());
        control(page, ID_CHARGE_INFO)->click();
        QVERIFY(MaskHas(configuration().chargeSettings(Exchange::A).chargeInfoMask(), 0));
        QCOMPARE(list->item(rowOf(list, {Exchange::A, 0}))->text().mid(13),
                 QStringLiteral("DGE. 12"));
    }
};

QTEST_MAIN(MsnAndChargePagesTest)
#include "tst_msn_and_charge_pages.moc"
