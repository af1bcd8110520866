#pragma once
// The exchange side of the service functions. The single-block job reads one item: the version
// text (which tells the exchange family), the EPROM and EEPROM checksums or the protocol log. The
// service job sends one command of a service session that stays open between its commands:
// connect, ring a subscriber, play a tone, an S0 port test, disconnect.

#include "RyWinLib/UserDialogs.h"
#include "data/DataSet.h"
#include "link/LinkPort.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orvel {

struct AppContext;
struct LinkJob;

// Items of the single-block job: block type and length.
inline constexpr std::uint32_t SERVICE_BLOCK_VERSION = 0x40;
inline constexpr std::uint32_t SERVICE_VERSION_LENGTH = 40;
inline constexpr std::uint32_t SERVICE_BLOCK_EPROM_CRC = 0x41;
inline constexpr std::uint32_t SERVICE_BLOCK_EEPROM_CRC = 0x42;
inline constexpr std::uint32_t SERVICE_CRC_LENGTH = 2;
/// After the protocol log the exchange ends the session itself.
inline constexpr std::uint32_t SERVICE_BLOCK_PROTOCOL = 0x48;
inline constexpr std::uint32_t SERVICE_PROTOCOL_LENGTH = 114;

// Results of the single-block job.
inline constexpr std::uint32_t SINGLE_BLOCK_OK = 0;
inline constexpr std::uint32_t SINGLE_BLOCK_FAILED = 1;
inline constexpr std::uint32_t SINGLE_BLOCK_CANCELLED = 2;

/// Runs on the window thread when the single-block job has ended; the owner now owns the record
/// and its data.
using SingleBlockCompletion =
    std::function<void(std::unique_ptr<LinkJob> job, std::uint32_t result)>;

/// Starts the single-block job on a worker registered for the record's owner window. The record
/// carries the context, the owner window, the tag, the block type as command and the length as
/// parameter.
bool StartSingleBlockJob(std::unique_ptr<LinkJob> job, SingleBlockCompletion completed,
                         const PortTiming& timing = {});
/// The worker's part, for a record entered with LinkBeginJob(LINK_JOB_SINGLE_BLOCK). The block
/// arrives in job.data. The version is read a second time when the first reply tells no family,
/// and counts as read only when it tells one. SINGLE_BLOCK_OK, SINGLE_BLOCK_FAILED or
/// SINGLE_BLOCK_CANCELLED.
std::uint32_t RunSingleBlockJob(LinkJob& job, const PortTiming& timing = {});

/// The text of a version block: up to its first zero byte.
std::string VersionText(std::span<const std::uint8_t> block);
/// The letter E starts a VIZIVUV's version text, any other letter a DEVUZI's. An empty text
/// tells nothing: Unknown.
ExchangeFamily FamilyFromVersion(std::span<const std::uint8_t> block);
/// Sets the family the version block tells, with the header texts of its files. False (and
/// nothing changed) when the block tells no family.
bool ApplyVersion(AppContext& context, std::span<const std::uint8_t> block);
/// "CRC = %04lx" of a two-byte checksum block.
std::string CrcText(std::span<const std::uint8_t> block);

using ProtocolLog = std::array<std::uint8_t, SERVICE_PROTOCOL_LENGTH>;

struct ProtocolEntry {
    std::uint16_t function = 0;
    std::uint16_t line = 0;
    std::uint16_t error = 0;
    std::uint8_t task = 0;
};

/// The entry count the log states.
std::uint16_t ProtocolEntryCount(const ProtocolLog& log);
/// The entries the log holds (at most 16, whatever its count says).
std::vector<ProtocolEntry> ProtocolEntries(const ProtocolLog& log);
/// "%04lX ; %04lX ; %04lX ; %04lu": task, function, error, line.
std::string ProtocolLine(const ProtocolEntry& entry);
/// The text the log is saved as: a heading line, one line per entry, an empty line, and the
/// line break that ends it.
std::string ProtocolFileText(const ProtocolLog& log);
/// Appends the log's text to the file name (created when missing); errors are reported to owner
/// with Retry. True when all of it was written.
bool AppendProtocolFile(WindowRef owner, const std::string& name, const ProtocolLog& log);

// Commands of the service job.
inline constexpr std::uint32_t SERVICE_CONNECT = 16;
inline constexpr std::uint32_t SERVICE_DISCONNECT_REFUSED = 18;
inline constexpr std::uint32_t SERVICE_DISCONNECT = 19;
inline constexpr std::uint32_t SERVICE_CALL = 68; // 0x44: parameter 0x80 + call type
inline constexpr std::uint32_t SERVICE_TONE = 69; // 0x45: parameter = tone
/// S0 test functions 0 to 2 go out as they are; this one switches the port's test off.
inline constexpr std::uint32_t SERVICE_S0_OFF = 255;
/// A command that found no open session or could not take the port.
inline constexpr std::uint32_t SERVICE_NOT_DONE = 1000;

struct ServiceResult {
    std::uint32_t result = SERVICE_NOT_DONE;
    /// The command as done: a disconnect says SERVICE_DISCONNECT when it was carried out and
    /// SERVICE_DISCONNECT_REFUSED otherwise.
    std::uint32_t command = 0;
    std::uint32_t parameter = 0;

    /// The completion's second word: the command in the low 16 bits, the parameter above.
    std::uint32_t commandWord() const { return (command & 0xFFFF) | (parameter & 0xFFFF) << 16; }
};

/// Runs on the window thread when a service command has ended.
using ServiceCompletion = std::function<void(const ServiceResult&)>;

/// Starts one command of the service session on a worker registered for the session's owner
/// window. session is the service page's shared record: it keeps the open port between the
/// commands and must live until the completion. sessionUsers is the number of service windows
/// that use the session as the command is given.
bool StartServiceJob(LinkJob& session, std::uint32_t command, std::uint32_t parameter,
                     std::uint32_t sessionUsers, ServiceCompletion completed,
                     const PortTiming& timing = {});
/// The worker's part of one command.
ServiceResult RunServiceJob(LinkJob& session, std::uint32_t command, std::uint32_t parameter,
                            std::uint32_t sessionUsers, const PortTiming& timing = {});

} // namespace orvel
