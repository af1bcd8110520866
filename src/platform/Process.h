#pragma once
// Facts about the running program and its end.

#include <string>

namespace orvel {

/// Full path of the running program's executable; empty when the system cannot tell.
std::string programPath();

/// The last part of programPath(), e.g. "orvel"; message boxes about the program itself carry it
/// as their title.
std::string programFileName();

/// Ends the process with code after flushing every stdio stream. Only the low 8 bits of code
/// reach a waiting parent, as everywhere on Linux.
[[noreturn]] void exitProcess(int code);

} // namespace orvel
