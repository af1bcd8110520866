// The exchange page against the simulated exchange, in the real main window: reads and writes
// with the progress dialog, cancelling, the reset question and the write marker, and the writes'
// safeguards of its context menu.

#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyMenus.h"
#include "RyWinLib/ui/RyNotebook.h"
#include "context/AppContext.h"
#include "context/Settings.h"
#include "link/TransferStart.h"
#include "link/ui/ExchangePage.h"
#include "link/ui/ProgressDialog.h"
#include "pages/PageTable.h"
#include "pages/ui/MainPage.h"
#include "support/MainWindowOnSim.h"
#include "support/ScriptedDialogs.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace orvel;
using test::Bytes;
using test::kTransferMs;
using test::part;
using test::screenshotDir;

class ExchangePageTest : public QObject, public test::MainWindowOnSim {
    Q_OBJECT

private:
    QStringList lines_;
    // Called for a line once it is in lines_, while the transfer is still under way, so a test can
    // act in the middle of a read or write.
    std::function<void(const QString&)> onLine_;

    /// Presses a button; the progress lines are kept as they come.
    void press(std::uint32_t tag) override {
        lines_.clear();
        MainWindowOnSim::press(tag);
        // Without a dialog there are no lines to follow, as after a declined question. The rows
        // must arrive after the base press has returned, since the model is connected just here;
        // with the dialog as context object the connection ends when it is destroyed.
        if (ProgressDialog* progress = exchangePage()->progressDialog()) {
            connect(progress->list()->model(), &QAbstractItemModel::rowsInserted, progress,
                    [this, progress](const QModelIndex&, int first, int) {
                        // Takes one text per signal, the row at first, so it counts on rows being
                        // added one at a time.
                        lines_ << progress->list()->item(first)->text();
                        if (onLine_)
                            onLine_(lines_.back());
                    });
        }
    }

    std::string notebookStatus() const { return notebook()->statusMessage(); }

    // Tests for the key alone; what value it holds does not matter.
    bool markerPresent(const char* key) const {
        return context_->frame.profile->querySize("OrvelPM", key).has_value();
    }

private slots:
    // Started once for the whole class and not per test, so what one test writes to the exchange
    // may meet the next.
    void initTestCase() { startSimulator(); }

    // A fresh directory per test keeps markers and menu settings of one test from reaching
    // another.
    void init() { dir_ = std::make_unique<test::TempDir>("exchangepage"); }

    void cleanup() {
        // Comes first: the callback may hold references to locals of the test that has just ended,
        // and closing could still bring lines. The directory is removed once the window has
        // closed, as an open one may still use its files.
        onLine_ = nullptr;
        if (closeWhenIdle())
            dir_.reset();
    }

