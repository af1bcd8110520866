/*
 * Loads, saves and creates the data sets of a telephone exchange and runs the questions and file
 * dialogs that go with them. A data set carries its content together with a reference copy, a
 * source and a file name; a successful load, save or creation ends with content and reference
 * equal. A file name with wildcards stands for a file still to be chosen, and loading or saving
 * then goes through SelectFile first. New subscriber records are derived from a configuration, so
 * that configuration has to be filled in beforehand.
 */
#include "data/DataFiles.h"

#include "RyWinLib/RyFile.h"
#include "data/FileAccess.h"
#include "data/KwzImage.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace orvel {
namespace {

// The wildcard is what makes a new data set count as unnamed: SaveDataSet finds it with
// hasWildcards and opens the dialog instead of writing.
constexpr std::string_view kNewConfigurationName = "*.cfg";
constexpr std::string_view kNewSpeedDialName = "*.Kwz";
constexpr std::string_view kNewSubscriberName = "*.Tln";

// An empty name has no wildcards, so callers have to deal with it separately.
bool hasWildcards(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

std::string quoted(const std::string& name) {
    return "'" + name + "'";
}

// The bytes at the start of the content that belong to the header text.
std::size_t headerAreaSize(const DataSet& dataSet) {
    // The image size alone tells the families apart. Any other size, subscriber data included,
    // gets 0, and writeHeaderText then does nothing.
    switch (dataSet.size) {
    case kCfgImageSize:
        return ConstCfgImage::kHeaderSize;
    case kKwzImageSize:
        return ConstKwzImage::kHeaderSize;
    default:
        return 0;
    }
}

// New content, and content read from the exchange, starts with a zero byte: only then does the
// family's header text go in. A loaded file keeps its own.
void writeHeaderText(DataSet& dataSet) {
    // Limiting the area to the real content makes it 0 for empty content, so the test of
    // content[0] below is never reached without a first byte.
    const std::size_t area = std::min(headerAreaSize(dataSet), dataSet.content.size());
    if (dataSet.headerText.empty() || area == 0 || dataSet.content[0] != 0)
        return;
    SetSlotText(std::span(dataSet.content).first(area), dataSet.headerText);
}

struct ChangedWording {
    std::string_view subject;
    std::string_view plural;
};

// The plural part is appended to "Soll" in the question: "en" gives "Sollen die Kurzwahldaten",
// the empty one "Soll die Konfiguration".
ChangedWording changedWording(const DataSet& dataSet) {
    switch (dataSet.size) {
    case kKwzImageSize:
        return {"Kurzwahldaten", "en"};
    case kTlnImageSize:
        return {"Teilnehmerdaten", "en"};
    default:
        return {"Konfiguration", ""};
    }
}

struct DialogTexts {
    std::string_view title;
    std::string_view ok;
};

DialogTexts dialogTexts(FileDialogKind kind) {
    switch (kind) {
    case FileDialogKind::Load:
        return {"Datei laden", "Laden"};
    case FileDialogKind::Save:
        return {"Datei sichern", "Sichern"};
    case FileDialogKind::Select:
        break;
    }
    return {"Datei auswählen", "Auswählen"};
}

// Asks until the name is one that may be written: Yes overwrites, No picks another name.
bool confirmOverwrite(WindowRef owner, DataSet& dataSet) {
    // The test runs again for each newly picked name, so a second existing file is asked about
    // too. A cancelled dialog ends the loop with false, and the caller must then not write.
    while (fileExists(dataSet.fileName)) {
        const std::string text = "Die Datei " + quoted(dataSet.fileName) +
                                 " existiert bereits.\nSoll die Datei überschrieben werden "
                                 "werden?";
        if (RyMessageBox(owner, text, kFileBoxTitle, kOverwriteHelpId, MB_YESNO | MB_WARNING) ==
            MBID_YES)
            return true;
        if (SelectFile(owner, dataSet, FileDialogKind::Save) != 0)
            return false;
    }
    return true;
}

// The internal number of a slot as the exchange counts it; nothing when the slot holds none.
std::optional<std::uint8_t> parseInternalNumber(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    unsigned value = 0;
    // Reads the leading digits only: "11" goes 1, then 11, and "41x" gives 41. A text that does
    // not begin with a digit has already returned nothing.
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return static_cast<std::uint8_t>(value);
}

std::uint8_t terminalCodeFor(TerminalType type) {
    // Indexed by the numeric value of TerminalType, so the order here must follow that of the
    // enumerators; value 0 gives kTerminalTelephone. A value beyond the table gives 0.
    constexpr std::uint8_t kCodes[] = {kTerminalTelephone,     kTerminalAnsweringMachine,
                                       kTerminalFax,           kTerminalModem,
                                       kTerminalMultifunction, kTerminalFourWireDoorIntercom};
    const auto value = static_cast<std::size_t>(type);
    return value < std::size(kCodes) ? kCodes[value] : 0;
}

void fillSlotKind(const SubscriberRecord& record, const ConstPermissionBlock& permissions,
                  SubscriberIndex k) {
    constexpr std::uint8_t kAnalog = 0x20;
    constexpr std::uint8_t kDoorIntercom = 0x28;
    constexpr std::uint8_t kIsdnPort2 = 0x41;
    constexpr std::uint8_t kIsdnPort3 = 0x42;
    // Analog slots are numbered upwards from their base, so slot 3 becomes 0x23. Only they take
    // their terminal code from the configuration; the other slots have a fixed one.
    if (k < kAnalogCount) {
        record.setTerminalCode(terminalCodeFor(permissions.terminalType(k)));
        record.setSlotKind(static_cast<std::uint8_t>(kAnalog + k));
    } else if (k == kDoorIntercom1 || k == kDoorIntercom2) {
        record.setSlotKind(static_cast<std::uint8_t>(kDoorIntercom + (k - kDoorIntercom1)));
        record.setTerminalCode(kTerminalDoorIntercomSlot);
    } else {
        record.setTerminalCode(kTerminalIsdn);
        // Everything from kPort3GroupCall upwards belongs to port 3. What is left after the analog
        // and door intercom tests counts as port 2.
        record.setSlotKind(k >= kPort3GroupCall ? kIsdnPort3 : kIsdnPort2);
    }
}

void fillPermissions(const SubscriberRecord& record, const ConstPermissionBlock& permissions,
                     SubscriberIndex k) {
    // Each flag byte is read, changed and written back, because several settings share one byte:
    // the bits set here must survive when the intrusion protection is added below.
    record.setPermFlags(1, record.permFlags(1) | SubscriberRecord::kPerm1NewRecordBits);
    if (MaskHas(permissions.intrusionMask(), k))
        record.setPermFlags(2, record.permFlags(2) | SubscriberRecord::kPerm2MayIntrude);
    if (MaskHas(permissions.intrusionProtectMask(), k))
        record.setPermFlags(1, record.permFlags(1) | SubscriberRecord::kPerm1IntrusionProtect);
    // The master setting is a field under a mask, not a single bit to add, so its old value is
    // cleared before the new one goes in.
    if (MaskHas(permissions.masterMask(), k))
        record.setPermFlags(4, static_cast<std::uint8_t>(
                                   (record.permFlags(4) & ~SubscriberRecord::kPerm4MasterMask) |
                                   SubscriberRecord::kPerm4Master));
    const auto externalClass = static_cast<std::uint8_t>(permissions.externalClass(k));
    // The class is shifted into its place and masked again, so that a value too wide for the field
    // cannot spill into the neighbouring bits of byte 3.
    record.setPermFlags(
        3, static_cast<std::uint8_t>((record.permFlags(3) & ~SubscriberRecord::kPerm3ClassMask) |
                                     ((externalClass << SubscriberRecord::kPerm3ClassShift) &
                                      SubscriberRecord::kPerm3ClassMask)));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Loading and saving

std::uint32_t LoadDataSet(WindowRef owner, DataSet& dataSet) {
    // A cancelled dialog returns here before anything in the data set has changed.
    if (hasWildcards(dataSet.fileName) && SelectFile(owner, dataSet, FileDialogKind::Load) != 0)
        return DS_NOTHING_DONE;
    // From here until the content is in place the set has no source. If loading fails on the way
    // it stays so, and AskSaveChanged then asks nothing.
    dataSet.setSource(DataSet::kSourceNone);
    if (dataSet.fileName.empty())
        return DS_NOTHING_DONE;
    const std::string name = dataSet.fileName;

    std::uint64_t size = 0;
    // Retry queries the size again, for instance after a medium has been inserted. Any other
    // answer ends the load and is handed to the caller as it is.
    while (const ApiRet rc = fileSize(name, size)) {
        const std::uint32_t answer =
            ReportFileError(owner, rc, "DosQueryPathInfo", name, kQueryPathHelpId, MB_RETRYCANCEL);
        if (answer != MBID_RETRY)
            return answer;
    }
    if (!OpenFile(owner, name, 0, OF_PROBE)) {
        RyMessageBox(owner, quoted(name) + " ist keine Datei", kFileBoxTitle, kNotAFileHelpId,
                     MB_OK | MB_ERROR);
        return DS_NOTHING_DONE;
    }
    // The box is shown only when the size differs, and its second button, No, is the default, so a
    // hasty Enter does not load a doubtful file.
    if (size != dataSet.size &&
        RyMessageBox(owner,
                     "Die Datei " + quoted(name) +
                         " liegt möglicherweise in einem falschen Format vor.\nSoll die Datei "
                         "trotzdem geladen werden?",
                     kFileBoxTitle, kWrongFormatHelpId,
                     MB_YESNO | MB_WARNING | MB_DEFBUTTON2) != MBID_YES)
        return DS_WRONG_SIZE_DECLINED;

    FileHandle file = OpenFile(owner, name, 0, OF_LOAD);
    if (!file)
        return DS_NOTHING_DONE;
    // Read aside: a file that ends early must not leave half of it in the content.
    std::vector<std::uint8_t> data(dataSet.size);
    // The buffer has the size of the data set, not of the file. An accepted file that is too long
    // gives only its first part; one that is too short is incomplete and is dropped below.
    const bool complete = ReadFile(file, data, name, owner);
    // Closed before the result is looked at, so that the handle is released on both paths.
    CloseFile(file, owner);
    if (!complete)
        return DS_NOTHING_DONE;
    dataSet.content = std::move(data);
    // Copied from the content, not from data, which has been moved from and no longer holds the
    // bytes.
    dataSet.reference = dataSet.content;
    // Remembered so that saving back to the same name does not ask about overwriting.
    dataSet.lastFileName = name;
    dataSet.setSource(DataSet::kSourceFile);
    return DS_OK;
}

std::uint32_t SaveDataSet(WindowRef owner, DataSet& dataSet) {
    // An empty name would pass the wildcard test unnoticed; the pattern in its place leads to the
    // dialog.
    if (dataSet.fileName.empty())
        dataSet.fileName = dataSet.pattern;
    if (hasWildcards(dataSet.fileName) && SelectFile(owner, dataSet, FileDialogKind::Save) != 0)
        return DS_CANCELLED;
    // Also a name from the dialog: the extension it was given may name a file that exists.
    if (dataSet.fileName != dataSet.lastFileName && !confirmOverwrite(owner, dataSet))
        return DS_CANCELLED;
    // Done only after all questions are answered, so a cancelled save does not alter the content.
    writeHeaderText(dataSet);

    // Taken after the dialogs, since both SelectFile and confirmOverwrite may have changed the
    // name.
    const std::string name = dataSet.fileName;
    FileHandle file = OpenFile(owner, name, dataSet.size, OF_SAVE);
    if (!file)
        return DS_CANCELLED;
    const bool written = WriteFile(file, dataSet.content, name, owner);
    // Only a complete file replaces the old one; anything less leaves it untouched.
    if (!CloseFile(file, owner) || !written)
        return DS_CANCELLED;
    // Reached only on success; after a failure the reference and the last name stay as they were.
    dataSet.reference = dataSet.content;
    dataSet.lastFileName = name;
    return DS_OK;
}

// DS_OK means that the caller may go on and replace the data: nothing was changed, the save
// succeeded, or the user answered No. DS_CANCELLED means the data must be kept, also when the save
// itself was cancelled or failed.
std::uint32_t AskSaveChanged(WindowRef owner, DataSet& dataSet) {
    if (dataSet.source() == DataSet::kSourceNone || !dataSet.changed())
        return DS_OK;
    const ChangedWording wording = changedWording(dataSet);
    const std::string text = "Die " + std::string(wording.subject) + " wurde verändert.\nSoll" +
                             std::string(wording.plural) + " die " + std::string(wording.subject) +
                             " nun in eine Datei gespeichert werden?";
    switch (RyMessageBox(owner, text, kFileBoxTitle, kChangedHelpId, MB_YESNOCANCEL | MB_WARNING)) {
    case MBID_YES:
        return SaveDataSet(owner, dataSet);
    case MBID_NO:
        return DS_OK;
    default:
        return DS_CANCELLED;
    }
}

// ---------------------------------------------------------------------------------------------
// File dialog

std::string FileDialogInitialName(const std::string& name, std::string_view pattern) {
    std::string full = name.empty() ? std::string(pattern) : name;
    if (full.find('/') == std::string::npos) {
        std::string directory;
        RyQueryCurrentDir(directory);
        if (!directory.empty() && directory.back() != '/')
            directory += '/';
        full = directory + full;
    }
    if (fileExists(full))
        return full;
    if (isDirectory(full)) {
        if (full.back() != '/')
            full += '/';
        return full + std::string(pattern);
    }
    // Without any slash the result is npos, and npos + 1 wraps to 0, so the whole string is
    // treated as the last part. Only that part is checked, and wildcards typed there are kept.
    const std::size_t slash = full.find_last_of('/');
    if (!hasWildcards(std::string_view(full).substr(slash + 1)))
        full = full.substr(0, slash + 1) + std::string(pattern);
    return full;
}

// Returns 0 when a name was chosen and 1 when the dialog was cancelled; in that case the name is
// left untouched.
int SelectFile(WindowRef owner, std::string& name, std::string_view pattern, FileDialogKind kind,
               std::string_view defaultExtension) {
    const DialogTexts texts = dialogTexts(kind);
    FileDialogRequest request;
    request.owner = owner;
    request.kind = kind;
    request.title = texts.title;
    request.okText = texts.ok;
    request.initialName = FileDialogInitialName(name, pattern);
    request.defaultExtension = defaultExtension;
    const std::optional<std::string> chosen = userDialogs().selectFile(request);
    if (!chosen)
        return 1;
    // The extension is completed before the name reaches the caller, so checks for an existing
    // file see the name that will really be written.
    name = RyWithDefaultExtension(*chosen, request.defaultExtension);
    // Failing to follow the user into the chosen directory costs nothing but the next start.
    RySetCurrentDir(directoryOfPath(name));
    return 0;
}

int SelectFile(WindowRef owner, DataSet& dataSet, FileDialogKind kind) {
    // A data file saved without an extension would not be offered by the pattern again.
    std::string_view extension;
    const std::string_view pattern = dataSet.pattern;
    // Only a plain extension is taken over: "*.cfg" gives "cfg", while "*.*" gives none. Loading
    // passes none either, so the chosen name is not extended.
    if (kind == FileDialogKind::Save && pattern.starts_with("*.") &&
        !hasWildcards(pattern.substr(2)))
        extension = pattern.substr(2);
    return SelectFile(owner, dataSet.fileName, dataSet.pattern, kind, extension);
}

// ---------------------------------------------------------------------------------------------
// New data sets

void NewConfiguration(DataSet& configuration) {
    // Starts from all zeros, so every setting not made below is 0, whatever the set held before.
    std::fill(configuration.content.begin(), configuration.content.end(), std::uint8_t{0});
    // The image works directly on the bytes of the content, so the content must not be resized
    // while cfg is in use.
    const CfgImage cfg(configuration.content);
    const Exchange a = Exchange::A;
    const Exchange b = Exchange::B;

    // A: a 182 with an external port 1 and internal ports 2 and 3 (point-to-multipoint bit set);
    // B: a 180 networked over its port 1. Bit 0 is set as the exchange delivers it.
    cfg.setExchangeType(a, ExchangeType::Vizivuv182);
    cfg.port(a, 1).setFlags(0x83);
    cfg.port(a, 2).setFlags(0x52);
    cfg.port(a, 3).setFlags(0x52);
    cfg.port(b, 1).setFlags(0xC3);
    cfg.port(b, 2).setFlags(0x83);
    cfg.port(b, 3).setFlags(0x52);

    struct NumberRun {
        Exchange exchange;
        SubscriberIndex first;
        unsigned firstNumber;
        unsigned count;
    };
    // Each run gives consecutive numbers to consecutive slots: the first covers slots 0 to 7 with
    // 11 to 18. Slots outside the runs stay without a number, and exchange B has no run starting
    // at slot 10.
    constexpr NumberRun kNumbers[] = {
        {Exchange::A, 0, 11, 8},  {Exchange::A, kDoorIntercom1, 91, 2},
        {Exchange::A, 10, 20, 5}, {Exchange::A, 20, 30, 5},
        {Exchange::B, 0, 41, 8},  {Exchange::B, kDoorIntercom1, 93, 2},
        {Exchange::B, 20, 60, 5},
    };
    for (const NumberRun& run : kNumbers) {
        for (unsigned i = 0; i < run.count; ++i)
            cfg.numberPlan(run.exchange)
                .setInternalNumber(run.first + i, std::to_string(run.firstNumber + i));
    }

    // Bits 0 to 5 and 10 to 29 are set, 6 to 9 are clear.
    constexpr std::uint32_t kMasterMask = 0x3FFFFC3F;
    for (Exchange exchange : {a, b}) {
        const PermissionBlock permissions = cfg.permissions(exchange);
        permissions.setMasterMask(kMasterMask);
        for (SubscriberIndex k = 0; k < kSubscriberCount; ++k) {
            // B has no port-2 subscribers in a new system.
            if (exchange == a || k < kPort2GroupCall || k >= kPort3GroupCall)
                permissions.setExternalClass(k, ExternalClass::Full);
        }
    }
    cfg.permissions(a).setTerminalType(6, TerminalType::AnsweringMachine);
    cfg.permissions(a).setTerminalType(7, TerminalType::Multifunction);

    using enum DistributionFeature;
    constexpr std::uint8_t kForwardingTime = 20;
    const DistributionBlock distributionA = cfg.distribution(a);
    const DistributionBlock distributionB = cfg.distribution(b);
    for (DistributionFeature feature : {CallVariant1, DoorIntercom1, ForwardingStep}) {
        // The masks of A and B differ only in bit 10, which B does not have.
        distributionA.setOwnMask(feature, 0x0010043F);
        distributionB.setOwnMask(feature, 0x0010003F);
    }
    for (DistributionFeature feature : {CallVariant2, DoorIntercom2}) {
        distributionA.setOwnMask(feature, 0x00000001);
        distributionB.setOwnMask(feature, 0x00000001);
    }
    SetForwardingTime(cfg, kForwardingTime);

    constexpr std::uint8_t kFactor = 12;
    constexpr std::uint8_t kLinesPerPage = 60;
    for (Exchange exchange : {a, b}) {
        const ChargeSettingsBlock charges = cfg.chargeSettings(exchange);
        charges.setBaseFactor(kFactor);
        for (SubscriberIndex k = 0; k < kSubscriberCount; ++k) {
            // The same exception as for the external class: the port-2 slots of B keep the factor
            // 0.
            if (exchange == a || k < kPort2GroupCall || k >= kPort3GroupCall)
                charges.setFactor(k, kFactor);
        }
        charges.setLinesPerPage(kLinesPerPage);

        const ControlContactBlock contacts = cfg.controlContacts(exchange);
        contacts.setSensorEnd(23, 59);
        contacts.setActorAction(1, ActorAction::None);
        contacts.setActorAction(2, ActorAction::None);
        contacts.setIsdnSignalTextUtf8("ALARM");
    }
    cfg.chargeSettings(a).setOutputPort(ChargeOutputPort::V24Port2);

    const SignallingBlock signalling = cfg.signalling();
    signalling.setRoomMonitorCode("999999");
    signalling.setCountryCode("49");
    signalling.setAreaCode("3379");
    signalling.setHoldMusic(HoldMusic::Internal);

    // Taken after the last setting, so that the defaults themselves do not count as a change.
    configuration.reference = configuration.content;
    configuration.setSource(DataSet::kSourceNew);
    configuration.fileName = kNewConfigurationName;
}

void NewSpeedDial(DataSet& speedDial) {
    std::fill(speedDial.content.begin(), speedDial.content.end(), std::uint8_t{0});
    // Speed dial data has no defaults; a new set is simply all zeros, in the content as in the
    // reference.
    speedDial.reference = speedDial.content;
    speedDial.setSource(DataSet::kSourceNew);
    speedDial.fileName = kNewSpeedDialName;
}

void FillSubscriberDefaults(const TlnImage& tln, const ConstCfgImage& cfg) {
    // The records must be cleared first, because fillPermissions adds to the flags it finds and
    // would otherwise keep old bits.
    std::fill(tln.bytes().begin(), tln.bytes().end(), std::uint8_t{0});
    constexpr std::uint8_t kDefaultRingTime = 15;
    for (Exchange exchange : {Exchange::A, Exchange::B}) {
        const ConstPermissionBlock permissions = cfg.permissions(exchange);
        const ConstNumberPlan plan = cfg.numberPlan(exchange);
        // Lives outside the slot loop so that a slot without a number takes over the last one
        // found: if slot 14 has 24 and slot 15 none, both records get 24. It starts at 0 again for
        // each exchange.
        std::uint8_t number = 0;
        for (SubscriberIndex k = 0; k < kSubscriberCount; ++k) {
            const SubscriberRecord record = tln.record(exchange, k);
            record.setChargeSum(0);
            fillSlotKind(record, permissions, k);
            number = parseInternalNumber(plan.internalNumber(k)).value_or(number);
            record.setNumber(number);
            fillPermissions(record, permissions, k);
            record.setRingTime(kDefaultRingTime);
        }
    }
}

void NewSubscriberData(DataSet& subscribers, const DataSet& configuration, bool withPattern) {
    // The configuration is only read. Later changes to it do not reach these records until they
    // are created again.
    FillSubscriberDefaults(TlnImage(subscribers.content),
                           ConstCfgImage(std::span<const std::uint8_t>(configuration.content)));
    subscribers.reference = subscribers.content;
    subscribers.setSource(DataSet::kSourceNew);
    // Without the pattern the present file name stays, and the next save goes to that name.
    if (withPattern)
        subscribers.fileName = kNewSubscriberName;
}

} // namespace orvel
