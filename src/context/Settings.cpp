/*
 * Moves settings between the profile and the application context. The readers look keys up under
 * the context's application name and put the result or a fallback into the context; SaveSettings
 * writes the same keys back. Two tables pair profile keys with context fields, so loading and
 * saving walk the same rows. OpenSettingsProfile has to run first, because the other profile
 * functions dereference the pointer it sets. Write markers and the two safeguard switches have
 * their own writers and are not part of SaveSettings.
 */
#include "context/Settings.h"

#include "RyWinLib/UserDialogs.h"
#include "context/AppContext.h"
#include "platform/Profile.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace orvel {
namespace {

constexpr std::uint8_t kMarkerValue = 0x2B;
// The cut comes before the sign is looked at, so a minus uses up one of the seven characters:
// "-1234567" is parsed as "-123456".
constexpr std::size_t kLogoTimeLength = 7;

struct NamedFile {
    const char* key;
    CallFileName which;
};

// ReadFileSettings and SaveSettings both loop over this table, so a row added here is loaded and
// saved without further code.
constexpr NamedFile kCallFileKeys[] = {
    {"GebFile", CallFileName::LogRecordFile},
    {"GesSave", CallFileName::LogTextFile},
    {"Geb1000", CallFileName::ChargeRecordFile},
    {"Ges1000Save", CallFileName::ChargeTextFile},
    {"Geb75", CallFileName::IncomingRecordFile},
    {"Ges75Save", CallFileName::IncomingTextFile},
    {"TlnGebFile", CallFileName::SubscriberChargeText},
};

// The pointer to member lets one loop reach the right data set in whichever context it is given.
struct DataSetKey {
    DataSet AppContext::*dataSet;
    const char* fileKey;
    const char* markerKey;
};

// SetWriteMarker uses the DataSetKind value as the index into this table. The rows must stay in
// the order of that enumeration, or the marker of a different data set would be set or deleted.
constexpr DataSetKey kDataSetKeys[] = {
    {&AppContext::configuration, "CfgFile", "WriteCfg"},
    {&AppContext::speedDial, "KwzFile", "WriteKwz"},
    {&AppContext::subscribers, "TlnFile", "WriteTln"},
};

Profile& profileOf(AppContext& context) {
    return *context.frame.profile;
}
const std::string& appOf(const AppContext& context) {
    return context.frame.applicationName;
}

// A key without a value and a key holding an empty text both come back as an empty string, so
// callers cannot tell them apart.
std::string readText(AppContext& context, const char* key) {
    return profileOf(context).queryText(appOf(context), key, kMaxFileNameLength).value_or("");
}

// The bytes 11 95 00 00 (hex) give 0x9511. The top byte is widened to unsigned before its shift
// because a value of 0x80 or more would otherwise reach the sign bit of an int.
std::uint32_t littleEndian(const std::array<std::uint8_t, 4>& bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace

// The new profile replaces and destroys one opened before, so references to the old one must not
// be kept. It stays in the context even when a problem is reported, and the readers can then work
// with it.
void OpenSettingsProfile(AppContext& context, const std::string& name) {
    context.frame.profile = std::make_unique<Profile>(name);
    const auto& problem = context.frame.profile->problem();
    if (!problem)
        return;
    char line[16];
    std::snprintf(line, sizeof line, "%lu", static_cast<unsigned long>(problem->line));
    RyMessageBox(
        nullptr,
        "Die Einstellungsdatei '" + problem->path + "' ist ab Zeile " + line +
            " fehlerhaft.\nSie wird gelesen, soweit es geht, und vor dem nächsten Speichern "
            "als '" +
            context.frame.profile->badCopyPath() + "' aufbewahrt.",
        "Orvel", 0, MB_OK | MB_WARNING);
}

void ReadNotebookStyle(AppContext& context) {
    std::array<std::uint8_t, 4> bytes{};
    context.notebookStyle = profileOf(context).queryData(appOf(context), "NoteBookStyle", bytes)
                                ? littleEndian(bytes)
                                : kDefaultNotebookStyle;
}

MissingPortSettings ReadPortSettings(AppContext& context) {
    // The query fills a copy, and the copy is stored only on success. A failed query therefore
    // leaves the shared port configuration untouched.
    auto read = [&context](const char* key, SharedPortConfig& port) {
        PortConfig config = port.load();
        if (!profileOf(context).queryData(appOf(context), key, config.bytes))
            return false;
        port.store(config);
        return true;
    };
    MissingPortSettings missing;
    missing.config = !read("Com", context.ports[kConfigPort]);
    missing.charge = !read("ComG", context.ports[kChargePort]);
    return missing;
}

void ReadFileSettings(AppContext& context) {
    for (const DataSetKey& key : kDataSetKeys) {
        DataSet& dataSet = context.*key.dataSet;
        // Only an empty name is filled in. A second call would keep the data-set names already
        // loaded but read the call-data names again.
        if (dataSet.fileName.empty())
            dataSet.fileName = readText(context, key.fileKey);
    }
    for (const NamedFile& file : kCallFileKeys)
        context.callFileName(file.which) = readText(context, file.key);
    context.protocolFileName = readText(context, "Protokoll");
    // Clearing on failure also drops whatever the context held before, unlike the port settings,
    // which keep their old value.
    if (!profileOf(context).queryData(appOf(context), "Fax", context.fax.bytes))
        context.fax.bytes.fill(0);
}

// Flags are only set here and not cleared, so a bit set earlier survives even if its marker has
// since gone from the profile.
bool ReadWriteMarkers(AppContext& context) {
    bool any = false;
    for (const DataSetKey& key : kDataSetKeys) {
        if (profileOf(context).querySize(appOf(context), key.markerKey)) {
            (context.*key.dataSet).flags |= DataSet::kWriteMarker;
            any = true;
        }
    }
    return any;
}

// Taking the marker away deletes the key instead of writing a zero, because ReadWriteMarkers asks
// for the key's size and does not look at the stored byte.
ApiRet SetWriteMarker(AppContext& context, DataSetKind kind, bool present) {
    const char* key = kDataSetKeys[static_cast<std::size_t>(kind)].markerKey;
    if (present)
        return profileOf(context).writeData(appOf(context), key, std::array{kMarkerValue});
    return profileOf(context).deleteKey(appOf(context), key);
}

std::string WriteMarkerWarningText(bool configuration, bool speedDial, bool subscribers) {
    std::vector<const char*> names;
    if (configuration)
        names.push_back("Konfiguration");
    if (speedDial)
        names.push_back("Kurzwahl mit Nah- und Sperrnummern");
    if (subscribers)
        names.push_back("Teilnehmerdaten");
    if (names.empty())
        return {};
    std::string text = "Achtung! Die letzte Datenübertragung zur Anlage wurde nicht erfolgreich "
                       "abgeschlossen\nEs ist möglich, daß die ";
    // One name stands alone, two are joined by " und ", and three become "Konfiguration, Kurzwahl
    // mit Nah- und Sperrnummern und Teilnehmerdaten". The size tests keep a single name, which is
    // both front and back, from appearing twice.
    text += names.front();
    if (names.size() == 3)
        text += std::string(", ") + names[1];
    if (names.size() >= 2)
        text += std::string(" und ") + names.back();
    text += " in der Anlage fehlerhaft sind. Sie sollten dies jetzt überprüfen.\n"
            "Sollen die entsprechenden Daten jetzt geladen werden?";
    return text;
}

// Reading stops at the first character that is not a digit: "12ab" gives 12, while "abc", " 5" and
// an empty text give 0. Seven digits reach at most 9999999, so the sum cannot overflow 32 bits.
std::uint32_t ParseLogoDisplayTime(const std::string& text) {
    const std::string limited = text.substr(0, kLogoTimeLength);
    const char* digits = limited.c_str();
    const bool negative = *digits == '-';
    if (negative)
        ++digits;
    std::uint32_t value = 0;
    for (; *digits >= '0' && *digits <= '9'; ++digits)
        value = value * 10 + static_cast<std::uint32_t>(*digits - '0');
    // An unsigned reading of a negative number wraps, so "-1" means all ones.
    return negative ? 0u - value : value;
}

std::uint32_t ReadLogoDisplayTime() {
    const char* text = std::getenv("ORVEL_LOGO_TIME");
    return text ? ParseLogoDisplayTime(text) : 0;
}

namespace {
constexpr const char* kBackupKey = "SicherungVorSchreiben";
constexpr const char* kVerifyKey = "PruefungNachSchreiben";
} // namespace

SafeWriteSettings ReadSafeWriteSettings(AppContext& context) {
    auto on = [&context](const char* key) {
        std::array<std::uint8_t, 1> value{};
        // Only the exact value 1 switches a safeguard on; a stored 2 counts as off, just like a
        // failed query.
        return profileOf(context).queryData(appOf(context), key, value) && value[0] == 1;
    };
    return {on(kBackupKey), on(kVerifyKey)};
}

// The second key is written even when the first write fails, and the first failure is the one
// returned. The bool casts yield 0 or 1, matching the test in ReadSafeWriteSettings.
ApiRet SaveSafeWriteSettings(AppContext& context, const SafeWriteSettings& settings) {
    Profile& profile = profileOf(context);
    const ApiRet rc = profile.writeData(appOf(context), kBackupKey,
                                        std::array{static_cast<std::uint8_t>(settings.backup)});
    const ApiRet verify = profile.writeData(appOf(context), kVerifyKey,
                                            std::array{static_cast<std::uint8_t>(settings.verify)});
    return rc != NO_ERROR ? rc : verify;
}

ApiRet SaveSettings(AppContext& context) {
    const std::uint32_t style = context.notebookStyle;
    // Lowest byte first, the order littleEndian expects when ReadNotebookStyle loads the value
    // again.
    const std::array<std::uint8_t, 4> styleBytes = {
        static_cast<std::uint8_t>(style), static_cast<std::uint8_t>(style >> 8),
        static_cast<std::uint8_t>(style >> 16), static_cast<std::uint8_t>(style >> 24)};
    Profile& profile = profileOf(context);
    const std::string& app = appOf(context);
    // Every key is written even after a failure, so that one bad write loses as little as possible.
    ApiRet firstFailure = NO_ERROR;
    auto keep = [&firstFailure](ApiRet rc) {
        if (firstFailure == NO_ERROR)
            firstFailure = rc;
    };
    keep(profile.writeData(app, "NoteBookStyle", styleBytes));
    // The current name is saved wherever it came from, so one set before ReadFileSettings ran
    // becomes the stored one.
    for (const DataSetKey& key : kDataSetKeys)
        keep(profile.writeText(app, key.fileKey, (context.*key.dataSet).fileName));
    for (const NamedFile& file : kCallFileKeys)
        keep(profile.writeText(app, file.key, context.callFileName(file.which)));
    keep(profile.writeText(app, "Protokoll", context.protocolFileName));
    // A port whose key was missing gets its current value stored here, so after a successful save
    // the key exists for the next ReadPortSettings.
    keep(profile.writeData(app, "Com", context.ports[kConfigPort].load().bytes));
    keep(profile.writeData(app, "ComG", context.ports[kChargePort].load().bytes));
    keep(profile.writeData(app, "Fax", context.fax.bytes));
    return firstFailure;
}

} // namespace orvel
