// The notebook-settings page and the serial-interface page in the real main window: a chosen
// notebook style is applied once the click has ended, saved with the settings and used at the
// next start; another device chosen for COM1 (the simulated exchange's line) is the one the next
// transfer reads through.

#include "RyWinLib/RyNotebookLayout.h"
#include "RyWinLib/ui/RyNotebook.h"
#include "RyWinLib/ui/RyWindow.h"
#include "context/AppContext.h"
#include "context/Settings.h"
#include "link/TransferJobs.h"
#include "pages/InterfacePageRules.h"
#include "pages/PageTable.h"
#include "pages/SettingsPageRules.h"
#include "pages/ui/InterfacePage.h"
#include "pages/ui/PageHelpers.h"
#include "pages/ui/SettingsPage.h"
#include "platform/SerialLock.h"
#include "support/MainWindowOnSim.h"
#include "support/Processes.h"
#include "support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <filesystem>

using namespace orvel;

namespace {

QAbstractButton* button(QWidget* page, int id) {
    return qobject_cast<QAbstractButton*>(RyWindowFromId(page, id));
}

} // namespace

class SettingsInterfacePagesTest : public QObject, public test::MainWindowOnSim {
    Q_OBJECT

private:
    SettingsPage* settingsPage() {
        return qobject_cast<SettingsPage*>(RyFindPageDialog(notebook(), DLG_SETTINGS));
    }

private slots:
    void initTestCase() {
        startSimulator();
        dir_ = std::make_unique<test::TempDir>("settingspages");
    }

    void cleanupTestCase() {
        if (closeWhenIdle())
            dir_.reset();
    }

    void notebookStyleIsAppliedAndSaved() {
        open(QSize(760, 560));
        show();
        auto* page = qobject_cast<SettingsPage*>(turnTo(PAGE_SETTINGS));
        QVERIFY(page);
        QCOMPARE(page->buttons(), FillNotebookStyle(kDefaultNotebookStyle).buttons);
        QVERIFY(button(page, ID_WARP4)->isEnabled());

        // Back pages top left: only left and top tabs fit, and the check moves to the left.
        button(page, ID_BACK_PAGES + 3)->click();
        QVERIFY(button(page, ID_MAJOR_TAB + 1)->isChecked());
        for (int i = 0; i < kMajorTabButtons; ++i)
            QCOMPARE(button(page, ID_MAJOR_TAB + i)->isEnabled(), i == 1 || i == 2);
        button(page, ID_TAB_SHAPE + 2)->click();
        const std::uint32_t chosen = WS_VISIBLE | BKS_SPIRALBIND | BKS_BACKPAGESTL |
                                     BKS_MAJORTABLEFT | BKS_POLYGONTABS | BKS_STATUSTEXTRIGHT |
                                     BKS_TABTEXTCENTER;
        QCOMPARE(context_->notebookStyle, chosen);
        shoot("page_settings");

        // The notebook that holds the page is re-created only once the click has ended.
        const QPointer<RyNotebook> before = notebook();
        button(page, ID_APPLY_STYLE)->click();
        QVERIFY(before);
        QCOMPARE(before->notebookStyle(), kDefaultNotebookStyle);
        QTRY_VERIFY(!before);
        QCOMPARE(notebook()->notebookStyle(), chosen);
        QCOMPARE(settingsPage(), page);
        QCOMPARE(RyPageWindow(notebook(), notebook()->topPage()), static_cast<QWidget*>(page));
        shoot("page_settings_applied");

        // Saved with the settings, and the next start's notebook has it.
        close();
        open(QSize(760, 560));
        QCOMPARE(notebook()->notebookStyle() & ~WS_VISIBLE, chosen & ~WS_VISIBLE);
        page = qobject_cast<SettingsPage*>(turnTo(PAGE_SETTINGS));
        QVERIFY(page);
        QVERIFY(button(page, ID_BACK_PAGES + 3)->isChecked());
        QVERIFY(button(page, ID_TAB_SHAPE + 2)->isChecked());

        // "Standard" goes back to the standard style; applied, the notebook has it.
        button(page, ID_STANDARD_STYLE)->click();
        QCOMPARE(page->buttons(), FillNotebookStyle(kDefaultNotebookStyle).buttons);
        QCOMPARE(context_->notebookStyle, kDefaultNotebookStyle);
        button(page, ID_APPLY_STYLE)->click();
        QTRY_COMPARE(notebook()->notebookStyle(), kDefaultNotebookStyle);
        close();
    }

