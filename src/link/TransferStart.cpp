#include "link/TransferStart.h"

#include "RyWinLib/RyApiError.h"
#include "context/AppContext.h"
#include "data/CfgImage.h"
#include "link/JobThreads.h"
#include "link/LinkJob.h"
#include "link/LinkWindows.h"

#include <algorithm>
#include <memory>

namespace orvel {
namespace {

constexpr std::uint8_t kRunningFlags = DataSet::kReadRunning | DataSet::kWriteRunning;
/// The help panel about transfers that did not finish.
constexpr std::uint16_t kMarkerHelpId = 5200;

void clearFlags(DataSet& dataSet, std::uint8_t mask) {
    dataSet.flags = static_cast<std::uint8_t>(dataSet.flags & ~mask);
}

// Clears the running bit a cancelled write left behind; true when there was one. The bit also
// kept the shared port marked as borrowed, which must not outlast the last job.
bool takeLeftRunningBit(AppContext& context, std::uint32_t jobBit) {
    const bool portsShared = LinkPortsShared(context);
    const std::uint32_t before =
        context.linkState.update([jobBit, portsShared](std::uint32_t bits) {
            if ((bits & jobBit) == 0)
                return bits;
            bits &= ~jobBit;
            if (portsShared && (bits & LINK_PORT_BORROWERS) == 0)
                bits &= ~LINK_SHARED_PORT_BORROWED;
            return bits;
        });
    return (before & jobBit) != 0;
}

bool familyKnown(const AppContext& context, const TransferHooks& hooks) {
    if (context.family() != ExchangeFamily::Unknown || !hooks.identifyFamily)
        return true;
    return hooks.identifyFamily();
}

bool resetAccepted(AppContext& context, const TransferHooks& hooks) {
    const ConstCfgImage cfg(std::span<const std::uint8_t>(context.configuration.content));
    if (!context.resetCheck.differsFrom(cfg))
        return true;
    // Abbruch is the default: a script that answers every question with its default must not
    // send a configuration that needs a reset.
    return RyMessageBox(hooks.owner, kResetQuestion, kResetQuestionTitle, kResetQuestionHelpId,
                        MB_OKCANCEL | MB_WARNING | MB_DEFBUTTON2) == MBID_OK;
}

// Values that break their rules come from a damaged or foreign file, not from the pages: the
// exchange would take them as they are. No is the default, for the same reason as above.
bool invalidValuesAccepted(const AppContext& context, std::uint32_t tag,
                           const TransferHooks& hooks) {
    const std::vector<ValueProblem> problems = WriteValueProblems(context, tag);
    if (problems.empty())
        return true;
    return RyMessageBox(hooks.owner, InvalidValuesWarning(tag, problems), kInvalidValuesTitle, 0,
                        MB_YESNO | MB_WARNING | MB_DEFBUTTON2) == MBID_YES;
}

void reportMarkerFailure(AppContext& context, const TransferHooks& hooks, ApiRet rc) {
    const std::string text =
        "Die Übertragung zur Anlage wurde nicht begonnen, weil der Vermerk über eine laufende "
        "Übertragung nicht in die Einstellungsdatei geschrieben werden konnte.\n\n" +
        RyApiErrorText(rc, {}, context.frame.profile->path());
    RyMessageBox(hooks.owner, text, LINK_BOX_TITLE, kMarkerHelpId, MB_OK | MB_ERROR, rc);
}

bool startJob(AppContext& context, const TransferKind& kind, const TransferHooks& hooks) {
    auto job = std::make_shared<LinkJob>();
    job->context = &context;
    job->ownerWindow = hooks.owner;
    job->tag = kind.tag;
    // Entered here rather than on the worker: a subscriber read started right after a
    // configuration read must already see that read running.
    LinkBeginJob(*job, kind.jobBit);
    const bool started = StartJobThread(
        hooks.owner, [&context, job, timing = hooks.timing, completed = hooks.completed] {
            const TransferResult result = RunTransferJob(*job, timing);
            PostToWindowThread(context, [completed, result] {
                if (completed)
                    completed(result);
            });
        });
    if (!started)
        LinkEndJob(*job, true);
    return started;
}

} // namespace

bool StartTransfer(AppContext& context, std::uint32_t tag, const TransferHooks& hooks) {
    const TransferKind* kind = FindTransfer(tag);
    if (!kind)
        return false;
    const bool needsFamily = tag == TAG_READ_CONFIGURATION || tag == TAG_READ_SPEED_DIAL;
    if (needsFamily && !familyKnown(context, hooks))
        return false;
    if (kind->write && !invalidValuesAccepted(context, tag, hooks))
        return false;
    if (tag == TAG_WRITE_CONFIGURATION && !resetAccepted(context, hooks))
        return false;

    DataSet& dataSet = DataSetOf(context, kind->dataSet);
    if (kind->write) {
        // The marker is what tells the next start that a write broke off; a write that could
        // not leave it would go unnoticed, so it does not start.
        if (const ApiRet rc = SetWriteMarker(context, kind->dataSet, true)) {
            reportMarkerFailure(context, hooks, rc);
            return false;
        }
        dataSet.flags |= DataSet::kWriteRunning;
    } else {
        dataSet.flags |= DataSet::kReadRunning;
    }
    // A read of the configuration no longer clears it first: the job reads into an image of
    // its own and hands it over only when every block has arrived.
    // One that runs already is the one the subscriber read waits for.
    if (tag == TAG_READ_SUBSCRIBERS && context.configuration.source() == DataSet::kSourceNone &&
        (context.configuration.flags & DataSet::kReadRunning) == 0)
        StartTransfer(context, TAG_READ_CONFIGURATION, hooks);

    if (startJob(context, *kind, hooks))
        return true;
    clearFlags(dataSet, DataSet::kReadRunning | DataSet::kWriteRunning);
    if (kind->write)
        SetWriteMarker(context, kind->dataSet, false);
    return false;
}

std::vector<ValueProblem> WriteValueProblems(const AppContext& context, std::uint32_t tag) {
    const std::span<const std::uint8_t> cfg(context.configuration.content);
    switch (tag) {
    case TAG_WRITE_CONFIGURATION:
        return CheckConfigurationValues(cfg);
    case TAG_WRITE_SPEED_DIAL:
        return CheckSpeedDialValues(context.speedDial.content);
    case TAG_WRITE_SUBSCRIBERS:
        return CheckSubscriberValues(context.subscribers.content, cfg);
    default:
        return {};
    }
}

std::string InvalidValuesWarning(std::uint32_t tag, const std::vector<ValueProblem>& problems) {
    std::string_view what = "Die Konfiguration enthält";
    if (tag == TAG_WRITE_SPEED_DIAL)
        what = "Die Kurzwahldaten enthalten";
    else if (tag == TAG_WRITE_SUBSCRIBERS)
        what = "Die Teilnehmerdaten enthalten";
    return std::string(what) + " ungültige Werte:\n" + ValueProblemsText(problems) +
           "\nSollen die Daten trotzdem zur Anlage gesendet werden?";
}

TransferFollowUp CompleteTransfer(AppContext& context, std::uint32_t tag) {
    TransferFollowUp followUp;
    const TransferKind* kind = FindTransfer(tag);
    if (!kind)
        return followUp;
    DataSet& dataSet = DataSetOf(context, kind->dataSet);
    if (kind->write) {
        // A write that was cancelled, or stopped because the exchange did not answer, leaves its
        // running bit for us: its marker stays, so that the next start warns about it.
        if (!takeLeftRunningBit(context, kind->jobBit))
            SetWriteMarker(context, kind->dataSet, false);
        clearFlags(dataSet, DataSet::kWriteRunning | DataSet::kWriteMarker);
    } else {
        clearFlags(dataSet, DataSet::kReadRunning);
        followUp.refreshSpeedDial = tag == TAG_READ_SPEED_DIAL;
    }

    const DataSet* all[] = {&context.configuration, &context.speedDial, &context.subscribers};
    followUp.transfersIdle = std::none_of(std::begin(all), std::end(all), [](const DataSet* set) {
        return (set->flags & kRunningFlags) != 0;
    });
    if (followUp.transfersIdle)
        context.linkState.clear(LINK_TRANSFER_CANCEL);

    // The subscriber-file action waits for the configuration it asked for; another job ending
    // first must not wake it. Sent once: the file page asks again if it still lacks one.
    const bool configurationBeingRead = (context.configuration.flags & DataSet::kReadRunning) != 0;
    if (!configurationBeingRead) {
        if (context.startFlags.test(SF_SUBSCRIBER_RELOAD_PENDING))
            followUp.fileCommand = FILE_PAGE_RELOAD_SUBSCRIBERS;
        else if (context.startFlags.test(SF_NEW_SUBSCRIBERS_PENDING))
            followUp.fileCommand = FILE_PAGE_NEW_SUBSCRIBERS;
        context.startFlags.clear(SF_SUBSCRIBER_RELOAD_PENDING);
        context.startFlags.clear(SF_NEW_SUBSCRIBERS_PENDING);
    }
    return followUp;
}

} // namespace orvel
