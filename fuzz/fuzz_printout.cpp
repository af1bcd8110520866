// The charge printout as it comes off the logging line: bytes assembled into lines, lines parsed
// into calls, calls into the list's rows and the exports. A line never outgrows the ring, a call
// survives its 46 stored bytes unchanged.

#include "CallsFuzz.h"

#include "calls/ChargePrintout.h"

using namespace orvel;
using orvel::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PrintoutLineRing ring;
    std::vector<CallEntry> calls;
    for (std::size_t i = 0; i < size; ++i) {
        const std::optional<std::string> line = ring.feed(data[i]);
        if (!line)
            continue;
        Require(line->size() <= PrintoutLineRing::kSize);
        Require(line->find('\n') == std::string::npos);
        CallEntry entry;
        if (!ParseChargeLine(*line, entry))
            continue;
        const auto bytes = entry.toBytes();
        Require(CallEntry::fromBytes(bytes) == entry);
        calls.push_back(entry);
    }
    fuzz::CheckRowsAndExports(CallListKind::CALLS_LOG, calls, "Müller, \"Büro\"");
    return 0;
}
