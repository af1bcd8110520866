/*
 * Builds the page that searches, saves, reloads and creates the three data files, and keeps its
 * entries and buttons in step with the data sets in the AppContext. Typing in an entry goes
 * straight into the data set's fileName, while a button click runs through command() to the action
 * of its row. Actions that replace data end in pagesChanged(), which updates this page and has the
 * page set rebuilt. The constructor must build the rows first, because loading and refreshing rely
 * on their entries and buttons.
 */
#include "data/ui/FilePage.h"

#include "RyWinLib/ui/RyNotebook.h"
#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "context/AppContext.h"
#include "data/DataFiles.h"
#include "data/ui/SubscriberSourceDialog.h"
#include "link/TransferJobs.h"
#include "pages/DataPages.h"
#include "pages/PageTable.h"
#include "pages/ui/PageHelpers.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace orvel {
namespace {

// Same order as kFileRows: the constructor pairs the two arrays by index.
constexpr std::array<const char*, 3> kRowLabels{"~Dateiname (Konfigdatei *.cfg)",
                                                "~Dateiname (Kurzwahl *.kwz)",
                                                "~Dateiname (Teilnehmerdaten *.tln)"};

enum class RowCommand { Search, Save, Reload, Create };

struct ButtonText {
    RowCommand command;
    const char* text;
};

// The order here is the order of the buttons from left to right.
constexpr ButtonText kButtonTexts[] = {
    {RowCommand::Search, "S~uchen..."},
    {RowCommand::Save, "~Speichern"},
    {RowCommand::Reload, "neu ~lesen"},
    {RowCommand::Create, "~neue Datei"},
};

int idOf(const FileRow& row, RowCommand command) {
    switch (command) {
    case RowCommand::Search:
        return row.search;
    case RowCommand::Save:
        return row.save;
    case RowCommand::Reload:
        return row.reload;
    case RowCommand::Create:
        return row.create;
    }
    // Reached only with a value outside the enumeration; the switch has no default.
    return 0;
}

// The kind's numeric value is the index into entries_. buildRow files each entry under its place
// in kFileRows, so that table must list the kinds in the order of their values.
std::size_t rowIndex(DataSetKind kind) {
    return static_cast<std::size_t>(kind);
}

} // namespace

FilePage::FilePage(AppContext& context)
    : context_(context) {
    RySetWindowId(this, DLG_FILES);
    auto* layout = new QGridLayout(this);
    // The four buttons take columns 0 to 3; the empty column 4 takes the spare width, so they keep
    // their size while captions and entries span all five.
    layout->setColumnStretch(4, 1);
    for (std::size_t i = 0; i < kFileRows.size(); ++i)
        buildRow(kFileRows[i], kRowLabels[i], i);
    // Each data set uses three grid rows, so with three sets this is row 9, the first unused one,
    // which takes the spare height.
    layout->setRowStretch(static_cast<int>(kFileRows.size()) * 3, 1);
    // Before refresh(), so that names and button states already reflect what was loaded.
    loadCommandLineFiles();
    refresh();
}

void FilePage::buildRow(const FileRow& row, const char* label, std::size_t index) {
    auto* layout = static_cast<QGridLayout*>(this->layout());
    // Caption, entry and buttons lie below each other: index 1 gives rows 3, 4 and 5.
    const int top = static_cast<int>(index) * 3;
    // A file dropped on the entry takes its place as if it were typed; one too long for a
    // file name is refused whole.
    auto* entry = new RyEntryField(this);
    entry->setMaxLength(static_cast<int>(kMaxFileNameLength));
    RySetWindowId(entry, row.entry);
    entries_[index] = entry;
    auto* caption = new QLabel(PageText(label), this);
    caption->setBuddy(entry);
    layout->addWidget(caption, top, 0, 1, 5);
    layout->addWidget(entry, top + 1, 0, 1, 5);
    // The lambda keeps a reference to the row, so the row must outlive the page; a temporary copy
    // must not be passed to buildRow.
    connect(entry, &QLineEdit::textChanged, this, [this, &row](const QString& text) {
        // Text set by showNames() came from the data set and is not written back.
        if (!showing_)
            dataSet(row).fileName = text.toStdString();
    });
    int column = 0;
    for (const ButtonText& text : kButtonTexts) {
        auto* button = new QPushButton(PageText(text.text), this);
        const int id = idOf(row, text.command);
        RySetWindowId(button, id);
        layout->addWidget(button, top + 2, column++);
        connect(button, &QPushButton::clicked, this, [this, id] { command(id); });
    }
}

