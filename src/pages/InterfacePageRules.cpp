/*
 * Translates between the combo boxes of the serial-interface page and the packed bytes of a
 * PortConfig, and words the German notes about a device. PortFieldPlace holds the layout in one
 * place; PortFieldIndex and StorePortField both go through it, so reading and storing agree.
 * DeviceListNote relies on DeviceHolderText to leave out this program's own hold.
 */
#include "pages/InterfacePageRules.h"

#include <unistd.h>

namespace orvel {
namespace {

constexpr unsigned kComNumbers = 9;
constexpr const char* kParityTexts[] = {"keine", "Odd", "Even", "Mark", "Space"};

} // namespace

// The order of the items is part of the stored format: the index of an item is what goes into the
// setting, so "COM1" is 0 and "Even" is 2. Reordering would change the meaning of saved settings.
std::vector<std::string> PortFieldItems(PortField field) {
    std::vector<std::string> items;
    switch (field) {
    case PortField::Com:
        for (unsigned n = 1; n <= kComNumbers; ++n)
            items.push_back("COM" + std::to_string(n));
        break;
    case PortField::StopBits:
        items = {"1", "2"};
        break;
    case PortField::Parity:
        items.assign(std::begin(kParityTexts), std::end(kParityTexts));
        break;
    case PortField::Rate:
        for (const std::uint32_t rate : kBitRates) {
            if (rate == 0)
                break;
            items.push_back(std::to_string(rate));
        }
        break;
    }
    return items;
}

PortFieldBits PortFieldPlace(PortField field) {
    switch (field) {
    case PortField::Com:
        return {0, PortConfig::kPortMask, 0};
    case PortField::StopBits:
        return {0, PortConfig::kTwoStopBits, 7};
    case PortField::Parity:
        return {1, PortConfig::kParityMask, 0};
    case PortField::Rate:
        return {1, PortConfig::kRateMask, PortConfig::kRateShift};
    }
    // An empty mask makes an unknown field harmless: it reads as index 0 and storing it changes no
    // bit.
    return {0, 0, 0};
}

int PortFieldIndex(const PortConfig& config, PortField field) {
    const PortFieldBits place = PortFieldPlace(field);
    return (config.bytes[place.byte] & place.mask) >> place.shift;
}

PortConfig StorePortField(PortConfig config, PortField field, int index) {
    const PortFieldBits place = PortFieldPlace(field);
    std::uint8_t& byte = config.bytes[place.byte];
    // The mask is applied after the shift, so an index too large for its field cannot spill into
    // its neighbours. For the stop bits, index 1 shifted by 7 becomes 0x80.
    byte = static_cast<std::uint8_t>((byte & ~place.mask) |
                                     ((static_cast<unsigned>(index) << place.shift) & place.mask));
    return config;
}

std::string ComDeviceKey(std::uint32_t comNumber) {
    return "ComDevice" + std::to_string(comNumber);
}

std::string DeviceAccessHint(ApiRet rc, const std::string& path, const std::string& owningGroup) {
    if (rc != ERROR_ACCESS_DENIED)
        return {};
    std::string hint = "Keine Berechtigung für " + path + ".";
    if (!owningGroup.empty())
        hint += " Das Gerät gehört der Gruppe '" + owningGroup + "'.";
    hint += " Wer die Schnittstelle benutzen will, muss Mitglied dieser Gruppe sein (unter "
            "Debian: dialout; z.B. \"sudo adduser $USER dialout\", danach neu anmelden).";
    return hint;
}

std::string DeviceHolderText(const SerialDeviceHolder& holder) {
    // This program's own hold is no obstacle to its own use.
    const pid_t self = ::getpid();
    // An empty lockingPid compares unequal to any process number, so no separate test is needed.
    if ((holder.lockFile && holder.lockFile->alive && holder.lockFile->pid == self) ||
        holder.lockingPid == self)
        return {};
    const auto process = [](pid_t pid) {
        // A lock may come without a usable process number; 812 gives "vom Prozess 812", 0 gives
        // "von einem Programm".
        return pid > 0 ? "vom Prozess " + std::to_string(pid) : std::string("von einem Programm");
    };
    if (holder.lockFile && holder.lockFile->alive)
        return "Belegt " + process(holder.lockFile->pid) + " (Sperrdatei " + holder.lockFile->file +
               ").";
    if (holder.lockingPid)
        return "Belegt " + process(*holder.lockingPid) + " (Dateisperre).";
    // A live lock file has returned above, so this one is stale. It comes last because a lock held
    // by a running process is the real obstacle.
    if (holder.lockFile)
        return "Verwaiste Sperrdatei " + holder.lockFile->file +
               (holder.lockFile->pid > 0
                    ? " (der Prozess " + std::to_string(holder.lockFile->pid) + " läuft nicht mehr)"
                    : std::string()) +
               "; sie wird beim Öffnen übernommen.";
    return {};
}

std::string DeviceListNote(ApiRet access, const SerialDeviceHolder& holder) {
    std::string note;
    if (access != NO_ERROR)
        note = "kein Zugriff";
    // Told as DeviceHolderText tells it: this program's own hold is none.
    if (holder.held() && !DeviceHolderText(holder).empty())
        note += note.empty() ? "belegt" : ", belegt";
    return note;
}

} // namespace orvel
