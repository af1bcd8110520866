#pragma once
// What the text commands share with the data commands: the data set of a kind in the context,
// and a read of it from the exchange that can be compared with a file.

#include "ctl/CtlCommand.h"
#include "data/DataSet.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvel {

class CtlSession;

/// The tag of the job that reads a data set of kind.
std::uint32_t ReadTagOf(DataSetKind kind);

/// Reads the data set of kind from the exchange into the context and returns its content, with
/// the header text of like (when given) in place of the one the exchange has not got, so that it
/// compares with a file. Subscriber data are read with the configuration in the context (read
/// first when there is none). Nothing after a failed read, whose reason was shown; code is then
/// the exit code.
std::optional<std::vector<std::uint8_t>> ReadFromExchange(CtlSession& session, DataSetKind kind,
                                                          std::span<const std::uint8_t> like,
                                                          int& code);

} // namespace orvel
