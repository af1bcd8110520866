/*
 * Flattens the configuration fields that matter for an exchange reset into fixed arrays, so that a
 * comparison is a single equality test. differsFrom fills a temporary copy through the same
 * takeFrom, which gives both sides the same layout.
 */
#include "data/ResetCheckCopy.h"

#include <algorithm>

namespace orvel {
namespace {

constexpr Exchange kExchanges[] = {Exchange::A, Exchange::B};

} // namespace

void ResetCheckCopy::takeFrom(const ConstCfgImage& cfg) {
    auto out = connectionRecords.begin();
    for (Exchange exchange : kExchanges) {
        for (unsigned port = 1; port <= kPortsPerExchange; ++port) {
            const auto record = cfg.port(exchange, port).bytes();
            out = std::copy(record.begin(), record.end(), out);
        }
    }
    const ConstNumberPlan plan = cfg.numberPlan(Exchange::A);
    const auto mainNumber = plan.bytes().first(ConstNumberPlan::kMainExchangeNumberSize);
    // 9 + 1 + 1 + 1 = 12 bytes fill otherBytes exactly; a further field needs a larger
    // kOtherBytesSize, or it is written past the end.
    auto other = std::copy(mainNumber.begin(), mainNumber.end(), otherBytes.begin());
    *other++ = static_cast<std::uint8_t>(plan.operatingMode());
    *other++ = static_cast<std::uint8_t>(cfg.exchangeType(Exchange::A));
    *other++ = static_cast<std::uint8_t>(cfg.exchangeType(Exchange::B));
    chargeMode = static_cast<std::uint32_t>(cfg.chargeSettings(Exchange::A).outputPort());
}

bool ResetCheckCopy::differsFrom(const ConstCfgImage& cfg) const {
    ResetCheckCopy current;
    current.takeFrom(cfg);
    return current != *this;
}

} // namespace orvel
