// The built-in help panels answer the help table for everything the program shows so far: the
// main window and product box, the pages that exist, and every message help id in use.

#include "RyWinLib/RyHelp.h"
#include "RyWinLib/ui/RyHelpWindow.h"

#include <QtTest>

using namespace orvel;

class HelpPanelsTest : public QObject {
    Q_OBJECT

private slots:
    void windowsAndMessagesHavePanels() {
        const auto library = RyHelpLibrary::builtIn();
        QVERIFY(library);
        std::vector<std::uint32_t> panels;
        for (const std::uint32_t window : {1u, 2800u, 1400u, 1500u, 500u, 600u, 400u, 2700u, 2900u})
            panels.push_back(RyHelpPanelFor(window, window).value_or(0));
        for (std::uint32_t helpId = 3000; helpId <= 5300; helpId += 100) {
            // Message help ids that nothing shows yet have no panel.
            if (helpId == 3100 || helpId == 4200)
                continue;
            panels.push_back(RyMessageHelpPanel(helpId).value_or(0));
        }
        panels.push_back(RyMessageHelpPanel(5400).value_or(0));
        for (const std::uint32_t panel : panels)
            QVERIFY2(library->find(QString::number(panel)),
                     qPrintable(QStringLiteral("panel %1 is missing").arg(panel)));
        for (const char* name : {"PanelGesList", "Panel1000List", "Panel75List"})
            QVERIFY2(library->find(QString::fromLatin1(name)), name);
        QVERIFY(library->find(QString::fromLatin1(kKeysPanel)));
        QVERIFY(library->find(QString::fromLatin1(kContentsPanel)));
    }
};

QTEST_GUILESS_MAIN(HelpPanelsTest)
#include "tst_help_panels.moc"
