#pragma once
// Texts in the exchange's images, in data files and in record files are code page 850 bytes, as
// the files of existing installations hold them. These functions are the one place where such
// bytes meet Unicode and where their case is folded.

#include <optional>
#include <string>
#include <string_view>

namespace orvel {

// The Unicode character that a code page 850 byte stands for (0x00-0x7F are ASCII).
char32_t cp850ToUnicode(unsigned char byte);

// The code page 850 byte for a Unicode character, or nothing if the code page lacks it.
std::optional<unsigned char> unicodeToCp850(char32_t character);

std::string cp850ToUtf8(std::string_view cp850);

// Characters that code page 850 lacks, and every ill-formed UTF-8 sequence, become the
// replacement (one per character or per maximal ill-formed subsequence). Never throws.
std::string utf8ToCp850(std::string_view utf8, char replacement = '?');

// Upper case as the old system's case mapping for code page 850 applied it: letters with an
// upper-case partner inside the code page map to it; ß, ÿ, ı and all symbols stay.
unsigned char cp850ToUpper(unsigned char byte);
std::string cp850ToUpper(std::string_view cp850);

} // namespace orvel
