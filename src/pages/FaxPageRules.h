#pragma once
// The rules of the fax program page ("FaxWorks", dialog 3000) without its controls: what the
// page shows when it is made, how a hexadecimal message field becomes a value and its valid
// bit, which rows enable, hide and relabel, and which pointer title capture shows. The page
// keeps its state in the program's fax settings block.

#include "fax/FaxSettings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvel {

inline constexpr int ID_FAX_TITLE = 3001;
inline constexpr int ID_FAX_CAPTURE_TITLE = 3002;
inline constexpr int ID_FAX_INTERVAL = 3003;
inline constexpr int ID_FAX_INSTRUCTION = 2803;
inline constexpr int ID_FAX_OFF_MSG = 3004;
inline constexpr int ID_FAX_OFF_MP1 = 3005;
inline constexpr int ID_FAX_OFF_MP2 = 3006;
inline constexpr int ID_FAX_ON_MSG = 3007;
inline constexpr int ID_FAX_ON_MP1 = 3008;
inline constexpr int ID_FAX_ON_MP2 = 3009;
inline constexpr int ID_FAX_ON_ANSWER_MSG = 3010;
inline constexpr int ID_FAX_ON_ANSWER_MP1 = 3011;
inline constexpr int ID_FAX_ON_ANSWER_MP2 = 3012;
inline constexpr int ID_FAX_OFF_ANSWER_MSG = 3013;
inline constexpr int ID_FAX_OFF_ANSWER_MP1 = 3014;
inline constexpr int ID_FAX_OFF_ANSWER_MP2 = 3015;
inline constexpr int ID_FAX_ON_WAIT_FOR_ANSWER = 3016;
inline constexpr int ID_FAX_OFF_WAIT_FOR_ANSWER = 3017;
inline constexpr int ID_FAX_OFF_WAIT = 3019;
inline constexpr int ID_FAX_OFF_ACTIVE = 3020;
inline constexpr int ID_FAX_ON_ACTIVE = 3021;
inline constexpr int ID_FAX_ON_WAIT = 3022;
inline constexpr int ID_FAX_OFF_WAIT_LABEL = 3023;
inline constexpr int ID_FAX_SET1 = 3026;
inline constexpr int ID_FAX_ON_WAIT_LABEL = 3028;
inline constexpr int ID_FAX_OFF_TEST = 3029;
inline constexpr int ID_FAX_ON_TEST = 3030;
inline constexpr int ID_FAX_OFF_RESULT = 3031;
inline constexpr int ID_FAX_WAITING = 3032;
inline constexpr int ID_FAX_ON_RESULT = 3033;
inline constexpr int ID_FAX_WAITING_CAPTURE = 3034;
inline constexpr int ID_FAX_IDLE = 3035;
inline constexpr int ID_FAX_IDLE_CAPTURE = 3036;

/// The registrations of the page and the notifications they make the hook library send.
inline constexpr std::uint32_t kFaxMouseMoveHookId = 100;
inline constexpr std::uint32_t kFaxRightButtonHookId = 101;
inline constexpr std::uint32_t kFaxOffTestHookId = 102;
inline constexpr std::uint32_t kFaxOnTestHookId = 103;
inline constexpr std::uint32_t kFaxMouseMoveMsg = 0x1028;
inline constexpr std::uint32_t kFaxRightButtonMsg = 0x1029;
inline constexpr std::uint32_t kFaxOffTestMsg = 0x102A;
inline constexpr std::uint32_t kFaxOnTestMsg = 0x102B;

/// The longest text a hexadecimal field is read with.
inline constexpr std::size_t kFaxHexReadChars = 9;
/// The wait times' and the unused interval's limits.
inline constexpr int kFaxWaitMax = 120;
inline constexpr int kFaxIntervalMax = 1440;
/// Both wait times of a page made without saved settings.
inline constexpr std::uint32_t kFaxDefaultWait = 10;

/// One hexadecimal message field: its control, its place in the block, its valid bit and its
/// length in digits.
struct FaxHexField {
    int id;
    std::size_t offset;
    std::size_t validByte;
    std::uint8_t validBit;
    int digits;
    /// The dialog's initial text.
    const char* initialText;
};

/// The twelve fields in the order of their valid bits.
extern const std::array<FaxHexField, 12> kFaxHexFields;
const FaxHexField* FindFaxHexField(int id);

/// What the page's controls hold; the initialisation works on it as the dialog does.
struct FaxPageFields {
    std::string title;
    std::string waiting;
    std::string idle;
    /// Per field of kFaxHexFields.
    std::array<std::string, 12> hex;
    std::uint32_t offWait = 0;
    std::uint32_t onWait = 0;
    bool offActive = false;
    bool onActive = false;
    bool offWaitForAnswer = false;
    bool onWaitForAnswer = false;
};

/// The dialog's initial texts (titles as code page 850).
FaxPageFields FaxDialogFields();

/// How one row (reception off or on) of the page looks after a refresh.
struct FaxRowView {
    bool activeEnabled = false;
    bool answerBoxEnabled = false;
    /// The wait time instead of the answer fields.
    bool showWait = false;
    /// "Antwort" or "Wartezeit".
    const char* label = "Antwort";
};

struct FaxPageView {
    bool waitingEnabled = false;
    FaxRowView off;
    FaxRowView on;
};

/// The page's refresh: unticks (and clears the bit of) every check box whose message is not
/// valid, and says what is enabled and shown. Nothing while the page is being refreshed
/// already (the guard bit of the block).
std::optional<FaxPageView> RefreshFaxPage(FaxSettings& settings);

/// Makes the page: fields starts as FaxDialogFields() and ends as the controls are to show;
/// settings and fields change as the dialog changes them. profileHasKey: the profile holds the
/// settings. Returns the view of the last refresh.
FaxPageView InitFaxPage(FaxSettings& settings, bool profileHasKey, FaxPageFields& fields);

/// A value as a hexadecimal field shows it.
std::string FaxHexText(std::uint32_t value);

/// One change of a hexadecimal field.
struct FaxHexStep {
    /// The text to set back into the control without its first character that is no
    /// hexadecimal digit; the control's change then filters again. Nothing is parsed.
    std::optional<std::string> controlText;
    /// Exactly one number was read (the field's valid bit).
    bool valid = false;
};

/// The change of a hexadecimal field with text in its control: filters, and parses a text of
/// hexadecimal digits into the field and its valid bit. An empty text, or one whose number does
/// not fit in 32 bits, is not valid and leaves the value as it was.
FaxHexStep FaxHexChanged(FaxSettings& settings, const FaxHexField& field, std::string_view text);

/// A change of a wait time's spin button; nothing is stored while the dialog is initialised.
void FaxWaitChanged(FaxSettings& settings, int spinId, int value, bool dialogInitialising);

/// The mouse pointer title capture shows over a window.
enum class FaxPointer : std::uint32_t {
    Arrow = 1,     // over our own windows
    Question = 12, // over a title bar
    Illegal = 18,  // anywhere else
};

/// The class the window system gives a title bar.
inline constexpr std::string_view kTitleBarClass = "#9";

/// processId: the process of the window under the mouse; ownerProcessId: ours. className: the
/// window's class as the window system reads it into 10 bytes.
FaxPointer ChooseFaxPointer(std::uint32_t processId, std::uint32_t ownerProcessId,
                            std::string_view className);

} // namespace orvel
