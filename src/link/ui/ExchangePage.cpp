/*
 * Offers the buttons that read and write the exchange's three data sets and carries each request
 * from the click to its end. A request goes through start to StartTransfer; when the job has
 * ended, completed settles the running bits with CompleteTransfer and brings the other pages up to
 * date. With backup or verification switched on, a write becomes a chain kept in safeWrite_: read
 * and save what the exchange holds, write, read back and compare, one step further at each
 * matching completion. While an identification read of this page runs, requested tags wait in
 * waiting_. The running bits in the data sets decide when the progress dialog may go.
 */
#include "link/ui/ExchangePage.h"

#include "RyWinLib/UserDialogs.h"
#include "RyWinLib/ui/RyNotebook.h"
#include "RyWinLib/ui/RySecWindow.h"
#include "context/AppContext.h"
#include "data/DataFiles.h"
#include "data/FileAccess.h"
#include "link/LinkJob.h"
#include "link/ServiceJobs.h"
#include "link/TransferStart.h"
#include "link/ui/ProgressDialog.h"
#include "pages/DataPages.h"
#include "pages/PageTable.h"
#include "pages/ui/PageHelpers.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Profile.h"
#include "textform/SafeWrite.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <filesystem>
#include <system_error>

namespace orvel {
namespace {

// These arrays, the button texts, the button members and the states from ExchangeButtonStates
// share one index, so a new order must be made in all of them. Index 1 is the speed dial: 1407
// reads it, 1504 writes it.
constexpr std::array<std::uint32_t, 3> kReadTags{TAG_READ_CONFIGURATION, TAG_READ_SPEED_DIAL,
                                                 TAG_READ_SUBSCRIBERS};
constexpr std::array<std::uint32_t, 3> kWriteTags{TAG_WRITE_CONFIGURATION, TAG_WRITE_SPEED_DIAL,
                                                  TAG_WRITE_SUBSCRIBERS};
constexpr std::array<const char*, 3> kButtonTexts{"Konfigurationsdaten", "Kurzwahleinträge",
                                                  "Teilnehmerdatensätze"};

constexpr std::string_view kSafeWriteTitle = "Daten schreiben";
/// How many differing fields the box after a failed check lists.
constexpr std::size_t kDifferencesShown = 10;

std::uint32_t readTagOf(DataSetKind kind) {
    for (const std::uint32_t tag : kReadTags) {
        if (FindTransfer(tag)->dataSet == kind)
            return tag;
    }
    return kReadTags[0];
}

// StartTransfer sets these bits and CompleteTransfer clears them, so a job whose worker has
// finished still counts as running until its completion has been handled on the window thread.
bool anyTransferRunning(const AppContext& context) {
    for (const DataSet* set : {&context.configuration, &context.speedDial, &context.subscribers}) {
        if ((set->flags & (DataSet::kReadRunning | DataSet::kWriteRunning)) != 0)
            return true;
    }
    return false;
}

QGroupBox* buttonGroup(QWidget* page, const char* title, const std::array<std::uint32_t, 3>& tags,
                       std::array<QPushButton*, 3>& buttons) {
    auto* group = new QGroupBox(QString::fromUtf8(title), page);
    auto* layout = new QVBoxLayout(group);
    for (std::size_t i = 0; i < tags.size(); ++i) {
        buttons[i] = new QPushButton(QString::fromUtf8(kButtonTexts[i]), group);
        // The window id is the transfer's tag, so a button can be found by the same number that
        // command takes.
        RySetWindowId(buttons[i], static_cast<int>(tags[i]));
        layout->addWidget(buttons[i]);
    }
    return group;
}

} // namespace

ExchangePage::ExchangePage(AppContext& context)
    : context_(context) {
    RySetWindowId(this, DLG_EXCHANGE);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(buttonGroup(this, "Daten auslesen", kReadTags, readButtons_), 0,
                      Qt::AlignTop);
    layout->addWidget(buttonGroup(this, "Daten schreiben", kWriteTags, writeButtons_), 0,
                      Qt::AlignTop);
    layout->addStretch();
    safeWrites_ = ReadSafeWriteSettings(context_);
    menu_ = new QMenu(this);
    RyAppendMenuEntries(
        menu_, {{CMD_BACKUP_BEFORE_WRITE, QStringLiteral("vor dem Schreiben sichern"), {}},
                {CMD_VERIFY_AFTER_WRITE, QStringLiteral("nach dem Schreiben prüfen"), {}}});
    // A click goes through command, not start, because command decides whether a write gets its
    // backup and check.
    for (std::size_t i = 0; i < kReadTags.size(); ++i) {
        connect(readButtons_[i], &QPushButton::clicked, this,
                [this, tag = kReadTags[i]] { command(static_cast<int>(tag)); });
        connect(writeButtons_[i], &QPushButton::clicked, this,
                [this, tag = kWriteTags[i]] { command(static_cast<int>(tag)); });
    }
    updateButtons();
}

// Left to QWidget's destructor, child widgets go only after the members of this class are
// destroyed; here the page is still whole when the dialog goes.
ExchangePage::~ExchangePage() {
    delete progress_;
}

RyNotebook* ExchangePage::notebook() const {
    return qobject_cast<RyNotebook*>(RyWidget(context_.notebook));
}

QPushButton* ExchangePage::button(std::uint32_t tag) const {
    for (std::size_t i = 0; i < kReadTags.size(); ++i) {
        if (kReadTags[i] == tag)
            return readButtons_[i];
        if (kWriteTags[i] == tag)
            return writeButtons_[i];
    }
    return nullptr;
}

bool ExchangePage::command(int id) {
    const TransferKind* kind = FindTransfer(static_cast<std::uint32_t>(id));
    if (!kind)
        return false;
    // Reads always start directly; a write takes the longer way when at least one of the two
    // options is on and no such chain is under way.
    if (kind->write && (safeWrites_.backup || safeWrites_.verify) && !safeWrite_)
        startSafeWrite(kind->tag);
    else
        start(static_cast<std::uint32_t>(id));
    return true;
}

void ExchangePage::contextMenuEvent(QContextMenuEvent* event) {
    // The ticks are set at each opening because menuCommand changes only safeWrites_, not the
    // menu.
    RyCheckMenuItem(menu_, CMD_BACKUP_BEFORE_WRITE, safeWrites_.backup, false);
    RyCheckMenuItem(menu_, CMD_VERIFY_AFTER_WRITE, safeWrites_.verify, false);
    RyPopupMenuAtPointer(this, this, menu_, event->reason());
    event->accept();
}

void ExchangePage::menuCommand(int id) {
    if (id == CMD_BACKUP_BEFORE_WRITE)
        safeWrites_.backup = !safeWrites_.backup;
    else if (id == CMD_VERIFY_AFTER_WRITE)
        safeWrites_.verify = !safeWrites_.verify;
    else
        return;
    // A failed save is reported but not undone: the option keeps its new value in this page.
    if (const ApiRet rc = SaveSafeWriteSettings(context_, safeWrites_); rc != NO_ERROR)
        ReportFileError(RyRef(this), rc, "DosWrite", context_.frame.profile->path(), 0,
                        MB_CANCEL | MB_ERROR);
}

std::string ExchangePage::backupDirectory() const {
    return directoryOfPath(context_.frame.profile->path()) + "/" + kBackupFolder;
}

// Sets up the chain and starts its first job; continueSafeWrite does the rest. With backup on,
// that job is the matching read, so a write of 1504 begins with 1407. With verification alone it
// is the write itself.
bool ExchangePage::startSafeWrite(std::uint32_t tag) {
    const DataSetKind kind = FindTransfer(tag)->dataSet;
    DataSet& dataSet = DataSetOf(context_, kind);
    safeWrite_.emplace();
    safeWrite_->writeTag = tag;
    if (safeWrites_.backup) {
        // The read replaces the data set that is to be written: it is kept and put back.
        safeWrite_->step = SafeWrite::Step::Backup;
        // Copied before start, which sets the running bit in the data set's flags; a later copy
        // would bring that bit back when it is restored.
        safeWrite_->kept = dataSet;
        if (start(readTagOf(kind)))
            return true;
    } else {
        safeWrite_->step = SafeWrite::Step::Write;
        // The check compares against this copy, since the read that verifies replaces the data set
        // itself.
        safeWrite_->written = dataSet.content;
        if (start(tag))
            return true;
    }
    // A record left behind would make command treat later writes as part of a running chain and
    // start them without backup or check.
    safeWrite_.reset();
    return false;
}

// Called at the end of every completion. A result whose tag is not the one the current step waits
// for leaves the chain as it is: during the backup for 1504 only 1407 counts, and a configuration
// read ending in between is ignored.
void ExchangePage::continueSafeWrite(const TransferResult& result) {
    if (!safeWrite_)
        return;
    const TransferKind* write = FindTransfer(safeWrite_->writeTag);
    const std::uint32_t readTag = readTagOf(write->dataSet);
    DataSet& dataSet = DataSetOf(context_, write->dataSet);
    switch (safeWrite_->step) {
    case SafeWrite::Step::Backup: {
        if (result.tag != readTag)
            return;
        // Saving comes before restoreKept because the data set holds the exchange's data only
        // until then. The kept data come back even if the read or the save failed.
        const bool saved = result.completed && saveBackup(dataSet);
        restoreKept();
        if (!saved) {
            // The read or the save has said why; the write waits for a backup.
            safeWrite_.reset();
            return;
        }
        safeWrite_->step = SafeWrite::Step::Write;
        // Taken after restoreKept, so it holds the data to be sent and not those just read for the
        // backup.
        safeWrite_->written = dataSet.content;
        if (!start(safeWrite_->writeTag))
            safeWrite_.reset();
        return;
    }
    case SafeWrite::Step::Write:
        if (result.tag != safeWrite_->writeTag)
            return;
        // The option is looked at when the write has ended, so switching it during the write still
        // takes effect.
        if (!result.completed || !safeWrites_.verify) {
            safeWrite_.reset();
            return;
        }
        safeWrite_->step = SafeWrite::Step::Verify;
        // The second read replaces the data set as well, so the user's data are set aside once
        // more.
        safeWrite_->kept = dataSet;
        if (!start(readTag))
            safeWrite_.reset();
        return;
    case SafeWrite::Step::Verify: {
        if (result.tag != readTag)
            return;
        // Copied out before restoreKept puts the user's data back over what was read.
        std::vector<std::uint8_t> readBack = dataSet.content;
        restoreKept();
        // Moved out first, because the reset destroys the record that holds it.
        const std::vector<std::uint8_t> written = std::move(safeWrite_->written);
        safeWrite_.reset();
        // A read that broke off leaves the data set untouched, so a comparison would set the sent
        // data against themselves and report success.
        if (!result.completed)
            return;
        // The exchange holds no header text; that of the file is no difference.
        const std::size_t header = std::min(HeaderAreaSize(write->dataSet), readBack.size());
        std::copy_n(written.begin(), header, readBack.begin());
        const std::vector<std::string> differences = VerifyDifferences(written, readBack);
        if (differences.empty()) {
            ShowPageResult(this, "Geprüft: Die Anlage hält die geschriebenen Daten.");
            return;
        }
        std::string text = "Die Anlage hält nach dem Schreiben andere Daten als gesendet "
                           "(gesendet -> gelesen):";
        // With 13 differences the box lists ten and ends with "… und 3 weitere".
        for (std::size_t i = 0; i < differences.size() && i < kDifferencesShown; ++i)
            text += "\n" + differences[i];
        if (differences.size() > kDifferencesShown)
            text +=
                "\n… und " + std::to_string(differences.size() - kDifferencesShown) + " weitere";
        RyMessageBox(RyRef(this), text, kSafeWriteTitle, 0, MB_OK | MB_WARNING);
        return;
    }
    }
}

bool ExchangePage::saveBackup(const DataSet& read) {
    const std::string directory = backupDirectory();
    std::error_code error;
    // A directory that exists already is no error here, and the error_code form reports a failure
    // instead of throwing.
    std::filesystem::create_directories(directory, error);
    if (error) {
        RyMessageBox(RyRef(this),
                     "Das Verzeichnis '" + directory +
                         "' für die Sicherung kann nicht angelegt werden. Es wurde nichts "
                         "geschrieben.",
                     kSafeWriteTitle, 0, MB_OK | MB_ERROR);
        return false;
    }
    // The backup's file name goes into a copy, so the data set in the context keeps its own.
    DataSet backup = read;
    backup.fileName = BackupFilePath(
        directory, BackupExchangeName({}, context_.ports[kConfigPort].load().comNumber()),
        FindTransfer(safeWrite_->writeTag)->dataSet, currentClock().now());
    // A name of its own, never there before: no question about overwriting it.
    backup.lastFileName = backup.fileName;
    if (SaveDataSet(RyRef(this), backup) != DS_OK)
        return false;
    ShowPageResult(this, "Gesichert: " + backup.fileName);
    return true;
}

void ExchangePage::restoreKept() {
    if (!safeWrite_ || !safeWrite_->kept)
        return;
    DataSet& dataSet = DataSetOf(context_, FindTransfer(safeWrite_->writeTag)->dataSet);
    // Read before the assignment, which brings back the number of the kept copy. If that is 4 and
    // the set now stands at 5, it ends at 6, so the restored content does not pass for an earlier
    // state.
    const std::uint32_t generation = dataSet.generation;
    dataSet = std::move(*safeWrite_->kept);
    safeWrite_->kept.reset();
    // Replaced as a whole: the pages fill their controls anew.
    dataSet.generation = generation + 1;
    if (PageSetView* pageSet = context_.linkWindows.pageSet.load())
        pageSet->rebuildPageSet(false);
    refreshAllPages();
}

void ExchangePage::refreshAllPages() {
    RySendToAllPages(notebook(), [](QWidget* dialog) -> std::intptr_t {
        if (MainPage* page = AsMainPage(dialog)) {
            page->refresh();
            page->updateEnabling();
        }
        return 0;
    });
}

// Returns true when the identification job runs; its callback then starts the tag, so the caller
// must not go on with it. False means no job was made.
bool ExchangePage::identifyThenStart(std::uint32_t tag) {
    auto job = std::make_unique<LinkJob>();
    job->context = &context_;
    job->ownerWindow = RyRef(this);
    job->tag = SERVICE_BLOCK_VERSION;
    job->command = SERVICE_BLOCK_VERSION;
    job->parameter = SERVICE_VERSION_LENGTH;
    AppContext* context = &context_;
    identifying_ = StartSingleBlockJob(
        std::move(job), [page = QPointer<ExchangePage>(this), context,
                         tag](std::unique_ptr<LinkJob> record, std::uint32_t result) {
            // The version belongs to the context, so it is applied even if the page has gone in
            // the meantime.
            if (result == SINGLE_BLOCK_OK)
                ApplyVersion(*context, std::span(record->data).first(SERVICE_VERSION_LENGTH));
            if (!page)
                return;
            // Cleared before start is called below, which would otherwise only queue the tag
            // again.
            page->identifying_ = false;
            // Emptied on failure too, so that no tag is left over for a later identification.
            const std::vector<std::uint32_t> waiting = std::exchange(page->waiting_, {});
            if (result != SINGLE_BLOCK_OK) {
                // The read has told the user why the exchange cannot be reached; the transfer,
                // and those waiting with it, would open the port again only to tell the same.
                page->closeProgressIfIdle();
                page->updateButtons();
                return;
            }
            // Holds for all starts that follow: if the family is still unknown after a successful
            // read, identifyFamily lets them pass instead of beginning another identification.
            page->identified_ = true;
            page->start(tag);
            for (const std::uint32_t next : waiting) {
                // The tag may have been asked for again while it waited: for 1416 with 1416 and
                // 1407 queued, each starts once.
                if (next != tag)
                    page->start(next);
            }
            page->identified_ = false;
        });
    return identifying_;
}

bool ExchangePage::start(std::uint32_t tag) {
    if (identifying_) {
        // Asked for together with the one that waits for the identification (the start
        // switches ask for several): it follows in its turn once the exchange is known.
        if (std::find(waiting_.begin(), waiting_.end(), tag) == waiting_.end())
            waiting_.push_back(tag);
        // True means queued here, not started; the callback in identifyThenStart starts it.
        return true;
    }
    // Overlapping jobs share one dialog, made for the first of them.
    if (!progress_) {
        progress_ = new ProgressDialog(context_, this);
        // Makes the dialog a window of its own although the page is its parent. Qt hides a widget
        // whose window flags change, so show() comes afterwards.
        progress_->setWindowFlag(Qt::Dialog);
        progress_->show();
    }
    TransferHooks hooks;
    hooks.owner = RyRef(this);
    hooks.identifyFamily = [this, tag] {
        if (identified_)
            return true;
        // The service page reads the identification on a job of its own; the transfer queues
        // behind it on the port. Without a service page that takes the command, this page reads
        // it and starts the transfer when the read has ended.
        const std::intptr_t taken =
            RySendToPage(notebook(), DLG_SERVICE, [](QWidget* dialog) -> std::intptr_t {
                MainPage* page = AsMainPage(dialog);
                return page && page->command(CMD_IDENTIFY_EXCHANGE) ? 1 : 0;
            });
        // True lets the transfer go ahead: the service page took the command, or no identification
        // job could be made. False stops this start because identifyThenStart will repeat it.
        return taken != 0 || !identifyThenStart(tag);
    };
    AppContext* context = &context_;
    // The job can outlive the page. The completion rules must run even then, or the running bit
    // would stay set and a finished write would keep its marker.
    hooks.completed = [page = QPointer<ExchangePage>(this), context](const TransferResult& r) {
        if (page)
            page->completed(r);
        else
            CompleteTransfer(*context, r.tag);
    };
    const bool started = StartTransfer(context_, tag, hooks);
    // A start that was stopped for the identification also returns false, but its transfer is
    // still to come, so the dialog stays.
    if (!started && !identifying_)
        closeProgressIfIdle();
    updateButtons();
    // Only the enabling is updated: a start changes the running bits, while the data stay as they
    // are until a read has fully arrived.
    RySendToAllPages(notebook(), [](QWidget* dialog) -> std::intptr_t {
        if (MainPage* page = AsMainPage(dialog))
            page->updateEnabling();
        return 0;
    });
    return started;
}

void ExchangePage::completed(const TransferResult& result) {
    const std::uint32_t tag = result.tag;
    // Comes first because the dialog, the buttons and the pages below go by the bits it clears.
    const TransferFollowUp followUp = CompleteTransfer(context_, tag);
    if (followUp.transfersIdle)
        closeProgressIfIdle();
    updateButtons();
    RyNotebook* book = notebook();
    if (followUp.refreshSpeedDial) {
        RySendToPage(book, DLG_SPEED_DIAL, [](QWidget* dialog) -> std::intptr_t {
            if (MainPage* page = AsMainPage(dialog))
                page->refresh();
            return 0;
        });
    }
    if (PageSetView* pageSet = context_.linkWindows.pageSet.load())
        pageSet->rebuildPageSet(false);
    RySendToAllPages(notebook(), [](QWidget* dialog) -> std::intptr_t {
        if (MainPage* page = AsMainPage(dialog)) {
            page->refresh();
            page->updateEnabling();
        }
        return 0;
    });
    if (const TransferKind* kind = FindTransfer(tag); kind && result.completed) {
        ShowPageResult(this, DataSetResultText(kind->dataSet, kind->write ? DataSetResult::Written
                                                                          : DataSetResult::Read));
    }
    if (followUp.fileCommand != 0) {
        const int fileCommand = static_cast<int>(followUp.fileCommand);
        RySendToPage(notebook(), DLG_FILES, [fileCommand](QWidget* dialog) -> std::intptr_t {
            MainPage* page = AsMainPage(dialog);
            return page && page->command(fileCommand) ? 1 : 0;
        });
    }
    // Comes last because the next step copies the data set with its flags and puts that copy back
    // later; a running bit not yet cleared would return with it.
    continueSafeWrite(result);
}

void ExchangePage::closeProgressIfIdle() {
    // Also called after a refused start, when another job may still be running and need the
    // dialog.
    if (progress_ && !anyTransferRunning(context_))
        delete progress_;
}

void ExchangePage::stopThread(RyThreadId) {
    // The bits are shared by the jobs, so the request is not limited to the thread named, and
    // nothing here waits for one to end.
    context_.linkState.set(LINK_CANCEL_MASK);
}

void ExchangePage::updateButtons() {
    const ExchangeButtons states = ExchangeButtonStates(context_);
    for (std::size_t i = 0; i < readButtons_.size(); ++i) {
        readButtons_[i]->setEnabled(states.read[i]);
        writeButtons_[i]->setEnabled(states.write[i]);
    }
}

bool ExchangePage::event(QEvent* event) {
    // The help key is tried first; an event it takes does not reach QWidget.
    return HandlePageHelpKey(this, event) || QWidget::event(event);
}

void RegisterExchangePage(AppContext& context) {
    // The factory keeps a reference, so the context must outlive each use of the registered
    // dialog.
    RyResourceModule::program().addDialog(
        DLG_EXCHANGE, [&context](void*) -> QWidget* { return new ExchangePage(context); });
}

} // namespace orvel
