#pragma once
// The data files as readable text: a configuration with its operating mode, exchanges, ports,
// MSNs, subscribers with their numbers, permissions and charge settings, the call distribution,
// the global charge settings, control contacts and signalling; the speed dial with its names and
// short lists; the subscriber records. Texts of the files (code page 850) come out as UTF-8.

#include "data/CfgImage.h"
#include "data/KwzImage.h"
#include "data/TlnImage.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvel {

struct CtlArguments;

class CtlSession;

std::string DescribeConfiguration(const ConstCfgImage& cfg);
std::string DescribeSpeedDial(const ConstKwzImage& kwz);
/// With the configuration only the subscribers it numbers; without it every record that holds
/// a subscriber number.
std::string DescribeSubscribers(const ConstTlnImage& tln, const ConstCfgImage* cfg = nullptr);

/// The file content decoded by its size (2135, 13060 or 7440 bytes); nothing for another size.
/// cfg is the configuration subscriber data are shown with, if any.
std::optional<std::string> DescribeDataFile(std::span<const std::uint8_t> content,
                                            const ConstCfgImage* cfg = nullptr);

/// The content of name when it is a file of one of sizes; nothing after the reason was shown
/// (wrongSize when the file has another size). Only a file of a fitting size is read at all, so a
/// large file of another kind costs nothing.
std::optional<std::vector<std::uint8_t>> ReadDataFile(CtlSession& session, const std::string& name,
                                                      std::initializer_list<std::uint32_t> sizes,
                                                      const std::string& wrongSize);

/// Reads the configuration file --config names into configuration (left empty without the
/// option); false after the reason was shown.
bool ReadConfigurationOption(CtlSession& session, const CtlArguments& arguments,
                             std::optional<std::vector<std::uint8_t>>& configuration);

} // namespace orvel
