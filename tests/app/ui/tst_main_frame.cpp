/*
 * Builds the main frame with CreateMainWindow over an AppContext and checks what a user meets
 * there: title, menus, help texts, closing and the stored window position. ScriptedDialogs stands
 * in for message boxes and keeps their texts, so a box that nobody expected fails a check instead
 * of blocking the run. The profile lies in a temporary directory, and the first test opens a
 * second frame on the same context to see that the position comes back.
 */
#include "RyWinLib/RyFrame.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyHelpWindow.h"
#include "RyWinLib/ui/RyNotebook.h"
#include "RyWinLib/ui/RyWindow.h"
#include "app/ui/MainWindow.h"
#include "context/AppContext.h"
#include "context/Settings.h"
#include "platform/Process.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace orvel;

namespace {

// Searches one level below the menu bar and compares the whole text, ampersands included. Each bar
// entry must have a menu, because menu() is dereferenced unchecked. The result is null when no
// text matches.
QAction* menuAction(QMenuBar* bar, const QString& text) {
    for (QAction* menu : bar->actions()) {
        for (QAction* action : menu->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

} // namespace

class MainFrameTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<RyQtWindowSystem> windows_;

private slots:
    void initTestCase() {
        windows_ = std::make_unique<RyQtWindowSystem>();
        // The first start looks for a serial port; none is to be found here.
        for (int n = 1; n <= 9; ++n)
            qputenv(QStringLiteral("ORVEL_COM%1").arg(n).toLatin1(), "/nonexistent/tty");
    }

    void mainFrameOpensClosesAndKeepsItsPosition() {
        test::ScriptedDialogs dialogs;
        test::TempDir dir("main");
        AppContext context;
        OpenSettingsProfile(context, dir.file("Orvel.ini"));
        RyFrameWindow* frame = CreateMainWindow(context, RyCreateContext(context.frame, context));
        QVERIFY(frame);

        QCOMPARE(frame->windowTitle(), QStringLiteral("Vizivuv - Konfig"));
        QVERIFY(!frame->windowIcon().isNull());
        QCOMPARE(context.mainWindow, RyRef(frame));
        QCOMPARE(RyGetContext(RyRef(frame->centralWidget()))->data<AppContext>(), &context);
        // A first start sizes the window to show the notebook's largest page.
        const RyNotebook* notebook = RyFindNotebook(frame->centralWidget());
        QVERIFY(notebook && !notebook->largestPageSize().isEmpty());
        QCOMPARE(frame->centralWidget()->size(), notebook->largestPageSize());
        QStringList menus;
        for (QAction* menu : frame->menuBar()->actions())
            menus << menu->text();
        QCOMPARE(menus, (QStringList{QStringLiteral("&System"), QStringLiteral("&Hilfe")}));

        QAction* generalHelp = menuAction(frame->menuBar(), QStringLiteral("&Allgemeine Hilfe"));
        QVERIFY(generalHelp && generalHelp->isEnabled());
        generalHelp->trigger();
        QVERIFY(frame->helpInstance()->helpWindow());
        QCOMPARE(frame->helpInstance()->helpWindow()->heading(),
                 QStringLiteral("Vizivuv - Konfig"));
        menuAction(frame->menuBar(), QStringLiteral("Hilfe für &Tasten"))->trigger();
        // The heading carries no ampersand, unlike the menu text that opened it.
        QCOMPARE(frame->helpInstance()->helpWindow()->heading(),
                 QStringLiteral("Hilfe für Tasten"));
        menuAction(frame->menuBar(), QStringLiteral("Hilfein&halt"))->trigger();
        QCOMPARE(frame->helpInstance()->helpWindow()->heading(), QStringLiteral("Hilfeinhalt"));
        frame->helpInstance()->helpWindow()->close();
        QVERIFY(!frame->helpInstance()->showPanel(QStringLiteral("PanelGibtEsNicht")));
        QCOMPARE(dialogs.texts(), std::vector<std::string>{"HMERR_PANEL_NOT_FOUND"});
        // The unknown panel has left its message in the list, which must be empty again for the
        // check after the message loop.
        dialogs.clear();

        // A picture of the frame for reviewers, beside the test executable.
        const QString shots =
            QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        const QImage image = RyFrameSnapshot(frame);
        QVERIFY(image.save(shots + QStringLiteral("/main_frame.png"), "PNG"));
        // QWidget's width() and height() leave out the window frame, so a larger picture shows
        // that border and title bar are in it.
        QVERIFY(image.width() > frame->width() && image.height() > frame->height());

        frame->move(40, 30);
        // RyMessageLoop blocks until the frame closes, so the close has to be queued beforehand;
        // the zero timer fires once the loop runs.
        QTimer::singleShot(0, frame, [frame] { frame->closeAction()->trigger(); });
        QCOMPARE(RyMessageLoop(frame), 1);
        RyDestroyMainFrame(frame);
        QVERIFY(context.frame.profile->querySize("OrvelPM", "Main.Frame"));
        QVERIFY2(dialogs.boxes().empty(),
                 dialogs.texts().empty() ? "" : dialogs.texts()[0].c_str());

        // Same context, hence the same profile: the position set by move(40, 30) must come from
        // what the first frame stored.
        RyFrameWindow* again = CreateMainWindow(context, RyCreateContext(context.frame, context));
        QCOMPARE(again->pos(), QPoint(40, 30));
        delete again;
    }

    void missingHelpFileIsReported() {
        test::ScriptedDialogs dialogs;
        AppContext context;
        context.frame.helpFile = "Fehlt.HLP";
        // Declared after the context, so the frame is destroyed first, while the context it was
        // built on still exists.
        std::unique_ptr<RyFrameWindow> frame(
            CreateMainWindow(context, RyCreateContext(context.frame, context)));
        QCOMPARE(frame->helpInstance(), nullptr);
        QVERIFY(!menuAction(frame->menuBar(), QStringLiteral("&Allgemeine Hilfe"))->isEnabled());
        // The bare name Fehlt.HLP is looked for beside the executable, and the message names that
        // full path. The frame still opens, with the help entry disabled.
        const std::string expected = "Hilfedatei '" +
                                     QDir(QCoreApplication::applicationDirPath())
                                         .filePath(QStringLiteral("Fehlt.HLP"))
                                         .toStdString() +
                                     "' nicht gefunden!";
        QCOMPARE(dialogs.texts(), std::vector<std::string>{expected});
        QCOMPARE(dialogs.boxes()[0].title, programFileName());
    }
};

QTEST_MAIN(MainFrameTest)
#include "tst_main_frame.moc"
