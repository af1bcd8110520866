/*
 * Builds the window of a call list page and ties its controls, popup menus and reload timer to a
 * CallListPageCore. User actions go from the widgets to the core, which calls back through the
 * CallListHost methods to bring the widgets up to date. The list view reads the core's store
 * through a CallListModel, so view and model have to go before the core. The row under the last
 * popup menu stays in contextRow_ for the menu command that follows; the buttons pass no row and
 * so act on the selection. RegisterCallListPages() registers the menus that the constructor loads.
 */
#include "calls/ui/CallListPageWindow.h"

#include "RyWinLib/RyHelp.h"
#include "RyWinLib/ui/RyMatrix.h"
#include "RyWinLib/ui/RyNotebook.h"
#include "RyWinLib/ui/RySecWindow.h"
#include "calls/CallExport.h"
#include "calls/StoreReader.h"
#include "calls/ui/CallListModel.h"
#include "calls/ui/CallListView.h"
#include "calls/ui/CallStatisticsWindow.h"
#include "context/AppContext.h"
#include "data/DataFiles.h"
#include "link/JobThreads.h"
#include "pages/PageTable.h"
#include "pages/ui/PageHelpers.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <array>

namespace orvel {
namespace {

/// How long a page that goes away waits for the jobs it was told to stop.
constexpr std::uint32_t kPageJobsEndMs = 15000;
/// The matrix's frame style "none", its cell margins and its column mode "by widest text".
constexpr int kSummaryNoFrame = 3;
constexpr int kSummaryCellMargin = 1;
constexpr int kSummaryRows = 2;
constexpr int kSummaryMeasureMode = 2;
/// The place in the result box's panel that the page fills.
constexpr int kReadResultPlace = 1;

const char* const kRecordPattern = "*.*";
const char* const kTextPattern = "*.txt";

// One entry of kLayout, which is read twice: buildControls() takes the rectangle and
// recordLayout() the flags. Each entry needs a widget that already carries its id, because
// buildControls() uses the looked-up window without a null check.
struct ControlRect {
    int id;
    QRect rect;
    std::uint32_t flags;
};

constexpr std::uint32_t kTopLeft = RY_ANCHOR_LEFT | RY_ANCHOR_TOP;
constexpr std::uint32_t kGrowBoth = RY_ANCHOR_LEFT | RY_SIZE_X | RY_ANCHOR_BOTTOM | RY_SIZE_Y;
constexpr std::uint32_t kGrowWidth = RY_ANCHOR_LEFT | RY_SIZE_X | RY_ANCHOR_BOTTOM;
constexpr std::uint32_t kBottomLeft = RY_ANCHOR_LEFT | RY_ANCHOR_BOTTOM;

// The dialog's controls at its own size (kCallPageWidth × kCallPageHeight).
const ControlRect kLayout[] = {
    {kCallFileLabelId, {8, 12, 44, 20}, kTopLeft},
    {kCallFileId, {56, 10, 300, 24}, kTopLeft},
    {kSearchFileId, {364, 9, 108, 26}, kTopLeft},
    {kCallGroupId, {4, 40, 472, 214}, kGrowBoth},
    {kCallListId, {12, 60, 456, 144}, kGrowBoth},
    {kCallSummaryId, {12, 208, 456, 40}, kGrowWidth},
    {kStartReadId, {8, 264, 88, 28}, kBottomLeft},
    {kDeleteRowsId, {100, 264, 84, 28}, kBottomLeft},
    {kSaveRowsId, {188, 264, 84, 28}, kBottomLeft},
    {kPrintRowsId, {276, 264, 84, 28}, kBottomLeft},
    {kCallHelpId, {364, 264, 84, 28}, kBottomLeft},
};

// The literals hold umlauts, so they are decoded as UTF-8. The length is passed along, so the view
// need not end in a null character.
QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString mnemonic(std::string_view utf8) {
    return RyMnemonicText(text(utf8));
}

// Any slot without a case of its own, PAGE_CALLS among them, shows the call log.
CallListKind kindOfPage(std::size_t pageIndex) {
    switch (pageIndex) {
    case PAGE_CHARGES_1000:
        return CallListKind::CALLS_1000;
    case PAGE_INCOMING_CALLS:
        return CallListKind::CALLS_75;
    default:
        return CallListKind::CALLS_LOG;
    }
}

// Builds the seven items of a submenu. Ids follow from the position in texts: the first item gets
// base + 1, the last base + 7. The order is therefore part of each command's meaning, and both
// submenus must keep the same one; deselect changes just the wording of the first three. The
// loop's count has to match the array.
std::vector<RyMenuEntry> selectionItems(int base, bool deselect) {
    const char* const all = deselect ? "~alles" : "~alles auswählen";
    const char* const from = deselect ? "ab ~hier" : "ab ~hier auswählen";
    const char* const upTo = deselect ? "~bis hier" : "~bis hier auswählen";
    const char* const texts[] = {
        all, from, upTo, "selber T~yp", "selber T~ln", "selbe ~Rufnummer", "selbe ~Einheiten"};
    std::vector<RyMenuEntry> items;
    for (int i = 0; i < 7; ++i)
        items.push_back({base + i + 1, mnemonic(texts[i]), {}});
    return items;
}

void registerMenus() {
    RyRegisterMenu(kMenuNoRow, std::vector<RyMenuEntry>{
                                   {MI_SELECT_ALL, mnemonic("~alles auswählen"), {}},
                                   {MI_DESELECT_ALL, mnemonic("Auswahl ~zurücknehmen"), {}},
                                   {MI_INVERT, mnemonic("Auswahl ~umdrehen"), {}},
                                   {0, QString(), {}},
                                   {MI_STATISTICS, mnemonic("Stat~istik..."), {}},
                               });
    // The texts of the delete, save and print items are starting values: adaptRowMenu() sets them
    // anew each time the menu opens over a row.
    RyRegisterMenu(kMenuRow, std::vector<RyMenuEntry>{
                                 {MI_SELECT_MENU, mnemonic("~auswählen"),
                                  selectionItems(MI_SELECT_BASE, false)},
                                 {MI_INVERT, mnemonic("Auswahl ~umdrehen"), {}},
                                 {MI_DESELECT_MENU, mnemonic("Auswahl ~zurücknehmen"),
                                  selectionItems(MI_DESELECT_BASE, true)},
                                 {0, QString(), {}},
                                 {MI_DELETE_ROWS, mnemonic("Eintrag ~löschen"), {}},
                                 {0, QString(), {}},
                                 {MI_SAVE_ROWS, mnemonic("Eintrag ~speichern"), {}},
                                 {MI_PRINT_ROWS, mnemonic("Eintrag ~drucken"), {}},
                                 {0, QString(), {}},
                                 {MI_STATISTICS, mnemonic("Stat~istik..."), {}},
                             });
}

} // namespace

const char* CallListPanel(CallListKind kind) {
    switch (kind) {
    case CallListKind::CALLS_LOG:
        return "PanelGesList";
    case CallListKind::CALLS_1000:
        return "Panel1000List";
    default:
        return "Panel75List";
    }
}

QString ReadResultHelpHtml(std::uint32_t newCount, std::uint32_t present) {
    QString html;
    for (const HelpParagraph& paragraph : ReadResultHelpText(newCount, present)) {
        html += QStringLiteral("<p>");
        for (const HelpRun& run : paragraph) {
            // The text is escaped before the tags go around it, so a run "a<b" becomes "a&lt;b"
            // and shows as written instead of opening a tag.
            const QString piece = QString::fromStdString(run.text).toHtmlEscaped();
            html += run.bold ? QStringLiteral("<b>%1</b>").arg(piece) : piece;
        }
        html += QStringLiteral("</p>\n");
    }
    return html;
}

CallListPageWindow::CallListPageWindow(AppContext& context, CallListKind kind,
                                       std::size_t pageIndex, CallListPrint print)
    : context_(context)
    , pageIndex_(pageIndex)
    , print_(std::move(print))
    , owner_(this)
    , names_(context) {
    RySetWindowId(this, DLG_CALL_LIST);
    resize(kCallPageWidth, kCallPageHeight);
    // The core gets the page as its host while the widget pointers are still null, so its
    // constructor must not call host methods that touch widgets. names_ is declared before core_
    // and thus outlives it.
    core_ = std::make_unique<CallListPageCore>(kind, context, *this, &names_);
    // The order from here on is fixed: the model needs the core's store, the view made in
    // buildControls() needs the model, and the summary set-up needs the matrix made there. The
    // three update calls further down need all the widgets.
    model_ = new CallListModel(core_->store(), this);
    buildControls();
    setUpSummary();
    recordLayout();
    menuNoRow_ = RyLoadMenu(kMenuNoRow, this);
    menuRow_ = RyLoadMenu(kMenuRow, this);
    if (menuRow_) {
        menuRow_->setToolTipsVisible(true);
        // Until the user has chosen something, both submenus repeat their first item, the one for
        // all rows. menuCommand() later moves this to the item chosen last.
        RySetConditionalCascade(menuRow_, MI_SELECT_MENU, MI_SELECT_BASE + 1);
        RySetConditionalCascade(menuRow_, MI_DESELECT_MENU, MI_DESELECT_BASE + 1);
    }
    // Single shot, so that a name being typed leads to one reload after the last edit and not to a
    // periodic one.
    reloadTimer_.setSingleShot(true);
    reloadTimer_.setInterval(static_cast<int>(kReloadDelayMs));
    connect(&reloadTimer_, &QTimer::timeout, this, [this] { core_->reloadTimerFired(); });
    showFileName(core_->recordFile());
    buttonsChanged();
    summaryChanged();
    // The first reload as the page's own message: after the notebook has taken the page.
    QTimer::singleShot(0, this, [this] { core_->reload(); });
}

CallListPageWindow::~CallListPageWindow() {
    // The close protocol has stopped the page's jobs already; a page that goes otherwise stops
    // them here, as they hold the page.
    core_->requestStop();
    // Stop requests come before the wait, or the join would spend its time on jobs nobody has told
    // to end.
    owner_.stop();
    JoinJobThreads(kPageJobsEndMs);
    // The model leaves the store before the core goes; the view before the model.
    delete view_;
    // Both are children of this window, but QWidget deletes its children in its own destructor,
    // which runs after the members, and so core_, are gone. Deleted here, the model can still take
    // itself off the store's observer list. A deleted child also leaves its parent, so nothing is
    // deleted twice.
    delete model_;
}

void CallListPageWindow::buildControls() {
    auto* label = new QLabel(mnemonic("D~atei:"), this);
    fileField_ = new RyEntryField(this);
    fileField_->setMaxLength(static_cast<int>(kMaxFileNameLength));
    label->setBuddy(fileField_);
    auto* search = new QPushButton(mnemonic("S~uchen..."), this);
    group_ = new QGroupBox(mnemonic("~Gespräche"), this);
    view_ = new CallListView(*model_, this);
    summary_ = new RyMatrix(this);
    auto* start = new QPushButton(mnemonic(kStartReadText), this);
    auto* remove = new QPushButton(mnemonic("~löschen"), this);
    auto* save = new QPushButton(mnemonic("~sichern..."), this);
    auto* print = new QPushButton(mnemonic("~Drucken..."), this);
    auto* help = new QPushButton(QStringLiteral("Hilfe"), this);
    const std::pair<QWidget*, int> ids[] = {
        {label, kCallFileLabelId}, {fileField_, kCallFileId}, {search, kSearchFileId},
        {group_, kCallGroupId},    {view_, kCallListId},      {summary_, kCallSummaryId},
        {start, kStartReadId},     {remove, kDeleteRowsId},   {save, kSaveRowsId},
        {print, kPrintRowsId},     {help, kCallHelpId},
    };
    // The ids must be set before the next loop, which finds the widgets by them.
    for (const auto& [widget, id] : ids)
        RySetWindowId(widget, id);
    for (const ControlRect& control : kLayout)
        RyWindowFromId(this, control.id)->setGeometry(control.rect);
    // The group box is a sibling of the list and the summary, not their parent, and its rectangle
    // encloses theirs: the list ends at y 204 and the summary at 248, the box at 254. At the
    // bottom of the stack it cannot cover them.
    group_->lower();
    if (!print_)
        print->setToolTip(QString::fromUtf8(kNoPrintTip));

    // textChanged also fires for setText(). showFileName() raises showingName_ so that the core's
    // own name does not come back to it as an edit; searchFile() leaves the flag down because its
    // name should count as one.
    connect(fileField_, &QLineEdit::textChanged, this, [this](const QString& name) {
        if (!showingName_)
            core_->fileNameEdited(name.toStdString());
    });
    connect(search, &QPushButton::clicked, this, [this] { searchFile(); });
    connect(start, &QPushButton::clicked, this, [this] { core_->pressStartRead(); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteRows(std::nullopt); });
    connect(save, &QPushButton::clicked, this, [this] { saveRows(std::nullopt); });
    connect(print, &QPushButton::clicked, this, [this] { printRows(std::nullopt); });
    connect(help, &QPushButton::clicked, this, [this] { showHelp(); });
    connect(view_, &CallListView::contextMenuAsked, this,
            [this](const QPoint& pos, bool keyboard) { openPopupMenu(pos, keyboard); });
    connect(view_, &CallListView::userSelectionChanged, this,
            &CallListPageWindow::selectionTouched);
}

void CallListPageWindow::recordLayout() {
    std::vector<std::uint32_t> words;
    // The cast keeps 16 bits of the id, so control ids in kLayout must stay below 65536.
    for (const ControlRect& control : kLayout)
        words.push_back(RyLayoutId(static_cast<std::uint16_t>(control.id), control.flags));
    RyRecordControlLayout(this, words);
}

void CallListPageWindow::setUpSummary() {
    // Incoming calls have a summary of two columns, the other kinds one of four. Row 0 is for all
    // rows and row 1 for the selected ones, as summaryChanged() fills them.
    const int columns = kind() == CallListKind::CALLS_75 ? 2 : 4;
    summary_->setDimensions(columns, kSummaryRows);
    summary_->setCellHorizontalMargin(kSummaryCellMargin, false);
    summary_->setCellVerticalMargin(kSummaryCellMargin, false);
    summary_->setFrameStyle(kSummaryNoFrame, false);
}

// Gives null for an unknown id and also for a control that is no push button, such as kCallListId.
// buttonsChanged() uses the result unchecked and therefore passes button ids only, after
// buildControls() has run.
QPushButton* CallListPageWindow::button(int id) const {
    return qobject_cast<QPushButton*>(RyWindowFromId(const_cast<CallListPageWindow*>(this), id));
}

QMenu* CallListPageWindow::menu(int menuId) const {
    return menuId == kMenuRow ? menuRow_ : menuId == kMenuNoRow ? menuNoRow_ : nullptr;
}

bool CallListPageWindow::command(int id) {
    if (id != CMD_START_READING)
        return false;
    // A disabled button makes the command do nothing, yet it still counts as handled: false is
    // returned for foreign ids only.
    if (QPushButton* start = button(kStartReadId); start && start->isEnabled())
        core_->pressStartRead();
    return true;
}

// The host interface asks through const methods but hands out references that can change the
// window, hence the cast here and in ownerThread().
WindowRef CallListPageWindow::window() const {
    return RyRef(const_cast<CallListPageWindow*>(this));
}

OwnerThread* CallListPageWindow::ownerThread() const {
    return const_cast<RyQtOwnerThread*>(&owner_);
}

void CallListPageWindow::showFileName(const std::string& name) {
    const QString shown = QString::fromStdString(name);
    // Setting the same text again would move the cursor to the end and drop the undo history while
    // the user may be typing.
    if (fileField_->text() == shown)
        return;
    showingName_ = true;
    fileField_->setText(shown);
    showingName_ = false;
}

void CallListPageWindow::buttonsChanged() {
    const CallListEnabling enabling = core_->enabling();
    button(kDeleteRowsId)->setEnabled(enabling.rowButtons);
    button(kSaveRowsId)->setEnabled(enabling.rowButtons);
    // Printing needs both rows to act on and a print hook, so without a hook the button stays
    // disabled whatever the core says.
    button(kPrintRowsId)->setEnabled(enabling.rowButtons && print_);
    button(kSearchFileId)->setEnabled(enabling.fileSelection);
    fileField_->setEnabled(enabling.fileSelection);
    QPushButton* start = button(kStartReadId);
    start->setEnabled(enabling.startRead);
    start->setText(mnemonic(core_->startButtonText()));
}

void CallListPageWindow::summaryChanged() {
    const CallListSummary summary = core_->summary();
    // The smaller of the two column counts bounds the loop. A summary of 2 columns in a matrix of
    // 4 leaves the texts of columns 2 and 3 as they are.
    for (int column = 0; column < summary.columns && column < summary_->columns(); ++column) {
        const auto c = static_cast<std::size_t>(column);
        summary_->setCellText(column, 0, QString::fromStdString(summary.all[c]));
        summary_->setCellText(column, 1, QString::fromStdString(summary.selected[c]));
    }
    // Widths are measured after the texts are set, as they depend on them, and for every column of
    // the matrix, including those that got no new text.
    for (int column = 0; column < summary_->columns(); ++column)
        summary_->measureColumn(column, true, kSummaryMeasureMode);
}

void CallListPageWindow::scrollToEnd(bool cursorToLast) {
    const int rows = model_->rowCount();
    if (rows == 0)
        return;
    view_->scrollToBottom();
    if (cursorToLast) {
        const QModelIndex last = model_->index(rows - 1, 0);
        // NoUpdate moves the cursor row without selecting it, so new rows arriving do not alter
        // what the user has selected.
        view_->selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
    }
}

void CallListPageWindow::restartReloadTimer() {
    // Starting a running timer begins its interval again, so each further edit puts the reload off
    // by the full delay.
    reloadTimer_.start();
}

void CallListPageWindow::showPage() {
    auto* notebook = qobject_cast<RyNotebook*>(RyWidget(context_.notebook));
    // An index beyond the known pages gives id 0, which stands for no page here and leaves the
    // notebook where it is.
    const std::uint32_t id =
        pageIndex_ < context_.pageIds.size() ? context_.pageIds[pageIndex_] : 0;
    if (notebook && id != 0)
        notebook->turnToPage(id);
}

void CallListPageWindow::setBusyPointer(bool on) {
    if (on)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void CallListPageWindow::selectionTouched() {
    // A drag reports row after row: the buttons and the selection line follow once the burst
    // is over.
    if (selectionUpdatePosted_)
        return;
    selectionUpdatePosted_ = true;
    // A zero timer fires once control is back in the event loop. Having the page as its context,
    // it is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the updates, so that a selection change during them posts a new round
        // instead of being lost.
        selectionUpdatePosted_ = false;
        buttonsChanged();
        summaryChanged();
    });
}

