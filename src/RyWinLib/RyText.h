#pragma once
// Text comparison for command-line switches and name lookups: each text ends at its own end
// character or at its terminating zero, whichever comes first, so "/ini" with end ':' matches the
// front of "/INI:orvel.ini".

#include <string>
#include <string_view>

namespace orvel {

// Like a string comparison (< 0, 0, > 0). Unless `exact`, letters are compared by their code
// page 850 upper case. A null pointer counts as an empty text.
int RyCompareText(const char* a, char endA, const char* b, char endB, bool exact);

// The end of a view counts as a terminating zero.
int RyCompareText(std::string_view a, char endA, std::string_view b, char endB, bool exact);

/// A text formatted like printf: the messages of the program are format strings with %s and %lu.
[[gnu::format(printf, 1, 2)]] std::string RyFormat(const char* pattern, ...);

} // namespace orvel
