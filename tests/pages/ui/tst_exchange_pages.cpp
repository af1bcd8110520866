// The operating-mode, port and exchange-line pages in the real main window over a configuration
// read from the simulated exchange: edits reach the exchange through the write and come back
// with a read, byte for byte.

#include "RyWinLib/ui/RyHint.h"
#include "RyWinLib/ui/RyWindow.h"
#include "context/AppContext.h"
#include "data/DataFiles.h"
#include "link/TransferStart.h"
#include "pages/PageTable.h"
#include "pages/ui/ExchangePages.h"
#include "pages/ui/PageHelpers.h"
#include "support/MainWindowOnSim.h"
#include "support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace orvel;
using test::Bytes;
using test::hintWindows;
using test::part;

namespace {

/// The bytes a configuration transfer moves: everything behind the file's header text up to
/// the mode button, which stays in the program.
constexpr std::size_t kTransferredFirst = 36;
constexpr std::size_t kTransferredEnd = 2134;

QAbstractButton* button(QWidget* page, int id) {
    return qobject_cast<QAbstractButton*>(RyWindowFromId(page, id));
}

QLineEdit* entry(QWidget* page, int id) {
    return qobject_cast<QLineEdit*>(RyWindowFromId(page, id));
}

void type(QWidget* page, int id, const QString& text) {
    QLineEdit* field = entry(page, id);
    QVERIFY(field && field->isVisible());
    test::type(field, text);
}

} // namespace

class ExchangePagesTest : public QObject, public test::MainWindowOnSim {
    Q_OBJECT

private:
    Bytes& cfg() { return context_->configuration.content; }

private slots:
    void initTestCase() {
        startSimulator();
        dir_ = std::make_unique<test::TempDir>("exchangepages");
    }

    void cleanupTestCase() {
        if (closeWhenIdle())
            dir_.reset();
    }

    void newImageStoresOnlyCheckedGroups() {
        AppContext context;
        NewConfiguration(context.configuration);
        Bytes& bytes = context.configuration.content;
        bytes[2134] = 0x5A;
        OperatingModePage mode(context);
        mode.refresh();
        QCOMPARE(RadioGroupIndex(&mode, ID_MODE_SINGLE, 3), -1);
        button(&mode, ID_TYPE_A + 1)->click();
        QCOMPARE(bytes[36], std::uint8_t{1});
        QCOMPARE(bytes[1307], std::uint8_t{0});
        QCOMPARE(bytes[2134], std::uint8_t{0x5A});

        // A configured port without a use checks nothing; the first click gives it one.
        bytes[232] = 0x03;
        PortPage port(context, PAGE_PORT_A1 + 1);
        port.refresh();
        QCOMPARE(RadioGroupIndex(&port, ID_PORT_USE, 4), -1);
        QVERIFY(!button(&port, ID_LINE_TYPE)->isEnabled());
        button(&port, ID_PORT_USE + 1)->click();
        QCOMPARE(bytes[232], std::uint8_t{0x83});
        QVERIFY(button(&port, ID_LINE_TYPE)->isEnabled());
    }

