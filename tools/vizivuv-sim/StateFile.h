#pragma once
// The exchange's memory on disk: a line-oriented text file, one block per line as hex, so that a
// state can be read, compared and edited by hand. Saved through a temporary file in the same
// directory that is renamed over the old one, so a crash never leaves half a state.
//
//   vizivuv-sim-state 1
//   version-text <hex>
//   eprom-checksum <4 hex digits>
//   a.port-count 3
//   a.port 0 <hex>            (195 bytes; ports 0..2)
//   a.number-plan <hex>       (also permissions, distribution, charge-settings,
//   a.subscriber 7 <hex>       control-contacts; subscribers 0..29)
//   b....                     (the same for exchange B)
//   signalling / speed-dial / local-area / barred / protocol-log <hex>
//   charge <hex>              (one line per stored record, oldest first)
//   incoming <hex>
//   end

#include "ExchangeMemory.h"

#include <string>

namespace orvel::sim {

std::string SerializeState(const ExchangeMemory& memory);
// Fills memory from text; false with a reason (line number included) when the text is not a
// complete state; memory is then unchanged.
bool ParseState(const std::string& text, ExchangeMemory& memory, std::string& error);

bool SaveStateFile(const std::string& path, const ExchangeMemory& memory, std::string& error);
bool LoadStateFile(const std::string& path, ExchangeMemory& memory, std::string& error);

} // namespace orvel::sim
