// The simulator's protocol engine, fed the line in pieces with time passing between them,
// optionally with a fault armed. Without a fault every reply is whole frames, each as long as its
// length byte says; whatever the requests wrote, the state file still holds the exchange.

#include "FuzzSupport.h"

#include "ExchangeMemory.h"
#include "ProtocolEngine.h"
#include "StateFile.h"

using namespace orvel::sim;
using orvel::fuzz::FuzzInput;
using orvel::fuzz::Require;

namespace {

class StepClock final : public SimClock {
public:
    std::int64_t ms = 0;
    std::int64_t steadyMs() const override { return ms; }
    SimDateTime localTime() const override { return {1997, 4, 3, 10, 15, 0}; }
};

/// Whole frames back to back: every length byte at least a header and none running past the end.
bool WholeFrames(const Bytes& out) {
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t length = out[at];
        if (length < 4 || at + length > out.size())
            return false;
        at += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    StepClock clock;
    const bool cascade = input.flag();
    // Made once: the factory state costs more than most inputs.
    static const ExchangeMemory kFactory[2] = {
        FactoryState({}, StepClock().localTime()),
        FactoryState({.cascade = true}, StepClock().localTime())};
    ExchangeMemory memory = kFactory[cascade ? 1 : 0];
    ProtocolEngine engine(memory, clock);

    const std::uint8_t faultChoice = input.byte();
    const bool faulty = faultChoice < 7 * 16;
    if (faulty) {
        Fault fault;
        fault.kind = static_cast<FaultKind>(faultChoice % 7);
        fault.count = (faultChoice / 7) % 3 == 2 ? -1 : 1 + (faultChoice / 7) % 3;
        fault.status = static_cast<std::uint8_t>(0x69 + faultChoice % 5);
        fault.trickleMs = 10;
        engine.armFault(fault);
    }

    Bytes out;
    while (!input.empty()) {
        clock.ms += input.byte() * 10;
        engine.poll();
        engine.receive(input.piece());
        for (const OutChunk& chunk : engine.takeOutput())
            out.insert(out.end(), chunk.bytes.begin(), chunk.bytes.end());
    }
    if (!faulty)
        Require(WholeFrames(out));

    const std::string saved = SerializeState(memory);
    ExchangeMemory reloaded;
    std::string error;
    Require(ParseState(saved, reloaded, error));
    Require(SerializeState(reloaded) == saved);
    return 0;
}
