/*
 * Decides what the fax page shows and stores, working on the settings block and on plain copies of
 * the controls' contents. InitFaxPage fills the fields from saved values or the dialog's initial
 * texts, then runs the hexadecimal ones through FaxHexChanged, which sets or clears their valid
 * bits. RefreshFaxPage derives the enabling from those bits and clears check-box bits whose
 * message is not valid, so InitFaxPage calls it after each field. While the guard bit in the block
 * is set, a refresh does nothing.
 */
#include "pages/FaxPageRules.h"

#include "pages/PageRules.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace orvel {
namespace {

using S = FaxSettings;

bool guarded(const FaxSettings& settings) {
    return settings.has(S::kTransientBits, S::kPageRefreshing);
}

// ~bit is an int with its high bits set, so the result is cast back to a byte; the other bits
// stay.
void clearBit(FaxSettings& settings, std::size_t byte, std::uint8_t bit) {
    settings.bytes[byte] = static_cast<std::uint8_t>(settings.bytes[byte] & ~bit);
}

// The answer box depends on the row's active bit and the answer message, not on the validity of
// the row's own message.
FaxRowView rowView(const FaxSettings& settings, bool titled, bool msgValid, std::uint8_t activeBit,
                   bool answerValid) {
    FaxRowView row;
    row.activeEnabled = titled && msgValid;
    row.answerBoxEnabled = titled && settings.has(S::kOptionBits, activeBit) && answerValid;
    return row;
}

// The wait time shows only for an active row with a valid answer message whose answer bit is
// clear; every other combination shows "Antwort".
void showRow(const FaxSettings& settings, FaxRowView& row, std::uint8_t activeBit, bool answerValid,
             std::uint8_t answerBit) {
    row.showWait = !settings.has(S::kOptionBits, answerBit) &&
                   settings.has(S::kOptionBits, activeBit) && answerValid;
    row.label = row.showWait ? "Wartezeit" : "Antwort";
}

} // namespace

// The position here is also the index into FaxPageFields::hex. The first eight fields keep their
// valid bit in kValidBits, the last four in kOptionBits, which also holds the check-box bits, so
// go by validByte and never assume one byte.
const std::array<FaxHexField, 12> kFaxHexFields = {{
    {ID_FAX_OFF_MSG, S::kOffMsg, S::kValidBits, S::kOffMsgValid, 4, "20"},
    {ID_FAX_OFF_MP1, S::kOffMp1, S::kValidBits, S::kOffMp1Valid, 8, "74"},
    {ID_FAX_OFF_MP2, S::kOffMp2, S::kValidBits, S::kOffMp2Valid, 8, "10002"},
    {ID_FAX_OFF_ANSWER_MSG, S::kOffAnswerMsg, S::kValidBits, S::kOffAnswerMsgValid, 4, "1007"},
    {ID_FAX_OFF_ANSWER_MP1, S::kOffAnswerMp1, S::kValidBits, S::kOffAnswerMp1Valid, 8, ""},
    {ID_FAX_OFF_ANSWER_MP2, S::kOffAnswerMp2, S::kValidBits, S::kOffAnswerMp2Valid, 8, ""},
    {ID_FAX_ON_MSG, S::kOnMsg, S::kValidBits, S::kOnMsgValid, 4, "20"},
    {ID_FAX_ON_MP1, S::kOnMp1, S::kValidBits, S::kOnMp1Valid, 8, "77"},
    {ID_FAX_ON_MP2, S::kOnMp2, S::kOptionBits, S::kOnMp2Valid, 8, "10002"},
    {ID_FAX_ON_ANSWER_MSG, S::kOnAnswerMsg, S::kOptionBits, S::kOnAnswerMsgValid, 4, "1007"},
    {ID_FAX_ON_ANSWER_MP1, S::kOnAnswerMp1, S::kOptionBits, S::kOnAnswerMp1Valid, 8, ""},
    {ID_FAX_ON_ANSWER_MP2, S::kOnAnswerMp2, S::kOptionBits, S::kOnAnswerMp2Valid, 8, ""},
}};