RyNotebook* FilePage::notebook() const {
    return qobject_cast<RyNotebook*>(RyWidget(context_.notebook));
}

DataSet& FilePage::dataSet(const FileRow& row) const {
    return DataSetOf(context_, row.kind);
}

RyEntryField* FilePage::entry(DataSetKind kind) const {
    return entries_[rowIndex(kind)];
}

// Null if the id belongs to no push button. The const_cast is needed because the lookup takes a
// non-const window.
QPushButton* FilePage::button(int id) const {
    return qobject_cast<QPushButton*>(RyWindowFromId(const_cast<FilePage*>(this), id));
}

// True means that the id belongs to one of the rows, even if the action was cancelled or failed.
bool FilePage::command(int id) {
    for (const FileRow& row : kFileRows) {
        if (id == row.search)
            search(row);
        else if (id == row.save)
            save(row);
        else if (id == row.reload)
            reload(row);
        else if (id == row.create)
            create(row);
        else
            continue;
        return true;
    }
    return false;
}

void FilePage::search(const FileRow& row) {
    if (SelectFile(RyRef(this), dataSet(row), FileDialogKind::Select) == 0)
        showNames();
}

void FilePage::save(const FileRow& row) {
    DataSet& set = dataSet(row);
    // A write that failed was reported and leaves the reference copy behind the content.
    if (SaveDataSet(RyRef(this), set) == DS_OK && set.content == set.reference &&
        set.lastFileName == set.fileName)
        ShowPageResult(this, DataSetResultText(row.kind, DataSetResult::Saved, set.fileName));
    showNames();
    updateButtons();
}

// Shows the success message only if the data set itself proves the load: its source is the file,
// the names agree and the content equals its reference copy. Callers can therefore call it without
// checking how the load ended.
void FilePage::showLoaded(DataSetKind kind) {
    const DataSet& set = DataSetOf(context_, kind);
    // A load that did not happen (a cancelled file dialog leaves the pattern as the name) or
    // did not complete leaves one of these behind.
    if (set.source() == DataSet::kSourceFile && set.lastFileName == set.fileName &&
        set.content == set.reference)
        ShowPageResult(this, DataSetResultText(kind, DataSetResult::Loaded, set.lastFileName));
}

void FilePage::reload(const FileRow& row) {
    if (row.kind == DataSetKind::Subscribers) {
        subscriberCommand(false);
        return;
    }
    // Only a cancelled reload stops here. After any other result the pages are updated, and
    // showLoaded decides whether success is reported.
    if (ReloadDataSet(context_, row.kind, RyRef(this)) == DS_CANCELLED)
        return;
    pagesChanged(row.kind == DataSetKind::SpeedDial);
    showLoaded(row.kind);
}

void FilePage::create(const FileRow& row) {
    if (row.kind == DataSetKind::Subscribers) {
        subscriberCommand(true);
        return;
    }
    if (!CreateDataSet(context_, row.kind, RyRef(this)))
        return;
    pagesChanged(row.kind == DataSetKind::SpeedDial);
}

