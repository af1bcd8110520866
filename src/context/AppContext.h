#pragma once
// The one application data block: everything the main window, its pages and the worker threads
// share for the program's life. The main window owns it.

#include "RyWinLib/RyContext.h"
#include "RyWinLib/UserDialogs.h"
#include "context/LinkState.h"
#include "context/PortConfig.h"
#include "context/WindowViews.h"
#include "data/DataSet.h"
#include "data/ResetCheckCopy.h"
#include "data/SpeedDialIndex.h"
#include "fax/FaxSettings.h"
#include "platform/Semaphores.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace orvel {

/// One bit of the four start-flag bytes.
struct StartFlag {
    std::uint8_t byte;
    std::uint8_t mask;
};

// Byte 0: set from the command line.
inline constexpr StartFlag SF_RECORD_CHARGES{0, 0x01};  // "/RG"
inline constexpr StartFlag SF_READ_CHARGES{0, 0x02};    // "/RG1000", "/RG1000:Del"
inline constexpr StartFlag SF_READ_INCOMING{0, 0x04};   // "/RG75", "/RG75:Del"
inline constexpr StartFlag SF_NO_DIALOG{0, 0x08};       // "/RG:NoDlg", "/RG1000:Del", "/RG75:Del"
inline constexpr StartFlag SF_DELETE_CHARGES{0, 0x10};  // "/RG1000:Del"
inline constexpr StartFlag SF_DELETE_INCOMING{0, 0x20}; // "/RG75:Del"
inline constexpr StartFlag SF_LOAD_CONFIGURATION{0, 0x40}; // "/LCfg", a configuration file
inline constexpr StartFlag SF_LOAD_SPEED_DIAL{0, 0x80};    // "/LKwz", a speed-dial file
// Byte 1.
inline constexpr StartFlag SF_LOAD_SUBSCRIBERS{1, 0x01};   // "/LTln", a subscriber file
inline constexpr StartFlag SF_READ_CONFIGURATION{1, 0x02}; // "/RCfg"
inline constexpr StartFlag SF_READ_SPEED_DIAL{1, 0x04};    // "/RKwz"
inline constexpr StartFlag SF_READ_SUBSCRIBERS{1, 0x08};   // "/RTln"
inline constexpr StartFlag SF_FAX_TITLE_CAPTURE{1, 0x10};
inline constexpr StartFlag SF_PORT_OPEN{1, 0x20};
inline constexpr StartFlag SF_FAX_SWITCH_ON_PENDING{1, 0x40};
inline constexpr StartFlag SF_FAX_RECEPTION_OFF{1, 0x80};
// Byte 2: two 3-bit counters and the pending subscriber-file actions.
inline constexpr StartFlag SF_SERVICE_CALL_WINDOWS{2, 0x07};
inline constexpr StartFlag SF_SINGLE_BLOCK_JOBS{2, 0x38};
inline constexpr StartFlag SF_SUBSCRIBER_RELOAD_PENDING{2, 0x40};
inline constexpr StartFlag SF_NEW_SUBSCRIBERS_PENDING{2, 0x80};
// Byte 3: the exchange family.
inline constexpr StartFlag SF_FAMILY{3, 0x03};

/// The four start-flag bytes. Worker threads change some of them (port open, job counters), so
/// every change is a single atomic operation on its byte.
class StartFlags {
public:
    bool test(StartFlag flag) const { return (bytes_[flag.byte].load() & flag.mask) != 0; }
    void set(StartFlag flag) { bytes_[flag.byte].fetch_or(flag.mask); }
    void clear(StartFlag flag) {
        bytes_[flag.byte].fetch_and(static_cast<std::uint8_t>(~flag.mask));
    }
    /// The value of a multi-bit field, shifted down.
    std::uint8_t field(StartFlag flag) const;
    void setField(StartFlag flag, std::uint8_t value);
    std::uint8_t byte(std::size_t index) const { return bytes_[index].load(); }

private:
    std::array<std::atomic<std::uint8_t>, 4> bytes_{};
};

/// Number of notebook page slots.
inline constexpr std::size_t kPageCount = 35;
/// "/Page" values of this or more mean the first page.
inline constexpr std::uint32_t kNoPageLimit = 36;
/// The default notebook style.
inline constexpr std::uint32_t kDefaultNotebookStyle = 0x9511;

/// Which list a call-data file name belongs to: the three names of each list lie in a row.
enum class CallFileName : std::uint8_t {
    LogRecordFile,
    LogLoadedFile,
    LogTextFile,
    ChargeRecordFile,
    ChargeLoadedFile,
    ChargeTextFile,
    IncomingRecordFile,
    IncomingLoadedFile,
    IncomingTextFile,
    SubscriberChargeText,
    Count
};

/// The service windows kept in the context: calls, tones and the S0 tests of ports 1 to 3.
inline constexpr std::size_t kServiceWindowCount = 5;

/// A hint window a number page opened, and the field it belongs to.
struct OpenNumberHint {
    WindowRef window = nullptr;
    int controlId = 0;
};

struct AppContext {
    AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    /// The framework's part: "OrvelPM", "Main", help file, profile.
    RyContext frame;

    // Windows of the ui layer; set and cleared by the windows themselves.
    WindowRef mainWindow = nullptr;
    WindowRef notebook = nullptr;
    WindowRef progressDialog = nullptr;
    std::array<WindowRef, kServiceWindowCount> serviceWindows{};

    std::uint32_t notebookStyle = kDefaultNotebookStyle;
    /// Milliseconds the product box is shown at start; 0 = not at all, all ones = until closed.
    std::uint32_t logoTime = 0;
    /// The bound hook library, nullptr while none is bound.
    void* hookLibrary = nullptr;
    FaxSettings fax;

    EventSem portEvent{true};
    MutexSem portMutex;
    EventSem progressEvent;
    LinkState linkState;
    /// The windows the link reports to and the thread they run on.
    LinkWindows linkWindows;

    SpeedDialIndex speedDialIndex;
    StartFlags startFlags;
    /// Page index to turn to after start.
    std::uint32_t startPage = 0;
    /// Notebook page identifier of each inserted page, 0 = not inserted.
    std::array<std::uint32_t, kPageCount> pageIds{};
    /// The two hint places both number pages share, so that no more than two hints are open.
    std::array<OpenNumberHint, 2> numberHints{};
    /// The page the terminal and permission pages go back to with "Zurück" (the subscriber-data
    /// page sets it when it sends the user there); none while no such jump is pending.
    std::optional<std::size_t> returnPage;

    /// Changed by the interface page, copied by the jobs' workers when they open a port.
    std::array<SharedPortConfig, 2> ports{};

    std::array<std::string, static_cast<std::size_t>(CallFileName::Count)> callFileNames;
    std::string& callFileName(CallFileName which) {
        return callFileNames[static_cast<std::size_t>(which)];
    }

    DataSet configuration{kCfgImageSize, "*.cfg"};
    DataSet speedDial{kKwzImageSize, "*.kwz"};
    DataSet subscribers{kTlnImageSize, "*.tln"};

    /// The description of the printer last chosen in the print dialog (at most 259 bytes).
    std::string printerName;

    std::array<std::uint8_t, 114> protocolLog{};
    std::string protocolFileName;
    ResetCheckCopy resetCheck;

    ExchangeFamily family() const {
        return static_cast<ExchangeFamily>(startFlags.field(SF_FAMILY));
    }
    /// Sets the family and the header texts its files are written with.
    void setFamily(ExchangeFamily family);
};

} // namespace orvel
