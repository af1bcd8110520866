/*
 * Keeps the rows of one call list together with a bitmap of the selected rows and running sums
 * over both, so that counts, totals and summary texts need no walk over the list. Rows enter
 * through append(), stay pending until publish() tells the observers, and leave through clear() or
 * removeRecords(). Single-row changes go through setBit(), which moves the bit, the count and the
 * selected sums together; whole-list operations derive the sums from the totals instead.
 * buildSelection() copies the chosen rows out for a job, and removeRecords() takes such a
 * selection back once its records are deleted.
 */
#include "calls/CallListStore.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace orvel {
namespace {

constexpr std::size_t kBitsPerWord = 64;

// Rounds up to whole 64-bit words: 64 rows need 1 word, 65 need 2, and 0 rows need none.
std::size_t wordsFor(std::size_t rows) {
    return (rows + kBitsPerWord - 1) / kBitsPerWord;
}

// The type column's text as a comparable key: empty (impossible date), G, V, K, or '?'.
char typeKey(const CallListRow& row) {
    if (!row.valid())
        return 0;
    // Other letters share one key, so two rows with different unlisted types count as the same
    // type in a type filter.
    return (row.type == 'G' || row.type == 'V' || row.type == 'K') ? row.type : '?';
}

constexpr CallColumnInfo kLogColumns[] = {
    {CallColumn::Type, "Typ", false},        {CallColumn::Subscriber, "Tln", false},
    {CallColumn::Number, "Rufnummer", true}, {CallColumn::Date, "Datum", false},
    {CallColumn::Time, "Zeit", false},       {CallColumn::Amount, "Betrag", true},
    {CallColumn::Units, "Einheiten", false},
};
constexpr CallColumnInfo kChargeColumns[] = {
    {CallColumn::Subscriber, "Tln", false}, {CallColumn::Number, "Rufnummer", true},
    {CallColumn::Date, "Datum", false},     {CallColumn::Time, "Zeit", false},
    {CallColumn::Duration, "Dauer", false}, {CallColumn::Amount, "Betrag", true},
};
constexpr CallColumnInfo kIncomingColumns[] = {
    {CallColumn::Subscriber, "Tln", false},
    {CallColumn::Number, "Rufnummer", true},
    {CallColumn::Date, "Datum", false},
    {CallColumn::Time, "Zeit", false},
};

} // namespace

// The spans refer to constant arrays with static lifetime, so a caller may keep them. A kind other
// than the two named here gets the incoming columns.
std::span<const CallColumnInfo> CallListColumns(CallListKind kind) {
    switch (kind) {
    case CallListKind::CALLS_LOG:
        return kLogColumns;
    case CallListKind::CALLS_1000:
        return kChargeColumns;
    default:
        return kIncomingColumns;
    }
}

// The reference row's properties, taken once before a filtered walk so that they are not derived
// again for each row. row points into rows_, so a Match must not outlive a change of the row
// vector. nameId has meaning only when names is set and the reference row takes a name.
struct CallListStore::Match {
    std::uint32_t filters = 0;
    char type = 0;
    std::uint8_t subscriber = 0;
    std::uint32_t value = 0;
    const CallListRow* row = nullptr;
    bool names = false;
    std::uint32_t nameId = 0;
};

CallListStore::CallListStore(CallListKind kind, const SpeedDialNames* names)
    : kind_(kind)
    , names_(names) {}

// The store keeps the bare pointer and does not own it, so an observer has to be removed before it
// dies. Notifications iterate over this vector directly, so a callback must not add or remove
// observers. An observer added twice is told twice.
void CallListStore::addObserver(CallListStoreObserver* observer) {
    observers_.push_back(observer);
}

// Drops each entry equal to the pointer; an unknown pointer changes nothing.
void CallListStore::removeObserver(CallListStoreObserver* observer) {
    std::erase(observers_, observer);
}

std::uint32_t CallListStore::nextIndex() const {
    return rows_.empty() ? 0 : rows_.back().recordNumber + 1;
}

void CallListStore::reserve(std::size_t rows) {
    rows_.reserve(rows);
    bits_.reserve(wordsFor(rows));
}

// The new rows start unselected, so the selected sums stay as they are. This relies on the unused
// bits of the last word being zero: growing from 60 to 63 rows adds no word and simply brings
// three existing bits into use.
void CallListStore::append(std::span<const CallEntry> entries) {
    for (const CallEntry& entry : entries) {
        const CallListRow row = MakeListRow(entry);
        amountSum_ += row.amount;
        valueSum_ += row.value;
        rows_.push_back(row);
    }
    bits_.resize(wordsFor(rows_.size()), 0);
}