// Serves both reload (create false) and create for the subscriber data, which can need a choice of
// source and the configuration as well; the hooks supply these from this page.
void FilePage::subscriberCommand(bool create) {
    SubscriberFileHooks hooks;
    hooks.owner = RyRef(this);
    hooks.askSource = [this] {
        const bool exchangeAllowed = context_.startFlags.field(SF_SERVICE_CALL_WINDOWS) == 0;
        return SubscriberSourceDialog::ask(this, exchangeAllowed);
    };
    // Runs the exchange page's own read command through the notebook instead of a second
    // implementation here.
    hooks.readConfiguration = [this] {
        RySendToPage(notebook(), DLG_EXCHANGE, [](QWidget* dialog) -> std::intptr_t {
            MainPage* page = AsMainPage(dialog);
            return page && page->command(CMD_READ_CONFIGURATION) ? 1 : 0;
        });
    };
    const bool nameEmpty = context_.subscribers.fileName.empty();
    if (RunSubscriberFileCommand(context_, create, nameEmpty, hooks) != SubscriberFileOutcome::Done)
        return;
    pagesChanged(false);
    if (!create)
        showLoaded(DataSetKind::Subscribers);
}

void FilePage::pagesChanged(bool speedDialReplaced) {
    showNames();
    updateButtons();
    // The pointer may be null when no page set is registered; the rebuild is then skipped.
    if (PageSetView* pageSet = context_.linkWindows.pageSet.load())
        pageSet->rebuildPageSet(false);
    // The speed-dial page gets a refresh of its own when its data was replaced, in addition to the
    // rebuild.
    if (speedDialReplaced) {
        RySendToPage(notebook(), DLG_SPEED_DIAL, [](QWidget* dialog) -> std::intptr_t {
            if (MainPage* page = AsMainPage(dialog))
                page->refresh();
            return 0;
        });
    }
}

void FilePage::loadCommandLineFiles() {
    struct Requested {
        DataSetKind kind;
        StartFlag flag;
    };
    constexpr Requested kOrder[] = {{DataSetKind::SpeedDial, SF_LOAD_SPEED_DIAL},
                                    {DataSetKind::Configuration, SF_LOAD_CONFIGURATION},
                                    {DataSetKind::Subscribers, SF_LOAD_SUBSCRIBERS}};
    bool loaded = false;
    for (const Requested& requested : kOrder) {
        if (!context_.startFlags.test(requested.flag))
            continue;
        // Cleared before loading, so that a page created later does not load the file again.
        context_.startFlags.clear(requested.flag);
        LoadDataSet(RyRef(this), DataSetOf(context_, requested.kind));
        loaded = true;
    }
    // The page is made while the main window builds its first page set from the data as they
    // were; the pages of the loaded data follow once it is done.
    if (loaded) {
        // Passing this as the context object drops the call if the page is destroyed before the
        // event loop gets to it.
        QTimer::singleShot(0, this, [this] {
            if (PageSetView* pageSet = context_.linkWindows.pageSet.load())
                pageSet->rebuildPageSet(false);
        });
    }
}

void FilePage::refresh() {
    showNames();
    updateButtons();
}

void FilePage::showNames() {
    showing_ = true;
    for (const FileRow& row : kFileRows) {
        QLineEdit* field = entries_[rowIndex(row.kind)];
        const QString name = QString::fromStdString(dataSet(row).fileName);
        // Setting an equal text would still move the cursor and clear the undo history.
        if (field->text() != name)
            field->setText(name);
    }
    showing_ = false;
}

// Search is not touched and stays enabled. The button pointers are used unchecked, so buildRow
// must have created all rows.
void FilePage::updateButtons() {
    for (const FileRow& row : kFileRows) {
        const FileRowButtons states = FileRowButtonStates(dataSet(row));
        button(row.save)->setEnabled(states.save);
        button(row.reload)->setEnabled(states.reload);
        button(row.create)->setEnabled(states.create);
    }
}

bool FilePage::event(QEvent* event) {
    // The help key is tried first; what it does not consume goes to Qt's normal handling.
    return HandlePageHelpKey(this, event) || QWidget::event(event);
}

// The factory keeps a reference to the context, which must outlive the registration and the pages
// made from it.
void RegisterFilePage(AppContext& context) {
    RyResourceModule::program().addDialog(
        DLG_FILES, [&context](void*) -> QWidget* { return new FilePage(context); });
}

} // namespace orvel
