// Every panel the program can ask for is a German panel of its own: the panels the help table
// names for windows, controls and message help ids, and the panels the program's sources name.
// The keys help lists every key the main window and its pages define.

#include "RyWinLib/RyFrame.h"
#include "RyWinLib/RyHelp.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyHelpWindow.h"
#include "RyWinLib/ui/RyNotebook.h"
#include "RyWinLib/ui/RyWindow.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramPages.h"
#include "context/AppContext.h"
#include "context/PortConfig.h"
#include "context/Settings.h"
#include "data/DataFiles.h"
#include "link/LinkPort.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <QAction>
#include <QDirIterator>
#include <QFile>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>
#include <QtTest>

#include <map>
#include <memory>

using namespace orvel;

namespace {

/// The text a reader sees in a panel.
QString plainText(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText().replace(QChar(0xA0), QLatin1Char(' ')).simplified();
}

/// The panels the help table names: the windows' extended panels and their controls' panels.
QStringList tablePanels() {
    QStringList panels;
    for (const RyHelpTableEntry& entry : RyHelpTable()) {
        panels << QString::number(entry.extendedPanel);
        for (const auto& [control, panel] : entry.items)
            panels << QString::number(panel);
    }
    panels.removeDuplicates();
    return panels;
}

/// The panel names the program's sources hand to the help: "Panel..." texts, constants whose
/// name ends in Panel, and texts given straight to ShowPageHelp or showPanel.
QSet<QString> sourcePanels() {
    const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("\"(Panel[A-Za-z0-9]+)\"")),
        QRegularExpression(QStringLiteral("\\bk\\w*Panel\\s*=\\s*\"([^\"]+)\"")),
        QRegularExpression(QStringLiteral("(?:ShowPageHelp|showPanel)\\([^;]*?\\(\"([^\"]+)\"\\)")),
    };
    QSet<QString> names;
    QDirIterator files(QStringLiteral(ORVEL_SOURCE_DIR),
                       {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpression& pattern : patterns) {
            for (auto match = pattern.globalMatch(text); match.hasNext();)
                names.insert(match.next().captured(1));
        }
    }
    return names;
}

/// A key as the keys help writes it: "Strg+Einfg", "Alt+Bild auf".
QString germanKey(QKeyCombination combination) {
    static const std::map<int, QString> names = {
        {Qt::Key_Home, QStringLiteral("Pos1")},
        {Qt::Key_End, QStringLiteral("Ende")},
        {Qt::Key_PageUp, QStringLiteral("Bild auf")},
        {Qt::Key_PageDown, QStringLiteral("Bild ab")},
        {Qt::Key_Up, QStringLiteral("Pfeil auf")},
        {Qt::Key_Down, QStringLiteral("Pfeil ab")},
        {Qt::Key_Left, QStringLiteral("Pfeil links")},
        {Qt::Key_Right, QStringLiteral("Pfeil rechts")},
        {Qt::Key_Insert, QStringLiteral("Einfg")},
        {Qt::Key_Delete, QStringLiteral("Entf")},
        {Qt::Key_Return, QStringLiteral("Eingabetaste")},
        {Qt::Key_Escape, QStringLiteral("Esc")},
    };
    QStringList parts;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("Strg");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("Umschalt");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("Alt");
    const auto named = names.find(combination.key());
    parts << (named != names.end()
                  ? named->second
                  : QKeySequence(combination.key()).toString(QKeySequence::PortableText));
    return parts.join(QLatin1Char('+'));
}

} // namespace

class HelpPanelsTest : public QObject {
    Q_OBJECT

private slots:
    void windowsAndMessagesHavePanels() {
        const auto library = RyHelpLibrary::builtIn();
        QVERIFY(library);
        // Every window, control and message help id of the table, whether or not it is shown
        // yet: a new window or message finds its panel waiting.
        const QStringList panels = tablePanels();
        QVERIFY(panels.contains(QStringLiteral("1001")) &&
                panels.contains(QStringLiteral("58001")));
        for (const QString& panel : panels)
            QVERIFY2(library->find(panel),
                     qPrintable(QStringLiteral("panel %1 is missing").arg(panel)));
        for (const char* name : {"PanelGesList", "Panel1000List", "Panel75List"})
            QVERIFY2(library->find(QString::fromLatin1(name)), name);
        QVERIFY(library->find(QString::fromLatin1(kKeysPanel)));
        QVERIFY(library->find(QString::fromLatin1(kContentsPanel)));
    }

