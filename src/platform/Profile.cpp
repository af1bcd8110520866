/*
 * Turns profile text into nested maps of sections, keys and values when a profile is constructed,
 * answers queries from those maps, and writes them back as one whole text after a change. A write
 * copies sections_, changes the copy and hands it to store, which puts it in place once the file
 * write has succeeded, or at once inside a batch. The public queries, writes and batch calls take
 * mutex_ first; find and store rely on that and do not lock. The name and quoting helpers keep
 * format and parse in step: what one writes, the other must accept.
 */
#include "platform/Profile.h"

#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/HexText.h"

#include <algorithm>
#include <cstdio>

namespace orvel {
namespace {

constexpr std::string_view kHexPrefix = "hex:";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A name must come back from the file as it went in: the reader trims blanks around names and
// takes certain first characters and line breaks as structure.
bool isValidName(std::string_view name) {
    if (name.empty() || isBlank(name.front()) || isBlank(name.back()) || name.front() == ';' ||
        name.front() == '#' || name.front() == '[')
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '=' || c == '\n' || c == '\r' || c == ']' || c == '\0';
    });
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Length of the UTF-8 sequence starting at text[i], or 0 when it is not a valid one. Valid
// sequences stay readable in the file; every other byte is written as an escape.
std::size_t utf8SequenceLength(const std::vector<std::uint8_t>& text, std::size_t i) {
    const std::uint8_t lead = text[i];
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    // Checked before the loop, which would otherwise read past the end: 0xC3 as the last byte
    // gives i + 2 > size and so 0.
    if (length == 0 || i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((text[i + k] & 0xC0) != 0x80)
            return 0;
    return length;
}

/// The bytes a quoted text writes as a backslash and a letter.
struct Escape {
    char byte;
    char letter;
};
// Read in both directions: appendQuoted looks up byte, parseQuoted looks up letter. A new entry
// must not use the letter x, which would hide the \x form from the parser.
constexpr Escape kEscapes[] = {{'\\', '\\'}, {'"', '"'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}};

void appendQuoted(std::string& out, const std::vector<std::uint8_t>& text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const std::uint8_t byte = text[i];
        if (byte >= 0x80) {
            if (const std::size_t length = utf8SequenceLength(text, i)) {
                out.append(reinterpret_cast<const char*>(&text[i]), length);
                i += length;
                continue;
            }
        }
        ++i;
        const auto escape =
            std::find_if(std::begin(kEscapes), std::end(kEscapes),
                         [byte](const Escape& e) { return e.byte == static_cast<char>(byte); });
        if (escape != std::end(kEscapes)) {
            out += '\\';
            out += escape->letter;
        } else if (byte < 0x20 || byte == 0x7F || byte >= 0x80) {
            out += "\\x";
            AppendHexByte(out, byte);
        } else {
            out += static_cast<char>(byte);
        }
    }
    out += '"';
}

// Undoes appendQuoted and returns false on text it cannot read. out may then hold the bytes
// decoded so far, so the caller must discard it, as parse does with its local Value.
bool parseQuoted(std::string_view text, std::vector<std::uint8_t>& out) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return false;
    text = text.substr(1, text.size() - 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            return false;
        if (c != '\\') {
            out.push_back(static_cast<std::uint8_t>(c));
            continue;
        }
        // In "a\" the last quote was stripped as the closing one, which leaves a backslash with
        // nothing to escape.
        if (++i == text.size())
            return false;
        const char letter = text[i];
        const auto escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                         [letter](const Escape& e) { return e.letter == letter; });
        if (escape != std::end(kEscapes)) {
            out.push_back(static_cast<std::uint8_t>(escape->byte));
            continue;
        }
        if (letter != 'x')
            return false;
        // Two hex digits are required after the x: \x41 gives 4 * 16 + 1 = 65. A digit that would
        // lie past the end becomes -1 and fails the check below.
        const int high = i + 1 < text.size() ? HexDigitValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigitValue(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return false;
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
        i += 2;
    }
    return true;
}

