/*
 * Keeps exchange B's distribution block in step with A's: masks are copied only from A to B, so a
 * change must be in A's block before MirrorDistribution runs, while the forwarding time goes
 * straight into both.
 */
#include "data/CfgImage.h"

namespace orvel {

void MirrorDistribution(const CfgImage& cfg, Exchange edited) {
    const DistributionBlock a = cfg.distribution(Exchange::A);
    const DistributionBlock b = cfg.distribution(Exchange::B);
    for (std::size_t i = 0; i < kDistributionFeatureCount; ++i) {
        const auto feature = static_cast<DistributionFeature>(i);
        if (edited == Exchange::A)
            b.setOtherMask(feature, a.ownMask(feature));
        else
            b.setOwnMask(feature, a.otherMask(feature));
    }
}

void SetForwardingTime(const CfgImage& cfg, std::uint8_t seconds) {
    cfg.distribution(Exchange::A).setForwardingTime(seconds);
    cfg.distribution(Exchange::B).setForwardingTime(seconds);
}

} // namespace orvel
