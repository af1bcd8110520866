/*
 * Turns the number plan of an exchange into labelled list items and builds the charge list from
 * the same items, so both follow one order. Beside this stands a key of raw configuration bytes: a
 * caller takes one with TakeSubscriberListKey and later asks SubscriberListKeyDiffers whether its
 * list may be out of date. Whatever makes an item appear, vanish or change its text has to be part
 * of the key, or a list would go on showing old entries.
 */
#include "data/SubscriberList.h"

#include "platform/Clock.h"

#include <algorithm>
#include <cstdio>

namespace orvel {
namespace {

constexpr Exchange kExchanges[] = {Exchange::A, Exchange::B};

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    // Longer results are cut to 127 characters. The arguments go through C varargs, so they must
    // match the pattern exactly and a std::string has to be passed as c_str().
    char text[128];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// The items of one port's group call (first) and ISDN subscribers.
void addPortItems(SubscriberItems& result, const ConstNumberPlan& plan, char letter,
                  SubscriberIndex groupCall) {
    // The upper bound is inclusive: the group call stands at groupCall and its kIsdnPerPort
    // subscribers follow directly.
    for (SubscriberIndex k = groupCall; k <= groupCall + kIsdnPerPort; ++k) {
        const std::string number = plan.internalNumber(k);
        if (number.empty())
            continue;
        const char* pattern = k == groupCall ? "%cSammelr.%2s  " : "%c S0-Tln %2s  ";
        result.items.push_back({format(pattern, letter, number.c_str()), k});
    }
}

} // namespace

void TakeSubscriberListKey(const ConstCfgImage& cfg, SubscriberListKey& key) {
    // 2 * 90 bytes of numbers, 3 single bytes and 2 * 3 port flags make 189, the whole key. The
    // order must match the offsets in SubscriberListKey, because the comparison masks the port
    // flags by position.
    auto out = key.bytes.begin();
    for (Exchange exchange : kExchanges) {
        const auto numbers = cfg.numberPlan(exchange).internalNumbers();
        out = std::copy(numbers.begin(), numbers.end(), out);
    }
    *out++ = static_cast<std::uint8_t>(cfg.operatingMode());
    *out++ = static_cast<std::uint8_t>(cfg.exchangeType(Exchange::A));
    *out++ = static_cast<std::uint8_t>(cfg.exchangeType(Exchange::B));
    // Bits 0, 4 and 5 are dropped so that a change in them does not count: flags 0x5E and 0x4E are
    // both stored as 0x4E.
    for (Exchange exchange : kExchanges) {
        for (unsigned port = 1; port <= kPortsPerExchange; ++port)
            *out++ = cfg.port(exchange, port).flags() & SubscriberListKey::kComparedPortBits;
    }
}

int SubscriberListKeyDiffers(const ConstCfgImage& cfg, const SubscriberListKey& key) {
    SubscriberListKey current;
    TakeSubscriberListKey(cfg, current);
    // Compare only the bits that count, whatever the key was filled with.
    SubscriberListKey masked = key;
    for (std::size_t i = SubscriberListKey::kPortFlags; i < SubscriberListKey::kSize; ++i)
        masked.bytes[i] &= SubscriberListKey::kComparedPortBits;
    return current == masked ? 0 : 1;
}

SubscriberItems AddSubscriberItems(const ConstCfgImage& cfg, Exchange exchange,
                                   bool withDoorIntercoms) {
    SubscriberItems result;
    const char letter = ExchangeLetter(exchange);
    const ConstNumberPlan plan = cfg.numberPlan(exchange);
    for (SubscriberIndex k = 0; k < kAnalogCount; ++k) {
        const std::string number = plan.internalNumber(k);
        if (!number.empty())
            result.items.push_back({format("%c AB-Tln %2s  ", letter, number.c_str()), k});
    }
    if (withDoorIntercoms) {
        for (SubscriberIndex k : {kDoorIntercom1, kDoorIntercom2}) {
            const std::string number = plan.internalNumber(k);
            if (number.empty())
                continue;
            // Both intercoms are listed as "TFE 1"; the number tells them apart.
            result.items.push_back({format("%c TFE 1  %2s  ", letter, number.c_str()), k});
            result.doorIntercoms |= k == kDoorIntercom1 ? SubscriberItems::kDoorIntercom1
                                                        : SubscriberItems::kDoorIntercom2;
        }
    }
    // Port 1 yields no items, whatever its settings.
    if (cfg.hasInternalPort(exchange, 2))
        addPortItems(result, plan, letter, kPort2GroupCall);
    if (cfg.hasInternalPort(exchange, 3))
        addPortItems(result, plan, letter, kPort3GroupCall);
    return result;
}

std::string ChargeListText(const ConstCfgImage& cfg, const ConstTlnImage& tln) {
    // The clock is read once, so the date and the time in the line belong to the same moment.
    const DateTime now = currentClock().now();
    std::string text = format("gesichert am %02u.%02u.%02u um %02u:%02u:%02u Uhr\n",
                              unsigned{now.day}, unsigned{now.month}, unsigned{now.year},
                              unsigned{now.hours}, unsigned{now.minutes}, unsigned{now.seconds});
    for (Exchange exchange : kExchanges) {
        // Exchange B is the last one in kExchanges, so leaving the loop here skips nothing else.
        if (exchange == Exchange::B && !cfg.networked())
            break;
        // Summed wider than the stored 32 bits, so that large sums are not wrapped.
        std::uint64_t total = 0;
        for (const SubscriberItem& item : AddSubscriberItems(cfg, exchange, true).items) {
            // The item's index selects the slot in the number plan and in the subscriber data
            // alike, which ties the label to its charge record.
            const std::uint32_t sum = tln.record(exchange, item.index).chargeSum();
            total += sum;
            // A stored sum of 1205 is printed as 12,05.
            text += format("%s %4lu,%02lu DM\n", item.text.c_str(),
                           static_cast<unsigned long>(sum / 100),
                           static_cast<unsigned long>(sum % 100));
        }
        text += format("Summe:%12llu,%02llu DM\n\n", static_cast<unsigned long long>(total / 100),
                       static_cast<unsigned long long>(total % 100));
    }
    return text;
}

} // namespace orvel
