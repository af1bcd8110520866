/*
 * Keeps a list page's state consistent while loads, deletes and readers run beside it. A command
 * checks the state flags, sets its own and starts a job through the host; the job's rows and final
 * report come back on the window thread, where loadDone, deleteDone or readDone clears the flags
 * again. The store collects appended rows and shows them only once published. Two file names steer
 * the reloads: the one in the field and the one whose records the list holds; where they differ,
 * the next reload empties the list first.
 */
#include "calls/CallListPageCore.h"

#include "RyWinLib/RyText.h"
#include "calls/ChargePrintout.h"
#include "calls/RecordFiles.h"
#include "calls/StoreReader.h"
#include "context/AppContext.h"
#include "platform/Cp850.h"
#include "platform/File.h"

#include <algorithm>

namespace orvel {
namespace {

// Offsets from a kind's first slot in the shared name table: the name in the field, the file the
// list holds, the text file of exports. fileNameBase() gives the first slot.
constexpr int kRecordFileOffset = 0;
constexpr int kHeldFileOffset = 1;
constexpr int kTextFileOffset = 2;
constexpr int kMenuItemGroupMask = 0xF000;
constexpr int kMenuItemLowMask = 0x000F;

std::size_t fileNameBase(CallListKind kind) {
    switch (kind) {
    case CallListKind::CALLS_LOG:
        return static_cast<std::size_t>(CallFileName::LogRecordFile);
    case CallListKind::CALLS_1000:
        return static_cast<std::size_t>(CallFileName::ChargeRecordFile);
    default:
        return static_cast<std::size_t>(CallFileName::IncomingRecordFile);
    }
}

StartFlag startSwitchOf(CallListKind kind) {
    switch (kind) {
    case CallListKind::CALLS_LOG:
        return SF_RECORD_CHARGES;
    case CallListKind::CALLS_1000:
        return SF_READ_CHARGES;
    default:
        return SF_READ_INCOMING;
    }
}

// One open service window is enough to keep enabling() from offering a new read; a running reader
// can still be stopped.
bool serviceDialogOpen(const AppContext& context) {
    return std::any_of(context.serviceWindows.begin(), context.serviceWindows.end(),
                       [](WindowRef window) { return window != nullptr; });
}

std::string withFileName(std::string_view pattern, const std::string& name) {
    std::string text(pattern);
    const auto at = text.find("%s");
    // Replaces the first %s only and does no other formatting, so a percent sign in the file name
    // is harmless. A pattern without %s comes back unchanged.
    return at == std::string::npos ? text : text.replace(at, 2, name);
}

} // namespace

// Splits the id into its top digit, which gives the operation, and its last digit, which gives the
// scope. 0x2002 yields SEL_SELECT | SEL_FROM_HERE, 0x3007 yields SEL_DESELECT | SEL_SAME_VALUE.
// The three items of the 0x1000 group that concern the selection are settled before the split.
std::optional<std::uint32_t> SelectionCodeOfMenuItem(int itemId) {
    switch (itemId) {
    case MI_SELECT_ALL:
        return SEL_SELECT;
    case MI_DESELECT_ALL:
        return SEL_DESELECT;
    case MI_INVERT:
        return SEL_INVERT;
    default:
        break;
    }
    const int group = itemId & kMenuItemGroupMask;
    // The two middle digits must be zero: 0x2014 leaves 0x0010 here and is refused, where the
    // masks alone would read it as 0x2004.
    if ((itemId & ~(kMenuItemGroupMask | kMenuItemLowMask)) != 0 ||
        (group != MI_SELECT_BASE && group != MI_DESELECT_BASE))
        return std::nullopt;
    const std::uint32_t operation = group == MI_SELECT_BASE ? SEL_SELECT : SEL_DESELECT;
    switch (itemId & kMenuItemLowMask) {
    case 1:
        return operation;
    case 2:
        return operation | SEL_FROM_HERE;
    case 3:
        return operation | SEL_UP_TO_HERE;
    case MI_SAME_TYPE_OFFSET:
        return operation | SEL_SAME_TYPE;
    case 5:
        return operation | SEL_SAME_SUBSCRIBER;
    case 6:
        return operation | SEL_SAME_NUMBER;
    case MI_SAME_VALUE_OFFSET:
        return operation | SEL_SAME_VALUE;
    default:
        return std::nullopt;
    }
}

RowMenuAdaption RowMenuAdaptionOf(CallListKind kind) {
    RowMenuAdaption adaption;
    // The logged calls use the menu as it stands: nothing removed, nothing renamed.
    if (kind == CallListKind::CALLS_LOG)
        return adaption;
    adaption.removed = {MI_SELECT_BASE + MI_SAME_TYPE_OFFSET,
                        MI_DESELECT_BASE + MI_SAME_TYPE_OFFSET};
    if (kind == CallListKind::CALLS_1000) {
        adaption.valueItemText = "selbe ~Dauer";
    } else {
        // Incoming calls lose the value items on top of the type items, in the select and the
        // deselect group alike.
        adaption.removed.push_back(MI_SELECT_BASE + MI_SAME_VALUE_OFFSET);
        adaption.removed.push_back(MI_DESELECT_BASE + MI_SAME_VALUE_OFFSET);
    }
    return adaption;
}

std::array<std::string_view, 3> RowActionTexts(bool oneRow) {
    if (oneRow)
        return {"Eintrag löschen", "Eintrag speichern", "Eintrag drucken"};
    return {"Einträge löschen", "Einträge speichern", "Einträge drucken"};
}

bool SameFileName(std::string_view a, std::string_view b) {
    return cp850ToUpper(utf8ToCp850(a)) == cp850ToUpper(utf8ToCp850(b));
}

// ---------------------------------------------------------------------------------------------

void CallListHost::startLoad(CallListPage& page) {
    StartLoadRecordFile(page);
}

void CallListHost::startDelete(std::unique_ptr<RecordSelection> selection) {
    StartDeleteRecords(std::move(selection));
}

void CallListHost::startExport(std::unique_ptr<RecordSelection> selection) {
    StartExportRecords(std::move(selection));
}

void CallListHost::startReader(CallListPage& page, AppContext& context) {
    switch (page.kind()) {
    case CallListKind::CALLS_LOG:
        StartLogCharges(page, context);
        break;
    case CallListKind::CALLS_1000:
        StartReadCharges(page, context);
        break;
    default:
        StartReadIncoming(page, context);
        break;
    }
}

// ---------------------------------------------------------------------------------------------

CallListPageCore::CallListPageCore(CallListKind kind, AppContext& context, CallListHost& host,
                                   const SpeedDialNames* names)
    : kind_(kind)
    , context_(context)
    , host_(host)
    , store_(kind, names) {
    // 1 arms the automatic start of the reader, 0 leaves it off; autoStart() moves 1 to 2 once it
    // has been used.
    autoStart_ = context.startFlags.test(startSwitchOf(kind)) ? 1 : 0;
    // So that the first reload takes the record file as new.
    fileName(kHeldFileOffset).clear();
}

// Returns a writable reference even from a const page, because the names live in the shared
// AppContext and not in the core.
std::string& CallListPageCore::fileName(int offset) const {
    return context_.callFileNames[fileNameBase(kind_) + static_cast<std::size_t>(offset)];
}

const std::string& CallListPageCore::recordFile() const {
    return fileName(kRecordFileOffset);
}

const std::string& CallListPageCore::heldFile() const {
    return fileName(kHeldFileOffset);
}

const std::string& CallListPageCore::textFile() const {
    return fileName(kTextFileOffset);
}

void CallListPageCore::checkNames() {
    std::uint8_t& flags = context_.speedDial.namesChangedFlags;
    const std::uint8_t bit = NamesChangedBitOf(kind_);
    if ((flags & bit) == 0)
        return;
    // Clears this kind's bit only; the other bits stay set for the pages that have yet to refresh
    // their names.
    flags = static_cast<std::uint8_t>(flags & ~bit);
    store_.invalidateNames();
}

void CallListPageCore::reload() {
    // Rows are already arriving, or a load is about to start. A second load now would ask for the
    // same next record number and could list records twice.
    if (loading_ || reading_ || loadJob_)
        return;
    if (deleting_) {
        // The delete rewrites the held file and then removes its rows by record number: a load
        // (or an emptied list) in between would mix the two.
        reloadDeferred_ = true;
        return;
    }
    // Set before the question below can open, so that a reload arriving while the box is up
    // returns at the check above. Each way out must clear it: the end of this method, or
    // loadDone() when a load was started.
    loading_ = true;
    std::string& held = fileName(kHeldFileOffset);
    // Only a changed name empties the list. With the same name the rows stay, and the load
    // continues behind the last one.
    if (!SameFileName(recordFile(), held)) {
        store_.clear();
        errorText_.reset();
        held = recordFile();
    }
    checkNames();
    if (!held.empty() && fileExists(held)) {
        std::uint64_t size = 0;
        fileSize(held, size);
        // A whole number of records is the only format check made here. An empty file passes,
        // since 0 leaves no remainder; a file with a partial record at its end brings up the
        // question.
        const bool fits = size % FileRecordSize(kind_) == 0;
        if (fits ||
            RyMessageBox(host_.window(), withFileName(kWrongFormatQuestion, held), kCallListTitle,
                         kWrongFormatHelpId, MB_YESNO | MB_DEFBUTTON2 | MB_WARNING) == MBID_YES) {
            // Must be set before startLoad(), as loadDone() is what clears it. From here on the
            // load job owns the rest of the sequence, including the publishing and the automatic
            // start.
            loadJob_ = true;
            host_.buttonsChanged();
            host_.startLoad(*this);
            return;
        }
    }
    // Reached without a load job: no name, no such file, or the question not answered with Yes. No
    // loadDone() will follow, so the publishing and the reset of loading_ happen here.
    store_.publish();
    host_.summaryChanged();
    loading_ = false;
    host_.buttonsChanged();
    autoStart();
}

void CallListPageCore::autoStart() {
    // The check for a running reader matters because pressStartRead() would take the call as a
    // request to stop it.
    if (autoStart_ != 1 || readerRunning_ || heldFile().empty())
        return;
    // Used up before the press, so the reader is started automatically at most once, even if
    // enabling() refuses this attempt.
    autoStart_ = 2;
    pressStartRead();
}

void CallListPageCore::addEntries(std::span<const CallEntry> entries) {
    const bool hadRows = store_.publishedCount() > 0;
    store_.append(entries);
    bool draw = false;
    // The logged calls are drawn batch by batch once rows are shown or the capture runs. A first
    // load into an empty list stays hidden until loadDone() publishes it in one go.
    if (kind_ == CallListKind::CALLS_LOG)
        draw = hadRows || reading_;
    else
        draw = reading_ && store_.size() - store_.publishedCount() >= kReadDrawGroup;
    if (!draw)
        return;
    store_.publish();
    host_.scrollToEnd(false);
    host_.summaryChanged();
}

void CallListPageCore::loadDone(std::uint32_t added, std::uint16_t result, std::uint16_t faulty) {
    (void)faulty;
    loadJob_ = false;
    loading_ = false;
    // A store read ends its data transfer with this report, while its reader lives on until
    // readDone(); readerRunning_ therefore stays set. On the logged-calls page reading_ is left
    // alone, as only readDone() ends the capture.
    if (storePage())
        reading_ = false;
    // Both values must be taken before publish(), which changes them. The first decides whether
    // the cursor jumps to the last row, the second whether to scroll at all.
    const bool wasEmpty = store_.publishedCount() == 0;
    const bool pending = store_.hasPending();
    store_.publish();
    if (pending)
        host_.scrollToEnd(wasEmpty);
    host_.buttonsChanged();
    // A failure counts as an error only if no row came through. With 0 added and result 5 the
    // summary reads "Fehler 5"; with rows added they stay listed and the name is kept.
    if (added == 0 && result != 0) {
        errorText_ = RyFormat("Fehler %lu", static_cast<unsigned long>(result));
        // The next reload then empties the list.
        fileName(kRecordFileOffset).clear();
        host_.showFileName({});
    }
    host_.summaryChanged();
    // A failed load must not lead to an automatic read into that file.
    if (result == 0)
        autoStart();
}

void CallListPageCore::deleteDone(std::unique_ptr<RecordSelection> selection, ApiRet result) {
    // Only the delete this page started, for the rows the list still holds, removes rows.
    const bool ours = selection && deleting_ && selection->generation == store_.generation() &&
                      SameFileName(selection->fileName, heldFile());
    if (ours && result == CALLS_DONE) {
        store_.removeRecords(*selection);
        host_.summaryChanged();
    }
    if (!deleting_)
        return;
    // The flags go back whatever the result was; otherwise a failed delete would leave the page
    // locked.
    busy_ = false;
    deleting_ = false;
    host_.setBusyPointer(false);
    host_.buttonsChanged();
    // Comes after deleting_ is cleared, or reload() would only defer itself again, and after the
    // rows are removed, so that the load continues from the right record number.
    if (reloadDeferred_) {
        reloadDeferred_ = false;
        reload();
    }
}

void CallListPageCore::readDone() {
    // For the logged calls this is where reading_ ends; the store pages usually have it cleared by
    // loadDone() already.
    reading_ = false;
    readerRunning_ = false;
    startText_ = kStartReadText;
    host_.buttonsChanged();
}

void CallListPageCore::storeReadCounts(std::uint32_t newCount, std::uint32_t present) {
    readNew_ = newCount;
    readPresent_ = present;
}

void CallListPageCore::fileNameEdited(const std::string& name) {
    // Changes the name in the field only. Until the timer's reload the list keeps its old file,
    // and because the two names differ, enabling() refuses a new read.
    fileName(kRecordFileOffset) = name;
    host_.buttonsChanged();
    host_.restartReloadTimer();
}

void CallListPageCore::pressStartRead() {
    if (readerRunning_) {
        // Only asks the reader to stop. readerRunning_ stays set and the button shows the waiting
        // text until readDone() arrives.
        context_.linkState.set(CancelBitOf(kind_));
        startText_ = kStoppingReadText;
        host_.buttonsChanged();
        return;
    }
    if (!enabling().startRead)
        return;
    // A cancel bit left over from an earlier stop would end the new reader at once.
    context_.linkState.clear(CancelBitOf(kind_));
    // All state is set before startReader(), since the reports that reset it may follow as soon as
    // the job starts.
    reading_ = true;
    readerRunning_ = true;
    startText_ = kStopReadText;
    host_.buttonsChanged();
    host_.startReader(*this, context_);
}

void CallListPageCore::selectionOperation(std::optional<std::uint32_t> code,
                                          std::optional<std::size_t> reference) {
    // busy_ is held for the whole of a delete, so the selection cannot change under it. An empty
    // code, as from a menu item that is no selection command, does nothing.
    if (busy_ || !code)
        return;
    busy_ = true;
    store_.applySelection(reference, *code);
    busy_ = false;
    host_.buttonsChanged();
    host_.summaryChanged();
}

bool CallListPageCore::deleteRows(std::optional<std::size_t> contextRow) {
    if (busy_)
        return false;
    // Gives nothing when there is no row to act on; the row under the mouse is passed on for the
    // case that nothing is selected.
    std::unique_ptr<RecordSelection> selection = store_.buildSelection(contextRow);
    if (!selection || heldFile().empty())
        return false;
    const std::string question = selection->count() == 1
                                     ? std::string(kDeleteOneQuestion)
                                     : RyFormat(std::string(kDeleteManyQuestion).c_str(),
                                                static_cast<unsigned long>(selection->count()));
    // Only Yes goes on. No is the preselected button, and No or Cancel drops the selection with
    // file and list untouched.
    if (RyMessageBox(host_.window(), question, kCallListTitle, kDeleteRowsHelpId,
                     MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_QUERY) != MBID_YES)
        return false;
    selection->page = this;
    // The file whose records the rows are, whatever the field shows by now.
    selection->fileName = heldFile();
    // busy_ blocks selection changes and a second delete, deleting_ defers reloads and locks the
    // choice of file. Both must stand before the job starts, because deleteDone() clears them and
    // ignores a report that finds deleting_ unset.
    busy_ = true;
    deleting_ = true;
    host_.setBusyPointer(true);
    host_.buttonsChanged();
    host_.startDelete(std::move(selection));
    return true;
}

// Needs no busy check and sets no flag: the job works on its own selection and the list stays as
// it is.
bool CallListPageCore::exportRows(std::optional<std::size_t> contextRow,
                                  const std::string& textFile) {
    std::unique_ptr<RecordSelection> selection = store_.buildSelection(contextRow);
    if (!selection || textFile.empty())
        return false;
    fileName(kTextFileOffset) = textFile;
    selection->page = this;
    // For an export the selection's file name is the target to write to, not the record file as in
    // deleteRows() and printSelection().
    selection->fileName = textFile;
    host_.startExport(std::move(selection));
    return true;
}

std::unique_ptr<RecordSelection>
CallListPageCore::printSelection(std::optional<std::size_t> contextRow) {
    // Starts no job and changes no state; the caller owns the result and must expect nullptr when
    // there is no row to print.
    std::unique_ptr<RecordSelection> selection = store_.buildSelection(contextRow);
    if (selection) {
        selection->page = this;
        selection->fileName = heldFile();
    }
    return selection;
}

void CallListPageCore::requestStop() {
    // Never reset: once asked to stop, the page refuses further batches for the rest of its life.
    stopRequested_ = true;
    context_.linkState.set(LINK_CANCEL_MASK);
}

CallListEnabling CallListPageCore::enabling() const {
    // reading_ rather than readerRunning_: on the store pages the row and file controls return
    // with loadDone(), even while the reader still shows its result box.
    const bool jobRuns = loadJob_ || reading_;
    CallListEnabling enabling;
    // The logged calls keep their row items during a capture, which may run for long; the store
    // pages block them until the job has delivered its rows.
    enabling.rowMenuItems = kind_ == CallListKind::CALLS_LOG || !jobRuns;
    enabling.rowButtons = store_.selectedCount() > 0 && enabling.rowMenuItems;
    // The delete rewrites the held file: no other file may be taken meanwhile.
    enabling.fileSelection = !jobRuns && !deleting_;
    // A running reader can always be stopped. A new one reads into the file the list holds, so
    // not while a changed name waits for its reload, nor into a file a delete is rewriting (the
    // store readers merge without the file mutex).
    enabling.startRead =
        readerRunning_ || (!recordFile().empty() && !loadJob_ && !serviceDialogOpen(context_) &&
                           SameFileName(recordFile(), heldFile()) && !(deleting_ && storePage()));
    return enabling;
}

CallListSummary CallListPageCore::summary() const {
    CallListSummary summary = store_.summary();
    // Replaces the first cell only, on a copy, so the store's figures stay intact. The text lasts
    // until a reload takes a different file name.
    if (errorText_)
        summary.all[0] = *errorText_;
    return summary;
}

} // namespace orvel
