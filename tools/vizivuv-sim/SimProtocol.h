#pragma once
// The exchange's side of the serial line: frame layout, command and block codes, status codes.
// Written from the exchange's point of view; nothing here is shared with the program's link code,
// so that a mistake on the program's side shows up as a refused request instead of agreeing with
// itself.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvel::sim {

using Bytes = std::vector<std::uint8_t>;

// Every frame: length byte (counts the whole frame), command or reply code, 16-bit checksum low
// byte first, then address or index bytes and data.
inline constexpr std::size_t kFrameLengthOffset = 0;
inline constexpr std::size_t kFrameCommandOffset = 1;
inline constexpr std::size_t kFrameChecksumOffset = 2;
inline constexpr std::size_t kFrameHeaderSize = 4;
inline constexpr std::size_t kMaxFrameSize = 255;
inline constexpr std::size_t kMaxFrameData = kMaxFrameSize - kFrameHeaderSize;
// Plain requests (connect, read, one-parameter commands) are five bytes; six with a 2-byte index.
inline constexpr std::size_t kShortRequestSize = 5;
inline constexpr std::size_t kWideRequestSize = 6;
inline constexpr std::size_t kRequestArgumentOffset = 4;

// Status replies: 04, code, two bytes the program ignores.
inline constexpr std::size_t kStatusFrameSize = 4;
inline constexpr std::uint8_t kStatusOk = 0x60;
inline constexpr std::uint8_t kStatusChecksumError = 0x69;
inline constexpr std::uint8_t kStatusCommandError = 0x6A;
inline constexpr std::uint8_t kStatusPrioChanged = 0x6B;
inline constexpr std::uint8_t kStatusV24Error = 0x6C;
inline constexpr std::uint8_t kStatusDataError = 0x6D;

// Session commands.
inline constexpr std::uint8_t kCmdConnectWrite = 0x61; // 'a'
inline constexpr std::uint8_t kCmdConnectRead = 0x62;  // 'b'
inline constexpr std::uint8_t kCmdDisconnect = 0x63;
inline constexpr std::uint8_t kCmdRecoveryConnect = 0x6E;
inline constexpr std::uint8_t kConnectTrailer = 0x45;

// Service commands.
inline constexpr std::uint8_t kCmdCall = 0x44;
inline constexpr std::uint8_t kCmdTone = 0x45;
inline constexpr std::uint8_t kCmdS0 = 0x47;
inline constexpr std::size_t kS0RequestSize = 6;
inline constexpr std::size_t kServiceEchoSize = 5;

// Block types as read; the write type is the read type plus kWriteOffset, exchange B's blocks
// are exchange A's plus kExchangeBOffset.
inline constexpr std::uint8_t kWriteOffset = 0x20;
inline constexpr std::uint8_t kExchangeBOffset = 0x10;
inline constexpr std::uint8_t kBlockConnection = 0x00;
inline constexpr std::uint8_t kBlockMsnAssignment = 0x01;
inline constexpr std::uint8_t kBlockNumberPlan = 0x02;
inline constexpr std::uint8_t kBlockPermissions = 0x03;
inline constexpr std::uint8_t kBlockDistribution = 0x04;
inline constexpr std::uint8_t kBlockChargeSettings = 0x05;
inline constexpr std::uint8_t kBlockControlContacts = 0x06;
inline constexpr std::uint8_t kBlockLocalArea = 0x07;
inline constexpr std::uint8_t kBlockBarred = 0x08;
inline constexpr std::uint8_t kBlockSpeedDial = 0x09;
inline constexpr std::uint8_t kBlockSignalling = 0x0A;
inline constexpr std::uint8_t kBlockSubscriber = 0x0B;
inline constexpr std::uint8_t kBlockChargeStore = 0x0D;
inline constexpr std::uint8_t kBlockIncomingStore = 0x0E;
inline constexpr std::uint8_t kBlockVersion = 0x40;
inline constexpr std::uint8_t kBlockEpromChecksum = 0x41;
inline constexpr std::uint8_t kBlockEepromChecksum = 0x42;
inline constexpr std::uint8_t kBlockProtocolLog = 0x48;

// Write lengths that differ from the read lengths.
inline constexpr std::size_t kConnectionReadSize = 116; // port count, then 115 setup bytes
inline constexpr std::size_t kConnectionWriteSize = 186;
inline constexpr std::size_t kMsnReadSize = 80;
inline constexpr std::size_t kMsnWriteSize = 79;
inline constexpr std::size_t kSubscriberWriteSize = 123; // the record from its byte 1
inline constexpr std::size_t kChargeDeleteSize = 92;
inline constexpr std::size_t kIncomingDeleteSize = 85;
inline constexpr std::size_t kChecksumReplySize = 2;

// Stores: records per reply frame.
inline constexpr std::size_t kChargeRecordsPerFrame = 4;
inline constexpr std::size_t kIncomingRecordsPerFrame = 6;

// The 16-bit checksum of the line: rotate right by one, then add the byte.
std::uint16_t FrameChecksum(std::span<const std::uint8_t> bytes, std::uint16_t initial = 0);

Bytes StatusFrame(std::uint8_t code);
// L, echoed block type, checksum over the data, data. Data longer than a frame holds is cut.
Bytes DataFrame(std::uint8_t blockType, std::span<const std::uint8_t> data);
// 05, command, the parameter as 16-bit number, parameter.
Bytes ServiceEcho(std::uint8_t command, std::uint8_t parameter);

std::uint16_t ReadLe16(std::span<const std::uint8_t> bytes, std::size_t offset);
void WriteLe16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value);

} // namespace orvel::sim
