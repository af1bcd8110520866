#pragma once
// What the program keeps in its settings profile: read at start, written when the desktop asks
// the program to save. All keys lie under the application name of the context ("OrvelPM").

#include "data/DataSet.h"
#include "platform/ReturnCodes.h"

#include <cstdint>
#include <string>

namespace orvel {

struct AppContext;
class Profile;

/// The settings profile used when the command line names none.
inline constexpr const char* kDefaultProfileName = "Orvel.ini";

/// Opens the profile into the context. A file with lines that cannot be understood is reported
/// once; it is read as far as it goes and kept as "<name>.bad" before the first write.
void OpenSettingsProfile(AppContext& context, const std::string& name);

/// Which port settings the profile did not hold: the port detection and the interface page
/// follow up on them.
struct MissingPortSettings {
    bool config = false; ///< "Com"
    bool charge = false; ///< "ComG"
};

/// "NoteBookStyle" (default 0x9511).
void ReadNotebookStyle(AppContext& context);
/// "Com" and "ComG", 2 bytes each; what is missing is left as it was and reported.
MissingPortSettings ReadPortSettings(AppContext& context);
/// The data-set file names not set by the command line, the call-data names, "Protokoll" and
/// "Fax" (exactly 242 bytes, else all zero).
void ReadFileSettings(AppContext& context);
/// Sets bit 7 of each data set's flags whose write marker is present; true when any is.
bool ReadWriteMarkers(AppContext& context);

/// The marker a write to the exchange leaves in the profile until it has finished. Returns the
/// profile's write result, so that a write is not started without its marker.
ApiRet SetWriteMarker(AppContext& context, DataSetKind kind, bool present);

/// The start-up warning for the markers found, empty when there are none.
std::string WriteMarkerWarningText(bool configuration, bool speedDial, bool subscribers);

/// "LogoDisplayTime" from the system profile stand-in (the environment variable
/// ORVEL_LOGO_TIME): at most 7 characters, unsigned decimal, "-1" meaning all ones.
std::uint32_t ReadLogoDisplayTime();
/// The parsing rule of the logo time, for any text.
std::uint32_t ParseLogoDisplayTime(const std::string& text);

/// The safeguards around a write to the exchange that the exchange page offers in its context
/// menu: the exchange's data saved before the write, the data read back and compared after it.
/// Both are off until chosen.
struct SafeWriteSettings {
    bool backup = false;
    bool verify = false;

    friend bool operator==(const SafeWriteSettings&, const SafeWriteSettings&) = default;
};
/// "SicherungVorSchreiben" and "PruefungNachSchreiben", one byte each (1 on); off when missing.
SafeWriteSettings ReadSafeWriteSettings(AppContext& context);
/// Writes both keys at once, as the menu changes them.
ApiRet SaveSafeWriteSettings(AppContext& context, const SafeWriteSettings& settings);

/// Writes "NoteBookStyle", the data-set file names, the call-data names, "Protokoll", "Com",
/// "ComG" and "Fax". Returns the first write failure, so the caller can report it.
ApiRet SaveSettings(AppContext& context);

} // namespace orvel
