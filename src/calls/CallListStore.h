#pragma once
// The rows of a call list page, without a window: compact rows, one selection bit per row, the
// running sums of all rows and of the selected ones, the selection operations of the popup menus,
// the summary texts, and the removal of deleted rows. A list of a million records costs about
// 40 bytes a row; texts are made only for the rows a view shows (CallRows.h).
//
// Rows are appended in two steps: append() stores them, publish() makes them known to the
// observers (a view's model). A load into an empty list appends everything and publishes once at
// the end, which a model turns into one reset; a read publishes every few rows.
//
// Everything here runs on the page's window thread.

#include "calls/CallNames.h"
#include "calls/CallRows.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvel {

// Selection operation codes: one operation, optionally a range and filters.
inline constexpr std::uint32_t SEL_SELECT = 1;
inline constexpr std::uint32_t SEL_DESELECT = 2;
inline constexpr std::uint32_t SEL_INVERT = 3;
inline constexpr std::uint32_t SEL_OPERATION_MASK = 0x0F;
/// Stop after the reference row ("~bis hier").
inline constexpr std::uint32_t SEL_UP_TO_HERE = 0x10;
/// Start at the reference row ("ab ~hier").
inline constexpr std::uint32_t SEL_FROM_HERE = 0x20;
// A row is affected when it matches the reference row in one of the requested properties.
inline constexpr std::uint32_t SEL_SAME_TYPE = 0x100;
inline constexpr std::uint32_t SEL_SAME_SUBSCRIBER = 0x200;
/// The number as shown: two numbers with the same speed-dial name count as the same.
inline constexpr std::uint32_t SEL_SAME_NUMBER = 0x400;
/// The same units (logged calls) or duration (charge store).
inline constexpr std::uint32_t SEL_SAME_VALUE = 0x800;
inline constexpr std::uint32_t SEL_FILTER_MASK = 0xF00;

/// The columns of the lists.
enum class CallColumn : std::uint8_t {
    Type,
    Subscriber,
    Number,
    Date,
    Time,
    Duration,
    Amount,
    Units
};

struct CallColumnInfo {
    CallColumn column;
    /// "Typ", "Tln", ...
    std::string_view title;
    /// Cell texts right-aligned ("Rufnummer", "Betrag"), else centred; titles are centred except
    /// the one of "Rufnummer".
    bool rightAligned;
};

/// The kind's columns in order.
std::span<const CallColumnInfo> CallListColumns(CallListKind kind);

/// Told of every change of a store, after it happened (the store is single-threaded: a model
/// reads the new state in its notification and emits its own begin/end pair around it).
class CallListStoreObserver {
public:
    virtual ~CallListStoreObserver() = default;
    /// Rows were replaced, removed or renumbered, or first published: everything is new.
    virtual void storeReset() {}
    /// Rows first..last (inclusive) were published behind the shown ones.
    virtual void rowsPublished(std::size_t first, std::size_t last) { (void)first, (void)last; }
    /// Selection bits of rows first..last may have changed by a selection operation (not by
    /// setSelected, which a view calls for what it shows already).
    virtual void selectionChanged(std::size_t first, std::size_t last) { (void)first, (void)last; }
    /// The speed-dial names were forgotten: the number column of every row may read differently.
    virtual void namesChanged() {}
};

/// The two lines of a list page's summary: all rows, and the selected rows. Columns as the kind
/// has them (four, or two for the incoming calls).
struct CallListSummary {
    std::array<std::string, 4> all;
    std::array<std::string, 4> selected;
    int columns = 4;
};

class CallListStore {
public:
    explicit CallListStore(CallListKind kind, const SpeedDialNames* names = nullptr);
    CallListStore(const CallListStore&) = delete;
    CallListStore& operator=(const CallListStore&) = delete;

    CallListKind kind() const { return kind_; }
    void addObserver(CallListStoreObserver* observer);
    void removeObserver(CallListStoreObserver* observer);

    // Rows.

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    /// Rows the observers know of; the others are appended but not yet published.
    std::size_t publishedCount() const { return published_; }
    bool hasPending() const { return published_ < rows_.size(); }
    const CallListRow& row(std::size_t i) const { return rows_[i]; }
    std::span<const CallListRow> rows() const { return rows_; }
    /// Changes whenever the rows are emptied: a job's report for earlier rows must not touch the
    /// new ones.
    std::uint64_t generation() const { return generation_; }
    /// LM_NEXTINDEX: the record number behind the last row, 0 for an empty list.
    std::uint32_t nextIndex() const;