bool parseValue(std::string_view text, Profile::Value& value) {
    if (text.starts_with(kHexPrefix)) {
        value.binary = true;
        auto bytes = ParseHexText(text.substr(kHexPrefix.size()));
        if (!bytes)
            return false;
        value.bytes = std::move(*bytes);
        return true;
    }
    value.binary = false;
    return parseQuoted(text, value.bytes);
}

} // namespace

Profile::Profile(std::string path)
    : path_(std::move(path)) {
    if (path_.empty() || isDirectory(path_))
        return;
    std::vector<std::uint8_t> bytes;
    // A read error other than a missing file leaves open_ false, so later writes do not replace a
    // file whose contents were never seen.
    if (const ApiRet rc = readWholeFile(path_, bytes)) {
        // A profile that does not exist yet is made by the first write, if its folder exists.
        open_ = rc == ERROR_FILE_NOT_FOUND && isDirectory(directoryOfPath(path_));
        return;
    }
    open_ = true;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Entries on good lines are kept even when another line is bad. The raw bytes are moved away
    // after the parse because text points into them.
    if (const std::uint32_t line = parse(text, sections_)) {
        problem_ = Problem{path_, line};
        damagedOriginal_ = std::move(bytes);
    }
}

// Adds to sections without clearing it first. A repeated section header continues the earlier
// section, and a repeated key takes the last value that could be read.
std::uint32_t Profile::parse(std::string_view text, Sections& sections) {
    std::uint32_t firstBadLine = 0;
    std::uint32_t lineNumber = 0;
    Section* section = nullptr;
    while (!text.empty()) {
        ++lineNumber;
        const auto end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        bool good = false;
        if (line.front() == '[' && line.back() == ']') {
            const std::string_view name = trim(line.substr(1, line.size() - 2));
            if (isValidName(name)) {
                section = &sections[std::string(name)];
                good = true;
            }
        } else if (const auto equals = line.find('=');
                   equals != std::string_view::npos && section) {
            // The first '=' splits the line, which works because a name cannot contain one: a =
            // "x=y" gives the key a and the value x=y.
            const std::string_view key = trim(line.substr(0, equals));
            Value value;
            if (isValidName(key) && parseValue(trim(line.substr(equals + 1)), value)) {
                (*section)[std::string(key)] = std::move(value);
                good = true;
            }
        }
        if (!good && firstBadLine == 0)
            firstBadLine = lineNumber;
    }
    return firstBadLine;
}

std::string Profile::format(const Sections& sections) {
    std::string out = "; Orvel settings. Texts in quotes, binary values as hex:<bytes>.\n";
    for (const auto& [name, section] : sections) {
        if (section.empty())
            continue;
        out += "\n[" + name + "]\n";
        for (const auto& [key, value] : section) {
            out += key + " = ";
            if (value.binary) {
                out += kHexPrefix;
                out += HexText(value.bytes);
            } else {
                appendQuoted(out, value.bytes);
            }
            out += '\n';
        }
    }
    return out;
}

// The pointer is good only until sections_ changes, so callers use it while they hold the lock.
// Treating an empty value as absent here makes the four queries agree on it.
const Profile::Value* Profile::find(std::string_view app, std::string_view key) const {
    const auto section = sections_.find(app);
    if (section == sections_.end())
        return nullptr;
    const auto entry = section->second.find(key);
    if (entry == section->second.end() || entry->second.bytes.empty())
        return nullptr;
    return &entry->second;
}

std::optional<std::uint32_t> Profile::querySize(std::string_view app, std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* value = find(app, key);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint32_t>(value->bytes.size());
}

bool Profile::queryData(std::string_view app, std::string_view key,
                        std::span<std::uint8_t> out) const {
    std::lock_guard lock(mutex_);
    const Value* value = find(app, key);
    if (!value || value->bytes.size() != out.size())
        return false;
    std::copy(value->bytes.begin(), value->bytes.end(), out.begin());
    return true;
}

