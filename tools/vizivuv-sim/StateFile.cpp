/*
 * Turns an ExchangeMemory into lines of text and back, and moves that text to and from a file. A
 * line is a key followed by an index, hex bytes or both, between a fixed header and an end line.
 * Reading fills a copy and hands it to the caller only after the end line was found, so a refused
 * file changes nothing. Saving writes a temporary file and renames it over the old one. The
 * writing and reading halves share their keys only as literals, so a key must be changed in both.
 */
#include "StateFile.h"

#include "SimProtocol.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvel::sim {

namespace {

constexpr const char* kHeader = "vizivuv-sim-state 1";
constexpr const char* kEnd = "end";

// Two digits for each byte, high half first: 0x0A becomes "0a".
std::string ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

// Gives -1 for anything that is no hex digit. Capitals are accepted too, although ToHex writes
// small letters.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Empty text succeeds and gives no bytes. On a bad digit, out keeps the bytes decoded so far, so
// callers must not use it after false.
bool FromHex(const std::string& text, Bytes& out) {
    if (text.size() % 2 != 0) {
        return false;
    }
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return true;
}

// Fixed-size fields: the hex must give exactly the field's size.
template <std::size_t N>
bool FromHexExact(const std::string& text, std::array<std::uint8_t, N>& field) {
    // Decoded into a scratch buffer first, so the field is either replaced whole or left alone.
    Bytes bytes;
    if (!FromHex(text, bytes) || bytes.size() != N) {
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), field.begin());
    return true;
}

// The prefix "a." or "b." keeps the two units' lines apart; ParseLine strips it again before
// ParseUnitLine sees the key. All entries of ports are written, whatever portCount says.
void WriteUnit(std::ostringstream& out, const char* prefix, const ExchangeUnit& unit) {
    out << prefix << "port-count " << unit.portCount << '\n';
    for (std::size_t i = 0; i < unit.ports.size(); ++i) {
        out << prefix << "port " << i << ' ' << ToHex(unit.ports[i]) << '\n';
    }
    out << prefix << "number-plan " << ToHex(unit.numberPlan) << '\n';
    out << prefix << "permissions " << ToHex(unit.permissions) << '\n';
    out << prefix << "distribution " << ToHex(unit.distribution) << '\n';
    out << prefix << "charge-settings " << ToHex(unit.chargeSettings) << '\n';
    out << prefix << "control-contacts " << ToHex(unit.controlContacts) << '\n';
    for (std::size_t i = 0; i < unit.subscribers.size(); ++i) {
        out << prefix << "subscriber " << i << ' ' << ToHex(unit.subscribers[i]) << '\n';
    }
}

// One line of the file split into its words.
struct Line {
    std::vector<std::string> words;
    // A word that is not there reads as empty text instead of running past the vector. The empty
    // string is static because a reference to it is returned.
    const std::string& arg(std::size_t i) const {
        static const std::string kEmpty;
        return i < words.size() ? words[i] : kEmpty;
    }
};

// The limit is exclusive. Three digits at most keep std::stoul from overflowing. The index may
// hold an out-of-range number after false, so it must be used only after true.
bool ParseIndex(const std::string& text, std::size_t limit, std::size_t& index) {
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    index = std::stoul(text);
    return index < limit;
}

