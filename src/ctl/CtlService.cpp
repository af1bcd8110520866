// orvelctl's service commands: the exchange's version text, its checksums and its protocol log.

#include "ctl/CtlCommand.h"
#include "ctl/CtlSession.h"
#include "link/ServiceJobs.h"

namespace orvel {
namespace {

using Block = std::array<std::uint8_t, LINK_MAX_DATA>;

int itemFailed(CtlSession& session, std::uint32_t result, std::string_view what) {
    if (result == SINGLE_BLOCK_CANCELLED && session.stopped())
        return session.stopCode();
    return session.fail(std::string(what) + " wurde nicht gelesen");
}

int version(CtlSession& session, const CtlArguments&) {
    Block block{};
    const std::uint32_t result =
        session.readItem(SERVICE_BLOCK_VERSION, SERVICE_VERSION_LENGTH, block);
    if (result != SINGLE_BLOCK_OK)
        return itemFailed(session, result, "Die Version");
    const auto text = std::span(block).first(SERVICE_VERSION_LENGTH);
    ApplyVersion(session.context(), text);
    session.out(VersionText(text));
    session.out(FamilyFromVersion(text) == ExchangeFamily::Vizivuv ? "Anlagenfamilie: VIZIVUV"
                                                                   : "Anlagenfamilie: DEVUZI");
    return CTL_EXIT_OK;
}

int checksums(CtlSession& session, const CtlArguments&) {
    struct Item {
        std::uint32_t blockType;
        std::string_view label;
    };
    for (const Item item :
         {Item{SERVICE_BLOCK_EPROM_CRC, "EPROM"}, Item{SERVICE_BLOCK_EEPROM_CRC, "EEPROM"}}) {
        Block block{};
        const std::uint32_t result = session.readItem(item.blockType, SERVICE_CRC_LENGTH, block);
        if (result != SINGLE_BLOCK_OK)
            return itemFailed(session, result, "Die Prüfsumme des " + std::string(item.label));
        session.out(std::string(item.label) + ": " +
                    CrcText(std::span(block).first(SERVICE_CRC_LENGTH)));
    }
    return CTL_EXIT_OK;
}

int protocol(CtlSession& session, const CtlArguments& arguments) {
    Block block{};
    const std::uint32_t result =
        session.readItem(SERVICE_BLOCK_PROTOCOL, SERVICE_PROTOCOL_LENGTH, block);
    if (result != SINGLE_BLOCK_OK)
        return itemFailed(session, result, "Das Protokoll");
    ProtocolLog log{};
    std::copy_n(block.begin(), log.size(), log.begin());
    const std::uint16_t count = ProtocolEntryCount(log);
    if (count == 0) {
        session.out("keine Einträge vorhanden");
        return CTL_EXIT_OK;
    }
    if (const std::string* file = arguments.option("-o")) {
        if (!AppendProtocolFile(session.window(), *file, log))
            return session.fail("'" + *file + "' wurde nicht geschrieben");
    } else {
        std::string text = ProtocolFileText(log);
        text.erase(text.find_last_not_of('\n') + 1);
        session.out(text);
    }
    session.note(std::to_string(count) + " Protokolleinträge gelesen");
    return CTL_EXIT_OK;
}

} // namespace

void RegisterServiceCommands(CtlRegistry& registry) {
    registry.add({{"version"}, "version", {}, {}, 0, version});
    registry.add({{"crc"}, "crc", {}, {}, 0, checksums});
    registry.add({{"protocol"}, "protocol [-o TEXTDATEI]", {"-o"}, {}, 0, protocol});
}

} // namespace orvel
