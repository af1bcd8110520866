/*
 * Carries out the speed-dial commands directly on the bytes of the number and name slots. The
 * working set turns selection flags or a popup record into a list of slots, and sorting,
 * compacting, clearing and copying go over such a list. Pasting instead runs from a target slot
 * towards the end of the table and reports the slots it filled. A record counts as empty when its
 * number and its name both start with a zero byte. None of these slot changes rebuilds the name
 * index; that takes a separate call of SpeedDialNamesChanged or IndexSpeedDial.
 */
#include "pages/SpeedDialRules.h"

#include "RyWinLib/RyText.h"
#include "context/AppContext.h"
#include "data/SpeedDialIndex.h"
#include "pages/PageRules.h"
#include "platform/Cp850.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orvel {
namespace {

constexpr const char* kNonDigitsHint =
    "Es wurden nichtnumerische Zeichen festgestellt.\nDiese Zeichen wurden gelöscht%s";
constexpr const char* kNonDigitsTooLong =
    "\nAußerdem ist der Text länger als 16 Zeichen\nund wird gekürzt";
constexpr const char* kTooLongHint =
    "Das Eingabefeld enthält mehr als %lu Zeichen\nDer Text wird gekürzt";

// Accepts ASCII digits only, so the later cast of an accepted character to char loses nothing.
bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

bool isLineEnd(char32_t c) {
    return c == U'\r' || c == U'\n';
}

// When either text is empty: the first byte of the later minus that of the earlier.
int firstByteRule(std::string_view earlier, std::string_view later) {
    // An empty text counts as 0 and the cast keeps bytes above 0x7F positive. Earlier empty and
    // later "5" gives 53, a swap; the reverse gives -53, and two empty texts give 0.
    const int a = earlier.empty() ? 0 : static_cast<unsigned char>(earlier.front());
    const int b = later.empty() ? 0 : static_cast<unsigned char>(later.front());
    return b - a;
}

// A template so that writable and read-only images share one test. Bytes behind a leading zero do
// not count.
template <typename B>
bool recordEmpty(const BasicKwzImage<B>& kwz, std::size_t slot) {
    return kwz.numberSlot(slot)[0] == 0 && kwz.nameSlot(slot)[0] == 0;
}

// Exchanges whole slots, including what lies behind the end of the text. The const reference
// protects only the image object; its slots stay writable.
void swapRecords(const KwzImage& kwz, std::size_t a, std::size_t b) {
    std::swap_ranges(kwz.numberSlot(a).begin(), kwz.numberSlot(a).end(), kwz.numberSlot(b).begin());
    std::swap_ranges(kwz.nameSlot(a).begin(), kwz.nameSlot(a).end(), kwz.nameSlot(b).begin());
}

// Decodes UTF-8 into characters; an ill-formed sequence gives U+FFFD, which no name takes.
std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        // The length test keeps the loop below from reading past the end when the text stops
        // inside a sequence.
        if (length == 0 || i + length > text.size()) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        // The shift leaves just the lead byte's payload bits: for the bytes C3 BC the mask is
        // 0x1F, giving 3, then 3 * 64 + 0x3C = 0xFC, "ü".
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        bool wellFormed = true;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            wellFormed = wellFormed && (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        out.push_back(wellFormed ? c : U'\uFFFD');
        // After an ill-formed sequence only one byte is skipped, so C3 41 gives U+FFFD and then
        // still "A".
        i += wellFormed ? length : 1;
    }
    return out;
}

} // namespace

std::string SpeedDialCode(std::size_t slot) {
    // Slots 0 to 199 give "100" to "299".
    return RyFormat("%03lu", static_cast<unsigned long>(slot + 100));
}

std::vector<std::uint8_t> SpeedDialShownBytes(const ConstKwzImage& kwz) {
    std::vector<std::uint8_t> shown(kwz.numbers().size() + kwz.names().size());
    const auto namesAt = std::ranges::copy(kwz.numbers(), shown.begin()).out;
    std::ranges::copy(kwz.names(), namesAt);
    return shown;
}

void IndexSpeedDial(AppContext& context) {
    RebuildSpeedDialIndex(context.speedDialIndex, context.speedDial);
}

void SpeedDialNamesChanged(AppContext& context) {
    context.speedDial.namesChangedFlags |= kNamesChangedAll;
    IndexSpeedDial(context);
}

SpeedDialRecords SpeedDialWorkingSet(const std::vector<bool>& selected,
                                     std::optional<std::size_t> popupRecord) {
    // A popup record beyond the flags counts as not selected. The braces build a list holding that
    // one slot number, not a list of that length.
    if (popupRecord && (*popupRecord >= selected.size() || !selected[*popupRecord]))
        return {*popupRecord};
    SpeedDialRecords records;
    for (std::size_t n = 0; n < selected.size(); ++n) {
        if (selected[n])
            records.push_back(n);
    }
    return records;
}