    void readConfigurationShowsProgressAndPages() {
        test::ScriptedDialogs dialogs;
        open();
        // A page id of 0 means the page is not in the notebook; the read below has to put the
        // configuration pages in.
        QCOMPARE(context_->pageIds[PAGE_OPERATING_MODE], 0u);
        const QString shots = screenshotDir();
        // A failing QVERIFY or QCOMPARE leaves just this lambda: the failure is recorded, but the
        // transfer runs on.
        onLine_ = [this, shots](const QString& line) {
            if (line == QStringLiteral("Rufnummernzuordnung")) {
                QVERIFY(!exchangePage()->button(TAG_READ_CONFIGURATION)->isEnabled());
                ProgressDialog* progress = exchangePage()->progressDialog();
                QCOMPARE(progress->windowTitle(), QStringLiteral("Konfiguration lesen"));
                progress->grab().save(shots + QStringLiteral("/progress_dialog.png"));
            }
        };
        transfer(TAG_READ_CONFIGURATION);
        QCOMPARE(lines_, (QStringList{"Port geöffnet", "Verbindung hergestellt", "Anlagentyp",
                                      "MSN-Zuordnung 1", "Anschlußart 2", "MSN-Zuordnung 2",
                                      "Anschlußart 3", "MSN-Zuordnung 3", "Rufnummernzuordnung",
                                      "Berechtigung", "Verteilung", "Zeichengabe", "Steuerkontakte",
                                      "Gebühren", "Verbindung beendet", "Port geschlossen"}));
        QVERIFY(dialogs.texts().empty());
        QCOMPARE(context_->configuration.source(), DataSet::kSourceExchange);
        QCOMPARE(notebookStatus(), std::string("Konfiguration gelesen"));
        // The version text was read first and told the family.
        QCOMPARE(context_->family(), ExchangeFamily::Vizivuv);
        QVERIFY(context_->pageIds[PAGE_OPERATING_MODE] != 0);
        QVERIFY(context_->pageIds[PAGE_PORT_A1 + 2] != 0);
        QVERIFY(exchangePage()->button(TAG_READ_CONFIGURATION)->isEnabled());
        QVERIFY(exchangePage()->button(TAG_WRITE_CONFIGURATION)->isEnabled());
        // Speed-dial data has not been read, so there is nothing to write and its button stays
        // off.
        QVERIFY(!exchangePage()->button(TAG_WRITE_SPEED_DIAL)->isEnabled());

        auto state = sim_->state(dir_->file("read.state"));
        const Bytes& cfg = context_->configuration.content;
        QCOMPARE(part(cfg, 1208, 100), state["a.number-plan"]);
        QCOMPARE(part(cfg, 37, 195), state["a.port 0"]);

        frame_->resize(760, 520);
        notebook()->turnToPage(context_->pageIds[PAGE_EXCHANGE]);
        RyFrameSnapshot(frame_).save(shots + QStringLiteral("/exchange_page.png"));
    }

    void speedDialAndSubscribersTellTheirResult() {
        test::ScriptedDialogs dialogs;
        open();
        // The order matters: a write button is enabled once its data is there, so each read has to
        // come before its write.
        const std::pair<std::uint32_t, const char*> transfers[] = {
            {TAG_READ_SPEED_DIAL, "Kurzwahl gelesen"},
            {TAG_WRITE_SPEED_DIAL, "Kurzwahl geschrieben"},
            {TAG_READ_SUBSCRIBERS, "Teilnehmerdaten gelesen"},
            {TAG_WRITE_SUBSCRIBERS, "Teilnehmerdaten geschrieben"},
        };
        for (const auto& [tag, text] : transfers) {
            transfer(tag);
            QCOMPARE(notebookStatus(), std::string(text));
        }
        QVERIFY(dialogs.texts().empty());
    }

    void cancelDuringReadLeavesTheConfigurationAsItWas() {
        test::ScriptedDialogs dialogs;
        open();
        const Bytes before = context_->configuration.content;
        QString titleAfterCancel;
        // The title is read right after the click, inside the callback, because the dialog may be
        // gone when transfer returns. It changes at once, while the job stops before its next
        // block: Verteilung, which follows Berechtigung, does not appear.
        onLine_ = [this, &titleAfterCancel](const QString& line) {
            if (line == QStringLiteral("Berechtigung")) {
                exchangePage()->progressDialog()->cancelButton()->click();
                titleAfterCancel = exchangePage()->progressDialog()->windowTitle();
            }
        };
        transfer(TAG_READ_CONFIGURATION);
        QCOMPARE(titleAfterCancel, QStringLiteral("Übertragung wird abgebrochen"));
        QVERIFY(!lines_.contains(QStringLiteral("Verteilung")));
        QVERIFY(dialogs.texts().empty());
        QCOMPARE(notebookStatus(), std::string());
        QCOMPARE(context_->configuration.source(), DataSet::kSourceNone);
        QCOMPARE(context_->linkState.load(), 0u);
        // The number plan had arrived, but only in the read's own image.
        QCOMPARE(context_->configuration.content, before);
        QVERIFY(context_->pageIds[PAGE_OPERATING_MODE] == 0);
    }

