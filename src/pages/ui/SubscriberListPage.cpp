/*
 * Keeps a subscriber list, its flag characters and the controls beside it in step with the
 * configuration image. A refill goes through fill, which rebuilds the items with the derived
 * page's addItems, restores the selection and ends in selectionChanged, where showSelection sets
 * the controls. A change made by the user takes the other direction: forEachSelected hands the
 * selected subscribers to the page's change function and then rewrites their flags from the image.
 * makeListColumn has to run before the first fill, because fill and rewriteFlags use the list
 * without testing it.
 */
#include "pages/ui/SubscriberListPage.h"

#include "RyWinLib/ui/RyNotebook.h"
#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "context/AppContext.h"
#include "pages/ui/PageHelpers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace orvel {

SubscriberListPage::SubscriberListPage(AppContext& context, int dialogId, PageImage image,
                                       bool dependsOnSubscribers)
    : ConfigPage(context, dialogId, image, dependsOnSubscribers) {
    auto* layout = new QHBoxLayout(this);
    column_ = new QVBoxLayout;
    settings_ = new QVBoxLayout;
    layout->addLayout(column_);
    layout->addLayout(settings_, 1);
}

// Called from the derived constructor. extended_ and hint_ stay null when their texts are left
// out, so code outside this method has to test them.
void SubscriberListPage::makeListColumn(const char* listText, const char* extendedText,
                                        const char* hintText) {
    list_ = new QListWidget(this);
    RySetWindowId(list_, kSubscriberListId);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Items are as wide as their text in a fixed font, flags aligned below each other.
    QFont fixed = list_->font();
    fixed.setFamily(QStringLiteral("monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    list_->setFont(fixed);
    list_->setMinimumWidth(
        list_->fontMetrics().horizontalAdvance(QStringLiteral("A AB-Tln 11  AAWWTTR")) + 32);
    auto* label = new QLabel(PageText(listText), this);
    label->setBuddy(list_);
    column_->addWidget(label);
    column_->addWidget(list_, 1);
    connect(list_, &QListWidget::itemSelectionChanged, this, &SubscriberListPage::selectionChanged);
    if (extendedText) {
        extended_ = new QCheckBox(PageText(extendedText), this);
        RySetWindowId(extended_, kExtendedSelectionId);
        column_->addWidget(extended_);
        // clicked, unlike toggled, is not emitted when code calls setChecked, so setting the box
        // from the program does not run extendedClicked.
        connect(extended_, &QCheckBox::clicked, this, &SubscriberListPage::extendedClicked);
    }
    if (hintText) {
        hint_ = new QLabel(QString::fromUtf8(hintText), this);
        RySetWindowId(hint_, kSeveralSelectedHintId);
        // The hidden hint keeps its space; otherwise the list above would change its height
        // whenever a second subscriber is selected or deselected.
        QSizePolicy keep = hint_->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        hint_->setSizePolicy(keep);
        hint_->hide();
        column_->addWidget(hint_);
    }
}

void SubscriberListPage::addBackButton() {
    back_ = new QPushButton(PageText("~Zurück"), this);
    RySetWindowId(back_, kBackButtonId);
    back_->hide();
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(back_);
    settings_->addStretch();
    settings_->addLayout(row);
    connect(back_, &QPushButton::clicked, this, &SubscriberListPage::goBack);
}

// An image shorter than kCfgImageSize counts as none, so callers test the result before they read
// any block.
std::optional<CfgImage> SubscriberListPage::configuration() const {
    std::vector<std::uint8_t>& content = context().configuration.content;
    if (content.size() < kCfgImageSize)
        return std::nullopt;
    return CfgImage(content);
}

std::vector<std::uint8_t> SubscriberListPage::listKeyBytes() const {
    const auto cfg = configuration();
    return cfg ? SubscriberListKeyBytes(*cfg) : std::vector<std::uint8_t>{};
}

std::vector<SubscriberHandle> SubscriberListPage::selectedSubscribers() const {
    std::vector<SubscriberHandle> selected;
    for (int row = 0; list_ && row < list_->count(); ++row) {
        if (list_->item(row)->isSelected())
            selected.push_back(ItemHandle(list_->item(row)));
    }
    return selected;
}

bool SubscriberListPage::selectSubscriber(SubscriberHandle handle) {
    if (!SelectByHandle(this, handle, true))
        return false;
    selectionChanged();
    return true;
}

void SubscriberListPage::refresh() {
    ConfigPage::refresh();
    if (back_)
        back_->setVisible(context().returnPage.has_value());
}

void SubscriberListPage::addItem(SubscriberHandle handle, const std::string& prefix) {
    auto* item = new QListWidgetItem(QString::fromStdString(prefix), list_);
    SetItemHandle(item, handle);
}

std::string SubscriberListPage::flagsOf(const ConstCfgImage&, SubscriberHandle) const {
    return {};
}

// Cutting the text back to its prefix first makes the call repeatable. With a 13-character prefix
// and 7 flags, the 20 characters shrink to 13 before the new flags are appended, so old flags
// never pile up.
void SubscriberListPage::rewriteFlags(int row) {
    const auto cfg = configuration();
    QListWidgetItem* item = list_->item(row);
    if (!cfg || !item)
        return;
    const QString prefix = item->text().left(static_cast<qsizetype>(kItemPrefixLength));
    item->setText(prefix + QString::fromStdString(flagsOf(*cfg, ItemHandle(item))));
}

void SubscriberListPage::forEachSelected(
    const std::function<void(const CfgImage&, SubscriberHandle)>& change) {
    const auto cfg = configuration();
    if (!cfg || initialising())
        return;
    // The search starts behind row -1, that is at the top of the list, and a negative row ends it.
    // With nothing selected, change is not called at all.
    for (int row = NextSelected(this, -1); row >= 0; row = NextSelected(this, row)) {
        change(*cfg, ItemHandle(list_->item(row)));
        rewriteFlags(row);
    }
}

// The selection is noted as handles before the list is cleared, since row numbers may mean other
// subscribers afterwards. Without a configuration the list stays empty, but selectionChanged still
// runs so that the hint and the controls follow.
void SubscriberListPage::fill() {
    const auto cfg = configuration();
    const std::vector<SubscriberHandle> remembered = selectedSubscribers();
    {
        // clear and setSelected would otherwise emit itemSelectionChanged and run showSelection on
        // a half-built list. The single call at the end of fill replaces those signals.
        const QSignalBlocker quiet(list_);
        list_->clear();
        if (cfg) {
            addItems(*cfg);
            for (int row = 0; row < list_->count(); ++row)
                rewriteFlags(row);
        }
        std::vector<SubscriberHandle> items;
        for (int row = 0; row < list_->count(); ++row)
            items.push_back(ItemHandle(list_->item(row)));
        const std::vector<std::size_t> positions = RestoredSelection(items, remembered);
        for (const std::size_t position : positions)
            list_->item(static_cast<int>(position))->setSelected(true);
        // The Current flag alone neither selects nor clears, so the restored selection survives.
        // The current row matters because extendedClicked passes it on.
        if (!positions.empty())
            list_->setCurrentItem(list_->item(static_cast<int>(positions.front())),
                                  QItemSelectionModel::Current);
    }
    if (cfg)
        fillSettings(*cfg);
    selectionChanged();
}

void SubscriberListPage::selectionChanged() {
    if (hint_)
        hint_->setVisible(selectedSubscribers().size() > 1);
    // The controls show the image, not a change of the user.
    const bool held = RyDlgInitialising(this);
    // The earlier state is put back afterwards instead of being switched off, so a hold that was
    // already in force when this method was called does not end early.
    RyDlgHoldInit(this, true);
    showSelection();
    RyDlgHoldInit(this, held);
}

void SubscriberListPage::extendedClicked() {
    ToggleMultiSelect(this, list_->currentRow());
    selectionChanged();
}

// The return page is copied and then cleared before the turn, because refresh shows the button
// whenever one is set.
void SubscriberListPage::goBack() {
    const std::optional<std::size_t> target = context().returnPage;
    context().returnPage.reset();
    back_->hide();
    if (target)
        TurnToPageIndex(context(), *target);
}

// The index is checked before pageIds is read, and an id of 0 means there is no such page. A
// missing notebook also gives nullptr.
QWidget* TurnToPageIndex(AppContext& context, std::size_t index) {
    auto* notebook = qobject_cast<RyNotebook*>(RyWidget(context.notebook));
    const std::uint32_t id = index < kPageCount ? context.pageIds[index] : 0;
    if (!notebook || id == 0)
        return nullptr;
    notebook->turnToPage(id);
    return RyPageWindow(notebook, id);
}

} // namespace orvel