SelectionShape CheckSpeedDialSelection(const ConstKwzImage& kwz, const std::vector<bool>& selected,
                                       std::optional<std::size_t> contextRecord) {
    const SpeedDialRecords run = SpeedDialWorkingSet(selected, std::nullopt);
    // The size test comes first because front and back need a non-empty list. Slots 3, 4, 5 pass
    // with 5 - 3 + 1 = 3; slots 3 and 5 fail with 3 against 2.
    if (run.size() < 2 || run.back() - run.front() + 1 != run.size())
        return SelectionShape::Unfit;
    if (contextRecord && (*contextRecord < run.front() || *contextRecord > run.back()))
        return SelectionShape::Unfit;
    // A filled record after an empty one is a gap. A run of nothing but empty records ends as
    // EmptyAtEnd.
    bool emptySeen = false;
    for (const std::size_t slot : run) {
        if (recordEmpty(kwz, slot))
            emptySeen = true;
        else if (emptySeen)
            return SelectionShape::Gaps;
    }
    return SelectionShape::EmptyAtEnd;
}

int CompareSpeedDialNumbers(std::string_view earlier, std::string_view later) {
    // Compares as text, not by value: "12" comes before "9".
    if (earlier.empty() || later.empty())
        return firstByteRule(earlier, later);
    return earlier.compare(later);
}

int CompareSpeedDialNames(std::string_view earlier, std::string_view later) {
    if (earlier.empty() || later.empty())
        return firstByteRule(earlier, later);
    return RyCompareText(earlier, '\0', later, '\0', false);
}

std::string_view LastWordOf(std::string_view name) {
    const std::size_t blank = name.rfind(' ');
    return blank == std::string_view::npos ? name : name.substr(blank + 1);
}

int CompareSpeedDialLastNames(std::string_view earlier, std::string_view later) {
    // Names with the same last word compare equal, so sorting by name first and by last name
    // afterwards leaves them ordered by full name within each last word.
    return CompareSpeedDialNames(LastWordOf(earlier), LastWordOf(later));
}

bool SortSpeedDial(const KwzImage& kwz, const SpeedDialRecords& records, SpeedDialSort order) {
    auto compare = [&kwz, order](std::size_t a, std::size_t b) {
        switch (order) {
        case SpeedDialSort::Number:
            return CompareSpeedDialNumbers(kwz.number(a), kwz.number(b));
        case SpeedDialSort::Name:
            return CompareSpeedDialNames(kwz.name(a), kwz.name(b));
        case SpeedDialSort::LastName:
            return CompareSpeedDialLastNames(kwz.name(a), kwz.name(b));
        }
        return 0;
    };
    // Passes until one swaps nothing: the order of equal records stays as it was.
    bool moved = false;
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (std::size_t i = 1; i < records.size(); ++i) {
            // Must stay a strict comparison: swapping equal neighbours as well would keep the
            // passes from ever ending.
            if (compare(records[i - 1], records[i]) > 0) {
                swapRecords(kwz, records[i - 1], records[i]);
                swapped = moved = true;
            }
        }
    }
    return moved;
}

bool CompactSpeedDial(const KwzImage& kwz, const SpeedDialRecords& records) {
    bool moved = false;
    std::size_t to = 0;
    for (const std::size_t from : records) {
        if (recordEmpty(kwz, from))
            continue;
        // With the records in ascending order the target is an empty slot or the record itself, so
        // nothing is overwritten. If 4 is empty and 5 and 6 are filled, 5 moves to 4 and is
        // zeroed, then 6 moves to 5.
        const std::size_t target = records[to++];
        if (target == from)
            continue;
        std::ranges::copy(kwz.numberSlot(from), kwz.numberSlot(target).begin());
        std::ranges::copy(kwz.nameSlot(from), kwz.nameSlot(target).begin());
        std::ranges::fill(kwz.numberSlot(from), 0);
        std::ranges::fill(kwz.nameSlot(from), 0);
        moved = true;
    }
    return moved;
}

bool ClearSpeedDial(const KwzImage& kwz, const SpeedDialRecords& records) {
    bool cleared = false;
    for (const std::size_t slot : records) {
        // Has to be tested before the slot is emptied, since afterwards every record would look
        // empty.
        cleared = cleared || !recordEmpty(kwz, slot);
        kwz.setNumber(slot, "");
        kwz.setName(slot, "");
    }
    return cleared;
}

