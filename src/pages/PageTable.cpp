/*
 * Holds the fixed texts, dialog and tab kind of each notebook page and builds the wording shown
 * for it. The text functions fetch a row through PageTableSlot, let suffixExchange decide whether
 * the page belongs to exchange A or B, and have withSuffix fill the marked place. Outside a
 * cascade that place is filled with nothing, so one row serves both cases. All data is constant,
 * so the calls may come in any order.
 */
#include "pages/PageTable.h"

#include <array>
#include <string_view>

namespace orvel {
namespace {

constexpr std::uint8_t kCascadeMode = 4;

constexpr PageTab kMajor = PageTab::Major;
constexpr PageTab kMinor = PageTab::Minor;

// A row's position is its page index, so moving or inserting a row shifts the pages after it
// unless the PAGE_ constants change too. A text that varies with the exchange needs a %s here and
// its index in suffixExchange; either one alone has no effect in a cascade. The last two rows have
// dialog id 0 and so count as unused.
constexpr std::array<PageSlot, kPageCount> kPageTable{{
    {"~Datei", "Dateinamen", DLG_FILES, kMajor},
    {"~Anlage", "Anlage auslesen/schreiben", DLG_EXCHANGE, kMajor},
    {"~Service", "Service", DLG_SERVICE, kMinor},
    {"Erw. Service", "Erweiterter Service", DLG_EXTENDED_SERVICE, kMinor},
    {"~Gespräche", "Gespräche", DLG_CALL_LIST, kMajor},
    {"Gebühren 1000", "Gebührendatensätze 1000", DLG_CALL_LIST, kMinor},
    {"Gespräche kommend", "Gespräche kommend", DLG_CALL_LIST, kMinor},
    {"~Betriebsart", "Anlagenbetriebsart", DLG_OPERATING_MODE, kMajor},
    {"Anlage A Port 1", "Anschlußart - Anlage A Port 1", DLG_PORT, kMinor},
    {"Anlage A Port 2", "Anschlußart - Anlage A Port 2", DLG_PORT, kMinor},
    {"Anlage A Port 3", "Anschlußart - Anlage A Port 3", DLG_PORT, kMinor},
    {"Anlage B Port 1", "Anschlußart - Anlage B Port 1", DLG_PORT, kMinor},
    {"Anlage B Port 2", "Anschlußart - Anlage B Port 2", DLG_PORT, kMinor},
    {"Anlage B Port 3", "Anschlußart - Anlage B Port 3", DLG_PORT, kMinor},
    {"Amt", "Amtsspezifikation", DLG_EXTERNAL_LINE, kMajor},
    {"~Rufnummern%s", "Rufnummernzuordnung%s", DLG_NUMBERS, kMajor},
    {"Rufnummern%s", "Rufnummernzuordnung%s", DLG_NUMBERS, kMajor},
    {"~MSN", "MSN-Zuordnung", DLG_MSN, kMinor},
    {"~Endgeräte", "Endgeräteart", DLG_TERMINALS, kMajor},
    {"Berechtigung", "Berechtigungen", DLG_PERMISSIONS, kMinor},
    {"Rufverteilung", "Rufverteilung", DLG_DISTRIBUTION, kMinor},
    {"Anderes", "Anderes", DLG_OTHER, kMajor},
    {"S~teuerkontakte%s", "Steuerkontakte%s", DLG_CONTACTS, kMinor},
    {"Steuerkontakte%s", "Steuerkontakte%s", DLG_CONTACTS, kMinor},
    {"Gebühren", "Globale Gebühreneinstellung", DLG_CHARGES, kMajor},
    {"~Teilnehmer", "Teilnehmer Gebühreneinstellung", DLG_SUBSCRIBER_CHARGES, kMinor},
    {"Kurzwahl", "Kurzwahlziele", DLG_SPEED_DIAL, kMajor},
    {"Nahbereichsn.", "Nahbereichsnummern", DLG_NUMBER_LIST, kMinor},
    {"Sperrnummern", "Spernummern", DLG_NUMBER_LIST, kMinor},
    {"Teilnehmerdaten", "Teilnehmerdatensätze", DLG_SUBSCRIBERS, kMajor},
    {"Ein~stellungen", "Notizbuch - Einstellungen", DLG_SETTINGS, kMajor},
    {"Sch~nittstelle", "serielle Schnittstelle", DLG_INTERFACE, kMinor},
    {"FaxWorks", "FaxWorks", DLG_FAXWORKS, kMinor},
    {"", "", 0, kMinor},
    {"", "", 0, kMinor},
}};

/// Which exchange's suffix a page's texts take in a cascade; 0 for none.
char suffixExchange(std::size_t index) {
    switch (index) {
    case PAGE_NUMBERS_A:
    case PAGE_CONTACTS_A:
        return 'A';
    case PAGE_NUMBERS_B:
    case PAGE_CONTACTS_B:
        return 'B';
    default:
        return 0;
    }
}

// Replaces the first %s by plain insertion, not by printf formatting, so other percent signs would
// stay as they are. A text without the mark comes back unchanged, whatever the suffix.
std::string withSuffix(std::string_view text, std::string_view suffix) {
    const std::size_t place = text.find("%s");
    if (place == std::string_view::npos)
        return std::string(text);
    std::string result(text.substr(0, place));
    result += suffix;
    result += text.substr(place + 2);
    return result;
}

} // namespace

const PageSlot& PageTableSlot(std::size_t index) {
    // Static storage keeps the returned reference valid after the call, also for an index beyond
    // the table.
    static constexpr PageSlot kUnused{"", "", 0, kMinor};
    return index < kPageTable.size() ? kPageTable[index] : kUnused;
}

bool PageSlotUsed(std::size_t index) {
    // An index outside the table is unused as well, because the fallback row has dialog id 0.
    return PageTableSlot(index).dialogId != 0;
}

bool IsCascade(std::uint8_t operatingMode) {
    return operatingMode == kCascadeMode;
}

std::string PageTabText(std::size_t index, bool cascade) {
    const char exchange = cascade ? suffixExchange(index) : 0;
    // The zero character means no suffix. PAGE_NUMBERS_A gives "~Rufnummern A" in a cascade and
    // "~Rufnummern" otherwise. The temporary string lives until withSuffix has returned, so
    // passing it as a view is sound.
    return withSuffix(PageTableSlot(index).tabText,
                      exchange ? std::string(" ") + exchange : std::string());
}

std::string PageStatusText(std::size_t index, bool cascade) {
    const char exchange = cascade ? suffixExchange(index) : 0;
    // The status text names the exchange in full: PAGE_CONTACTS_B gives "Steuerkontakte - Anlage
    // B" in a cascade.
    return withSuffix(PageTableSlot(index).statusText,
                      exchange ? std::string(" - Anlage ") + exchange : std::string());
}

} // namespace orvel
