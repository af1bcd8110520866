// The service pages on the simulated exchange: the "Service" page reads the version, the
// checksums and the protocol log and appends the log to a file; the "Rufe" window of the
// "Erw. Service" page connects, starts and stops a call, and leaves the exchange quiet when it
// closes.

#include "RyWinLib/ui/RyDialogWindow.h"
#include "context/AppContext.h"
#include "link/JobThreads.h"
#include "pages/PageTable.h"
#include "service/ui/ExtServicePage.h"
#include "service/ui/ServicePage.h"
#include "support/MainWindowOnSim.h"
#include "support/ScriptedDialogs.h"

#include <QAction>
#include <QButtonGroup>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace orvel;

class ServicePagesTest : public QObject, public test::MainWindowOnSim {
    Q_OBJECT

    std::filesystem::path home_;

private slots:
    void initTestCase() {
        home_ = std::filesystem::current_path();
        startSimulator();
    }
    void init() { dir_ = std::make_unique<test::TempDir>("servicepages"); }
    void cleanup() {
        // Choosing a file makes its directory the working directory; the test's goes with it.
        std::filesystem::current_path(home_);
        if (closeWhenIdle())
            dir_.reset();
    }

    void readsItemsAndSavesTheProtocol() {
        test::ScriptedDialogs dialogs;
        open();
        show();
        auto* page = qobject_cast<ServicePage*>(turnTo(PAGE_SERVICE));
        QVERIFY(page);
        for (const int id : {301, 303, 305, 308}) {
            page->button(id)->click();
            QTRY_VERIFY_WITH_TIMEOUT(page->button(id)->isEnabled(), test::kTransferMs);
        }
        QVERIFY2(page->result(301).startsWith(u'E'), qPrintable(page->result(301)));
        QCOMPARE(context_->family(), ExchangeFamily::Vizivuv);
        QVERIFY2(page->result(303).startsWith(QStringLiteral("CRC = ")),
                 qPrintable(page->result(303)));
        QVERIFY2(page->result(305).startsWith(QStringLiteral("CRC = ")),
                 qPrintable(page->result(305)));
        QCOMPARE(page->result(308), QStringLiteral("3 Protokolleinträge gelesen"));
        QCOMPARE(page->protocolList()->count(), 3);
        QVERIFY(page->saveButton()->isVisible());
        QVERIFY(!page->cancelButton()->isEnabled());
        shoot("service_page");

        const std::string file = dir_->file("protokoll.txt");
        dialogs.chooseFile(file);
        page->saveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(std::ifstream(file).good(), test::kTransferMs);
        QTRY_VERIFY_WITH_TIMEOUT(JoinJobThreads(0), test::kTransferMs);
        std::stringstream stream;
        stream << std::ifstream(file).rdbuf();
        const std::string text = stream.str();
        QVERIFY(text.rfind("Task ; Fnkt ; Error; Line\n", 0) == 0);
        QVERIFY2(text.ends_with("\n\n\n"), text.c_str());
        QCOMPARE(std::count(text.begin(), text.end(), '\n'), 6);
        QVERIFY(dialogs.texts().empty());
    }

    void callsWindowStartsAndStopsACall() {
        test::ScriptedDialogs dialogs;
        open();
        show();
        auto* page = qobject_cast<ExtServicePage*>(turnTo(PAGE_EXTENDED_SERVICE));
        QVERIFY(page);
        page->button(ServiceKind::Calls)->click();
        ServiceWindow* window = page->serviceWindow(ServiceKind::Calls);
        QVERIFY(window);
        QCOMPARE(context_->startFlags.field(SF_SERVICE_CALL_WINDOWS), 1);
        QVERIFY(!exchangePage()->button(TAG_READ_CONFIGURATION)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(window->connected(), test::kTransferMs);
        QCOMPARE(window->status(), QStringLiteral("Verbindung hergestellt"));

        window->choices()->button(3)->click(); // "~Amtsruf"
        QTRY_COMPARE_WITH_TIMEOUT(window->status(), QStringLiteral("Kommando gesendet"),
                                  test::kTransferMs);
        QTRY_VERIFY_WITH_TIMEOUT(window->choices()->button(0)->isEnabled(), test::kTransferMs);
        QVERIFY(sim_->command("status").find("call=83") != std::string::npos);
        window->window()->grab().save(test::screenshotDir() + QStringLiteral("/service_calls.png"));

        window->choices()->button(0)->click(); // "~Ruf aus"
        QTRY_VERIFY_WITH_TIMEOUT(window->choices()->button(0)->isEnabled(), test::kTransferMs);
        QVERIFY(sim_->command("status").find("call=80") != std::string::npos);

        window->choices()->button(4)->click(); // "A~larmruf", left on when the window closes
        QTRY_VERIFY_WITH_TIMEOUT(window->choices()->button(0)->isEnabled(), test::kTransferMs);
        // The quit that Close asks the program's message loop for, as the loop hands it on.
        auto* frame = qobject_cast<RyDialogFrame*>(window->window());
        QVERIFY(frame);
        frame->quitDispatched();
        QTRY_VERIFY_WITH_TIMEOUT(!page->serviceWindow(ServiceKind::Calls), test::kTransferMs);
        QTRY_VERIFY_WITH_TIMEOUT(page->session().pending() == 0, test::kTransferMs);
        const std::string status = sim_->command("status");
        QVERIFY2(status.find("session=none") != std::string::npos, status.c_str());
        QVERIFY2(status.find("call=80") != std::string::npos, status.c_str());
        QCOMPARE(context_->startFlags.field(SF_SERVICE_CALL_WINDOWS), 0);
        QVERIFY(exchangePage()->button(TAG_READ_CONFIGURATION)->isEnabled());
        QVERIFY(dialogs.texts().empty());
    }
};

QTEST_MAIN(ServicePagesTest)
#include "tst_service_pages.moc"
