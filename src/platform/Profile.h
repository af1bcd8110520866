#pragma once
// The settings profile: values addressed by application and key, kept in a human-readable INI
// file. Texts are written as quoted text, binary values as "hex:" followed by their bytes. Every
// write goes to disk at once, through a temporary file that is renamed over the old one, so a
// crash never leaves a half-written profile. A missing or empty key reads as absent.
//
// Application and key names are refused (ERROR_INVALID_PARAMETER, nothing changes) when the
// file could not give them back: empty, white space at either end, a line break, '=', ']' or a
// zero byte, or a first character that starts a comment or a section. Values are escaped, so
// any value reads back as it was written.
//
// A batch collects the writes of a busy moment (the program's start makes many): inside it the
// values change at once, but the file is written once, when the outermost batch ends.
//
// A profile that cannot be opened is "none": every key reads as absent and writes do nothing.
// A file with lines that cannot be understood is read as far as it goes; the first write keeps
// the original as "<name>.bad" before it replaces the file, so nothing the user had is lost.

#include "platform/ReturnCodes.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvel {

class Profile {
public:
    /// The first line of a profile file that could not be understood.
    struct Problem {
        std::string path;
        std::uint32_t line = 0;
    };

    /// A profile that is "none".
    Profile() = default;
    /// Opens the profile file at path; a file that does not exist yet is created by the first
    /// write. isOpen() tells whether it could be opened.
    explicit Profile(std::string path);
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    bool isOpen() const { return open_; }
    const std::string& path() const { return path_; }
    /// Set when the file held lines that could not be understood.
    const std::optional<Problem>& problem() const { return problem_; }
    /// Name under which a damaged file is kept before it is first replaced.
    std::string badCopyPath() const { return path_ + ".bad"; }

    /// Size of a present, non-empty value.
    std::optional<std::uint32_t> querySize(std::string_view app, std::string_view key) const;
    /// A binary value of exactly out.size() bytes; any other size counts as absent.
    bool queryData(std::string_view app, std::string_view key, std::span<std::uint8_t> out) const;
    /// A value of any size.
    std::optional<std::vector<std::uint8_t>> queryData(std::string_view app,
                                                       std::string_view key) const;
    /// A value as text, cut to at most limit characters (and at an embedded zero).
    std::optional<std::string> queryText(std::string_view app, std::string_view key,
                                         std::size_t limit) const;

    ApiRet writeData(std::string_view app, std::string_view key,
                     std::span<const std::uint8_t> data);
    ApiRet writeText(std::string_view app, std::string_view key, std::string_view text);
    ApiRet deleteKey(std::string_view app, std::string_view key);

    /// Opens a batch; batches nest.
    void beginBatch();
    /// Closes a batch. The outermost one writes the collected changes (if any) and returns the
    /// result of that write; a failed write keeps the values, and the next write tries again.
    ApiRet endBatch();
    /// How often the file has been written.
    std::uint32_t fileWrites() const;

    /// A batch for the life of a scope; call end() to learn whether its write succeeded.
    class Batch {
    public:
        explicit Batch(Profile& profile)
            : profile_(&profile) {
            profile_->beginBatch();
        }
        ~Batch() { end(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        ApiRet end() {
            Profile* profile = std::exchange(profile_, nullptr);
            return profile ? profile->endBatch() : NO_ERROR;
        }

    private:
        Profile* profile_;
    };

    /// The file text for the given entries (exposed for the parser's round-trip tests).
    struct Value {
        std::vector<std::uint8_t> bytes;
        bool binary = false;
    };
    using Section = std::map<std::string, Value, std::less<>>;
    using Sections = std::map<std::string, Section, std::less<>>;
    static std::string format(const Sections& sections);
    /// Parses file text; returns the first line that could not be understood (0 when none).
    static std::uint32_t parse(std::string_view text, Sections& sections);

private:
    const Value* find(std::string_view app, std::string_view key) const;
    ApiRet store(Sections changed);

    mutable std::mutex mutex_;
    std::string path_;
    bool open_ = false;
    std::optional<Problem> problem_;
    std::vector<std::uint8_t> damagedOriginal_;
    Sections sections_;
    std::uint32_t batchDepth_ = 0;
    /// Changes made inside a batch that the file does not hold yet.
    bool unwritten_ = false;
    std::uint32_t fileWrites_ = 0;
};

} // namespace orvel
