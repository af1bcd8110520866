/*
 * Builds the file name for a backup and reports where two data images differ. A port's device is
 * first shortened by BackupExchangeName(), whose result may still contain a slash;
 * BackupFilePath() then replaces what does not suit a file name and looks for a free one. The
 * comparison itself is left to DiffDataImages(), so differences appear as named fields and not as
 * byte offsets. The functions keep no state.
 */
#include "textform/SafeWrite.h"

#include "data/CfgImage.h"
#include "data/KwzImage.h"
#include "platform/File.h"
#include "textform/TextFields.h"
#include "textform/TextForm.h"

#include <cstdio>

namespace orvel {

// The file is not created here, only a path that was free at the time of the check. An empty
// directory means the current one: exchange "pts/6" with a configuration gives a path starting
// with "./pts_6_cfg_".
std::string BackupFilePath(const std::string& directory, std::string_view exchange,
                           DataSetKind kind, const DateTime& time) {
    std::string name;
    // Only ASCII letters, digits, '-' and '.' pass. Each other byte becomes '_', so a two-byte
    // UTF-8 letter leaves two of them.
    for (const char c : exchange) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                           (c >= 'A' && c <= 'Z') || c == '-' || c == '.';
        name += plain ? c : '_';
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u%02u%02u-%02u%02u%02u", unsigned{time.year},
                  unsigned{time.month}, unsigned{time.day}, unsigned{time.hours},
                  unsigned{time.minutes}, unsigned{time.seconds});
    const std::string kindName(DataKindName(kind));
    const std::string base = (directory.empty() ? std::string(".") : directory) + "/" + name + "_" +
                             kindName + "_" + stamp;
    std::string path = base + "." + kindName;
    // Counting starts at 2 because the name without a suffix is the first. The suffix is always
    // put on base, so the third try ends in "-3" and not in "-2-3".
    for (int n = 2; fileExists(path); ++n)
        path = base + "-" + std::to_string(n) + "." + kindName;
    return path;
}

// A device outside /dev keeps only what follows its last slash, and one without a slash is used
// whole. comNumber matters only when device is empty.
std::string BackupExchangeName(std::string_view device, std::uint32_t comNumber) {
    if (device.empty())
        return "COM" + std::to_string(comNumber);
    // "/dev/pts/6" is "pts_6": the last part alone would be a bare number.
    if (device.starts_with("/dev/"))
        device.remove_prefix(5);
    else if (const auto slash = device.rfind('/'); slash != std::string_view::npos)
        device.remove_prefix(slash + 1);
    return std::string(device);
}

// The lines keep the order in which DiffDataImages() delivers the changes.
std::vector<std::string> VerifyDifferences(std::span<const std::uint8_t> written,
                                           std::span<const std::uint8_t> readBack) {
    std::vector<std::string> lines;
    for (const FieldChange& change : DiffDataImages(written, readBack))
        lines.push_back(change.text());
    return lines;
}

// Subscriber data have no such area and give 0.
std::size_t HeaderAreaSize(DataSetKind kind) {
    switch (kind) {
    case DataSetKind::Configuration:
        return ConstCfgImage::kHeaderSize;
    case DataSetKind::SpeedDial:
        return ConstKwzImage::kHeaderSize;
    case DataSetKind::Subscribers:
        break;
    }
    return 0;
}

} // namespace orvel
