#pragma once
// The exchange page's side of the data jobs: what it checks and prepares before a job starts
// (the family check, the running bits, the reset question and the write markers) and what it
// settles when a job has ended. The page itself shows the progress
// dialog, updates its buttons and tells the other pages; these functions hold the rules.

#include "RyWinLib/UserDialogs.h"
#include "data/ValueRules.h"
#include "link/LinkPort.h"
#include "link/TransferJobs.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

struct AppContext;

/// The question before a configuration write that the exchange may only take with a reset.
inline constexpr std::string_view kResetQuestion =
    "Bei Änderung der Anlagenbetriebsart oder der ISDN-Anschlußart ist nach Abschluß der "
    "Datenübertragung ein Anlagenreset erforderlich.";
inline constexpr std::string_view kResetQuestionTitle = "Konfiguration senden";
inline constexpr std::uint16_t kResetQuestionHelpId = 3000;

/// The title of the warning that StartTransfer shows before any write of values that break
/// their rules, ahead of the reset question; Nein is its default. orvelctl answers it by its own
/// option.
inline constexpr std::string_view kInvalidValuesTitle = "Ungültige Werte";

/// The values the write job of tag would send that break their rules (subscriber data with the
/// context's configuration); empty for a tag that writes nothing.
std::vector<ValueProblem> WriteValueProblems(const AppContext& context, std::uint32_t tag);
/// The warning's text: what is wrong with the data set, and the question whether to send it.
std::string InvalidValuesWarning(std::uint32_t tag, const std::vector<ValueProblem>& problems);

// Commands of the file page that a pending subscriber-file action resumes with.
inline constexpr std::uint32_t FILE_PAGE_RELOAD_SUBSCRIBERS = 1413;
inline constexpr std::uint32_t FILE_PAGE_NEW_SUBSCRIBERS = 1414;

struct TransferHooks {
    /// The exchange page: owner of the jobs' message boxes and of their worker threads.
    WindowRef owner = nullptr;
    /// Runs the identification read (command 301 to the service page) while the exchange family
    /// is not known; false stops the start. Without it no identification is made.
    std::function<bool()> identifyFamily;
    /// Runs on the window thread when a job has ended (message 0x100F with its tag).
    std::function<void(const TransferResult&)> completed;
    PortTiming timing;
};

/// Starts the job of tag as the exchange page does on its command: the family check for reads
/// of the configuration and the speed dial; the data set's running bit; the configuration read
/// first when subscribers are read without a configuration; the reset question when the
/// exchange's reset-relevant settings differ from the image; the write marker before a write.
/// A read leaves the data set untouched until all of it has arrived. The progress dialog must
/// exist before the call. False when nothing was started (the question was declined, the
/// identification was refused, the write marker could not be written, which has been reported
/// to the owner, or no thread could be made).
bool StartTransfer(AppContext& context, std::uint32_t tag, const TransferHooks& hooks);

/// What the exchange page does after the completion rules have run.
struct TransferFollowUp {
    /// No data set is read or written any more: the progress dialog closes.
    bool transfersIdle = false;
    /// The speed-dial page (dialog 1800) refreshes.
    bool refreshSpeedDial = false;
    /// The command the file page (dialog 1400) is to run now, 0 for none.
    std::uint32_t fileCommand = 0;
};

/// The completion rules for the job of tag, run on the window thread: the data set's running
/// bits; for a write the marker, which stays only when the job's running bit is still set (it
/// was cancelled or the exchange stopped answering); the cancel bits once nothing runs any more;
/// a pending subscriber-file action.
TransferFollowUp CompleteTransfer(AppContext& context, std::uint32_t tag);

} // namespace orvel
