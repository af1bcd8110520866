// The file page in the real main window: save, change, reload; new data sets; subscriber data
// that need a configuration first.

#include "RyWinLib/RyFrame.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyNotebook.h"
#include "RyWinLib/ui/RyWindow.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramPages.h"
#include "context/AppContext.h"
#include "context/Settings.h"
#include "data/DataFiles.h"
#include "data/ui/FilePage.h"
#include "data/ui/SubscriberSourceDialog.h"
#include "link/LinkPort.h"
#include "pages/DataPages.h"
#include "pages/PageTable.h"
#include "pages/ui/MainPage.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>

using namespace orvel;

// Drives the file page inside the real main window and checks the data sets in the context, the
// entry texts, the page table and the status line after each step. Each test gets a temporary
// folder from init(), builds context and window with open(), and presses buttons by their ids.
// Boxes and file dialogs are answered by a ScriptedDialogs object, whose answers are queued before
// the press that needs them. The subscriber source dialog is a real one and is answered by a timer
// instead. cleanup() then takes everything down in the reverse order.
class FilePageTest : public QObject {
    Q_OBJECT

private:
    // Made once for the whole run and declared first, so it is destroyed after every other member.
    std::unique_ptr<RyQtWindowSystem> windows_;
    std::unique_ptr<test::TempDir> dir_;
    // Taken when the test object is built, before a test can change the current folder.
    const std::filesystem::path startDir_ = std::filesystem::current_path();
    std::unique_ptr<AppContext> context_;
    // An owning raw pointer: cleanup() deletes it, and it stays null when a test never got as far
    // as open().
    RyFrameWindow* frame_ = nullptr;

    /// The main window; prepare sets up the context as the command line would.
    FilePage* open(const std::function<void(AppContext&)>& prepare = {}) {
        // prepare runs before the window exists, because files named in the context are loaded
        // while the window is being created.
        context_ = std::make_unique<AppContext>();
        if (prepare)
            prepare(*context_);
        // The profile lies in the test's own folder, so settings neither come from an earlier test
        // nor reach a later one.
        OpenSettingsProfile(*context_, dir_->file("Orvel.ini"));
        context_->frame.profile->writeData("OrvelPM", "Com", DefaultPortConfig(0, 1).bytes);
        context_->frame.profile->writeData("OrvelPM", "ComG", DefaultPortConfig(1, 2).bytes);
        RegisterProgramPages(*context_);
        // The pages are registered before this call, and context_->notebook is read after it,
        // since the notebook belongs to the new window.
        frame_ = CreateMainWindow(*context_, RyCreateContext(context_->frame, *context_));
        auto* notebook = qobject_cast<RyNotebook*>(RyWidget(context_->notebook));
        // qobject_cast gives null for a missing page or one of another class, hence the
        // QVERIFY(page) in the tests.
        return qobject_cast<FilePage*>(RyFindPageDialog(notebook, DLG_FILES));
    }

    // click() on a disabled button does nothing, so the check turns a silent miss into a failure.
    // QVERIFY returns from this helper only: the failure is recorded, but the calling test runs
    // on.
    void press(FilePage* page, int id) {
        QPushButton* button = page->button(id);
        QVERIFY(button && button->isEnabled());
        button->click();
    }

    /// Answers the next "VIZIVUV - Teilnehmerdaten laden" with the button of source.
    void answerSourceDialog(ConfigurationSource source, QString* title) {
        // The zero timer fires in the event loop that the modal dialog runs, so this has to be
        // armed before the press that opens the dialog. title must stay alive until then.
        QTimer::singleShot(0, this, [source, title] {
            auto* dialog = qobject_cast<SubscriberSourceDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            *title = dialog->windowTitle();
            // The title is read before the click, which may close the dialog.
            dialog->button(source)->click();
        });
    }

private slots:
    void initTestCase() {
        windows_ = std::make_unique<RyQtWindowSystem>();
        qunsetenv("ORVEL_LOGO_TIME");
        qputenv("ORVEL_COM1", "/nonexistent/tty");
    }
    void init() { dir_ = std::make_unique<test::TempDir>("filepage"); }
    void cleanup() {
        // Choosing a file makes its folder the current one; the next test starts where all do.
        std::filesystem::current_path(startDir_);
        // The window goes first because it was created with a reference to the context. The folder
        // goes last, as the profile file lies in it.
        delete frame_;
        frame_ = nullptr;
        context_.reset();
        dir_.reset();
    }

