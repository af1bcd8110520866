/*
 * Shows the MSNs, the subscribers and the subscribers assigned to the chosen MSN in three lists,
 * and changes the assignment by buttons or Enter. The subscriber list comes from the base class,
 * and the assigned list copies its texts and handles from there. Choosing an MSN rebuilds the
 * assigned list; assign() and remove() write to the configuration first and then rebuild it, so it
 * shows what is stored. The buttons follow the selections in all three lists.
 */
#include "pages/ui/MsnPage.h"

#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "pages/PageTable.h"
#include "pages/ui/PageHelpers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace orvel {
namespace {

/// The item data role of an MSN item's reference (PackMsnRef).
constexpr int kMsnRole = Qt::UserRole;

/// Three lists side by side fit the notebook only when each is as wide as its texts, not as
/// wide as a list would like to be.
void fitWidth(QListWidget* list, const QString& widestText) {
    constexpr int kFrameAndScrollBar = 32;
    // Measures with the list's present font, so the font has to be set before this call, as
    // fixedList() does.
    list->setFixedWidth(list->fontMetrics().horizontalAdvance(widestText) + kFrameAndScrollBar);
}

QListWidget* fixedList(QWidget* page, int id, QAbstractItemView::SelectionMode mode) {
    auto* list = new QListWidget(page);
    RySetWindowId(list, id);
    list->setSelectionMode(mode);
    // The texts are columns; a fixed font keeps them under each other.
    QFont fixed = list->font();
    fixed.setFamily(QStringLiteral("monospace"));
    // The hint lets Qt choose another typewriter font where no family of that name exists.
    fixed.setStyleHint(QFont::TypeWriter);
    list->setFont(fixed);
    return list;
}

// The returned layout has no parent yet; the caller has to add it to another layout, which then
// owns it. The stretch of 1 gives spare height to the control, not to the label.
QVBoxLayout* labelled(QWidget* page, const char* text, QWidget* control) {
    auto* column = new QVBoxLayout;
    auto* label = new QLabel(PageText(text), page);
    label->setBuddy(control);
    column->addWidget(label);
    column->addWidget(control, 1);
    return column;
}

bool isEnter(QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    // The cast is valid only because the type was checked above. Key_Enter is the key on the
    // number pad.
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

MsnPage::MsnPage(AppContext& context)
    : SubscriberListPage(context, DLG_MSN, PageImage::Configuration, false) {
    msns_ = fixedList(this, ID_MSN_LIST, QAbstractItemView::SingleSelection);
    fitWidth(msns_, QStringLiteral("A-S0-1 MSN 12345678"));
    auto* title = new QLabel(PageText("MSN zuordnen"), this);
    RySetWindowId(title, ID_MSN_TITLE);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    QVBoxLayout* msnColumn = labelled(this, "~MSN_Auswahl", msns_);
    msnColumn->insertWidget(0, title);
    // The MSNs come first, left of the subscribers the base puts into the page's row.
    qobject_cast<QBoxLayout*>(layout())->insertLayout(0, msnColumn);

    makeListColumn("~Tln-Liste");
    list()->setSelectionMode(QAbstractItemView::MultiSelection);
    list()->installEventFilter(this);
    const QString subscriberText = QStringLiteral("A AB-Tln 11  ");
    fitWidth(list(), subscriberText);

    assign_ = new QPushButton(PageText("~Zuordnen"), this);
    RySetWindowId(assign_, ID_ASSIGN);
    remove_ = new QPushButton(PageText("~Entfernen"), this);
    RySetWindowId(remove_, ID_REMOVE);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(assign_);
    buttons->addWidget(remove_);
    buttons->addStretch();
    assigned_ = fixedList(this, ID_ASSIGNED_LIST, QAbstractItemView::MultiSelection);
    fitWidth(assigned_, subscriberText);
    assigned_->installEventFilter(this);
    auto* row = new QHBoxLayout;
    row->addLayout(buttons);
    row->addLayout(labelled(this, "Zuordnungs-~Liste", assigned_));
    row->addStretch();
    settings()->addLayout(row, 1);

    connect(msns_, &QListWidget::itemSelectionChanged, this, &MsnPage::msnChosen);
    connect(assigned_, &QListWidget::itemSelectionChanged, this, &MsnPage::updateButtons);
    connect(assign_, &QPushButton::clicked, this, &MsnPage::assign);
    connect(remove_, &QPushButton::clicked, this, &MsnPage::remove);
    updateButtons();
}

// The list allows a single selection, so the first selected item is the only one.
std::optional<MsnRef> MsnPage::chosenMsn() const {
    const QList<QListWidgetItem*> chosen = msns_->selectedItems();
    if (chosen.isEmpty())
        return std::nullopt;
    return UnpackMsnRef(chosen.front()->data(kMsnRole).toInt());
}

// Joins the bytes behind the subscriber list with those behind the MSNs, so a change in either
// part changes the result. Without a configuration the result is empty.
std::vector<std::uint8_t> MsnPage::shownBytes() const {
    const auto cfg = configuration();
    if (!cfg)
        return {};
    std::vector<std::uint8_t> bytes = listKeyBytes();
    const std::vector<std::uint8_t> own = MsnShownBytes(*cfg);
    bytes.insert(bytes.end(), own.begin(), own.end());
    return bytes;
}

void MsnPage::addItems(const ConstCfgImage& cfg) {
    for (Exchange exchange : ListedExchanges(cfg))
        AddSubscriberListItems(this, cfg, exchange, true);
}

// The chosen MSN has to be read before clear(), which deletes the items that hold it.
void MsnPage::fillSettings(const ConstCfgImage& cfg) {
    // The MSN chosen before stays chosen while it is offered.
    const std::optional<MsnRef> remembered = chosenMsn();
    {
        // Keeps clear() and setSelected() from calling msnChosen() in the middle of the refill;
        // the assigned list is rebuilt once, after the block.
        const QSignalBlocker quiet(msns_);
        msns_->clear();
        for (Exchange exchange : ListedExchanges(cfg)) {
            for (const MsnItem& msn : MsnItems(cfg, exchange)) {
                auto* item = new QListWidgetItem(QString::fromStdString(msn.text), msns_);
                item->setData(kMsnRole, PackMsnRef(msn.ref));
                if (remembered && *remembered == msn.ref) {
                    item->setSelected(true);
                    // Moves the keyboard position to the item as well; the flag carries neither a
                    // clear nor a select, so the selection stays as set above.
                    msns_->setCurrentItem(item, QItemSelectionModel::Current);
                }
            }
        }
    }
    // Needed even when the remembered MSN is gone: nothing is selected then, and the assigned list
    // becomes empty.
    rebuildAssigned();
}

void MsnPage::showSelection() {
    updateButtons();
}

// Enter in the subscriber list assigns, Enter in the assigned list removes. The key is consumed
// even when the matching button is disabled and nothing happens.
bool MsnPage::eventFilter(QObject* watched, QEvent* event) {
    if (isEnter(event) && (watched == list() || watched == assigned_)) {
        if (watched == list())
            assign();
        else
            remove();
        return true;
    }
    return SubscriberListPage::eventFilter(watched, event);
}

void MsnPage::msnChosen() {
    rebuildAssigned();
    updateButtons();
}

// Needs a filled subscriber list, since each text is looked up there by handle. Without a
// configuration or a chosen MSN the list stays empty.
void MsnPage::rebuildAssigned() {
    const QSignalBlocker quiet(assigned_);
    assigned_->clear();
    const auto cfg = configuration();
    const std::optional<MsnRef> msn = chosenMsn();
    if (cfg && msn) {
        for (const SubscriberHandle handle : MsnAssignedSubscribers(*cfg, *msn)) {
            // A subscriber that is not listed (no number, or its port not internal) is left out.
            for (int row = 0; row < list()->count(); ++row) {
                const QListWidgetItem* listed = list()->item(row);
                if (ItemHandle(listed) != handle)
                    continue;
                auto* item = new QListWidgetItem(listed->text(), assigned_);
                SetItemHandle(item, handle);
                break;
            }
        }
    }
    // The blocker held back the selection signal when clear() dropped the selected items, so the
    // buttons are updated by hand.
    updateButtons();
}

void MsnPage::assign() {
    const std::optional<MsnRef> msn = chosenMsn();
    // Enter arrives here without a click, so the state of the button is checked again.
    if (!msn || !assign_->isEnabled())
        return;
    forEachSelected([&msn](const CfgImage& cfg, SubscriberHandle handle) {
        SetMsnAssigned(cfg, *msn, handle, true);
    });
    // With the selection gone, a second Enter does not assign the same subscribers again.
    list()->clearSelection();
    rebuildAssigned();
}

void MsnPage::remove() {
    const std::optional<MsnRef> msn = chosenMsn();
    const auto cfg = configuration();
    if (!msn || !cfg || initialising() || !remove_->isEnabled())
        return;
    // The rebuild has to wait until the loop is done, because it deletes the items the loop walks
    // over.
    for (const QListWidgetItem* item : assigned_->selectedItems())
        SetMsnAssigned(*cfg, *msn, ItemHandle(item), false);
    rebuildAssigned();
}

void MsnPage::updateButtons() {
    // Ends the call while one of these controls is still null, before the selections are read.
    if (!assign_ || !remove_ || !assigned_)
        return;
    // Only the counts matter, not which items are selected: a chosen MSN with two subscribers and
    // no assigned entry selected passes true, 2 and 0.
    const MsnButtons buttons =
        MsnButtonsEnabled(chosenMsn().has_value(), selectedSubscribers().size(),
                          static_cast<std::size_t>(assigned_->selectedItems().size()));
    assign_->setEnabled(buttons.assign);
    remove_->setEnabled(buttons.remove);
}

// Each page made later uses this same context by reference, so it has to outlive the registration.
void RegisterMsnPage(AppContext& context) {
    RyResourceModule::program().addDialog(
        DLG_MSN, [&context](void*) -> QWidget* { return new MsnPage(context); });
}

} // namespace orvel