QMenu* CallListPageWindow::openPopupMenu(const QPoint& pos, bool keyboard) {
    const std::optional<int> row = view_->contextRowAt(pos, keyboard);
    // Stored before adaptRowMenu() reads it and kept after the menu has closed, as menuCommand()
    // acts on it. Opened over no row, the menu clears the row of an earlier one.
    contextRow_ = row ? std::optional<std::size_t>(static_cast<std::size_t>(*row)) : std::nullopt;
    QMenu* menu = row ? menuRow_ : menuNoRow_;
    if (!menu)
        return nullptr;
    if (row)
        adaptRowMenu();
    // Any row in the store is enough, selected or not, because showStatistics() falls back to the
    // whole list.
    if (QAction* statistics = RyMenuItem(menu, MI_STATISTICS))
        statistics->setEnabled(core_->store().size() > 0);
    // Counts open menus for menuEnd(). If a second menu opens before the first has reported its
    // end, the depth is 2: the first end leaves the new row's emphasis alone, the second removes
    // it.
    ++menuDepth_;
    view_->setEmphasizedRow(row);
    RyPopupMenuAt(view_->viewport(), this, menu, pos);
    return menu;
}

// Runs before each opening over a row. Items the kind does not have are hidden, not deleted, so
// repeating this gives the same menu.
void CallListPageWindow::adaptRowMenu() {
    const RowMenuAdaption adaption = RowMenuAdaptionOf(kind());
    for (const int id : adaption.removed) {
        if (QAction* item = RyMenuItem(menuRow_, id))
            item->setVisible(false);
    }
    if (adaption.valueItemText) {
        for (const int id :
             {MI_SELECT_BASE + MI_SAME_VALUE_OFFSET, MI_DESELECT_BASE + MI_SAME_VALUE_OFFSET}) {
            if (QAction* item = RyMenuItem(menuRow_, id))
                item->setText(mnemonic(*adaption.valueItemText));
        }
    }
    // The wording depends on whether the action would hit the one row under the menu or the
    // selection, which can differ at each opening.
    const auto texts = RowActionTexts(core_->store().actsOnOneRow(contextRow_));
    const CallListEnabling enabling = core_->enabling();
    // Paired with texts by position: RowActionTexts() must give delete, save and print in this
    // order, and no more than these three.
    const int ids[] = {MI_DELETE_ROWS, MI_SAVE_ROWS, MI_PRINT_ROWS};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        QAction* item = RyMenuItem(menuRow_, ids[i]);
        if (!item)
            continue;
        item->setText(text(texts[i]));
        const bool printing = ids[i] == MI_PRINT_ROWS;
        item->setEnabled(enabling.rowMenuItems && (!printing || print_));
        // The tip is cleared when there is a hook, so it appears only where printing is not
        // offered.
        if (printing)
            item->setToolTip(print_ ? QString() : QString::fromUtf8(kNoPrintTip));
    }
}

