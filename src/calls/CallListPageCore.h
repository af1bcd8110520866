#pragma once
// The window-free half of a call list page: the CallListPage the jobs talk to, with its store,
// its state flags and reload rules, the commands of its buttons and popup menus, and what the
// page shows (summary, button texts, enabling, menu texts). The page's window owns one core and
// implements CallListHost for it; the core runs on the window thread only.
//
// How a page uses it:
//   - creation: construct the core (it takes the file names from AppContext and clears the name
//     of the file the list holds), then call reload() once, as posted to itself;
//   - the main window's and the transfer page's reload message: reload();
//   - the file name field's change (and a dropped file): fileNameEdited(); the host's 1 s timer
//     (restartReloadTimer) calls reloadTimerFired();
//   - the view's selection changes: store().setSelected() / setRangeSelected();
//   - menus: selectionOperation(SelectionCodeOfMenuItem(id), contextRow), deleteRows(),
//     exportRows() after the file dialog, printSelection() for the print dialog;
//   - "s~tart lesen": pressStartRead(); the framework's stop request at close: requestStop();
//   - after buttonsChanged()/summaryChanged(): read enabling(), startButtonText(), summary().

#include "calls/CallListPage.h"
#include "calls/CallListStore.h"
#include "calls/CallNames.h"
#include "data/DataFiles.h" // kWrongFormatHelpId: the same question as for a data file

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvel {

struct AppContext;

// ---------------------------------------------------------------------------------------------
// Texts and ids of the page

inline constexpr std::string_view kStartReadText = "s~tart lesen";
inline constexpr std::string_view kStopReadText = "s~top lesen";
inline constexpr std::string_view kStoppingReadText = "moment";
inline constexpr std::string_view kCallListTitle = "Gespräche";
inline constexpr std::string_view kWrongFormatQuestion =
    "Die Datei '%s' liegt in einem falschen Format vor.\n"
    "Soll die Datei trotzdem geladen werden?";
inline constexpr std::string_view kDeleteOneQuestion =
    "Ein Datensatz ausgewählt.\nDen Datensatz wirklich löschen";
inline constexpr std::string_view kDeleteManyQuestion =
    "%lu Datensätze ausgewählt.\nDie Datensätze wirklich löschen?";
inline constexpr std::uint16_t kDeleteRowsHelpId = 3200;
inline constexpr std::string_view kPrintTitle = "Gespräche Drucken";
/// The reload delay after the last change of the file name (timer 100).
inline constexpr std::uint32_t kReloadDelayMs = 1000;
/// A read on the store pages draws its rows in groups of this many.
inline constexpr std::size_t kReadDrawGroup = 5;

// Popup menus: 4096 without a row under the mouse, 4100 over a row.
inline constexpr int kMenuNoRow = 4096;
inline constexpr int kMenuRow = 4100;
inline constexpr int MI_SELECT_ALL = 0x1001;
inline constexpr int MI_DESELECT_ALL = 0x1002;
inline constexpr int MI_INVERT = 0x1003;
inline constexpr int MI_DELETE_ROWS = 0x1005;
inline constexpr int MI_SAVE_ROWS = 0x1006;
inline constexpr int MI_PRINT_ROWS = 0x1007;
/// Menu 4100: 0x2001-0x2007 select, 0x3001-0x3007 deselect (all, from here, up to here, type,
/// subscriber, number, units or duration).
inline constexpr int MI_SELECT_BASE = 0x2000;
inline constexpr int MI_DESELECT_BASE = 0x3000;
inline constexpr int MI_SAME_TYPE_OFFSET = 4;
inline constexpr int MI_SAME_VALUE_OFFSET = 7;

/// The selection operation of a menu item of menu 4096 or 4100, none for other items.
std::optional<std::uint32_t> SelectionCodeOfMenuItem(int itemId);

/// How menu 4100 is adapted each time it opens on a page of the kind.
struct RowMenuAdaption {
    /// Items removed: the type items on the charge and incoming pages, the units items on the
    /// incoming page.
    std::vector<int> removed;
    /// The new text of 0x2007 and 0x3007, if renamed ("selbe ~Dauer" on the charge page).
    std::optional<std::string_view> valueItemText;
};
RowMenuAdaption RowMenuAdaptionOf(CallListKind kind);

/// The texts of 0x1005, 0x1006, 0x1007 in menu 4100: singular when the action concerns one row.
std::array<std::string_view, 3> RowActionTexts(bool oneRow);

/// File names compared as the lists compare them: without regard to case, in code page 850.
bool SameFileName(std::string_view a, std::string_view b);

// ---------------------------------------------------------------------------------------------

/// What the page's window does for its core.
class CallListHost {
public:
    virtual ~CallListHost() = default;

    /// The page's window: owner of message boxes and of the jobs' threads.
    virtual WindowRef window() const = 0;
    /// The window thread, on which the jobs' requests run.
    virtual OwnerThread* ownerThread() const = 0;

    // Jobs. Each start must lead to its report (loadDone, deleteDone, readDone) also when the
    // thread cannot be started: the page stays in its state until then. The defaults start the
    // real jobs.
    virtual void startLoad(CallListPage& page);
    virtual void startDelete(std::unique_ptr<RecordSelection> selection);
    virtual void startExport(std::unique_ptr<RecordSelection> selection);
    /// The kind's reader: ReadCharges, ReadIncoming or LogCharges.
    virtual void startReader(CallListPage& page, AppContext& context);

    // Display.

    /// The file name field is to show name (a failed load clears it).
    virtual void showFileName(const std::string& name) { (void)name; }
    /// Enabling or the start button's text changed (0x2021).
    virtual void buttonsChanged() {}
    /// The summary changed (0x101C).
    virtual void summaryChanged() {}
    /// Rows were published behind the shown ones: scroll to the end; with cursorToLast also put
    /// cursor and selection from the first row onto the last.
    virtual void scrollToEnd(bool cursorToLast) { (void)cursorToLast; }
    /// (Re)starts the single-shot reload timer (kReloadDelayMs); it calls reloadTimerFired().
    virtual void restartReloadTimer() {}
    /// LM_SHOWPAGE: turn the notebook to this page.
    virtual void showPage() {}
    /// The wait pointer over the page while a delete runs.
    virtual void setBusyPointer(bool on) { (void)on; }
};

/// Which controls a page enables (0x2021).
struct CallListEnabling {
    /// "~löschen", "~sichern...", "~Drucken...".
    bool rowButtons = false;
    /// Items 0x1005-0x1007 of menu 4100 (they act on the context row when nothing is selected).
    bool rowMenuItems = false;
    /// "S~uchen..." and the file name field.
    bool fileSelection = false;
    /// "s~tart lesen" (also as "s~top lesen").
    bool startRead = false;
};

class CallListPageCore final : public CallListPage {
public:
    /// names: where the number column's names come from; nullptr shows numbers only.
    CallListPageCore(CallListKind kind, AppContext& context, CallListHost& host,
                     const SpeedDialNames* names);
    CallListPageCore(const CallListPageCore&) = delete;
    CallListPageCore& operator=(const CallListPageCore&) = delete;

    CallListStore& store() { return store_; }
    const CallListStore& store() const { return store_; }

    // CallListPage: the jobs' requests and reports.
    CallListKind kind() const override { return kind_; }
    WindowRef window() const override { return host_.window(); }
    OwnerThread* ownerThread() const override { return host_.ownerThread(); }
    MutexSem& fileMutex() override { return fileMutex_; }
    bool stopRequested() const override { return stopRequested_.load(); }
    /// The file the list holds: a job started for the list works on the list's file, not on a
    /// name typed since.
    std::string queryFile() override { return heldFile(); }
    std::uint32_t nextIndex() override { return store_.nextIndex(); }
    void addEntries(std::span<const CallEntry> entries) override;
    void loadDone(std::uint32_t added, std::uint16_t result, std::uint16_t faulty) override;
    void deleteDone(std::unique_ptr<RecordSelection> selection, ApiRet result) override;
    void readDone() override;
    void showPage() override { host_.showPage(); }
    void storeReadCounts(std::uint32_t newCount, std::uint32_t present) override;

    // The page's commands.

    /// 0x1005: loads the records behind those listed, or all after a change of file. Ignored
    /// while a load or read runs; deferred while a delete runs.
    void reload();
    /// The file name field changed (typed or dropped): takes the name and restarts the timer.
    void fileNameEdited(const std::string& name);
    /// Timer 100.
    void reloadTimerFired() { reload(); }
    /// "s~tart lesen": starts the kind's reader, or asks the running one to stop.
    void pressStartRead();
    /// 0x1013. Ignored while the page is busy (a delete runs).
    void selectionOperation(std::optional<std::uint32_t> code,
                            std::optional<std::size_t> reference);
    /// "~löschen" (contextRow none) and "Eintrag ~löschen": asks, then deletes the rows from the
    /// file the list holds. False when nothing was started.
    bool deleteRows(std::optional<std::size_t> contextRow);
    /// "~sichern..." and "Eintrag ~speichern", after the file dialog returned textFile: appends the
    /// rows to it and keeps it as the page's text file name. False when nothing was started.
    bool exportRows(std::optional<std::size_t> contextRow, const std::string& textFile);
    /// "~Drucken..." and "Eintrag ~drucken": the rows for the print dialog, file name = the file
    /// the list holds; none when nothing is to print.
    std::unique_ptr<RecordSelection> printSelection(std::optional<std::size_t> contextRow);
    /// The framework's request to stop the page's threads at close (0x2025): the load stops
    /// between batches, readers and capture through the cancel bits of all link jobs.
    void requestStop();

    // What the page shows.

    CallListEnabling enabling() const;
    std::string_view startButtonText() const { return startText_; }
    /// The two lines; after a failed load the first cell reads "Fehler n".
    CallListSummary summary() const;
    const std::string& recordFile() const;
    const std::string& heldFile() const;
    /// The page's text file name (export).
    const std::string& textFile() const;
    std::uint32_t readNewCount() const { return readNew_; }
    std::uint32_t readPresentCount() const { return readPresent_; }

    // State flags.
    bool loading() const { return loading_; }
    bool loadJobRunning() const { return loadJob_; }
    bool reading() const { return reading_; }
    bool busy() const { return busy_; }
    bool deleting() const { return deleting_; }
    bool reloadDeferred() const { return reloadDeferred_; }
    std::uint8_t autoStartStep() const { return autoStart_; }

private:
    std::string& fileName(int offset) const;
    void checkNames();
    void autoStart();
    bool storePage() const { return kind_ != CallListKind::CALLS_LOG; }

    CallListKind kind_;
    AppContext& context_;
    CallListHost& host_;
    CallListStore store_;
    MutexSem fileMutex_;
    std::atomic<bool> stopRequested_{false};
    std::string startText_{kStartReadText};
    std::optional<std::string> errorText_;
    bool loading_ = false;
    bool loadJob_ = false;
    bool reading_ = false;
    /// From the start of a reader to its LM_READDONE; the store readers clear reading_ already at
    /// LM_LOADDONE but run on with their result box.
    bool readerRunning_ = false;
    bool busy_ = false;
    bool deleting_ = false;
    bool reloadDeferred_ = false;
    std::uint8_t autoStart_ = 0;
    std::uint32_t readNew_ = 0;
    std::uint32_t readPresent_ = 0;
};

} // namespace orvel