void CallListStore::publish() {
    // With nothing pending the observers hear nothing, so repeated calls cost no view updates.
    if (published_ == rows_.size())
        return;
    const std::size_t first = published_;
    // Moved forward before the callbacks, so an observer that asks for publishedCount() already
    // sees the new count. With 100 rows published and 130 stored, observers are told of rows 100
    // to 129.
    published_ = rows_.size();
    if (first == 0) {
        notifyReset();
        return;
    }
    for (CallListStoreObserver* observer : observers_)
        observer->rowsPublished(first, published_ - 1);
}

void CallListStore::clear() {
    rows_.clear();
    rows_.shrink_to_fit();
    bits_.clear();
    bits_.shrink_to_fit();
    published_ = 0;
    // Jobs remember the generation they were built with; the new number lets their late reports be
    // told apart from ones about the rows loaded next.
    ++generation_;
    amountSum_ = valueSum_ = 0;
    selectedCount_ = 0;
    selectedAmountSum_ = selectedValueSum_ = 0;
    notifyReset();
}

void CallListStore::notifyReset() {
    for (CallListStoreObserver* observer : observers_)
        observer->storeReset();
}

// Requires i to be a valid row. Count and sums change only when the bit really flips, so setting a
// selected row again does not count its amount twice.
void CallListStore::setBit(std::size_t i, bool on) {
    const std::uint64_t mask = std::uint64_t{1} << (i % kBitsPerWord);
    std::uint64_t& word = bits_[i / kBitsPerWord];
    if (((word & mask) != 0) == on)
        return;
    word ^= mask;
    const CallListRow& row = rows_[i];
    if (on) {
        ++selectedCount_;
        selectedAmountSum_ += row.amount;
        selectedValueSum_ += row.value;
    } else {
        --selectedCount_;
        selectedAmountSum_ -= row.amount;
        selectedValueSum_ -= row.value;
    }
}

void CallListStore::setSelected(std::size_t i, bool on) {
    if (i < rows_.size())
        setBit(i, on);
}

void CallListStore::setRangeSelected(std::size_t first, std::size_t last, bool on) {
    // On an empty list the subtraction wraps to the largest value and last stays as given; the
    // second loop condition then keeps the body from running.
    last = std::min(last, rows_.size() - 1);
    for (std::size_t i = first; i <= last && i < rows_.size(); ++i)
        setBit(i, on);
}

// Expects rows_ and bits_ to describe the same rows already, because isSelected() is read for each
// index.
void CallListStore::recomputeSums() {
    amountSum_ = valueSum_ = 0;
    selectedCount_ = 0;
    selectedAmountSum_ = selectedValueSum_ = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const CallListRow& row = rows_[i];
        amountSum_ += row.amount;
        valueSum_ += row.value;
        if (isSelected(i)) {
            ++selectedCount_;
            selectedAmountSum_ += row.amount;
            selectedValueSum_ += row.value;
        }
    }
}

// The reference must be a valid row. The name lookup is made only when the number filter asks for
// it and the row can show a name.
CallListStore::Match CallListStore::matchOf(std::size_t reference, std::uint32_t filters) {
    Match match;
    match.filters = filters;
    match.row = &rows_[reference];
    match.type = typeKey(*match.row);
    match.subscriber = match.row->subscriber;
    match.value = match.row->value;
    match.names = (filters & SEL_SAME_NUMBER) != 0 && names_.active();
    if (match.names && match.row->takesName())
        match.nameId = nameIdOf(reference);
    return match;
}

// The filters are joined by "or": one agreeing property is enough. The number test comes last
// because it returns its result directly, while the others fall through when they fail.
bool CallListStore::matches(const Match& match, std::size_t i) {
    const CallListRow& row = rows_[i];
    if ((match.filters & SEL_SAME_TYPE) != 0 && typeKey(row) == match.type)
        return true;
    if ((match.filters & SEL_SAME_SUBSCRIBER) != 0 && row.subscriber == match.subscriber)
        return true;
    if ((match.filters & SEL_SAME_VALUE) != 0 && row.value == match.value)
        return true;
    if ((match.filters & SEL_SAME_NUMBER) != 0) {
        const CallListRow& ref = *match.row;
        // Follows the same condition as shownNumber(), so rows are compared by what the column
        // shows. Two different numbers with one name id match, and a row that takes no name never
        // matches a reference that does.
        if (match.names && ref.takesName())
            return row.takesName() && nameIdOf(i) == match.nameId;
        if (row.numberKind != ref.numberKind)
            return false;
        // Rows whose number is not made of digits are equal by kind alone; digits are compared
        // only when both rows have them.
        return row.numberKind != RowNumber::Digits || row.numberDigits() == ref.numberDigits();
    }
    return false;
}

