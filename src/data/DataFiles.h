#pragma once
// The three data sets on disk: loading with its checks, saving with its overwrite question, the
// question about unsaved changes, the file dialog, and new data sets with their defaults.

#include "RyWinLib/UserDialogs.h"
#include "data/CfgImage.h"
#include "data/DataSet.h"
#include "data/TlnImage.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvel {

// Results of the data-set operations.
inline constexpr std::uint32_t DS_OK = 0;
inline constexpr std::uint32_t DS_NOTHING_DONE = 1;
inline constexpr std::uint32_t DS_WRONG_SIZE_DECLINED = 7;
inline constexpr std::uint32_t DS_CANCELLED = 1000;

// Help panels of the data-file messages.
inline constexpr std::uint16_t kNotAFileHelpId = 3600;
inline constexpr std::uint16_t kWrongFormatHelpId = 3700;
inline constexpr std::uint16_t kOverwriteHelpId = 3800;
inline constexpr std::uint16_t kChangedHelpId = 3900;
inline constexpr std::uint16_t kQueryPathHelpId = 4800;

/// Loads the data set's file (asking for one when the name holds wildcards). Returns DS_OK,
/// DS_NOTHING_DONE, DS_WRONG_SIZE_DECLINED, or the button that ended a file error box. The
/// source is cleared first and set to "file" only when the whole content arrived; a load that
/// fails leaves content and reference copy as they were.
std::uint32_t LoadDataSet(WindowRef owner, DataSet& dataSet);

/// Saves the content under the data set's file name (the pattern when there is none, the file
/// dialog when it holds wildcards), asking before another existing file is overwritten. A new
/// content gets the header text first. Returns DS_OK, or DS_CANCELLED when the user cancelled
/// or the file could not be written (the old file is then left as it was).
std::uint32_t SaveDataSet(WindowRef owner, DataSet& dataSet);

/// Asks whether a changed data set is to be saved first. DS_OK to go on (saved or not wanted),
/// DS_CANCELLED when the caller is to stop.
std::uint32_t AskSaveChanged(WindowRef owner, DataSet& dataSet);

/// Shows the file dialog starting from name; on OK the chosen full name replaces name and its
/// directory becomes the working directory. A chosen name without an extension gets
/// defaultExtension. 0 chosen, 1 cancelled.
int SelectFile(WindowRef owner, std::string& name, std::string_view pattern, FileDialogKind kind,
               std::string_view defaultExtension = {});
/// The same for a data set's file name; a name saved without an extension gets the one of the
/// data set's pattern (".cfg", ".kwz", ".tln").
int SelectFile(WindowRef owner, DataSet& dataSet, FileDialogKind kind);
/// The full name the file dialog starts with.
std::string FileDialogInitialName(const std::string& name, std::string_view pattern);

/// A new configuration with the defaults of a new system; source "new", name "*.cfg".
void NewConfiguration(DataSet& configuration);
/// An empty speed-dial data set; source "new", name "*.Kwz".
void NewSpeedDial(DataSet& speedDial);
/// Fills the subscriber image with the records the configuration describes: slot kinds,
/// terminal codes, numbers and permissions of both exchanges. The number last parsed is not
/// reset between records: a slot without a number gets the previous record's number in byte 5.
void FillSubscriberDefaults(const TlnImage& tln, const ConstCfgImage& cfg);
/// New subscriber data from the configuration; source "new", and the name "*.Tln" when
/// withPattern is set.
void NewSubscriberData(DataSet& subscribers, const DataSet& configuration, bool withPattern);

} // namespace orvel