std::string SpeedDialClipboardText(const ConstKwzImage& kwz, const SpeedDialRecords& records) {
    std::string text;
    // PasteSpeedDial reads this format back, but keeps only the first 16 digits of a longer
    // number.
    for (const std::size_t slot : records)
        text += kwz.number(slot) + '\t' + kwz.nameUtf8(slot) + "\r\n";
    return text;
}

SpeedDialPaste PasteSpeedDial(const KwzImage& kwz, std::string_view text, std::size_t target) {
    SpeedDialPaste result;
    const std::u32string chars = decodeUtf8(text);
    std::size_t i = 0;
    for (std::size_t slot = target; i < chars.size() && slot < kSpeedDialCount; ++slot) {
        std::string number;
        // Runs on to the control character even after 16 digits, so surplus digits never reach the
        // name. "030 / 12" gives "03012".
        for (; i < chars.size() && chars[i] >= U' '; ++i) {
            if (isDigit(chars[i]) && number.size() < kPastedDigitsLimit)
                number.push_back(static_cast<char>(chars[i]));
        }
        std::string name;
        if (i < chars.size() && chars[i] == U'\t') {
            std::size_t taken = 0;
            for (++i; i < chars.size() && !isLineEnd(chars[i]); ++i) {
                // Skips instead of leaving the loop, so the line is still consumed. Characters
                // past the limit are not checked and cannot set refused.
                if (taken == kNameEditLimit)
                    continue;
                const auto byte =
                    Cp850TextAccepted(chars[i]) ? unicodeToCp850(chars[i]) : std::nullopt;
                // A refused character does not use up one of the 38 places.
                if (!byte) {
                    result.refused = true;
                    continue;
                }
                name.push_back(static_cast<char>(*byte));
                ++taken;
            }
        }
        // The rest of the line, then its end: at most two characters, each CR or LF.
        while (i < chars.size() && !isLineEnd(chars[i]))
            ++i;
        for (int k = 0; k < 2 && i < chars.size() && isLineEnd(chars[i]); ++k)
            ++i;
        // Both fields are written for each line, so a blank line empties its record.
        kwz.setNumber(slot, number);
        kwz.setName(slot, name);
        result.filled.push_back(slot);
    }
    return result;
}

bool NumberKeyAccepted(char32_t character, std::size_t heldLength) {
    // With 15 characters held one more digit is taken, so typing stops at 16.
    return isDigit(character) && heldLength <= kTypedDigitsLimit;
}

std::optional<std::string> SpeedDialNameCp850(std::string_view utf8) {
    std::string name;
    // One unsuitable character rejects the whole name, whereas pasting drops just that character.
    for (const char32_t c : decodeUtf8(utf8)) {
        if (!Cp850TextAccepted(c))
            return std::nullopt;
        name.push_back(static_cast<char>(*unicodeToCp850(c)));
    }
    return name;
}

NumberEditEnd EndNumberEdit(std::string_view before, std::string_view edited) {
    NumberEditEnd end{std::string(before), {}, false};
    // Opening a cell and leaving it as it was is no edit: a stored number longer than the
    // editor's rules allow stays whole.
    if (edited == before)
        return end;
    std::string digits;
    std::ranges::copy_if(edited, std::back_inserter(digits),
                         [](char c) { return c >= '0' && c <= '9'; });
    // A difference in length means that something other than a digit was removed.
    if (digits.size() != edited.size()) {
        const bool tooLong = digits.size() > kEditedNumberLimit;
        end.hint = RyFormat(kNonDigitsHint, tooLong ? kNonDigitsTooLong : "");
        if (tooLong)
            digits.resize(kEditedNumberLimit);
    } else if (digits.size() > kEditedNumberLimit) {
        end.hint = RyFormat(kTooLongHint, static_cast<unsigned long>(kEditedNumberLimit));
        digits.resize(kEditedNumberLimit);
    }
    // A hint does not imply a change: "123" edited to "123a" gives the hint, but the digits are
    // "123" again and changed stays false.
    end.changed = digits != before;
    end.number = std::move(digits);
    return end;
}

const char* NumberListTitle(NumberList list) {
    return list == NumberList::Barred ? "Sperrnummern" : "Nahbereichsnummern";
}

std::span<std::uint8_t> NumberListBytes(const KwzImage& kwz, NumberList list) {
    return list == NumberList::Barred ? kwz.barredNumbers() : kwz.localAreaNumbers();
}

std::vector<std::uint8_t> NumberListShownBytes(const ConstKwzImage& kwz, NumberList list) {
    // Returns a copy, so later changes to the image do not show in it; NumberListBytes gives
    // access to the image's own bytes.
    const auto bytes = list == NumberList::Barred ? kwz.barredNumbers() : kwz.localAreaNumbers();
    return {bytes.begin(), bytes.end()};
}

} // namespace orvel