void CallListPageWindow::menuCommand(int id) {
    if (const std::optional<std::uint32_t> code = SelectionCodeOfMenuItem(id)) {
        // The mask keeps bits 12 to 15, so an item's offset falls away: 0x2003 gives 0x2000.
        // Commands of the two submenus get the row under the menu, which items like "ab hier"
        // start from; other selection commands get none.
        const int group = id & 0xF000;
        // The override cursor holds for the whole application and is kept on a stack, so each set
        // needs its restore; a return between the two would leave the wait cursor on.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        core_->selectionOperation(code, group == MI_SELECT_BASE || group == MI_DESELECT_BASE
                                            ? contextRow_
                                            : std::nullopt);
        QApplication::restoreOverrideCursor();
        // The chosen item becomes what a click on its submenu's entry repeats.
        if (group == MI_SELECT_BASE)
            RySetConditionalCascade(menuRow_, MI_SELECT_MENU, id);
        else if (group == MI_DESELECT_BASE)
            RySetConditionalCascade(menuRow_, MI_DESELECT_MENU, id);
        return;
    }
    switch (id) {
    case MI_DELETE_ROWS:
        deleteRows(contextRow_);
        break;
    case MI_SAVE_ROWS:
        saveRows(contextRow_);
        break;
    case MI_PRINT_ROWS:
        printRows(contextRow_);
        break;
    case MI_STATISTICS:
        showStatistics();
        break;
    default:
        break;
    }
}