const FaxHexField* FindFaxHexField(int id) {
    const auto found = std::find_if(kFaxHexFields.begin(), kFaxHexFields.end(),
                                    [id](const FaxHexField& field) { return field.id == id; });
    return found == kFaxHexFields.end() ? nullptr : &*found;
}

FaxPageFields FaxDialogFields() {
    FaxPageFields fields;
    // A hexadecimal escape ends at the first character that is no hexadecimal digit, so the letter
    // after it stays text.
    fields.title = "FaxWorks f\x81r OS/2";
    fields.waiting = "Fax Warten auf Empfang.";
    fields.idle = "Fax unt\x84tig";
    for (std::size_t i = 0; i < kFaxHexFields.size(); ++i)
        fields.hex[i] = kFaxHexFields[i].initialText;
    return fields;
}

std::optional<FaxPageView> RefreshFaxPage(FaxSettings& settings) {
    if (guarded(settings))
        return std::nullopt;
    const bool titled = !settings.text(S::kWindowTitle).empty();
    const bool offValid = settings.has(S::kValidBits, S::kOffMsgValid);
    const bool onValid = settings.has(S::kValidBits, S::kOnMsgValid);
    const bool offAnswerValid = settings.has(S::kValidBits, S::kOffAnswerMsgValid);
    const bool onAnswerValid = settings.has(S::kOptionBits, S::kOnAnswerMsgValid);

    // The enabling goes by the bits as they are; the unticking below shows on the next refresh.
    FaxPageView view;
    view.off = rowView(settings, titled, offValid, S::kReceptionOffActive, offAnswerValid);
    view.on = rowView(settings, titled, onValid, S::kReceptionOnActive, onAnswerValid);
    view.waitingEnabled = titled;

    if (!offValid)
        clearBit(settings, S::kOptionBits, S::kReceptionOffActive);
    if (!onValid)
        clearBit(settings, S::kOptionBits, S::kReceptionOnActive);
    if (!offAnswerValid)
        clearBit(settings, S::kOptionBits, S::kWaitForOffAnswer);
    if (!onAnswerValid)
        clearBit(settings, S::kOptionBits, S::kWaitForOnAnswer);

    // This needs the bits as cleared above: a row whose message is not valid has lost its active
    // bit by now and falls back to "Antwort".
    showRow(settings, view.off, S::kReceptionOffActive, offAnswerValid, S::kWaitForOffAnswer);
    showRow(settings, view.on, S::kReceptionOnActive, onAnswerValid, S::kWaitForOnAnswer);
    return view;
}