    void writeAsksAboutAResetOnlyAfterAChange() {
        test::ScriptedDialogs dialogs;
        open();
        transfer(TAG_READ_CONFIGURATION);
        transfer(TAG_WRITE_CONFIGURATION);
        QVERIFY(dialogs.texts().empty());
        QCOMPARE(notebookStatus(), std::string("Konfiguration geschrieben"));
        QVERIFY(lines_.contains(QStringLiteral("Betriebsart 1")));
        QVERIFY(!markerPresent("WriteCfg"));

        // Another line type on port 1: the question, and Abbruch sends nothing.
        context_->configuration.content[37] ^= 0x10;
        // Byte 37 is the first of port 1's record. The XOR flips one bit, so the image differs
        // from the last written data whatever the byte was.
        dialogs.answer({MBID_CANCEL});
        // Clicks the button itself: with the question declined no transfer begins, and none has to
        // be waited for.
        exchangePage()->button(TAG_WRITE_CONFIGURATION)->click();
        QCOMPARE(dialogs.texts(), std::vector<std::string>{std::string(kResetQuestion)});
        QCOMPARE(dialogs.boxes()[0].title, std::string(kResetQuestionTitle));
        QVERIFY(!exchangePage()->progressDialog());
        QVERIFY(!markerPresent("WriteCfg"));
        QCOMPARE(context_->configuration.flags & DataSet::kWriteRunning, 0);
        QVERIFY(exchangePage()->button(TAG_WRITE_CONFIGURATION)->isEnabled());
    }

    void cancelledWriteWarnsAtTheNextStart() {
        {
            // The scope ends these scripted dialogs before the second set is made. The directory
            // stays, so the reopened window finds the marker in the profile.
            test::ScriptedDialogs dialogs;
            open();
            transfer(TAG_READ_CONFIGURATION);
            onLine_ = [this](const QString& line) {
                if (line == QStringLiteral("Betriebsart 2"))
                    exchangePage()->progressDialog()->cancelButton()->click();
            };
            transfer(TAG_WRITE_CONFIGURATION);
            QVERIFY(!lines_.contains(QStringLiteral("Betriebsart 3")));
            QVERIFY(markerPresent("WriteCfg"));
            close();
        }
        test::ScriptedDialogs dialogs;
        // Queued before open, because the warning appears while the window starts.
        dialogs.answer({MBID_NO});
        open();
        QCOMPARE(dialogs.boxes().size(), std::size_t{1});
        QCOMPARE(dialogs.boxes()[0].title, std::string("Übertragungsfehler"));
        QVERIFY(dialogs.texts()[0].find("daß die Konfiguration in der Anlage fehlerhaft sind") !=
                std::string::npos);
        QVERIFY2(!exchangePage()->progressDialog(), "No starts nothing");
        // Declining settles nothing: the flag stays, as the exchange may still hold a half-written
        // configuration.
        QVERIFY(context_->configuration.flags & DataSet::kWriteMarker);
    }

