#pragma once

// The description every barrier contract is built from, and the base class
// that turns it into the market, grid and solver settings of DornTechOption.

#include <algorithm>
#include <cstdint>
#include <memory>

#include "pde/dorn_tech_option.h"

namespace tarvic {

// A barrier contract as the barrier export receives it. A missing barrier
// is 0. The knock-ins are monitored continuously and read neither spot nor
// contMonitoring.
struct BarrierContract {
    double spot;
    double strike;
    double lowerBarrier;
    double upperBarrier;
    bool contMonitoring;
    int32_t timeSteps;
    double expiry;
    double volatility;
    double intRate;
    double divYield;
    int32_t assetSteps;
    int32_t optionType;
    int32_t exerciseType;
    int32_t discretization;
    int32_t amerSolver;
    double maxAsset;
    bool nonUniformGrid;
    int32_t numPeriods;
};

class DornTechBarrierOption : public DornTechOption {
protected:
    explicit DornTechBarrierOption(const BarrierContract& c)
        : DornTechOption(c.strike, c.timeSteps, c.expiry, c.volatility, c.intRate, c.divYield,
                         c.assetSteps, c.optionType, c.exerciseType, c.discretization,
                         c.amerSolver, c.maxAsset, c.nonUniformGrid, c.numPeriods, GivenValue,
                         true),
          contract_(c),
          featureLow_(lowestLevel(c)),
          featureHigh_(highestLevel(c))
    {
    }

    // The contract as it stands (its expiry and volatility may have been
    // bumped since it was built) on other asset and time steps.
    BarrierContract contractWithSteps(int32_t assetSteps_, int32_t timeSteps_) const
    {
        BarrierContract c = contract_;
        c.assetSteps = assetSteps_;
        c.timeSteps = timeSteps_;
        c.expiry = expiry;
        c.volatility = volatility;
        return c;
    }
    // A contract of type Option on other steps, with this one's node limits.
    template <typename Option>
    std::unique_ptr<DornTechOption> sameWithSteps(int32_t assetSteps_, int32_t timeSteps_) const
    {
        auto other = std::make_unique<Option>(contractWithSteps(assetSteps_, timeSteps_));
        other->maxBuiltNodes = maxBuiltNodes;
        other->raiseNodeLimit = raiseNodeLimit;
        return other;
    }

    // The strike and the barriers carry the value.
    ValueLevels valueLevels() const override { return {featureLow_, featureHigh_, expiry}; }
    JudgedLevels judgedLevels() const override
    {
        JudgedLevels l;
        l.strike = strike;
        l.addBarrier(contract_.lowerBarrier);
        l.addBarrier(contract_.upperBarrier);
        l.spot = contract_.spot;
        return l;
    }

private:
    static double lowestLevel(const BarrierContract& c)
    {
        return c.lowerBarrier > 0.0 ? std::min(c.strike, c.lowerBarrier) : c.strike;
    }
    static double highestLevel(const BarrierContract& c)
    {
        return std::max(c.strike, c.upperBarrier);
    }

    BarrierContract contract_;
    double featureLow_;
    double featureHigh_;
};

}  // namespace tarvic