    void editsReachTheExchange() {
        test::ScriptedDialogs dialogs;
        open(QSize(760, 560));
        transfer(TAG_READ_CONFIGURATION);
        QVERIFY(dialogs.texts().empty());

        // Operating mode: a sub-exchange chosen with neither "nah" nor "fern" becomes "nah".
        QWidget* mode = turnTo(PAGE_OPERATING_MODE);
        QVERIFY(qobject_cast<OperatingModePage*>(mode));
        QVERIFY(button(mode, ID_MODE_SINGLE)->isChecked());
        QVERIFY(!button(mode, ID_SUB_NEAR)->isEnabled());
        QVERIFY(!button(mode, ID_TYPE_B)->isEnabled());
        button(mode, ID_MODE_SINGLE + 2)->click();
        QVERIFY(button(mode, ID_SUB_NEAR)->isChecked());
        QCOMPARE(cfg()[1307], std::uint8_t{2});
        QCOMPARE(cfg()[2134], std::uint8_t{2});
        button(mode, ID_SUB_NEAR + 1)->click();
        QCOMPARE(cfg()[1307], std::uint8_t{3});
        type(mode, ID_MAIN_NUMBER, QStringLiteral("0a89"));
        QCOMPARE(entry(mode, ID_MAIN_NUMBER)->text(), QStringLiteral("089"));
        QCOMPARE(part(cfg(), 1208, 4), (Bytes{'0', '8', '9', 0}));
        shoot("page_operating_mode");

        // Port 1 of A: only external; its MSNs are shown for the multipoint line.
        QWidget* port1 = turnTo(PAGE_PORT_A1);
        QVERIFY(qobject_cast<PortPage*>(port1));
        QVERIFY(button(port1, ID_PORT_USE + 1)->isChecked());
        for (const int id : {ID_PORT_USE, ID_PORT_USE + 2, ID_PORT_USE + 3})
            QVERIFY(!button(port1, id)->isEnabled());
        QVERIFY(!entry(port1, ID_OWN_NUMBER)->isVisible());
        QCOMPARE(entry(port1, ID_MSN + 1)->text(), QStringLiteral("4711002"));
        type(port1, ID_MSN + 1, QStringLiteral("4711042"));
        QCOMPARE(part(cfg(), 37 + 25 + 9, 8), (Bytes{'4', '7', '1', '1', '0', '4', '2', 0}));
        auto* portPage = qobject_cast<PortPage*>(port1);
        QVERIFY(!portPage->duplicateNumber(ID_MSN + 1));
        type(port1, ID_MSN + 3, QStringLiteral("4711042"));
        QVERIFY(portPage->duplicateNumber(ID_MSN + 3));
        // Leaving the field tells of the duplicate and gives the field the focus back. Fields
        // lose the focus only in the active window.
        QApplication::setActiveWindow(frame_);
        QVERIFY(QTest::qWaitForWindowActive(frame_));
        entry(port1, ID_MSN + 3)->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), entry(port1, ID_MSN + 3));
        entry(port1, ID_MSN + 4)->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(hintWindows(), QStringList{QStringLiteral(
                                        "Rufnummern dürfen nicht\ndoppelt vergeben werden ")});
        QTRY_COMPARE(QApplication::focusWidget(), entry(port1, ID_MSN + 3));
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* hint = qobject_cast<RyHintWindow*>(widget))
                hint->close();
        }
        // The duplicate stays stored until the user changes it.
        QCOMPARE(part(cfg(), 37 + 25 + 27, 8), part(cfg(), 37 + 25 + 9, 8));
        type(port1, ID_MSN + 3, QString());
        QVERIFY(!portPage->duplicateNumber(ID_MSN + 3));
        shoot("page_port_a1");

        QVERIFY(turnTo(PAGE_PORT_A1 + 1));
        shoot("page_port_a2");

        // Port 3 of A becomes an external point-to-point line with its own number.
        QWidget* port3 = turnTo(PAGE_PORT_A1 + 2);
        QVERIFY(button(port3, ID_PORT_USE)->isChecked());
        QVERIFY(!button(port3, ID_LINE_TYPE)->isEnabled());
        const std::uint8_t keptBits = cfg()[427] & 0x21;
        button(port3, ID_PORT_USE + 1)->click();
        button(port3, ID_LINE_TYPE)->click();
        QCOMPARE(cfg()[427], std::uint8_t(0x82 | keptBits));
        type(port3, ID_OWN_NUMBER, QStringLiteral("123456"));
        QVERIFY(!RyWindowFromId(port3, ID_MSN_GROUP)->isVisible());
        shoot("page_port_a3");
        // The number page empties the numbers of a port that is no longer internal when it
        // updates its enabling: looked at before the write, the write takes them empty.
        QVERIFY(turnTo(PAGE_NUMBERS_A));
        QCOMPARE(part(cfg(), 1208 + 9 + 3 * 20, 15), Bytes(15, 0));

        // Exchange line: "Privatgespräch" off sets bit 2.
        QWidget* line = turnTo(PAGE_EXTERNAL_LINE);
        QVERIFY(qobject_cast<ExchangeLinePage*>(line));
        const bool privateCalls = button(line, ID_PRIVATE_CALLS)->isChecked();
        button(line, ID_PRIVATE_CALLS)->click();
        QCOMPARE((cfg()[2022 + 79] & 0x04) != 0, privateCalls);
        type(line, ID_AREA_CODE, QStringLiteral("6221"));
        QCOMPARE(part(cfg(), 2022 + 47, 5), (Bytes{'6', '2', '2', '1', 0}));
        shoot("page_exchange_line");

        // Write: the changed port and mode ask about the reset first.
        dialogs.answer({MBID_OK});
        transfer(TAG_WRITE_CONFIGURATION);
        QCOMPARE(dialogs.texts(), std::vector<std::string>{std::string(kResetQuestion)});
        auto state = sim_->state(dir_->file("written.state"));
        QCOMPARE(part(cfg(), 1208, 100), state["a.number-plan"]);
        QCOMPARE(part(cfg(), 37, 195), state["a.port 0"]);
        QCOMPARE(part(cfg(), 427, 195), state["a.port 2"]);
        QCOMPARE(part(cfg(), 2022, 112), state["signalling"]);

        // And back: a read brings the same bytes.
        const Bytes written = cfg();
        transfer(TAG_READ_CONFIGURATION);
        QCOMPARE(part(cfg(), kTransferredFirst, kTransferredEnd - kTransferredFirst),
                 part(written, kTransferredFirst, kTransferredEnd - kTransferredFirst));
        QCOMPARE(dialogs.texts().size(), std::size_t{1});
    }

    void networkedModeBringsExchangeB() {
        // Goes on from the configuration read back above.
        QWidget* mode = turnTo(PAGE_OPERATING_MODE);
        QVERIFY(button(mode, ID_MODE_SINGLE + 1)->isEnabled());
        button(mode, ID_MODE_SINGLE + 1)->click();
        QCOMPARE(cfg()[1307], std::uint8_t{4});
        QVERIFY(!button(mode, ID_TYPE_A)->isEnabled());
        QVERIFY(button(mode, ID_TYPE_B)->isEnabled());
        // The page set follows once the click is done.
        QTRY_VERIFY(context_->pageIds[PAGE_PORT_B1] != 0);

        // B's port 1 of an "VIZIVUV 180" can only be the link to A; the image keeps its value
        // until the user clicks.
        QWidget* portB1 = turnTo(PAGE_PORT_B1);
        const std::uint8_t stored = cfg()[623];
        QVERIFY(button(portB1, ID_PORT_USE + 2)->isChecked());
        QVERIFY(!button(portB1, ID_PORT_USE + 1)->isEnabled());
        QCOMPARE(cfg()[623], stored);
        shoot("page_port_b1");
    }
};

QTEST_MAIN(ExchangePagesTest)
#include "tst_exchange_pages.moc"