void CallListPageWindow::menuEnd(QMenu*) {
    // An end without a counted opening leaves the depth at 0, so the count cannot become negative
    // and later openings stay in step.
    if (menuDepth_ > 0)
        --menuDepth_;
    if (menuDepth_ == 0)
        view_->setEmphasizedRow(std::nullopt);
}

void CallListPageWindow::deleteRows(std::optional<std::size_t> contextRow) {
    core_->deleteRows(contextRow);
}

void CallListPageWindow::saveRows(std::optional<std::size_t> contextRow) {
    // Nothing to export, nothing to ask for.
    if (!contextRow && core_->store().selectedCount() == 0)
        return;
    // Goes in as the dialog's proposal and comes out as the chosen name. Any result but 0 ends
    // here, before the core has been asked to export.
    std::string name = core_->textFile();
    if (SelectFile(RyRef(this), name, kTextPattern, FileDialogKind::Save) != 0)
        return;
    core_->exportRows(contextRow, name);
}

void CallListPageWindow::printRows(std::optional<std::size_t> contextRow) {
    if (!print_)
        return;
    // An empty pointer means there is nothing to print, and no dialog opens. Otherwise the hook
    // takes ownership of the rows.
    if (std::unique_ptr<RecordSelection> rows = core_->printSelection(contextRow))
        print_(this, std::move(rows), kind());
}