bool ParseUnitLine(const std::string& key, const Line& line, ExchangeUnit& unit) {
    std::size_t index = 0;
    if (key == "port-count") {
        // The limit is one higher than kMaxPorts because this is a count, not an index: kMaxPorts
        // itself is valid, while 0 is refused separately.
        if (line.words.size() != 2 || !ParseIndex(line.arg(1), kMaxPorts + 1, index) ||
            index == 0) {
            return false;
        }
        unit.portCount = static_cast<int>(index);
        return true;
    }
    if (key == "port") {
        // The order matters: ports is indexed only once ParseIndex has accepted the index.
        return line.words.size() == 3 && ParseIndex(line.arg(1), kMaxPorts, index) &&
               FromHexExact(line.arg(2), unit.ports[index]);
    }
    if (key == "subscriber") {
        return line.words.size() == 3 && ParseIndex(line.arg(1), kSubscriberCount, index) &&
               FromHexExact(line.arg(2), unit.subscribers[index]);
    }
    // The keys below take exactly one value, so a missing or surplus word refuses the line.
    if (line.words.size() != 2) {
        return false;
    }
    if (key == "number-plan") {
        return FromHexExact(line.arg(1), unit.numberPlan);
    }
    if (key == "permissions") {
        return FromHexExact(line.arg(1), unit.permissions);
    }
    if (key == "distribution") {
        return FromHexExact(line.arg(1), unit.distribution);
    }
    if (key == "charge-settings") {
        return FromHexExact(line.arg(1), unit.chargeSettings);
    }
    if (key == "control-contacts") {
        return FromHexExact(line.arg(1), unit.controlContacts);
    }
    return false;
}

bool ParseLine(const Line& line, ExchangeMemory& memory) {
    // The caller must pass at least one word; ParseState skips blank lines before it gets here.
    const std::string& key = line.words[0];
    if (key.rfind("a.", 0) == 0) {
        return ParseUnitLine(key.substr(2), line, memory.a);
    }
    if (key.rfind("b.", 0) == 0) {
        return ParseUnitLine(key.substr(2), line, memory.b);
    }
    if (key == "version-text") {
        Bytes text;
        // An empty version text is written as the key alone, so one word is valid here and this
        // key is handled before the two-word check. The cap of 251 bytes is what one data frame
        // can carry.
        if (line.words.size() > 2 || !FromHex(line.arg(1), text) || text.size() > kMaxFrameData) {
            return false;
        }
        memory.versionText.assign(text.begin(), text.end());
        return true;
    }
    if (line.words.size() != 2) {
        return false;
    }
    const std::string& value = line.arg(1);
    if (key == "eprom-checksum") {
        std::array<std::uint8_t, 2> checksum{};
        if (!FromHexExact(value, checksum)) {
            return false;
        }
        // High byte first, matching the "%04x" in SerializeState: "1a2b" reads back as 0x1a2b. The
        // serial line uses the opposite byte order.
        memory.epromChecksum = static_cast<std::uint16_t>((checksum[0] << 8) | checksum[1]);
        return true;
    }
    if (key == "signalling") {
        return FromHexExact(value, memory.signalling);
    }
    if (key == "speed-dial") {
        return FromHexExact(value, memory.speedDial);
    }
    if (key == "local-area") {
        return FromHexExact(value, memory.localArea);
    }
    if (key == "barred") {
        return FromHexExact(value, memory.barred);
    }
    if (key == "protocol-log") {
        return FromHexExact(value, memory.protocolLog);
    }
    if (key == "charge") {
        ChargeRecord record{};
        if (!FromHexExact(value, record)) {
            return false;
        }
        // Records repeat their key, one line each, and are handed to the memory in file order.
        memory.addChargeRecord(record);
        return true;
    }
    if (key == "incoming") {
        IncomingRecord record{};
        if (!FromHexExact(value, record)) {
            return false;
        }
        memory.addIncomingRecord(record);
        return true;
    }
    return false;
}