    void saveChangeReload() {
        test::ScriptedDialogs dialogs;
        FilePage* page = open();
        QVERIFY(page);
        QVERIFY2(!page->button(1415)->isEnabled(), "nothing to save yet");
        // Creating a configuration puts the pattern "*.cfg" in the entry, as there is no file name
        // yet, and adds the operating mode page.
        press(page, 1410);
        QCOMPARE(page->entry(DataSetKind::Configuration)->text(), QStringLiteral("*.cfg"));
        QVERIFY(context_->pageIds[PAGE_OPERATING_MODE] != 0);

        const std::string file = dir_->file("anlage.cfg");
        QLineEdit* entry = page->entry(DataSetKind::Configuration);
        // Typed keys are inserted at the cursor, so without clearing, the path would be mixed with
        // "*.cfg".
        entry->clear();
        QTest::keyClicks(entry, QString::fromStdString(file));
        // Typing alone carries the name into the data set; no Enter or change of focus is needed.
        QCOMPARE(context_->configuration.fileName, file);
        press(page, 1415);
        QCOMPARE(std::filesystem::file_size(file), std::uintmax_t{2135});
        QVERIFY(dialogs.texts().empty());

        // The byte is changed behind the page's back. The test needs the saved value to differ
        // from 4, or there would be no change to ask about.
        const std::uint8_t saved = context_->configuration.content[1307];
        context_->configuration.content[1307] = 4;
        // "No" declines saving, so the reload goes on and the old byte comes back from the file.
        dialogs.answer({MBID_NO});
        press(page, 1416);
        QCOMPARE(dialogs.texts(),
                 std::vector<std::string>{"Die Konfiguration wurde verändert.\nSoll die "
                                          "Konfiguration nun in eine Datei gespeichert werden?"});
        QCOMPARE(context_->configuration.content[1307], saved);
        QCOMPARE(context_->configuration.source(), DataSet::kSourceFile);

        frame_->resize(760, 520);
        const QString shots =
            QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        // The picture is not compared with anything. It goes beside the test program, not into the
        // temporary folder, so it outlives cleanup().
        QDir().mkpath(shots);
        RyFrameSnapshot(frame_).save(shots + QStringLiteral("/file_page.png"));
    }