void CallListPageWindow::showStatistics() {
    const CallListStore& store = core_->store();
    // With a selection the statistics cover just that. If the core then gives no rows, nothing
    // opens; it does not fall back to the whole list.
    if (store.selectedCount() > 0) {
        if (const std::unique_ptr<RecordSelection> rows = core_->printSelection(std::nullopt))
            StartCallStatistics(this, context_, kind(), *rows);
        return;
    }
    RecordSelection all = SelectionOfRows({store.rows().begin(), store.rows().end()}, &names_);
    // Takes the name from heldFile(), not from recordFile(), the name that searchFile() offers for
    // changing.
    all.fileName = core_->heldFile();
    StartCallStatistics(this, context_, kind(), all);
}

void CallListPageWindow::searchFile() {
    std::string name = core_->recordFile();
    if (SelectFile(RyRef(this), name, kRecordPattern, FileDialogKind::Select) != 0)
        return;
    // As if typed: the field reports the change, which restarts the reload timer.
    fileField_->setText(QString::fromStdString(name));
}

// Asks the core to stop and returns without waiting; the wait is in the destructor. The thread id
// is not needed, as the request goes to the page's core as a whole.
void CallListPageWindow::stopThread(RyThreadId) {
    core_->requestStop();
}

std::optional<QString> CallListPageWindow::ownerHelpText(const QString& panel, int place) {
    const std::optional<std::uint32_t> resultPanel = RyMessageHelpPanel(kReadResultHelpId);
    // The panel arrives as text and is compared with the decimal form of the result box's panel
    // number. Any mismatch returns no text, meaning the page has nothing of its own for that
    // place.
    if (place != kReadResultPlace || !resultPanel || panel != QString::number(*resultPanel))
        return std::nullopt;
    // The counts are read when the help is asked for, so the text follows what the core holds at
    // that moment.
    return ReadResultHelpHtml(core_->readNewCount(), core_->readPresentCount());
}

void CallListPageWindow::showHelp() {
    ShowPageHelp(this, QString::fromLatin1(CallListPanel(kind())));
}

bool CallListPageWindow::event(QEvent* event) {
    const QEvent::Type type = event->type();
    // Qt sends ShortcutOverride ahead of the key press. Accepting it keeps F1 from being taken as
    // a shortcut elsewhere, so that it arrives here as a KeyPress, and only that one opens the
    // help. F1 with a modifier goes the usual way.
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
            if (type == QEvent::KeyPress)
                showHelp();
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void RegisterCallListPages(AppContext& context, CallListPrint print) {
    registerMenus();
    // The factory holds context by reference, so context must live as long as pages can be
    // created. The print hook is copied into the factory and from there into each page.
    RyResourceModule::program().addDialog(
        DLG_CALL_LIST, [&context, print](void* createParams) -> QWidget* {
            const auto* data = static_cast<const MainPageData*>(createParams);
            // Without creation data the page takes the slot PAGE_CALLS, for which kindOfPage()
            // gives the call log.
            const std::size_t index = data ? data->index : PAGE_CALLS;
            return new CallListPageWindow(context, kindOfPage(index), index, print);
        });
}

} // namespace orvel
