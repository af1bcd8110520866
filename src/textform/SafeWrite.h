#pragma once
// The two safeguards around a write to the exchange, shared by orvelctl and the desktop program:
// the exchange's data saved before the write under a name that tells exchange, kind and time, and
// the data read back after it compared with what was sent.

#include "data/DataSet.h"
#include "platform/Clock.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

/// "<exchange>_<kind>_<YYYYMMDD-HHMMSS>.<kind>" in directory, with "-2", "-3" … before the
/// extension while a file of that name exists. exchange is made fit for a file name.
std::string BackupFilePath(const std::string& directory, std::string_view exchange,
                           DataSetKind kind, const DateTime& time);

/// The name of the exchange behind a port for backup names: the device below /dev, else its file
/// name ("/dev/ttyUSB0" gives "ttyUSB0", "/dev/pts/6" "pts/6", made "pts_6" by BackupFilePath),
/// or "COM<n>" without a device.
std::string BackupExchangeName(std::string_view device, std::uint32_t comNumber);

/// The fields in which the data read back differ from those written, one a line; empty when
/// the exchange holds what was written. Both images are of one kind.
std::vector<std::string> VerifyDifferences(std::span<const std::uint8_t> written,
                                           std::span<const std::uint8_t> readBack);

/// The header text area of a kind's files (the exchange has none): the bytes a read-back takes
/// from the written data before the comparison.
std::size_t HeaderAreaSize(DataSetKind kind);

} // namespace orvel
