#include "pages/ui/ConfigPage.h"

#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "context/AppContext.h"
#include "pages/ui/PageHelpers.h"

#include <QTimer>

namespace orvel {

ConfigPage::ConfigPage(AppContext& context, int dialogId, PageImage image,
                       bool dependsOnSubscribers)
    : context_(context)
    , image_(image)
    , dependsOnSubscribers_(dependsOnSubscribers) {
    RySetWindowId(this, dialogId);
    // A page made while a transfer runs is disabled from the start, not from the transfer's end.
    updateEnabling();
    // The controls show nothing of the image until the first fill.
    RyDlgHoldInit(this, true);
}

bool ConfigPage::initialising() const {
    return RyDlgInitialising(this);
}

bool ConfigPage::busy() const {
    return PageImageBusy(context_, image_, dependsOnSubscribers_);
}

std::span<std::uint8_t> ConfigPage::image() const {
    DataSet* dataSet = PageDataSet(context_, image_);
    return dataSet ? std::span<std::uint8_t>(dataSet->content) : std::span<std::uint8_t>();
}

bool ConfigPage::changed() const {
    const std::vector<std::uint8_t> shown = shownBytes();
    return snapshot_.differs(shown);
}

void ConfigPage::takeSnapshot() {
    const std::vector<std::uint8_t> shown = shownBytes();
    snapshot_.take(shown);
}

std::uint32_t ConfigPage::imageGeneration() const {
    const DataSet* dataSet = PageDataSet(context_, image_);
    return dataSet ? dataSet->generation : 0;
}

void ConfigPage::refresh() {
    updateEnabling();
    // A worker writes the image now; the refresh after its end catches up.
    if (busy())
        return;
    // An edit made here and a read that brings back exactly the bytes shown before the edit
    // compare equal; the replacement still has to reach the controls.
    if (!changed() && imageGeneration() == filledGeneration_)
        return;
    filledGeneration_ = imageGeneration();
    takeSnapshot();
    RyDlgHoldInit(this, true);
    fill();
    ++fills_;
    updateControls();
    RyDlgHoldInit(this, false);
}

void ConfigPage::updateEnabling() {
    const bool isBusy = busy();
    setEnabled(!isBusy);
    if (isBusy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void ConfigPage::layoutChanged() {
    // The rebuild may delete this very page, so it runs after the click that caused it; it is
    // bound to the page's window, which outlives the pages it holds.
    AppContext* context = &context_;
    QTimer::singleShot(0, window(), [context] {
        if (PageSetView* pageSet = context->linkWindows.pageSet.load())
            pageSet->rebuildPageSet(false);
    });
}

bool ConfigPage::event(QEvent* event) {
    return HandlePageHelpKey(this, event) || QWidget::event(event);
}

} // namespace orvel
