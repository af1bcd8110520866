#pragma once
// The command line of vizivuv-sim, parsed into one struct that is passed on (no globals).

#include "ExchangeMemory.h"

#include <optional>
#include <string>
#include <vector>

namespace orvel::sim {

struct SimOptions {
    std::string linkConfig;   // symlink to create for the configuration line's pty
    std::string linkCharge;   // symlink to create for the charge printout line's pty
    std::string deviceConfig; // a serial device to use instead of a pty
    std::string deviceCharge;
    std::string statePath;
    unsigned baud = 0; // 0: no pacing
    std::optional<int> modelA;
    std::optional<int> modelB;
    std::optional<Family> family;
    bool cascade = false;
    bool trace = false;
    bool reportPrinted = false; // say "printed N" when a printout line has left completely
    // The printout goes out on the configuration line, which the program then shares between
    // its capture and its jobs, instead of on a line of its own.
    bool printoutOnConfig = false;
    bool saveOnExit = false;
    bool help = false;
};

// args without the program name. False with a message for the user.
bool ParseOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error);
std::string OptionsUsage();

} // namespace orvel::sim