    void anotherDeviceForCom1() {
        test::ScriptedDialogs dialogs;
        const QByteArray simLine = qgetenv("ORVEL_COM1");
        open(QSize(760, 560));
        show();
        auto* page = qobject_cast<InterfacePage*>(turnTo(PAGE_INTERFACE));
        QVERIFY(page);
        // The environment names COM1's device: the field shows it and takes nothing.
        QCOMPARE(page->deviceField(0)->currentText(), QString::fromLatin1(simLine));
        QVERIFY(!page->deviceField(0)->isEnabled());
        QCOMPARE(page->combo(ID_PORT_COM[0])->currentText(), QStringLiteral("COM1"));
        QCOMPARE(page->combo(ID_PORT_RATE[0])->currentText(), QStringLiteral("4800"));
        close();

        // Without it COM1 is the first serial device of the system until another is chosen.
        qunsetenv("ORVEL_COM1");
        open(QSize(760, 560));
        show();
        page = qobject_cast<InterfacePage*>(turnTo(PAGE_INTERFACE));
        QComboBox* device = page->deviceField(0);
        QVERIFY(device->isEnabled());
        QCOMPARE(device->currentText(), QStringLiteral("/dev/ttyS0"));
        device->lineEdit()->setFocus(Qt::TabFocusReason);
        test::type(device->lineEdit(), QString::fromLatin1(simLine));
        QTest::keyClick(device->lineEdit(), Qt::Key_Return);
        QCOMPARE(context_->frame.profile->queryText("OrvelPM", "ComDevice1", 4096),
                 std::optional<std::string>(simLine.toStdString()));
        QVERIFY(page->deviceHint(0)->isHidden());

        // "Even" in the charge column keeps the rest of its setting.
        const PortConfig charge = context_->ports[kChargePort].load();
        QComboBox* parity = page->combo(ID_PORT_PARITY[1]);
        parity->setCurrentIndex(2);
        emit parity->activated(2);
        QCOMPARE(context_->ports[kChargePort].load().bytes,
                 StorePortField(charge, PortField::Parity, 2).bytes);
        shoot("page_interface");

        transfer(TAG_READ_CONFIGURATION);
        QVERIFY(dialogs.texts().empty());
        QVERIFY((context_->configuration.flags & DataSet::kReadRunning) == 0);
        QCOMPARE(context_->configuration.content[36], std::uint8_t{2}); // a VIZIVUV 182
        close();
        qputenv("ORVEL_COM1", simLine);
    }

    void aDeviceHeldByAnotherProgramIsToldUnderIt() {
        const test::TempDir locks("settingspages-locks");
        qputenv("ORVEL_LOCK_DIR", locks.path().c_str());
        const test::RunningProcess holder;
        const std::string line = qgetenv("ORVEL_COM1").toStdString();
        QVERIFY(!line.empty());
        const std::string lock =
            locks.write(SerialLockName(line), std::to_string(holder.pid()) + "\n");
        open(QSize(760, 560));
        show();
        auto* page = qobject_cast<InterfacePage*>(turnTo(PAGE_INTERFACE));
        QVERIFY(page);
        QVERIFY(!page->deviceHint(0)->isHidden());
        QCOMPARE(page->deviceHint(0)->text(),
                 QString::fromStdString("Belegt vom Prozess " + std::to_string(holder.pid()) +
                                        " (Sperrdatei " + lock + ")."));

        // The list of the devices present tells the same of each.
        const test::TempDir root("settingspages-root");
        std::filesystem::create_directories(root.path() / "dev");
        const std::string held = root.write("dev/ttyS3", "");
        root.write("dev/ttyS4", "");
        locks.write(SerialLockName(held), std::to_string(holder.pid()) + "\n");
        InterfacePage listed(*context_, root.path());
        QCOMPARE(listed.deviceField(0)->count(), 2);
        QCOMPARE(listed.deviceField(0)->itemText(0), QString::fromStdString(held + " – belegt"));
        QCOMPARE(listed.deviceField(0)->itemText(1),
                 QString::fromStdString(root.file("dev/ttyS4")));
        close();
        qunsetenv("ORVEL_LOCK_DIR");
    }
};

QTEST_MAIN(SettingsInterfacePagesTest)
#include "tst_settings_interface_pages.moc"
