// The main window with all its pages over the simulated exchange. Every tab in every page set the
// data allow (one exchange or a cascade, with or without speed dial and subscriber data, all read
// from the simulated exchange): each page of the notebook is a page of its own, none is a
// placeholder. (The fax page joins the set only where the hook library is bound; the fax hand-over
// test turns to it.) The start switches that read from the exchange read what it holds.

#include "RyWinLib/ui/RyNotebook.h"
#include "context/AppContext.h"
#include "data/DataFiles.h"
#include "link/TransferJobs.h"
#include "link/ui/ProgressDialog.h"
#include "pages/PageTable.h"
#include "pages/ui/MainPage.h"
#include "support/MainWindowOnSim.h"
#include "support/ScriptedDialogs.h"

#include <QListWidget>
#include <QTest>

#include <map>
#include <memory>
#include <set>
#include <tuple>

using namespace orvel;
using test::Bytes;
using test::part;

class PageWalkTest : public QObject, public test::MainWindowOnSim {
    Q_OBJECT

private:
    /// Waits until the data sets of the start are read from the exchange and nothing runs any
    /// more; the progress lines the reads showed, in their order.
    QStringList linesOfTheStartReads(std::initializer_list<const DataSet*> reads) {
        QStringList lines;
        QPointer<ProgressDialog> seen;
        // Ends the connections with the wait, also when the reads do not end.
        QObject listening;
        auto collect = [&] {
            ProgressDialog* progress = exchangePage()->progressDialog();
            if (progress && progress != seen) {
                seen = progress;
                lines << progress->lines();
                connect(progress->list()->model(), &QAbstractItemModel::rowsInserted, &listening,
                        [&lines, progress](const QModelIndex&, int first, int last) {
                            for (int row = first; row <= last; ++row)
                                lines << progress->list()->item(row)->text();
                        });
            }
            for (const DataSet* read : reads) {
                if (read->source() != DataSet::kSourceExchange)
                    return false;
            }
            return idle();
        };
        if (!QTest::qWaitFor(collect, test::kTransferMs))
            QTest::qFail("The reads of the start did not end", __FILE__, __LINE__);
        return lines;
    }

    /// The records of the subscribers the configuration has, as the exchange holds them and as
    /// the subscriber data hold them.
    void verifySubscribersAsTheExchangeHoldsThem(
        std::map<std::string, std::vector<std::uint8_t>>& state) {
        const Bytes& cfg = context_->configuration.content;
        const Bytes& tln = context_->subscribers.content;
        int compared = 0;
        for (const auto& [exchange, numbers, records] :
             {std::tuple{"a", 1217, 0}, std::tuple{"b", 1317, 3720}}) {
            for (int k = 0; k < 30; ++k) {
                if (cfg[static_cast<std::size_t>(numbers + 3 * k)] == 0)
                    continue;
                const std::string key = std::string(exchange) + ".subscriber " + std::to_string(k);
                QCOMPARE(part(tln, static_cast<std::size_t>(records + 124 * k), 124), state[key]);
                ++compared;
            }
        }
        QVERIFY(compared > 0);
    }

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

    void startSwitchesReadConfigurationThenSubscribers_data() {
        QTest::addColumn<bool>("loadFirst");
        QTest::newRow("orvel /RCfg /RTln") << false;
        QTest::newRow("orvel /LCfg:file /RCfg /RTln") << true;
    }

    void startSwitchesReadConfigurationThenSubscribers() {
        QFETCH(bool, loadFirst);
        test::ScriptedDialogs dialogs;
        QVERIFY(sim_->command("cascade on").starts_with("ok"));
        dir_ = std::make_unique<test::TempDir>("startreads");
        std::vector<std::string> arguments{"/RCfg", "/RTln"};
        std::string loaded;
        if (loadFirst) {
            // A file unlike the exchange's data: the read must replace it.
            DataSet file(kCfgImageSize, "*.cfg");
            NewConfiguration(file);
            loaded =
                dir_->write("start.cfg", std::string(file.content.begin(), file.content.end()));
            arguments.insert(arguments.begin(), "/LCfg:" + loaded);
        }
        open(QSize(980, 640), arguments);
        show();
        const QStringList lines =
            linesOfTheStartReads({&context_->configuration, &context_->subscribers});
        if (QTest::currentTestFailed())
            return;

        // One configuration read, ended before the subscriber read began.
        QCOMPARE(lines.count(QStringLiteral("Anlagentyp")), 1);
        QVERIFY(lines.indexOf(QStringLiteral("Gebühren B")) <
                lines.indexOf(QStringLiteral("Teilnehmer 0")));
        QCOMPARE(context_->speedDial.source(), DataSet::kSourceNone);
        // The file was loaded before the read replaced it.
        QCOMPARE(context_->configuration.lastFileName, loaded);
        // The loaded file was not changed: nobody is asked before it is replaced.
        QVERIFY(dialogs.texts().empty());
        QVERIFY(!context_->startFlags.test(SF_READ_CONFIGURATION));
        QVERIFY(!context_->startFlags.test(SF_READ_SUBSCRIBERS));

        auto state = sim_->state(dir_->file("start.state"));
        const Bytes& cfg = context_->configuration.content;
        for (const auto& [key, offset, size] :
             {std::tuple{"a.port 0", 37, 195}, std::tuple{"a.number-plan", 1208, 100},
              std::tuple{"b.number-plan", 1308, 100}, std::tuple{"a.permissions", 1408, 50},
              std::tuple{"b.permissions", 1458, 50}, std::tuple{"a.distribution", 1508, 50}})
            QCOMPARE(part(cfg, static_cast<std::size_t>(offset), static_cast<std::size_t>(size)),
                     state[key]);
        verifySubscribersAsTheExchangeHoldsThem(state);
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
