#include "app/ui/MainWindow.h"

#include "RyWinLib/RyHelp.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyHelpWindow.h"
#include "app/AppContext.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace orvel {
namespace {

constexpr int kMainFrameId = 1;
constexpr std::uint32_t kMainIconId = 1;
constexpr std::uint32_t kShowHelpFailures = RY_HELP_SHOW_FAILURES;
/// Sizing at the first start may push a frame larger than the screen past both edges.
constexpr std::uint32_t kSplitOverhang = 1;

} // namespace

MainClient::MainClient(RyFrameWindow& frame)
    : frame_(frame) {
    setObjectName(QStringLiteral("MainClient"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    addHelpMenu();
}

void MainClient::addHelpMenu() {
    QMenu* menu = frame_.menuBar()->addMenu(QStringLiteral("&Hilfe"));
    struct Item {
        const char* text;
        QKeySequence key;
        std::function<void(RyHelpInstance&)> show;
    };
    const Item items[] = {
        {"&Allgemeine Hilfe", QKeySequence(Qt::Key_F1),
         [](RyHelpInstance& help) { help.showPanel(QStringLiteral("PanelMain")); }},
        {"Hilfe&index", {}, [](RyHelpInstance& help) { help.showIndex(); }},
        {"Hilfein&halt", {}, [](RyHelpInstance& help) { help.showContents(); }},
        {"Hilfe für &Tasten", {}, [](RyHelpInstance& help) { help.showKeysHelp(); }},
    };
    for (const Item& item : items) {
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setShortcut(item.key);
        action->setEnabled(frame_.helpInstance() != nullptr);
        connect(action, &QAction::triggered, this, [this, show = item.show] {
            if (RyHelpInstance* help = frame_.helpInstance())
                show(*help);
        });
    }
}

void MainClient::noPosition(std::uint32_t) {
    RySizeFrameToClient(&frame_, kMainClientWidth, kMainClientHeight, kSplitOverhang);
}

RyFrameWindow* CreateMainWindow(AppContext& context, RyFrameContext* frameContext) {
    RyMainFrameParams params;
    params.frameFlags = FCF_TASKLIST;
    params.client = [](RyFrameWindow& frame) -> QWidget* { return new MainClient(frame); };
    params.title = kMainTitle;
    params.frameId = kMainFrameId;
    params.iconId = kMainIconId;
    params.helpFile = context.frame.helpFile;
    params.helpTable = kHelpTableId;
    params.helpFlags = kShowHelpFailures;
    params.context = frameContext;
    RyFrameWindow* frame = RyCreateMainFrame(params);
    if (frame)
        context.mainWindow = RyRef(frame);
    return frame;
}

} // namespace orvel
