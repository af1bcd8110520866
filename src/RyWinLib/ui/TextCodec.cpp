#include "RyWinLib/ui/TextCodec.h"

#include "platform/Cp850.h"

#include <QList>

namespace orvel {

QString fromCp850(std::string_view cp850) {
    QString text;
    text.reserve(static_cast<qsizetype>(cp850.size()));
    for (char c : cp850) {
        // Every character of the code page lies in the Basic Multilingual Plane.
        text.append(QChar(static_cast<char16_t>(cp850ToUnicode(static_cast<unsigned char>(c)))));
    }
    return text;
}

std::string toCp850(const QString& text, char replacement) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    // toUcs4 joins surrogate pairs and turns a lone surrogate into U+FFFD, which the code page
    // lacks, so each becomes one replacement.
    for (char32_t character : text.toUcs4()) {
        const auto byte = unicodeToCp850(character);
        out.push_back(byte ? static_cast<char>(*byte) : replacement);
    }
    return out;
}

} // namespace orvel
