#include "pages/ui/MainPage.h"

#include "RyWinLib/ui/RySecWindow.h"
#include "pages/PageTable.h"

#include <QPainter>

namespace orvel {

MainPage* AsMainPage(QWidget* dialog) {
    return dynamic_cast<MainPage*>(dialog);
}

PlaceholderPage::PlaceholderPage(int dialogId, const MainPageData* pageData)
    : dialogId_(dialogId)
    , pageIndex_(pageData ? static_cast<int>(pageData->index) : -1) {
    resize(kPlaceholderWidth, kPlaceholderHeight);
}

void PlaceholderPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Dialog %1").arg(dialogId_));
}

void RegisterPageDialogs() {
    RyResourceModule& resources = RyResourceModule::program();
    for (std::size_t index = 0; index < kPageCount; ++index) {
        const int dialogId = PageTableSlot(index).dialogId;
        if (dialogId == 0)
            continue;
        // Templates already registered stay. Pages sharing a dialog id share one factory;
        // createParams tells them apart.
        resources.addDialogIfAbsent(dialogId, [dialogId](void* createParams) -> QWidget* {
            return new PlaceholderPage(dialogId, static_cast<const MainPageData*>(createParams));
        });
    }
}

} // namespace orvel
