#pragma once
// Bytes as hexadecimal text and back: two digits a byte, upper case when written, either case
// when read. The profile's binary values and the text form's raw fields use it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

/// Appends the byte's two digits to out.
void AppendHexByte(std::string& out, std::uint8_t byte);
/// The bytes' digits, two each.
std::string HexText(std::span<const std::uint8_t> bytes);
/// The value of one digit, -1 for any other character.
int HexDigitValue(char c);
/// The bytes of a text of digit pairs; nullopt for an odd length or a character that is no digit.
std::optional<std::vector<std::uint8_t>> ParseHexText(std::string_view text);

} // namespace orvel
