/*
 * Sets up a data set whose content and reference copy are zeroed and equally long, so it starts
 * out unchanged, and picks the header texts by exchange family.
 */
#include "data/DataSet.h"

namespace orvel {

DataSet::DataSet(std::uint32_t contentSize, std::string_view filePattern)
    : pattern(filePattern)
    , size(contentSize)
    , content(contentSize, 0)
    , reference(contentSize, 0) {}

std::string_view configurationHeaderText(ExchangeFamily family) {
    return family == ExchangeFamily::Devuzi ? "Daten Konfigurator DEVUZI IS-x V1.4"
                                            : "Daten Konfigurator VIZIVUV 18x V1.4";
}

std::string_view speedDialHeaderText(ExchangeFamily family) {
    return family == ExchangeFamily::Devuzi ? "KwDaten DEVUZI IS-x" : "KwDaten VIZIVUV 18x";
}

} // namespace orvel