    // row is an index into kFileRows, and name is the word the status messages begin with: row 2
    // expects "Teilnehmerdaten gespeichert unter " followed by the full path of t.tln.
    void saveAndReloadTellTheirResultInTheStatusLine_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::newRow("configuration")
            << 0 << QStringLiteral("a.cfg") << QStringLiteral("Konfiguration");
        QTest::newRow("speed dial") << 1 << QStringLiteral("k.kwz") << QStringLiteral("Kurzwahl");
        QTest::newRow("subscribers")
            << 2 << QStringLiteral("t.tln") << QStringLiteral("Teilnehmerdaten");
    }

    void saveAndReloadTellTheirResultInTheStatusLine() {
        QFETCH(int, row);
        QFETCH(QString, file);
        QFETCH(QString, name);
        const FileRow& buttons = kFileRows[static_cast<std::size_t>(row)];
        test::ScriptedDialogs dialogs;
        // With a configuration already there, creating subscriber data does not open the source
        // dialog. It also means that the configuration row needs no create press below.
        FilePage* page = open([](AppContext& context) { NewConfiguration(context.configuration); });
        auto* notebook = qobject_cast<RyNotebook*>(RyWidget(context_->notebook));
        QVERIFY(RyTurnToDialog(notebook, DLG_FILES));
        if (buttons.kind != DataSetKind::Configuration)
            press(page, buttons.create);
        // An empty line here proves that the later text comes from the save.
        QCOMPARE(notebook->statusMessage(), std::string());

        const std::string path = dir_->file(file.toStdString());
        QLineEdit* entry = page->entry(buttons.kind);
        entry->clear();
        QTest::keyClicks(entry, QString::fromStdString(path));
        press(page, buttons.save);
        QCOMPARE(QString::fromStdString(notebook->statusMessage()),
                 name + QStringLiteral(" gespeichert unter ") + QString::fromStdString(path));

        // Nothing has changed since the save, so the reload asks no question, as the empty list of
        // box texts shows.
        press(page, buttons.reload);
        QCOMPARE(QString::fromStdString(notebook->statusMessage()),
                 name + QStringLiteral(" geladen aus ") + QString::fromStdString(path));
        QVERIFY(dialogs.texts().empty());

        // A reload that cannot read the file says so in its box, not in the status line.
        std::filesystem::remove(path);
        // The line still holds the "geladen aus" text of the good reload; unless it is emptied,
        // the check below could not tell old from new.
        notebook->showStatusMessage({});
        dialogs.answer({MBID_CANCEL});
        press(page, buttons.reload);
        QCOMPARE(notebook->statusMessage(), std::string());

        // The result belongs to the page it was shown on.
        notebook->showStatusMessage("x");
        QVERIFY(RyTurnToDialog(notebook, DLG_EXCHANGE));
        QCOMPARE(notebook->statusMessage(), std::string());
        // With the message gone, the line shows the text of the page now on top.
        QCOMPARE(notebook->statusText(notebook->topPage()),
                 std::string("Anlage auslesen/schreiben"));
    }

    void searchAndDropSetTheName() {
        test::ScriptedDialogs dialogs;
        // An empty file will do, because this test looks at names and not at contents.
        const std::string chosen = dir_->write("gewaehlt.kwz", "");
        dialogs.chooseFile(chosen);
        FilePage* page = open();
        QVERIFY(page);
        press(page, 1405); // "Suchen..." of the speed dial
        QCOMPARE(dialogs.fileDialogs().size(), std::size_t{1});
        QCOMPARE(dialogs.fileDialogs()[0].title, std::string("Datei auswählen"));
        QCOMPARE(context_->speedDial.fileName, chosen);
        QCOMPARE(page->entry(DataSetKind::SpeedDial)->text(), QString::fromStdString(chosen));
        // The chosen file's folder becomes the current one.
        QCOMPARE(std::filesystem::current_path(), dir_->path());

        // A file dropped on an entry takes its place as if it were typed.
        const std::string dropped = dir_->write("gezogen.tln", "");
        RyEntryField* entry = page->entry(DataSetKind::Subscribers);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped))});
        // Straight to the field's drop: outside a real drag Qt delivers no drop event.
        QVERIFY(entry->dropFiles(&data));
        QCOMPARE(context_->subscribers.fileName, dropped);
        // The drop reached the subscriber data alone; the configuration still has no name.
        QCOMPARE(context_->configuration.fileName, std::string());

        // A path longer than a file name may be is refused whole with a beep: cut short, it
        // would name another file.
        const std::string tooLong =
            dir_->path().string() + "/" + std::string(120, 'a') + "/" + std::string(150, 'b');
        // The two parts add 1 + 120 + 1 + 150 = 272 characters to the folder's path, while each
        // part stays below 255, so it is the whole path that is too long.
        QMimeData longData;
        longData.setUrls({QUrl::fromLocalFile(QString::fromStdString(tooLong))});
        QVERIFY(!entry->dropFiles(&longData));
        QCOMPARE(context_->subscribers.fileName, dropped);
        QCOMPARE(entry->text(), QString::fromStdString(dropped));
        // One beep in all, so the accepted drop before it made none.
        QCOMPARE(dialogs.beeps().size(), std::size_t{1});
    }

    void newSubscriberDataAsksForAConfiguration() {
        test::ScriptedDialogs dialogs;
        FilePage* page = open();
        QString title;
        // Armed first, because press() does not return until the dialog has been answered.
        answerSourceDialog(ConfigurationSource::Create, &title);
        press(page, 1414);
        QCOMPARE(title, QStringLiteral("VIZIVUV - Teilnehmerdaten laden"));
        // One answer creates both data sets: the configuration the subscriber data depend on, then
        // the subscriber data asked for, each with its pattern and page.
        QCOMPARE(context_->configuration.source(), DataSet::kSourceNew);
        QCOMPARE(context_->subscribers.source(), DataSet::kSourceNew);
        QCOMPARE(page->entry(DataSetKind::Subscribers)->text(), QStringLiteral("*.Tln"));
        QCOMPARE(page->entry(DataSetKind::Configuration)->text(), QStringLiteral("*.cfg"));
        QVERIFY(context_->pageIds[PAGE_SUBSCRIBERS] != 0);
        QVERIFY(context_->pageIds[PAGE_OPERATING_MODE] != 0);
    }

    void commandLineFilesAreLoadedAtCreation() {
        test::ScriptedDialogs dialogs;
        const std::string file = dir_->write("k.kwz", std::string(13060, '\0'));
        FilePage* page = open([&file](AppContext& context) {
            // Name and start flag are set together, as a command line would leave them, before the
            // window is built.
            context.speedDial.fileName = file;
            context.startFlags.set(SF_LOAD_SPEED_DIAL);
        });
        QVERIFY(page);
        QCOMPARE(context_->speedDial.source(), DataSet::kSourceFile);
        // The data are there as soon as open() returns, but the page may follow later, so this
        // check keeps processing events until it holds or times out.
        QTRY_VERIFY(context_->pageIds[PAGE_SPEED_DIAL] != 0);
    }
};

// The include below brings in the meta-object code, needed here because the Q_OBJECT class is
// defined in a source file. Qt finds the test slots through it.
QTEST_MAIN(FilePageTest)
#include "tst_file_page.moc"
