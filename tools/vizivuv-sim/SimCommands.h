#pragma once
// The commands the simulated exchange takes on standard input while it runs: placing calls,
// filling and emptying the stores, arming faults, saving the state. One line, one command; the
// answer starts with "ok" or "error:".

#include "ExchangeMemory.h"
#include "ProtocolEngine.h"
#include "SimClock.h"

#include <functional>
#include <string>

namespace orvel::sim {

struct CommandContext {
    ExchangeMemory& memory;
    ProtocolEngine& engine;
    const SimClock& clock;
    // Sends one finished printout line (CR LF included) out on the printout line.
    std::function<void(const std::string&)> printLine;
    // Where "save" without a file name writes; empty: no state file.
    std::string statePath;
    // Takes a line away ("config" or "charge": its pty closed, its symlink removed) or, with
    // present, gives it a new pty and the symlink back. The answer's text; empty when refused
    // (error holds why).
    std::function<std::string(const std::string& line, bool present, std::string& error)> plug;
    // The next printout line leaves no earlier than this many milliseconds after the one before
    // it has left: a quiet stretch in the printout.
    std::function<void(long long ms)> pausePrintout;
    // Printout lines the exchange holds back until its line may carry them.
    std::function<std::size_t()> heldPrintout;
};

struct CommandResult {
    bool ok = true;
    std::string message; // "ok ..." or "error: ..."; may span lines
    bool quit = false;
};

CommandResult RunCommand(const std::string& line, CommandContext& context);

// The text of the "help" command.
std::string CommandHelp();

} // namespace orvel::sim