// Reads errno, so it has to run before any close or unlink, which could overwrite the cause.
std::string Describe(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

std::string SerializeState(const ExchangeMemory& memory) {
    std::ostringstream out;
    out << kHeader << '\n';
    out << "version-text "
        << ToHex(std::span(reinterpret_cast<const std::uint8_t*>(memory.versionText.data()),
                           memory.versionText.size()))
        << '\n';
    char checksum[8];
    // Padded to four digits because ParseLine wants exactly two bytes: 5 is written as "0005".
    std::snprintf(checksum, sizeof checksum, "%04x", memory.epromChecksum);
    out << "eprom-checksum " << checksum << '\n';
    WriteUnit(out, "a.", memory.a);
    WriteUnit(out, "b.", memory.b);
    out << "signalling " << ToHex(memory.signalling) << '\n';
    out << "speed-dial " << ToHex(memory.speedDial) << '\n';
    out << "local-area " << ToHex(memory.localArea) << '\n';
    out << "barred " << ToHex(memory.barred) << '\n';
    out << "protocol-log " << ToHex(memory.protocolLog) << '\n';
    for (const ChargeRecord& record : memory.chargeStore) {
        out << "charge " << ToHex(record) << '\n';
    }
    for (const IncomingRecord& record : memory.incomingStore) {
        out << "incoming " << ToHex(record) << '\n';
    }
    // Without this line ParseState takes the text for truncated.
    out << kEnd << '\n';
    return out.str();
}

bool ParseState(const std::string& text, ExchangeMemory& memory, std::string& error) {
    // Starting from the caller's memory means that a key absent from the text keeps its present
    // value. The two stores are emptied instead, so the file's records replace the old ones rather
    // than being added to them.
    ExchangeMemory parsed = memory;
    parsed.chargeStore.clear();
    parsed.incomingStore.clear();
    std::istringstream in(text);
    std::string raw;
    std::size_t number = 0;
    bool ended = false;
    while (std::getline(in, raw)) {
        ++number;
        // Lets a file with CR LF line ends pass the exact header comparison below.
        if (!raw.empty() && raw.back() == '\r') {
            raw.pop_back();
        }
        if (number == 1) {
            if (raw != kHeader) {
                error = "line 1: not a vizivuv-sim state file";
                return false;
            }
            continue;
        }
        // Tested before blank lines are skipped, so even an empty line after the end line is
        // refused. The line feed that closes the end line itself starts no new line.
        if (ended) {
            error = "line " + std::to_string(number) + ": text after the end line";
            return false;
        }
        Line line;
        std::istringstream words(raw);
        for (std::string word; words >> word;) {
            line.words.push_back(word);
        }
        if (line.words.empty()) {
            continue;
        }
        // "end" with further words is not taken as the end; it goes to ParseLine, which refuses
        // it.
        if (line.words.size() == 1 && line.words[0] == kEnd) {
            ended = true;
            continue;
        }
        if (!ParseLine(line, parsed)) {
            error = "line " + std::to_string(number) + ": cannot read '" + line.words[0] + "'";
            return false;
        }
    }
    // Reached with 0 only if there was no line at all; a lone line feed already fails the header
    // check.
    if (number == 0) {
        error = "the file is empty";
        return false;
    }
    if (!ended) {
        error = "the file ends before its end line (truncated?)";
        return false;
    }
    memory = std::move(parsed);
    return true;
}

bool SaveStateFile(const std::string& path, const ExchangeMemory& memory, std::string& error) {
    const std::string text = SerializeState(memory);
    // Placed beside the target so that rename stays within one file system and can replace the
    // file in one step. mkstemp fills in the X's in place, so temp names the real file from here
    // on.
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = Describe("cannot create a temporary file beside " + path);
        return false;
    }
    std::size_t written = 0;
    while (written < text.size()) {
        // write may take only part of the text, so the loop continues from what has been written;
        // an interrupted call is simply repeated.
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too, or the loop could spin without progress.
        if (n <= 0) {
            error = Describe("cannot write " + temp);
            close(fd);
            unlink(temp.c_str());
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    // The state is whole on disk before it replaces the old one.
    if (fchmod(fd, 0644) != 0 || fsync(fd) != 0) {
        error = Describe("cannot flush " + temp);
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    close(fd);
    // If the rename fails, the old state file is still in place and only the temporary one is
    // removed.
    if (rename(temp.c_str(), path.c_str()) != 0) {
        error = Describe("cannot replace " + path);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// Reads the whole file before parsing. A file that does not exist is an error here, like any other
// failure to open.
bool LoadStateFile(const std::string& path, ExchangeMemory& memory, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = Describe("cannot open " + path);
        return false;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = Describe("cannot read " + path);
            close(fd);
            return false;
        }
        // Zero bytes mean the end of the file.
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    if (!ParseState(text, memory, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace orvel::sim