std::optional<std::vector<std::uint8_t>> Profile::queryData(std::string_view app,
                                                            std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* value = find(app, key);
    if (!value)
        return std::nullopt;
    return value->bytes;
}

std::optional<std::string> Profile::queryText(std::string_view app, std::string_view key,
                                              std::size_t limit) const {
    std::lock_guard lock(mutex_);
    const Value* value = find(app, key);
    if (!value)
        return std::nullopt;
    // The cut at a zero byte comes first, then the limit: the bytes a, b, 0, c with limit 1 give
    // "a". When nothing is left, as with limit 0, the value counts as absent.
    const auto zero = std::find(value->bytes.begin(), value->bytes.end(), 0);
    std::string text(value->bytes.begin(), zero);
    if (text.size() > limit)
        text.resize(limit);
    if (text.empty())
        return std::nullopt;
    return text;
}

// Takes the complete new contents, not a difference, so one call also writes the changes left over
// from a batch whose write failed.
ApiRet Profile::store(Sections changed) {
    if (batchDepth_ > 0) {
        sections_ = std::move(changed);
        unwritten_ = true;
        return NO_ERROR;
    }
    // If the copy cannot be saved, the function returns before it touches the damaged file.
    // Clearing the bytes afterwards makes this a one-time step, so later writes leave the copy
    // alone.
    if (!damagedOriginal_.empty()) {
        if (const ApiRet rc = writeFileAtomically(badCopyPath(), damagedOriginal_))
            return rc;
        damagedOriginal_.clear();
    }
    const std::string text = format(changed);
    const ApiRet rc = writeFileAtomically(
        path_, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (rc == NO_ERROR) {
        sections_ = std::move(changed);
        unwritten_ = false;
        ++fileWrites_;
    }
    return rc;
}

void Profile::beginBatch() {
    std::lock_guard lock(mutex_);
    ++batchDepth_;
}

ApiRet Profile::endBatch() {
    std::lock_guard lock(mutex_);
    // The order of the tests matters: depth 0 is caught before the decrement could wrap around,
    // and the decrement must come before store, which would otherwise still see an open batch.
    // With depth 2 the first call stops at 1; the second reaches 0 and goes on to write.
    if (batchDepth_ == 0 || --batchDepth_ > 0 || !unwritten_ || !open_)
        return NO_ERROR;
    return store(sections_);
}

std::uint32_t Profile::fileWrites() const {
    std::lock_guard lock(mutex_);
    return fileWrites_;
}

ApiRet Profile::writeData(std::string_view app, std::string_view key,
                          std::span<const std::uint8_t> data) {
    std::lock_guard lock(mutex_);
    // Tested before the names, so a profile that is not open reports NO_ERROR even for a name it
    // would otherwise refuse.
    if (!open_)
        return NO_ERROR;
    if (!isValidName(app) || !isValidName(key))
        return ERROR_INVALID_PARAMETER;
    Sections changed = sections_;
    changed[std::string(app)][std::string(key)] = Value{{data.begin(), data.end()}, true};
    return store(std::move(changed));
}

ApiRet Profile::writeText(std::string_view app, std::string_view key, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (!open_)
        return NO_ERROR;
    if (!isValidName(app) || !isValidName(key))
        return ERROR_INVALID_PARAMETER;
    Sections changed = sections_;
    changed[std::string(app)][std::string(key)] = Value{{text.begin(), text.end()}, false};
    return store(std::move(changed));
}

ApiRet Profile::deleteKey(std::string_view app, std::string_view key) {
    std::lock_guard lock(mutex_);
    if (!open_)
        return NO_ERROR;
    const auto section = sections_.find(app);
    // find would report an empty value as absent, and it could then not be deleted, so the maps
    // are searched directly. A missing key ends here without a file write.
    if (section == sections_.end() || section->second.find(key) == section->second.end())
        return NO_ERROR;
    Sections changed = sections_;
    // The iterator found above belongs to sections_, so the key is looked up again in the copy.
    changed.find(app)->second.erase(changed.find(app)->second.find(key));
    return store(std::move(changed));
}

} // namespace orvel
