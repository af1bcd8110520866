#pragma once
// Which block types the exchange knows, how long each is read and written, and where each lies in
// the exchange's memory.

#include "ExchangeMemory.h"
#include "SimProtocol.h"

#include <cstdint>
#include <optional>
#include <span>

namespace orvel::sim {

bool IsReadBlockType(std::uint8_t type);
bool IsWriteBlockType(std::uint8_t type);

// The data of a block read, or nothing when the exchange refuses the request (unknown index,
// the index in the wrong form, a block of exchange B while the system is not networked, a
// subscriber without a number). wideIndex: the request carried a 2-byte index.
std::optional<Bytes> ReadBlock(const ExchangeMemory& memory, std::uint8_t type, unsigned index,
                               bool wideIndex);

// payload: everything behind the checksum (address byte if the block has one, then data).
// False when the exchange refuses the write; memory is then unchanged.
bool WriteBlock(ExchangeMemory& memory, std::uint8_t type, std::span<const std::uint8_t> payload);

} // namespace orvel::sim