    void panelsNamedInTheSourcesAreThere() {
        const auto library = RyHelpLibrary::builtIn();
        QVERIFY(library);
        const QSet<QString> names = sourcePanels();
        // Each way of naming a panel is seen, or the scan itself has gone wrong.
        for (const char* seen : {"PanelMain", "PanelGesList", "FaxWorks", "4001"})
            QVERIFY2(names.contains(QString::fromLatin1(seen)), seen);
        for (const QString& name : names)
            QVERIFY2(library->find(name), qPrintable(QStringLiteral("no panel '%1'").arg(name)));
    }

    void everyPanelIsGermanTextOfItsOwn() {
        const auto library = RyHelpLibrary::builtIn();
        QVERIFY(library);
        const QRegularExpression placeholder(
            QStringLiteral("\\b(TODO|FIXME|XXX|Platzhalter|Lorem|folgt|entsteht|TBD)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        QSet<QString> names;
        for (const RyHelpLibrary::Panel& panel : library->panels()) {
            const QString id = panel.names.join(QLatin1Char(' '));
            QVERIFY2(panel.html.contains(QStringLiteral("<html lang=\"de\">")), qPrintable(id));
            QVERIFY2(!panel.title.isEmpty(), qPrintable(id));
            const QString text = plainText(panel.html);
            // A panel with a place for the program's own text is filled when it is shown.
            const bool built =
                panel.html.contains(QRegularExpression(QStringLiteral("<!--\\s*ddf")));
            QVERIFY2(built || text.size() >= 80, qPrintable(id + QStringLiteral(": ") + text));
            QVERIFY2(!placeholder.match(text).hasMatch(),
                     qPrintable(id + QStringLiteral(": ") + text));
            // A name that two panels answer to shows only the first of them.
            for (const QString& name : panel.names) {
                QVERIFY2(!names.contains(name), qPrintable(QStringLiteral("%1 twice").arg(name)));
                names.insert(name);
            }
        }
    }

    void keysHelpListsTheKeysTheProgramDefines() {
        RyQtWindowSystem windows;
        test::ScriptedDialogs dialogs;
        test::TempDir dir("helpkeys");
        for (int n = 1; n <= 9; ++n)
            qputenv(QStringLiteral("ORVEL_COM%1").arg(n).toLatin1(), "/nonexistent/tty");
        AppContext context;
        OpenSettingsProfile(context, dir.file("Orvel.ini"));
        context.frame.profile->writeData("OrvelPM", "Com", DefaultPortConfig(0, 2).bytes);
        context.frame.profile->writeData("OrvelPM", "ComG", DefaultPortConfig(1, 3).bytes);
        // Every data set, so that every page is there.
        NewConfiguration(context.configuration);
        NewSpeedDial(context.speedDial);
        NewSubscriberData(context.subscribers, context.configuration, true);
        RegisterProgramPages(context);
        std::unique_ptr<RyFrameWindow> frame(
            CreateMainWindow(context, RyCreateContext(context.frame, context)));
        QVERIFY(frame);
        RyNotebook* notebook = RyFindNotebook(frame->centralWidget());
        QVERIFY(notebook);
        for (const std::uint32_t page : notebook->pageIds()) {
            notebook->turnToPage(page);
            QCoreApplication::processEvents();
        }

        QStringList keys;
        for (QAction* action : frame->findChildren<QAction*>()) {
            for (const QKeySequence& sequence : action->shortcuts()) {
                if (!sequence.isEmpty())
                    keys << germanKey(sequence[0]);
            }
        }
        for (QAction* menu : frame->menuBar()->actions()) {
            const QKeySequence mnemonic = QKeySequence::mnemonic(menu->text());
            if (!mnemonic.isEmpty())
                keys << germanKey(mnemonic[0]);
        }
        keys.removeDuplicates();
        // The frame's, the notebook's, the help menu's and the speed-dial page's keys at least.
        for (const char* expected : {"Alt+F4", "Alt+Pos1", "F1", "Strg+V", "Alt+S"})
            QVERIFY2(keys.contains(QString::fromLatin1(expected)), expected);

        const RyHelpLibrary::Panel* panel =
            RyHelpLibrary::builtIn()->find(QString::fromLatin1(kKeysPanel));
        QVERIFY(panel);
        const QString listed = plainText(panel->html);
        for (const QString& key : keys)
            QVERIFY2(listed.contains(key), qPrintable(QStringLiteral("%1 is not listed").arg(key)));
    }
};

QTEST_MAIN(HelpPanelsTest)
#include "tst_help_panels.moc"
