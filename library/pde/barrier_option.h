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
          featureLow_(lowestLevel(c)),
          featureHigh_(highestLevel(c))
    {
    }

    // The contract with these barriers, spot and monitoring on other asset
    // and time steps, the rest as it stands (its expiry and volatility may
    // have been bumped since it was built).
    BarrierContract contractWithSteps(int32_t assetSteps_, int32_t timeSteps_, double spot,
                                      double lower, double upper, bool continuous) const
    {
        return {spot,      strike,   lower,         upper,         continuous,
                timeSteps_, expiry,  volatility,    intRate,       divYield,
                assetSteps_, optionType, exerciseType, discretization, amerSolver,
                maxAsset,  nonUniformGrid, numPeriods};
    }
    // A contract of type Option built from c, with this one's node limits.
    template <typename Option>
    std::unique_ptr<DornTechOption> sameWith(const BarrierContract& c) const
    {
        auto other = std::make_unique<Option>(c);
        other->maxBuiltNodes = maxBuiltNodes;
        other->raiseNodeLimit = raiseNodeLimit;
        return other;
    }
    // The strike and the barriers given (0: none) as the levels a grid is
    // judged at; a barrier monitored at period ends (not continuously)
    // applied numPeriods times.
    JudgedLevels levelsWith(double lower, double upper, bool continuous = true) const
    {
        JudgedLevels l;
        l.strike = strike;
        l.addBarrier(lower);
        l.addBarrier(upper);
        l.lowerBarrier = lower;
        l.upperBarrier = upper;
        l.datesApart = exerciseDatesApart();
        if (!continuous && numPeriods > 1) {
            const double monitoring = expiry / numPeriods;
            l.datesApart = l.datesApart > 0.0 ? std::min(l.datesApart, monitoring) : monitoring;
        }
        return l;
    }

    // The strike and the barriers carry the value.
    ValueLevels valueLevels() const override { return {featureLow_, featureHigh_, expiry}; }

private:
    static double lowestLevel(const BarrierContract& c)
    {
        return c.lowerBarrier > 0.0 ? std::min(c.strike, c.lowerBarrier) : c.strike;
    }
    static double highestLevel(const BarrierContract& c)
    {
        return std::max(c.strike, c.upperBarrier);
    }

    double featureLow_;
    double featureHigh_;
};

}  // namespace tarvic