    /// Appends the rows of entries without telling anyone; their amounts and values join the
    /// sums at once.
    void append(std::span<const CallEntry> entries);
    void append(const CallEntry& entry) { append(std::span<const CallEntry>(&entry, 1)); }
    /// Makes the pending rows known: one reset when none was shown before, else one append.
    void publish();
    /// Removes every row and zeroes the sums.
    void clear();
    /// Reserves room for a file of this many records before a load.
    void reserve(std::size_t rows);

    // Sums, 64 bits wide: a file of years of calls overflows 32-bit Pfennig.

    std::uint64_t amountSum() const { return amountSum_; }
    std::uint64_t valueSum() const { return valueSum_; }
    std::size_t selectedCount() const { return selectedCount_; }
    std::uint64_t selectedAmountSum() const { return selectedAmountSum_; }
    std::uint64_t selectedValueSum() const { return selectedValueSum_; }

    // Selection.

    bool isSelected(std::size_t i) const { return (bits_[i / 64] >> (i % 64) & 1U) != 0; }
    /// The user selected or deselected rows in the view: the selected sums follow.
    void setSelected(std::size_t i, bool on);
    void setRangeSelected(std::size_t first, std::size_t last, bool on);
    /// A selection operation (SEL_*). reference is the row the range and filters refer to; an
    /// operation that needs one and has none does nothing. Select all, none and invert over the
    /// whole list keep the sums in constant time.
    void applySelection(std::optional<std::size_t> reference, std::uint32_t code);
    /// Maximal runs [first, last] of selected rows, in list order: what a view selects.
    std::vector<std::pair<std::size_t, std::size_t>> selectedRuns() const;
    std::optional<std::size_t> firstSelected() const;
    std::optional<std::size_t> lastSelected() const;

    // Texts.

    /// "d.mm.yy h:mm" of a row, as the periods show it.
    static std::string PeriodPoint(const CallListRow& row);
    /// Empty without rows, one point for one row, else "first - last".
    std::string periodText() const;
    /// The same over the selected rows, in parentheses when they are not one unbroken run.
    std::string selectionPeriodText() const;
    CallListSummary summary() const;

    // Names.

    /// Whether the number column shows speed-dial names.
    bool showsNames() const { return names_.active(); }
    /// Forgets the names looked up so far and tells the observers once.
    void invalidateNames();
    /// What row i's number column shows.
    std::string shownNumber(std::size_t i);
    /// The text of one cell, made when it is shown.
    std::string cellText(std::size_t i, CallColumn column);
    /// The name id of row i (showsNames() and row(i).takesName() only).
    std::uint32_t nameIdOf(std::size_t i) { return names_.idOf(rows_[i].numberDigits()); }
    CallNameCache& nameCache() { return names_; }

    // Jobs.

    /// The rows a button (contextRow none) or a popup menu over contextRow acts on: the selected
    /// rows, or the context row alone when it is not selected. None when a button finds nothing
    /// selected. The reference row is the context row when it belongs to the selection (menu),
    /// the last selected row (button), and none for the context row alone.
    std::unique_ptr<RecordSelection> buildSelection(std::optional<std::size_t> contextRow);
    /// Whether an action over contextRow (none: a button) concerns a single row: the singular
    /// texts of the popup menu and of the delete question.
    bool actsOnOneRow(std::optional<std::size_t> contextRow) const;
    /// Removes the rows of a finished delete (by record number), renumbers the rest 0, 1, 2, ...
    /// as the rewritten file numbers them, and recomputes the sums from the rows and the
    /// selection bits that are left.
    void removeRecords(const RecordSelection& deleted);

private:
    struct Match;
    void notifyReset();
    void recomputeSums();
    void setBit(std::size_t i, bool on);
    Match matchOf(std::size_t reference, std::uint32_t filters);
    bool matches(const Match& match, std::size_t i);

    CallListKind kind_;
    std::vector<CallListRow> rows_;
    std::vector<std::uint64_t> bits_;
    std::size_t published_ = 0;
    std::uint64_t generation_ = 0;
    std::uint64_t amountSum_ = 0;
    std::uint64_t valueSum_ = 0;
    std::size_t selectedCount_ = 0;
    std::uint64_t selectedAmountSum_ = 0;
    std::uint64_t selectedValueSum_ = 0;
    CallNameCache names_;
    std::vector<CallListStoreObserver*> observers_;
};

} // namespace orvel