void CallListStore::applySelection(std::optional<std::size_t> reference, std::uint32_t code) {
    const std::uint32_t operation = code & SEL_OPERATION_MASK;
    const std::uint32_t filters = code & SEL_FILTER_MASK;
    if (rows_.empty() || operation < SEL_SELECT || operation > SEL_INVERT)
        return;
    // Guards the later uses of *reference: a range flag or a filter without a valid reference row
    // ends the call here, before anything changes. With both range flags set, first and last are
    // the reference row itself.
    const bool needsReference = (code & (SEL_FROM_HERE | SEL_UP_TO_HERE | SEL_FILTER_MASK)) != 0;
    if (needsReference && (!reference || *reference >= rows_.size()))
        return;
    const std::size_t first = (code & SEL_FROM_HERE) != 0 ? *reference : 0;
    const std::size_t last = (code & SEL_UP_TO_HERE) != 0 ? *reference : rows_.size() - 1;
    if (first > last)
        return;
    if (filters == 0 && first == 0 && last == rows_.size() - 1) {
        // The whole list: the selected sums follow from the totals without a walk.
        const std::size_t words = bits_.size();
        const std::size_t tail = rows_.size() % kBitsPerWord;
        // Mask of the bits in use in the last word. 70 rows leave a tail of 6 and give 0x3F. A
        // tail of 0 means a full word and needs its own case, since the formula would give 0 and
        // wipe the last 64 rows.
        const std::uint64_t lastMask =
            tail == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << tail) - 1;
        if (operation == SEL_INVERT) {
            for (std::size_t w = 0; w < words; ++w)
                bits_[w] = ~bits_[w];
            // Must run on the old values: what was not selected becomes selected. With 10 rows and
            // 3 selected, 7 are selected afterwards, and the sums turn round the same way.
            selectedCount_ = rows_.size() - selectedCount_;
            selectedAmountSum_ = amountSum_ - selectedAmountSum_;
            selectedValueSum_ = valueSum_ - selectedValueSum_;
        } else {
            const bool on = operation == SEL_SELECT;
            std::fill(bits_.begin(), bits_.end(), on ? ~std::uint64_t{0} : 0);
            selectedCount_ = on ? rows_.size() : 0;
            selectedAmountSum_ = on ? amountSum_ : 0;
            selectedValueSum_ = on ? valueSum_ : 0;
        }
        // Fill and complement also set bits behind the last row. Clearing them keeps the rule that
        // append(), firstSelected() and lastSelected() depend on.
        bits_.back() &= lastMask;
    } else {
        // Built once before the loop; the reference is known to exist here because a filter
        // requires it.
        const std::optional<Match> match =
            filters != 0 ? std::optional<Match>(matchOf(*reference, filters)) : std::nullopt;
        for (std::size_t i = first; i <= last; ++i) {
            if (match && !matches(*match, i))
                continue;
            setBit(i, operation == SEL_INVERT ? !isSelected(i) : operation == SEL_SELECT);
        }
    }
    // Reports the whole range walked, even where filters skipped rows or bits already had the
    // wanted value.
    for (CallListStoreObserver* observer : observers_)
        observer->selectionChanged(first, last);
}

std::vector<std::pair<std::size_t, std::size_t>> CallListStore::selectedRuns() const {
    const std::size_t n = rows_.size();
    // The first index from i on whose bit is on (set) or off (!set), or n.
    const auto find = [&](std::size_t i, bool set) {
        std::size_t w = i / kBitsPerWord;
        if (w >= bits_.size())
            return n;
        // Hides the bits below i in the first word; later words are searched whole. The off search
        // looks at the complement, so zero bits count as hits there.
        std::uint64_t word =
            (set ? bits_[w] : ~bits_[w]) & (~std::uint64_t{0} << (i % kBitsPerWord));
        while (word == 0) {
            if (++w >= bits_.size())
                return n;
            word = set ? bits_[w] : ~bits_[w];
        }
        return std::min(n, w * kBitsPerWord + static_cast<std::size_t>(std::countr_zero(word)));
    };
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    // Alternates between the next set bit and the next clear one. With rows 2, 3 and 5 of 6
    // selected, the runs are (2, 3) and (5, 5).
    for (std::size_t i = find(0, true); i < n;) {
        const std::size_t end = find(i, false);
        runs.emplace_back(i, end - 1);
        i = find(end, true);
    }
    return runs;
}