    void portThatCannotBeOpenedIsReportedOncePerRead() {
        test::ScriptedDialogs dialogs;
        open();
        // The family is not known yet: the version text is read before the transfer.
        QCOMPARE(context_->family(), ExchangeFamily::Unknown);
        // The variable tells which device stands for COM1. It is put back right after the wait,
        // ahead of the checks, since a failing QCOMPARE would return and leave the later tests
        // with the wrong device.
        qputenv("ORVEL_COM1", "/nonexistent/tty");
        press(TAG_READ_CONFIGURATION);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), kTransferMs);
        qputenv("ORVEL_COM1", QByteArray::fromStdString(sim_->config()));
        const auto texts = dialogs.texts();
        // The version read and the transfer both need the port. The first failure ends the whole
        // action, so one box appears and not two.
        QCOMPARE(texts.size(), std::size_t{1});
        QVERIFY(texts[0].find("'open'") != std::string::npos);
        QCOMPARE(context_->configuration.source(), DataSet::kSourceNone);
        QVERIFY(exchangePage()->button(TAG_READ_CONFIGURATION)->isEnabled());

        // With the line back the same button reads as usual.
        transfer(TAG_READ_CONFIGURATION);
        QCOMPARE(context_->configuration.source(), DataSet::kSourceExchange);
        QCOMPARE(dialogs.texts().size(), std::size_t{1});
    }

    void safeWritesBackUpBeforeAndCheckAfter() {
        test::ScriptedDialogs dialogs;
        open();
        QMenu* menu = exchangePage()->safeWriteMenu();
        QCOMPARE(RyMenuItem(menu, CMD_BACKUP_BEFORE_WRITE)->text(),
                 QStringLiteral("vor dem Schreiben sichern"));
        QCOMPARE(RyMenuItem(menu, CMD_VERIFY_AFTER_WRITE)->text(),
                 QStringLiteral("nach dem Schreiben prüfen"));
        // Both safeguards are off in a new profile, so the two menu commands below switch them on.
        QCOMPARE(exchangePage()->safeWrites(), SafeWriteSettings{});
        exchangePage()->menuCommand(CMD_BACKUP_BEFORE_WRITE);
        exchangePage()->menuCommand(CMD_VERIFY_AFTER_WRITE);
        // Kept in the profile: a new window has them on.
        close();
        open();
        QCOMPARE(exchangePage()->safeWrites(), (SafeWriteSettings{true, true}));

        transfer(TAG_READ_CONFIGURATION);
        const Bytes before = context_->configuration.content;
        // Another country code, which the exchange takes without a reset.
        const std::size_t country = ConstCfgImage::kSignalling + ConstSignallingBlock::kCountryCode;
        context_->configuration.content[country + 1] = '8';
        const Bytes edited = context_->configuration.content;
        transfer(TAG_WRITE_CONFIGURATION);
        QCOMPARE(dialogs.texts(), std::vector<std::string>{});
        QCOMPARE(notebookStatus(),
                 std::string("Geprüft: Die Anlage hält die geschriebenen Daten."));
        QCOMPARE(context_->configuration.content, edited);
        std::vector<std::filesystem::path> backups;
        for (const auto& entry : std::filesystem::directory_iterator(dir_->file("Sicherungen")))
            backups.push_back(entry.path());
        // Also guards backups[0] below. The file must hold what the exchange had ahead of the
        // write, so it is compared with before and not with edited.
        QCOMPARE(backups.size(), std::size_t{1});
        const std::string backup = dir_->read("Sicherungen/" + backups[0].filename().string());
        QVERIFY2(backups[0].filename().string().starts_with("COM1_cfg_"),
                 backups[0].filename().c_str());
        // The exchange's data before the write, with the family's header text.
        QCOMPARE(
            part(Bytes(backup.begin(), backup.end()), ConstCfgImage::kHeaderSize,
                 kCfgImageSize - ConstCfgImage::kHeaderSize),
            part(before, ConstCfgImage::kHeaderSize, kCfgImageSize - ConstCfgImage::kHeaderSize));

        // The exchange keeps another byte than it was sent: the box names the field.
        QVERIFY(sim_->command("alter 0a 40 39").starts_with("ok"));
        // 0x39 is the character 9, and it lands on the first digit of the country code: 48 is
        // sent, 98 is read back, and the check after the write reports the difference in one box.
        transfer(TAG_WRITE_CONFIGURATION);
        const auto texts = dialogs.texts();
        QCOMPARE(texts.size(), std::size_t{1});
        QVERIFY2(texts[0].find("zeichengabe.landeskennziffer: \"48\" -> \"98\"") !=
                     std::string::npos,
                 texts[0].c_str());
        // Checking must not replace the image: it still holds the 48 that was sent, not the
        // exchange's 98.
        QCOMPARE(context_->configuration.content, edited);
    }
};

// The class with Q_OBJECT sits in a source file, so its moc output has to be included here for the
// meta-object code to be compiled.
QTEST_MAIN(ExchangePageTest)
#include "tst_exchange_page.moc"
