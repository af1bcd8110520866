#pragma once
// The widgets show texts from images and files, which hold code page 850 bytes.

#include <QString>

#include <string>
#include <string_view>

namespace orvel {

QString fromCp850(std::string_view cp850);

// Characters that code page 850 lacks become `replacement`.
std::string toCp850(const QString& text, char replacement = '?');

} // namespace orvel
