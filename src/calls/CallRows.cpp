/*
 * Turns call entries into compact rows, rows into UTF-8 texts, and texts into right-aligned export
 * lines. MakeListRow judges an entry once, and its verdict in numberKind and subscriber steers
 * every text made later, so no later step looks at the entry again. RowTexts gathers the
 * single-cell texts into a CallRow, adding a speed-dial name if given one. The export functions
 * take such texts and share one row layout, whether the table is built as one string or handed to
 * a sink in pieces.
 */
#include "calls/CallRows.h"

#include "platform/Cp850.h"

#include <algorithm>
#include <cstdio>

namespace orvel {
namespace {

// Limits at which an entry's date cannot be shown.
constexpr unsigned kDayLimit = 32;
constexpr unsigned kMonthLimit = 13;
constexpr unsigned kHourLimit = 24;
constexpr unsigned kMinuteLimit = 60;
constexpr unsigned kYearLimit = 2100;

constexpr const char* kUnknownSubscriber = "???";
constexpr const char* kNoSubscriberText = "AVA";
constexpr const char* kBadDateNumber = "??????";
constexpr const char* kBadDateAmount = "?,??DM";
constexpr const char* kBadDateTime = "??:??";
constexpr const char* kTooLongNumber = "?????";
constexpr const char* kPrivateUnsure = "- Privat ? -";
constexpr std::uint64_t kPfennigPerMark = 100;
constexpr std::uint64_t kSecondsPerHour = 3600;
constexpr std::uint64_t kSecondsPerMinute = 60;

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char buffer[64];
    // snprintf returns the length the full text would have, even when it cuts it, so a pattern's
    // result must stay below 64 characters. The longest here, AmountSumText of the largest 64-bit
    // sum, has 24.
    const int length = std::snprintf(buffer, sizeof buffer, pattern, args...);
    return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// The limits are the first values refused: day 31 and 23:59 pass, day 32 and hour 24 do not.
bool impossibleDate(const CallEntry& entry) {
    return entry.day >= kDayLimit || entry.month >= kMonthLimit || entry.hour >= kHourLimit ||
           entry.minute >= kMinuteLimit || entry.year >= kYearLimit;
}

// A number from a damaged file may hold any byte: control characters would break the row of a
// table or a terminal line, so they show as '?'. The rest is code page 850, as the file keeps it.
std::string numberTextOf(std::string_view stored) {
    constexpr unsigned char kDelete = 0x7F;
    std::string shown(stored);
    bool plain = true;
    for (char& c : shown) {
        // Where char is signed, a byte from 0x80 up is negative and would pass for a control
        // character without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == kDelete)
            c = '?';
        plain = plain && byte < 0x80;
    }
    // Plain ASCII reads the same in code page 850 and UTF-8, so only text with a higher byte needs
    // converting.
    return plain ? shown : cp850ToUtf8(shown);
}

// Pads the day with a space to keep the column straight: 3 April 2026 gives " 3.04.2026", where
// DateTextOf gives "3.04.2026". A row with an impossible date has zeros here and gives " 0.00.00".
std::string dateOf(const CallRow& row) {
    return format("%2lu.%02lu.%02lu", static_cast<unsigned long>(row.day),
                  static_cast<unsigned long>(row.month), static_cast<unsigned long>(row.year));
}

// Column order and widths must match the titles in ExportHeader. Widths are minimums: a name
// longer than 12 characters is written whole and pushes the rest of its line to the right.
void appendExportRow(std::string& out, CallListKind kind, const CallRow& row) {
    if (kind == CallListKind::CALLS_LOG) {
        out += ' ';
        out += row.typeText;
        out += "  ";
    }
    AppendPadded(out, row.subscriberText, 3);
    out += "  ";
    AppendPadded(out, row.shownNumber, 12);
    out += "  ";
    out += dateOf(row);
    out += ' ';
    AppendPadded(out, row.timeText, 6);
    switch (kind) {
    case CallListKind::CALLS_LOG:
        out += "  ";
        AppendPadded(out, row.amountText, 10);
        out += "  ";
        out += format("%9lu", static_cast<unsigned long>(row.value));
        break;
    case CallListKind::CALLS_1000:
        out += "  ";
        AppendPadded(out, row.durationText, 9);
        out += "  ";
        AppendPadded(out, row.amountText, 9);
        break;
    default:
        break;
    }
    out += '\n';
}

} // namespace

void AppendPadded(std::string& out, std::string_view text, std::size_t width) {
    std::size_t characters = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. "Büro" has five bytes but
    // counts as four characters, so width 12 puts eight spaces before it.
    for (const char c : text)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    if (characters < width)
        out.append(width - characters, ' ');
    out.append(text);
}

CallListRow MakeListRow(const CallEntry& entry) {
    CallListRow row;
    row.recordNumber = entry.recordNumber;
    row.type = entry.type;
    // Returns before amount and value are copied, so they stay 0 and a damaged entry adds nothing
    // to a sum. The record number is already set, so the row still points to its record.
    if (impossibleDate(entry)) {
        row.numberKind = RowNumber::BadDate;
        row.subscriber = kUnknownSubscriberByte;
        return row;
    }
    // The check above has bounded these values, so the casts to a byte lose nothing.
    row.day = static_cast<std::uint8_t>(entry.day);
    row.month = static_cast<std::uint8_t>(entry.month);
    row.year = entry.year;
    row.hour = static_cast<std::uint8_t>(entry.hour);
    row.minute = static_cast<std::uint8_t>(entry.minute);
    row.amount = entry.amount;
    row.value = entry.value;
    row.subscriber = entry.subscriber == kNoSubscriber ? static_cast<std::uint8_t>(kNoSubscriber)
                     : entry.subscriber > kMaxSubscriber
                         ? kUnknownSubscriberByte
                         : static_cast<std::uint8_t>(entry.subscriber);
    // Must precede the copy below: a terminator within the 16 bytes is what keeps the text inside
    // digits. Such a row has no digits but keeps its date and amount, and still counts in the
    // sums.
    if (!entry.numberTerminated()) {
        row.numberKind = RowNumber::TooLong;
        return row;
    }
    const std::string_view number = entry.numberText();
    row.numberLength = static_cast<std::uint8_t>(number.size());
    std::copy(number.begin(), number.end(), row.digits.begin());
    // The row still takes a speed-dial name, found under the empty number; without one it shows "-
    // Privat ? -".
    if (entry.type == 'G' && number.empty())
        row.numberKind = RowNumber::PrivateUnsure;
    return row;
}

std::string TypeTextOf(const CallListRow& row) {
    if (!row.valid())
        return {};
    return (row.type == 'G' || row.type == 'V' || row.type == 'K') ? std::string(1, row.type) : "?";
}

// Needs no check of the date, because MakeListRow gives a row with an impossible date the unknown
// subscriber byte.
std::string SubscriberTextOf(const CallListRow& row) {
    if (row.subscriber == kNoSubscriber)
        return kNoSubscriberText;
    if (row.subscriber > kMaxSubscriber)
        return kUnknownSubscriber;
    return std::to_string(row.subscriber);
}

std::string NumberTextOf(const CallListRow& row) {
    switch (row.numberKind) {
    case RowNumber::BadDate:
        return kBadDateNumber;
    case RowNumber::TooLong:
        return kTooLongNumber;
    case RowNumber::PrivateUnsure:
        return kPrivateUnsure;
    default:
        return numberTextOf(row.numberDigits());
    }
}

std::string NumberDigitsText(std::string_view cp850) {
    return numberTextOf(cp850);
}

std::string DateTextOf(const CallListRow& row) {
    if (!row.valid())
        return {};
    return format("%lu.%02lu.%02lu", static_cast<unsigned long>(row.day),
                  static_cast<unsigned long>(row.month), static_cast<unsigned long>(row.year));
}

std::string TimeTextOf(const CallListRow& row) {
    if (!row.valid())
        return kBadDateTime;
    return format("%02lu:%02lu", static_cast<unsigned long>(row.hour),
                  static_cast<unsigned long>(row.minute));
}

// Reads value as seconds whatever the list, so it suits charge store rows only; in a logged call
// the same field holds units.
std::string DurationTextOf(const CallListRow& row) {
    return row.valid() ? DurationSumText(row.value) : std::string();
}

std::string AmountTextOf(const CallListRow& row) {
    return row.valid() ? AmountSumText(row.amount) : std::string(kBadDateAmount);
}

// Whole-number arithmetic, so nothing is rounded: 1234 gives "12,34 DM" and 5 gives "0,05 DM".
std::string AmountSumText(std::uint64_t pfennig) {
    return format("%llu,%02llu DM", static_cast<unsigned long long>(pfennig / kPfennigPerMark),
                  static_cast<unsigned long long>(pfennig % kPfennigPerMark));
}

// Hours do not wrap into days: 3725 seconds give " 1:02:05" and 360000 give "100:00:00".
std::string DurationSumText(std::uint64_t seconds) {
    return format("%2llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / kSecondsPerHour),
                  static_cast<unsigned long long>(seconds % kSecondsPerHour / kSecondsPerMinute),
                  static_cast<unsigned long long>(seconds % kSecondsPerMinute));
}

CallRow RowTexts(const CallListRow& row, CallListKind kind,
                 std::optional<std::string_view> shownName) {
    CallRow texts;
    texts.recordNumber = row.recordNumber;
    texts.valid = row.valid();
    texts.typeText = TypeTextOf(row);
    texts.subscriberText = SubscriberTextOf(row);
    texts.numberText = NumberTextOf(row);
    // A name that is given but empty still replaces the number; only nullopt falls back to it.
    texts.shownNumber = shownName ? std::string(*shownName) : texts.numberText;
    texts.timeText = TimeTextOf(row);
    texts.amountText = AmountTextOf(row);
    // The numeric fields keep their zeros for an impossible date; the texts above already hold
    // their placeholders.
    if (!row.valid())
        return texts;
    if (kind == CallListKind::CALLS_1000)
        texts.durationText = DurationTextOf(row);
    texts.day = row.day;
    texts.month = row.month;
    texts.year = row.year;
    texts.hour = row.hour;
    texts.minute = row.minute;
    texts.amount = row.amount;
    texts.value = row.value;
    return texts;
}

CallRow BuildCallRow(const CallEntry& entry, CallListKind kind) {
    return RowTexts(MakeListRow(entry), kind);
}

// An index at or past the end of names marks a row without a name, which then shows its number.
// The view points into names and holds only as long as that vector is unchanged.
std::optional<std::string_view> RecordSelection::shownName(std::size_t i) const {
    if (nameIds.empty() || i >= nameIds.size() || nameIds[i] >= names.size())
        return std::nullopt;
    return names[nameIds[i]];
}

// i must be below count(); only the name lookup checks its index.
CallRow RecordSelection::texts(std::size_t i, CallListKind kind) const {
    return RowTexts(rows[i], kind, shownName(i));
}

std::string ExportHeader(CallListKind kind) {
    switch (kind) {
    case CallListKind::CALLS_LOG:
        return "Typ Tln     Rufnummer   Datum     Zeit      Kosten  Einheiten\n";
    case CallListKind::CALLS_1000:
        return " Tln     Rufnummer   Datum      Zeit      Dauer     Kosten\n";
    default:
        return "Tln     Rufnummer   Datum       Zeit\n";
    }
}

std::string FormatExportRow(CallListKind kind, const CallRow& row) {
    std::string line;
    appendExportRow(line, kind, row);
    return line;
}

std::string FormatExportTable(CallListKind kind, const std::vector<CallRow>& rows) {
    std::string table = ExportHeader(kind);
    for (const CallRow& row : rows)
        appendExportRow(table, kind, row);
    return table + "\n";
}

bool WriteExportTable(CallListKind kind, const RecordSelection& selection, const ExportSink& sink) {
    std::string chunk = ExportHeader(kind);
    // The extra room takes the row that crosses the limit, since the size is tested only after a
    // whole row is appended. Pieces therefore end at a line end.
    chunk.reserve(kExportChunkBytes + 256);
    for (std::size_t i = 0; i < selection.rows.size(); ++i) {
        appendExportRow(chunk, kind, selection.texts(i, kind));
        if (chunk.size() >= kExportChunkBytes) {
            if (!sink(chunk))
                return false;
            chunk.clear();
        }
    }
    // The last piece is sent even without rows, so an empty selection still yields the header and
    // the closing line.
    chunk += '\n';
    return sink(chunk);
}

} // namespace orvel
