/*
 * Compares two texts byte by byte up to their own ends, and formats printf patterns into strings.
 * Both public comparisons build a pair of cursors and share one loop; they differ in whether a
 * length also bounds the text.
 */
#include "RyWinLib/RyText.h"

#include "platform/Cp850.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <limits>

namespace orvel {
namespace {

// A text that ends at `end`, at a zero byte or after `length` bytes.
struct TextCursor {
    const char* text;
    std::size_t length;
    char end;
    std::size_t pos = 0;

    // The length is tested first so that no byte is read behind the end of a view.
    bool atEnd() const { return pos >= length || text[pos] == '\0' || text[pos] == end; }
    unsigned char current() const { return static_cast<unsigned char>(text[pos]); }
};

int compare(TextCursor a, TextCursor b, bool exact) {
    for (; !a.atEnd() && !b.atEnd(); ++a.pos, ++b.pos) {
        const unsigned char ca = a.current();
        const unsigned char cb = b.current();
        const int difference = (ca == cb || exact) ? ca - cb : cp850ToUpper(ca) - cp850ToUpper(cb);
        if (difference != 0) {
            return difference;
        }
    }
    // When just one text has ended, the longer one is the greater.
    if (!a.atEnd()) {
        return 1;
    }
    if (!b.atEnd()) {
        return -1;
    }
    return 0;
}

constexpr std::size_t kUntilZero = std::numeric_limits<std::size_t>::max();

} // namespace

int RyCompareText(const char* a, char endA, const char* b, char endB, bool exact) {
    return compare({a != nullptr ? a : "", kUntilZero, endA},
                   {b != nullptr ? b : "", kUntilZero, endB}, exact);
}

int RyCompareText(std::string_view a, char endA, std::string_view b, char endB, bool exact) {
    return compare({a.data(), a.size(), endA}, {b.data(), b.size(), endB}, exact);
}

std::string RyFormat(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    va_list measure;
    // The measuring call uses up its argument list, so it gets a copy and the original stays fresh
    // for the second call.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, pattern, measure);
    va_end(measure);
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    std::vsnprintf(text.data(), text.size() + 1, pattern, args);
    va_end(args);
    return text;
}

} // namespace orvel