std::optional<std::size_t> CallListStore::firstSelected() const {
    for (std::size_t w = 0; w < bits_.size(); ++w) {
        if (bits_[w] != 0)
            return w * kBitsPerWord + static_cast<std::size_t>(std::countr_zero(bits_[w]));
    }
    return std::nullopt;
}

std::optional<std::size_t> CallListStore::lastSelected() const {
    // The decrement inside the condition lets the unsigned index reach word 0 and stop without
    // wrapping. If the highest set bit in word 1 is bit 6, 57 zeros lead it, and 64 + 63 - 57
    // gives row 70.
    for (std::size_t w = bits_.size(); w-- > 0;) {
        if (bits_[w] != 0)
            return w * kBitsPerWord + kBitsPerWord - 1 -
                   static_cast<std::size_t>(std::countl_zero(bits_[w]));
    }
    return std::nullopt;
}

// Day and hour are unpadded, the others have two digits: day 5, month 3, year 7, hour 9, minute 4
// gives "5.03.07 9:04".
std::string CallListStore::PeriodPoint(const CallListRow& row) {
    char buffer[64];
    const int length = std::snprintf(
        buffer, sizeof buffer, "%lu.%02lu.%02lu %lu:%02lu", static_cast<unsigned long>(row.day),
        static_cast<unsigned long>(row.month), static_cast<unsigned long>(row.year),
        static_cast<unsigned long>(row.hour), static_cast<unsigned long>(row.minute));
    return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::string CallListStore::periodText() const {
    if (rows_.empty())
        return {};
    if (rows_.size() == 1)
        return PeriodPoint(rows_.front());
    return PeriodPoint(rows_.front()) + " - " + PeriodPoint(rows_.back());
}

std::string CallListStore::selectionPeriodText() const {
    const std::optional<std::size_t> first = firstSelected();
    if (!first)
        return {};
    const std::size_t last = *lastSelected();
    if (selectedCount_ == 1)
        return PeriodPoint(rows_[*first]);
    // The span equals the count only when there are no gaps. Rows 2, 3 and 5 span 4 rows but count
    // 3, so the period gets parentheses.
    const bool oneRun = last - *first + 1 == selectedCount_;
    const std::string period = PeriodPoint(rows_[*first]) + " - " + PeriodPoint(rows_[last]);
    return oneRun ? period : "(" + period + ")";
}

CallListSummary CallListStore::summary() const {
    CallListSummary summary;
    summary.all[0] = std::to_string(rows_.size());
    summary.all[1] = periodText();
    summary.selected[0] = std::to_string(selectedCount_);
    summary.selected[1] = selectionPeriodText();
    // The value sum is shown as plain units for the log and as a duration for the charge list, and
    // the two kinds also place it on different sides of the amount. Other kinds leave the last two
    // texts empty and say so through columns.
    switch (kind_) {
    case CallListKind::CALLS_LOG:
        summary.all[2] = AmountSumText(amountSum_);
        summary.all[3] = std::to_string(valueSum_);
        summary.selected[2] = AmountSumText(selectedAmountSum_);
        summary.selected[3] = std::to_string(selectedValueSum_);
        break;
    case CallListKind::CALLS_1000:
        summary.all[2] = DurationSumText(valueSum_);
        summary.all[3] = AmountSumText(amountSum_);
        summary.selected[2] = DurationSumText(selectedValueSum_);
        summary.selected[3] = AmountSumText(selectedAmountSum_);
        break;
    default:
        summary.columns = 2;
        break;
    }
    return summary;
}

void CallListStore::invalidateNames() {
    // Comes before the notification, so that an observer reading cell texts in its callback looks
    // the names up afresh.
    names_.invalidate();
    for (CallListStoreObserver* observer : observers_)
        observer->namesChanged();
}

std::string CallListStore::shownNumber(std::size_t i) {
    const CallListRow& row = rows_[i];
    if (row.takesName() && names_.active())
        return names_.text(nameIdOf(i));
    return NumberTextOf(row);
}

std::string CallListStore::cellText(std::size_t i, CallColumn column) {
    const CallListRow& row = rows_[i];
    switch (column) {
    case CallColumn::Type:
        return TypeTextOf(row);
    case CallColumn::Subscriber:
        return SubscriberTextOf(row);
    case CallColumn::Number:
        return shownNumber(i);
    case CallColumn::Date:
        return DateTextOf(row);
    case CallColumn::Time:
        return TimeTextOf(row);
    case CallColumn::Duration:
        return DurationTextOf(row);
    case CallColumn::Amount:
        return AmountTextOf(row);
    case CallColumn::Units:
        // An invalid row shows an empty cell here, although its value still takes part in the
        // sums.
        return row.valid() ? std::to_string(row.value) : std::string();
    }
    return {};
}

// Mirrors the choice made in buildSelection(): an unselected context row stands alone, otherwise
// the selection count decides. A button with nothing selected gives false.
bool CallListStore::actsOnOneRow(std::optional<std::size_t> contextRow) const {
    if (contextRow && *contextRow < rows_.size() && !isSelected(*contextRow))
        return true;
    return selectedCount_ == 1;
}

// The result holds copies of the rows, so later changes to the store do not reach it. A context
// index behind the last row is treated like a button press.
std::unique_ptr<RecordSelection>
CallListStore::buildSelection(std::optional<std::size_t> contextRow) {
    const bool menu = contextRow.has_value() && *contextRow < rows_.size();
    const std::size_t context = menu ? *contextRow : 0;
    auto selection = std::make_unique<RecordSelection>();
    selection->generation = generation_;
    if (menu && !isSelected(context)) {
        selection->rows.push_back(rows_[context]);
    } else {
        if (selectedCount_ == 0)
            return nullptr;
        selection->rows.reserve(selectedCount_);
        for (const auto& [first, last] : selectedRuns()) {
            if (menu && context >= first && context <= last)
                selection->referenceRow = selection->rows.size() + (context - first);
            selection->rows.insert(selection->rows.end(),
                                   rows_.begin() + static_cast<std::ptrdiff_t>(first),
                                   rows_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        }
        if (!menu)
            selection->referenceRow = selection->rows.size() - 1;
    }
    if (names_.active()) {
        // Names travel once each; the rows refer to them by index.
        constexpr std::uint32_t kNoName = UINT32_MAX;
        // Maps the cache's name ids to positions in the selection's own name list, growing as
        // higher ids appear. Ids 7, 2, 7 become 0, 1, 0 with two names stored. nameIds gets one
        // entry per row, with kNoName for rows without a name; it stays empty when names are not
        // active.
        std::vector<std::uint32_t> localOf;
        selection->nameIds.reserve(selection->rows.size());
        for (const CallListRow& row : selection->rows) {
            if (!row.takesName()) {
                selection->nameIds.push_back(kNoName);
                continue;
            }
            const std::uint32_t id = names_.idOf(row.numberDigits());
            if (id >= localOf.size())
                localOf.resize(id + 1, kNoName);
            if (localOf[id] == kNoName) {
                localOf[id] = static_cast<std::uint32_t>(selection->names.size());
                selection->names.push_back(names_.text(id));
            }
            selection->nameIds.push_back(localOf[id]);
        }
    }
    return selection;
}

// Merges the sorted record numbers against the rows in one pass, which requires the rows to be in
// ascending record number order. Deleting 1 and 3 from rows 0 to 4 keeps 0, 2 and 4 as 0, 1 and 2.
// Numbers that match no row are passed over.
void CallListStore::removeRecords(const RecordSelection& deleted) {
    std::vector<std::uint32_t> numbers;
    numbers.reserve(deleted.rows.size());
    for (const CallListRow& row : deleted.rows)
        numbers.push_back(row.recordNumber);
    std::sort(numbers.begin(), numbers.end());
    // A separate bitmap, so that isSelected() still answers for the old positions while the kept
    // bits are written to the new ones.
    std::vector<std::uint64_t> bits(bits_.size(), 0);
    std::size_t kept = 0;
    auto next = numbers.begin();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const std::uint32_t number = rows_[i].recordNumber;
        while (next != numbers.end() && *next < number)
            ++next;
        if (next != numbers.end() && *next == number)
            continue;
        if (isSelected(i))
            bits[kept / kBitsPerWord] |= std::uint64_t{1} << (kept % kBitsPerWord);
        // Moving rows within the vector works because kept never runs ahead of i, so no unread row
        // is overwritten.
        rows_[kept] = rows_[i];
        rows_[kept].recordNumber = static_cast<std::uint32_t>(kept);
        ++kept;
    }
    rows_.resize(kept);
    bits.resize(wordsFor(kept));
    bits_ = std::move(bits);
    // Rows still pending become known as well, through the reset below.
    published_ = kept;
    // From the rows and bits that are left: the removed rows need not have been the selected ones
    // (a menu over an unselected row deletes that row alone).
    recomputeSums();
    notifyReset();
}

} // namespace orvel
