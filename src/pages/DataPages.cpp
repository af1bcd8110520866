/*
 * Decides which transfer and file buttons are enabled and carries out reload and new for the three
 * data sets. Both commands first ask about unsaved changes and stop there if the user cancels.
 * Subscriber data depend on a configuration, so their command may first have to create one, load
 * one or start a read from the exchange; in that last case a pending bit in the start flags
 * outlives the call. Whether a configuration exists is judged by its source alone.
 */
#include "pages/DataPages.h"

#include "context/AppContext.h"
#include "data/DataFiles.h"
#include "link/TransferJobs.h"

namespace orvel {
namespace {

constexpr std::array<DataSetKind, 3> kKinds{DataSetKind::Configuration, DataSetKind::SpeedDial,
                                            DataSetKind::Subscribers};

// True when at least one bit of flag is set, so a combined mask asks whether a read or a write is
// running.
bool flagSet(const DataSet& dataSet, std::uint8_t flag) {
    return (dataSet.flags & flag) != 0;
}

bool serviceCallsWindowOpen(const AppContext& context) {
    return context.startFlags.field(SF_SERVICE_CALL_WINDOWS) != 0;
}

void clearPending(AppContext& context) {
    context.startFlags.clear(SF_SUBSCRIBER_RELOAD_PENDING);
    context.startFlags.clear(SF_NEW_SUBSCRIBERS_PENDING);
}

bool hasConfiguration(const AppContext& context) {
    return context.configuration.source() != DataSet::kSourceNone;
}

void reloadConfiguration(AppContext& context, WindowRef owner) {
    LoadDataSet(owner, context.configuration);
    if (!hasConfiguration(context))
        context.subscribers.setSource(DataSet::kSourceNone);
}

} // namespace

FileRowButtons FileRowButtonStates(const DataSet& dataSet) {
    const bool idle = !flagSet(dataSet, DataSet::kReadRunning | DataSet::kWriteRunning);
    return {idle && dataSet.source() != DataSet::kSourceNone, idle, idle};
}

ExchangeButtons ExchangeButtonStates(const AppContext& context) {
    ExchangeButtons buttons;
    const bool free = !serviceCallsWindowOpen(context);
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        const DataSet& dataSet = DataSetOf(context, kKinds[i]);
        // Each direction looks only at its own running flag: a data set being written still has
        // its read button enabled, unlike on the file page, where either transfer blocks the whole
        // row.
        buttons.read[i] = free && !flagSet(dataSet, DataSet::kReadRunning);
        buttons.write[i] = free && !flagSet(dataSet, DataSet::kWriteRunning) &&
                           dataSet.source() != DataSet::kSourceNone;
    }
    return buttons;
}

std::uint32_t ReloadDataSet(AppContext& context, DataSetKind kind, WindowRef owner) {
    DataSet& dataSet = DataSetOf(context, kind);
    if (AskSaveChanged(owner, dataSet) == DS_CANCELLED)
        return DS_CANCELLED;
    if (kind == DataSetKind::Configuration) {
        reloadConfiguration(context, owner);
        // The result comes from the source left after the load, not from what LoadDataSet
        // returned.
        return hasConfiguration(context) ? DS_OK : DS_NOTHING_DONE;
    }
    return LoadDataSet(owner, dataSet);
}

bool CreateDataSet(AppContext& context, DataSetKind kind, WindowRef owner) {
    DataSet& dataSet = DataSetOf(context, kind);
    if (AskSaveChanged(owner, dataSet) == DS_CANCELLED)
        return false;
    if (kind == DataSetKind::Configuration)
        NewConfiguration(dataSet);
    else if (kind == DataSetKind::SpeedDial)
        NewSpeedDial(dataSet);
    else
        NewSubscriberData(dataSet, context.configuration, true);
    return true;
}

SubscriberFileOutcome RunSubscriberFileCommand(AppContext& context, bool create, bool nameEmpty,
                                               const SubscriberFileHooks& hooks) {
    if (AskSaveChanged(hooks.owner, context.subscribers) == DS_CANCELLED)
        return SubscriberFileOutcome::Cancelled;
    if (!hasConfiguration(context) && (!nameEmpty || create)) {
        // The bit is set before the question, so it already stands while the hook runs. Create,
        // LoadFile and Cancel clear both pending bits again; ReadExchange leaves them.
        context.startFlags.set(create ? SF_NEW_SUBSCRIBERS_PENDING : SF_SUBSCRIBER_RELOAD_PENDING);
        // Without a hook to ask, the command counts as cancelled.
        const ConfigurationSource source =
            hooks.askSource ? hooks.askSource() : ConfigurationSource::Cancel;
        switch (source) {
        case ConfigurationSource::Create:
            clearPending(context);
            NewConfiguration(context.configuration);
            break;
        case ConfigurationSource::LoadFile:
            clearPending(context);
            reloadConfiguration(context, hooks.owner);
            break;
        case ConfigurationSource::ReadExchange:
            if (hooks.readConfiguration)
                hooks.readConfiguration();
            return SubscriberFileOutcome::Waiting;
        case ConfigurationSource::Cancel:
            clearPending(context);
            return SubscriberFileOutcome::Cancelled;
        }
    }
    if (create) {
        // Checked again because loading a file may have left no configuration. Nothing is created
        // then, yet the outcome is still Done.
        if (hasConfiguration(context))
            NewSubscriberData(context.subscribers, context.configuration, true);
    } else if (nameEmpty || hasConfiguration(context)) {
        // A reload with an empty name gets here even without a configuration, because the question
        // above is skipped for it.
        LoadDataSet(hooks.owner, context.subscribers);
    }
    return SubscriberFileOutcome::Done;
}

} // namespace orvel
