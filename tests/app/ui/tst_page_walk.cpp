// Every tab of the main window in every page set the data allow (one exchange or a cascade, with
// or without speed dial and subscriber data, all read from the simulated exchange): each
// page of the notebook is a page of its own, none is a placeholder. (The fax page joins the set
// only where the hook library is bound; the fax hand-over test turns to it.)

#include "RyWinLib/ui/RyNotebook.h"
#include "context/AppContext.h"
#include "link/TransferJobs.h"
#include "pages/PageTable.h"
#include "pages/ui/MainPage.h"
#include "support/MainWindowOnSim.h"
#include "support/ScriptedDialogs.h"

#include <QTest>

#include <memory>
#include <set>

using namespace orvel;

class PageWalkTest : public QObject, public test::MainWindowOnSim {
    Q_OBJECT

private slots:
    void initTestCase() {
        startSimulator();
        dir_ = std::make_unique<test::TempDir>("pagewalk");
    }

    void cleanupTestCase() { dir_.reset(); }

    void cleanup() {
        // Also after a failed row: its window must not outlive its context.
        if (!closeWhenIdle())
            return;
    }

    void noConfigurationPageIsAPlaceholder_data() {
        QTest::addColumn<bool>("cascade");
        QTest::addColumn<bool>("withData");
        QTest::newRow("one exchange") << false << false;
        QTest::newRow("one exchange, speed dial and subscribers") << false << true;
        QTest::newRow("cascade") << true << false;
        QTest::newRow("cascade, speed dial and subscribers") << true << true;
    }

    void noConfigurationPageIsAPlaceholder() {
        QFETCH(bool, cascade);
        QFETCH(bool, withData);
        test::ScriptedDialogs dialogs;
        QVERIFY(sim_->command(cascade ? "cascade on" : "cascade off").starts_with("ok"));
        open(QSize(980, 640));
        show();
        transfer(TAG_READ_CONFIGURATION);
        if (withData) {
            transfer(TAG_READ_SPEED_DIAL);
            transfer(TAG_READ_SUBSCRIBERS);
        }
        // The walk covers the pages the row is about.
        QCOMPARE(context_->pageIds[PAGE_NUMBERS_B] != 0, cascade);
        QCOMPARE(context_->pageIds[PAGE_CONTACTS_B] != 0, cascade);
        QCOMPARE(context_->pageIds[PAGE_SPEED_DIAL] != 0, withData);
        QCOMPARE(context_->pageIds[PAGE_SUBSCRIBERS] != 0, withData);
        QVERIFY(context_->pageIds[PAGE_MSN] != 0);

        std::set<int> placeholders;
        for (const std::uint32_t id : notebook()->pageIds()) {
            notebook()->turnToPage(id);
            QCoreApplication::processEvents();
            QWidget* dialog = RyPageWindow(notebook(), id);
            QVERIFY(dialog);
            if (auto* placeholder = qobject_cast<PlaceholderPage*>(dialog))
                placeholders.insert(placeholder->dialogId());
        }
        QStringList unexpected;
        for (const int dialogId : placeholders)
            unexpected << QString::number(dialogId);
        QVERIFY2(unexpected.isEmpty(),
                 qPrintable(QStringLiteral("placeholder pages: ") + unexpected.join(u", ")));
    }
};

QTEST_MAIN(PageWalkTest)
#include "tst_page_walk.moc"
