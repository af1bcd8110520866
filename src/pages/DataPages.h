#pragma once
// The rules of the two pages that move whole data sets: the file page (load, save, new) and the
// exchange page (read from and write to the exchange). What a button may do now, and the path a
// subscriber-file command takes when the subscriber data need a configuration first.

#include "RyWinLib/UserDialogs.h"
#include "context/Settings.h"

#include <array>
#include <cstdint>
#include <functional>

namespace orvel {

struct AppContext;
struct DataSet;

/// The control ids of one row of the file page.
struct FileRow {
    DataSetKind kind;
    int entry;
    int search;
    int save;
    int reload;
    int create;
};

inline constexpr std::array<FileRow, 3> kFileRows{{
    {DataSetKind::Configuration, 1418, 1417, 1415, 1416, 1410},
    {DataSetKind::SpeedDial, 1404, 1405, 1406, 1407, 1408},
    {DataSetKind::Subscribers, 1409, 1411, 1412, 1413, 1414},
}};

struct FileRowButtons {
    bool save = false;
    bool reload = false;
    bool create = false;
};

/// Save needs a source; nothing may touch a data set while it is transferred.
FileRowButtons FileRowButtonStates(const DataSet& dataSet);

/// The enabled state of the exchange page's buttons, in the order configuration, speed dial,
/// subscriber data.
struct ExchangeButtons {
    std::array<bool, 3> read{};
    std::array<bool, 3> write{};
};

/// A read button while no service-calls window is open and its data set is not being read; a
/// write button while no such window is open, its data set is not being written and has a
/// source.
ExchangeButtons ExchangeButtonStates(const AppContext& context);

/// Reloads the configuration or the speed dial from its file after the question about unsaved
/// changes. A reload that leaves no configuration takes the subscriber data's source too.
/// DS_CANCELLED when the user kept the old data, else the load's result.
std::uint32_t ReloadDataSet(AppContext& context, DataSetKind kind, WindowRef owner);
/// A new configuration or speed dial after the question about unsaved changes. False when the
/// user cancelled.
bool CreateDataSet(AppContext& context, DataSetKind kind, WindowRef owner);

/// How the user wants the configuration that new or reloaded subscriber data need.
enum class ConfigurationSource : std::uint8_t { Create, LoadFile, ReadExchange, Cancel };

struct SubscriberFileHooks {
    WindowRef owner = nullptr;
    /// The dialog "VIZIVUV - Teilnehmerdaten laden".
    std::function<ConfigurationSource()> askSource;
    /// Starts the configuration read on the exchange page.
    std::function<void()> readConfiguration;
};

enum class SubscriberFileOutcome : std::uint8_t {
    Done,    ///< the command ran (the data set may still have failed to load)
    Waiting, ///< it runs again when the configuration read has ended
    Cancelled,
};

/// Reload (create false) or New (create true) of the subscriber data. Without a configuration
/// (and, for a reload, with a file name) the pending bit of the command is set and the user
/// chooses where the configuration comes from; a configuration read from the exchange keeps the
/// bit, so the command comes back when the read has ended.
SubscriberFileOutcome RunSubscriberFileCommand(AppContext& context, bool create, bool nameEmpty,
                                               const SubscriberFileHooks& hooks);

} // namespace orvel
