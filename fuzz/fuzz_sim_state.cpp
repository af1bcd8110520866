// The simulator's state file: any text is either refused with a reason or loaded, and a loaded
// state writes out to a text that loads back to the same text.

#include "FuzzSupport.h"

#include "StateFile.h"

using namespace orvel::sim;
using orvel::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ExchangeMemory memory;
    std::string error;
    if (!ParseState(text, memory, error)) {
        Require(!error.empty());
        return 0;
    }
    const std::string saved = SerializeState(memory);
    ExchangeMemory reloaded;
    Require(ParseState(saved, reloaded, error));
    Require(SerializeState(reloaded) == saved);
    return 0;
}