FaxPageView InitFaxPage(FaxSettings& settings, bool profileHasKey, FaxPageFields& fields) {
    // The guard must be cleared again before the first refresh below, or that refresh would return
    // nothing and the view would keep its defaults.
    settings.bytes[S::kTransientBits] |= S::kPageRefreshing;
    for (std::size_t i = 0; i < kFaxHexFields.size(); ++i) {
        const FaxHexField& field = kFaxHexFields[i];
        // A field without its valid bit keeps the dialog's text: "20" stays here and is parsed and
        // stored as 0x20 by the loop further down.
        if (settings.has(field.validByte, field.validBit))
            fields.hex[i] = FaxHexText(settings.value(field.offset));
    }
    clearBit(settings, S::kTransientBits, S::kPageRefreshing);

    // Every change of a control ends with a refresh, which may untick a box on the way.
    FaxPageView view;
    const auto refresh = [&] {
        if (const std::optional<FaxPageView> shown = RefreshFaxPage(settings))
            view = *shown;
        // Each box follows its bit only downwards: a refresh can untick it, never tick it.
        fields.offActive = fields.offActive && settings.has(S::kOptionBits, S::kReceptionOffActive);
        fields.onActive = fields.onActive && settings.has(S::kOptionBits, S::kReceptionOnActive);
        fields.offWaitForAnswer =
            fields.offWaitForAnswer && settings.has(S::kOptionBits, S::kWaitForOffAnswer);
        fields.onWaitForAnswer =
            fields.onWaitForAnswer && settings.has(S::kOptionBits, S::kWaitForOnAnswer);
    };
    if (profileHasKey) {
        fields.title = settings.text(S::kWindowTitle);
        refresh();
        fields.waiting = settings.text(S::kWaitingText);
        refresh();
        fields.idle = settings.text(S::kIdleText);
        refresh();
    } else {
        // The texts are stored before the refresh, because an empty window title would disable
        // both rows.
        settings.setText(S::kWindowTitle, fields.title);
        settings.setText(S::kWaitingText, fields.waiting);
        settings.setText(S::kIdleText, fields.idle);
        refresh();
        refresh();
        settings.setValue(S::kOffWaitSeconds, kFaxDefaultWait);
        settings.setValue(S::kOnWaitSeconds, kFaxDefaultWait);
    }

    fields.offWait = settings.value(S::kOffWaitSeconds);
    fields.onWait = settings.value(S::kOnWaitSeconds);
    // Read only after the refreshes above, which may have cleared the active bit of a row without
    // a valid message.
    fields.offActive = settings.has(S::kOptionBits, S::kReceptionOffActive);
    fields.onActive = settings.has(S::kOptionBits, S::kReceptionOnActive);
    for (std::size_t i = 0; i < kFaxHexFields.size(); ++i) {
        // An empty text clears the field's valid bit here, and the refresh that follows unticks
        // whatever depended on it.
        FaxHexChanged(settings, kFaxHexFields[i], fields.hex[i]);
        refresh();
    }

    // Set after the last refresh, since a refresh clears the bit of a row whose answer message is
    // not valid.
    settings.bytes[S::kOptionBits] |= S::kWaitForOffAnswer | S::kWaitForOnAnswer;
    fields.offWaitForAnswer = true;
    fields.onWaitForAnswer = true;
    return view;
}

std::string FaxHexText(std::uint32_t value) {
    // 32 bits need at most eight digits. There are no leading zeros: 0x10002 gives "10002", and
    // zero gives "0".
    char text[16];
    std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(value));
    return text;
}

FaxHexStep FaxHexChanged(FaxSettings& settings, const FaxHexField& field, std::string_view text) {
    FaxHexStep step;
    const DigitFilterStep filtered =
        FilterDigitText(text.substr(0, kFaxHexReadChars), kFaxHexReadChars + 1, true);
    // Returning here leaves both the value and the valid bit as they were until the corrected text
    // comes in as a new change.
    if (filtered.controlText) {
        step.controlText = filtered.controlText;
        return step;
    }
    if (!filtered.stored.empty()) {
        errno = 0;
        const unsigned long long value = std::strtoull(filtered.stored.c_str(), nullptr, 16);
        // Nine digits can be read but eight already fill 32 bits: "FFFFFFFF" is stored,
        // "100000000" is refused and the old value stays.
        if (errno == 0 && value <= 0xFFFFFFFFull) {
            settings.setValue(field.offset, static_cast<std::uint32_t>(value));
            step.valid = true;
        }
    }
    if (step.valid)
        settings.bytes[field.validByte] |= field.validBit;
    else
        clearBit(settings, field.validByte, field.validBit);
    return step;
}

void FaxWaitChanged(FaxSettings& settings, int spinId, int value, bool dialogInitialising) {
    // A change that arrives during set-up must not overwrite the stored wait times.
    if (dialogInitialising)
        return;
    if (spinId == ID_FAX_OFF_WAIT)
        settings.setValue(S::kOffWaitSeconds, static_cast<std::uint32_t>(value));
    else if (spinId == ID_FAX_ON_WAIT)
        settings.setValue(S::kOnWaitSeconds, static_cast<std::uint32_t>(value));
}

FaxPointer ChooseFaxPointer(std::uint32_t processId, std::uint32_t ownerProcessId,
                            std::string_view className) {
    // Tested before the class, so our own title bars get the arrow too.
    if (processId == ownerProcessId)
        return FaxPointer::Arrow;
    // The window system hands the class over in 10 bytes with the terminating zero.
    return className.substr(0, 9) == kTitleBarClass ? FaxPointer::Question : FaxPointer::Illegal;
}

} // namespace orvel
