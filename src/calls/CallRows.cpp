#include "calls/CallRows.h"

#include "platform/Cp850.h"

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
constexpr std::uint32_t kPfennigPerMark = 100;
constexpr std::uint32_t kSecondsPerHour = 3600;
constexpr std::uint32_t kSecondsPerMinute = 60;

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, pattern, args...);
    return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

bool impossibleDate(const CallEntry& entry) {
    return entry.day >= kDayLimit || entry.month >= kMonthLimit || entry.hour >= kHourLimit ||
           entry.minute >= kMinuteLimit || entry.year >= kYearLimit;
}

// A number from a damaged file may hold any byte: control characters would break the row of a
// table or a terminal line, so they show as '?'. The rest is code page 850, as the file keeps it.
std::string numberTextOf(std::string_view stored) {
    constexpr unsigned char kDelete = 0x7F;
    std::string shown(stored);
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == kDelete)
            c = '?';
    }
    return cp850ToUtf8(shown);
}

std::string typeTextOf(char type) {
    return (type == 'G' || type == 'V' || type == 'K') ? std::string(1, type) : "?";
}

std::string subscriberTextOf(std::uint32_t subscriber) {
    if (subscriber == kNoSubscriber)
        return kNoSubscriberText;
    if (subscriber > kMaxSubscriber)
        return kUnknownSubscriber;
    return std::to_string(subscriber);
}

std::string durationTextOf(std::uint32_t seconds) {
    return format("%2lu:%02lu:%02lu", static_cast<unsigned long>(seconds / kSecondsPerHour),
                  static_cast<unsigned long>(seconds % kSecondsPerHour / kSecondsPerMinute),
                  static_cast<unsigned long>(seconds % kSecondsPerMinute));
}

std::string amountTextOf(std::uint32_t amount) {
    return format("%lu,%02lu DM", static_cast<unsigned long>(amount / kPfennigPerMark),
                  static_cast<unsigned long>(amount % kPfennigPerMark));
}

// Pads on the left to width characters; a UTF-8 sequence counts as one character, as each was
// one byte in the code page the lists were made for.
std::string padLeft(const std::string& text, std::size_t width) {
    std::size_t characters = 0;
    for (const char c : text)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return characters >= width ? text : std::string(width - characters, ' ') + text;
}

std::string dateOf(const CallRow& row) {
    return format("%2lu.%02lu.%02lu", static_cast<unsigned long>(row.day),
                  static_cast<unsigned long>(row.month), static_cast<unsigned long>(row.year));
}

} // namespace

CallRow BuildCallRow(const CallEntry& entry, CallListKind kind) {
    CallRow row;
    row.recordNumber = entry.recordNumber;
    if (impossibleDate(entry)) {
        row.subscriberText = kUnknownSubscriber;
        row.numberText = kBadDateNumber;
        row.amountText = kBadDateAmount;
        row.timeText = kBadDateTime;
        row.shownNumber = row.numberText;
        return row;
    }
    row.valid = true;
    row.day = static_cast<std::uint8_t>(entry.day);
    row.month = static_cast<std::uint8_t>(entry.month);
    row.year = entry.year;
    row.hour = entry.hour;
    row.minute = entry.minute;
    row.amount = entry.amount;
    row.value = entry.value;
    row.timeText = format("%02lu:%02lu", static_cast<unsigned long>(entry.hour),
                          static_cast<unsigned long>(entry.minute));
    if (kind == CallListKind::CALLS_1000)
        row.durationText = durationTextOf(entry.value);
    row.typeText = typeTextOf(entry.type);
    row.subscriberText = subscriberTextOf(entry.subscriber);
    row.numberText = entry.numberTerminated() ? numberTextOf(entry.numberText()) : kTooLongNumber;
    row.amountText = amountTextOf(entry.amount);
    if (entry.type == 'G' && row.numberText.empty())
        row.numberText = kPrivateUnsure;
    row.shownNumber = row.numberText;
    return row;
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
    const std::string common = padLeft(row.subscriberText, 3) + "  " +
                               padLeft(row.shownNumber, 12) + "  " + dateOf(row) + " " +
                               padLeft(row.timeText, 6);
    switch (kind) {
    case CallListKind::CALLS_LOG:
        return " " + row.typeText + "  " + common + "  " + padLeft(row.amountText, 10) + "  " +
               format("%9lu", static_cast<unsigned long>(row.value)) + "\n";
    case CallListKind::CALLS_1000:
        return common + "  " + padLeft(row.durationText, 9) + "  " + padLeft(row.amountText, 9) +
               "\n";
    default:
        return common + "\n";
    }
}

std::string FormatExportTable(CallListKind kind, const std::vector<CallRow>& rows) {
    std::string table = ExportHeader(kind);
    for (const CallRow& row : rows)
        table += FormatExportRow(kind, row);
    return table + "\n";
}

} // namespace orvel
