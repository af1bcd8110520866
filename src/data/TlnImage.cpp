/*
 * Splits a pfennig amount into whole units and two padded digits: 1205 becomes 12,05.
 */
#include "data/TlnImage.h"

#include <cstdio>

namespace orvel {

std::string FormatPfennig(std::uint64_t pfennig) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu,%02llu", static_cast<unsigned long long>(pfennig / 100),
                  static_cast<unsigned long long>(pfennig % 100));
    return text;
}

} // namespace orvel
