// The finite-difference calls up to what the exports do with them: the
// arguments checked, the contract built, the frame run.

#include "pde/fd_outcome.h"

#include <algorithm>
#include <memory>

#include "common/require.h"
#include "pde/asian_frame.h"
#include "pde/dorn_tech_asian_option.h"
#include "pde/fd_frame.h"
#include "pde/knock_in_options.h"
#include "pde/knock_out_options.h"

namespace tarvic {

namespace {

// A flag counts by its low byte, as the exports read it.
bool flagSet(int32_t flag) { return (flag & 0xFF) != 0; }

// A missing barrier is exactly 0; a present one is positive.
void checkBarriers(double lowerBarrier, double upperBarrier)
{
    requireNonNegative(lowerBarrier, "lowerBarrier");
    requireNonNegative(upperBarrier, "upperBarrier");
    if (lowerBarrier == 0.0 && upperBarrier == 0.0)
        fail("Invalid input: at least one of lowerBarrier and upperBarrier must be greater than 0.");
    if (lowerBarrier > 0.0 && upperBarrier > 0.0 && !(upperBarrier > lowerBarrier))
        fail("Invalid input: upperBarrier must be above lowerBarrier.");
}

// The contract the barriers given and knockOut name.
std::unique_ptr<DornTechOption> makeBarrierOption(const BarrierContract& c, bool knockOut)
{
    if (c.lowerBarrier == 0.0) {
        if (knockOut)
            return std::make_unique<DornTechUOBOption>(c);
        return std::make_unique<DornTechUIBOption>(c);
    }
    if (c.upperBarrier == 0.0) {
        if (knockOut)
            return std::make_unique<DornTechDOBOption>(c);
        return std::make_unique<DornTechDIBOption>(c);
    }
    if (knockOut)
        return std::make_unique<DornTechDBOOption>(c);
    return std::make_unique<DornTechDBIOption>(c);
}

}  // namespace

FdOutcome vanillaFdOutcome(double strike, int32_t timeSteps, double expiry, double volatility,
                           double intRate, double divYield, int32_t assetSteps, int32_t optionType,
                           int32_t exerciseType, int32_t discretization, int32_t amerSolver,
                           double maxAsset, int32_t calcTheta, int32_t calcVega,
                           int32_t nonUniformGrid, int32_t numPeriods, int32_t* lastIndexOut)
{
    requireCode(optionType, 0, 1, "optionType");
    requireCode(exerciseType, 0, 2, "exerciseType");
    // Without diffusion the central differences of the drift term make
    // the solution oscillate (a European put dips below 0 past the
    // strike): the solver needs a positive volatility.
    requirePositive(volatility, "volatility");
    DornTechOption option(strike, timeSteps, expiry, volatility, intRate, divYield, assetSteps,
                          optionType, exerciseType, discretization, amerSolver, maxAsset,
                          flagSet(nonUniformGrid), numPeriods, 0, true);
    const FrameRules rules{flagSet(calcTheta), flagSet(calcVega),
                           exerciseType == 2 && numPeriods >= 2, 0.0, true};
    return finiteDifferenceOutcome(option, rules, lastIndexOut);
}

FdOutcome barrierFdOutcome(double spot, double strike, double lowerBarrier, double upperBarrier,
                           int32_t contMonitoring, int32_t timeSteps, double expiry,
                           double volatility, double intRate, double divYield, int32_t assetSteps,
                           int32_t optionType, int32_t knockOut, int32_t exerciseType,
                           int32_t discretization, int32_t amerSolver, double maxAsset,
                           int32_t calcTheta, int32_t calcVega, int32_t nonUniformGrid,
                           int32_t numPeriods, int32_t* lastIndexOut)
{
    requireNonNegative(spot, "spot");
    checkBarriers(lowerBarrier, upperBarrier);
    requireCode(knockOut, 0, 1, "knockOut");
    requireCode(optionType, 0, 1, "optionType");
    requireCode(exerciseType, 0, 2, "exerciseType");
    // As for the vanilla: without diffusion the solution oscillates.
    requirePositive(volatility, "volatility");
    const bool continuous = flagSet(contMonitoring);
    const BarrierContract contract{spot, strike, lowerBarrier, upperBarrier, continuous,
                                   timeSteps, expiry, volatility, intRate, divYield,
                                   assetSteps, optionType, exerciseType, discretization,
                                   amerSolver, maxAsset, flagSet(nonUniformGrid), numPeriods};
    const std::unique_ptr<DornTechOption> option = makeBarrierOption(contract, knockOut == 1);
    // A down-and-out or down-and-in lives above the grid's top as a
    // vanilla does.
    const bool downOnly = upperBarrier == 0.0;
    FrameRules rules{flagSet(calcTheta), flagSet(calcVega),
                     !continuous || (exerciseType == 2 && numPeriods >= 2),
                     std::max(spot, strike), downOnly, std::max(spot, strike)};
    rules.spot = spot;
    return finiteDifferenceOutcome(*option, rules, lastIndexOut);
}

FdOutcome asianFdOutcome(double spot, double strike, int32_t timeSteps, double expiry,
                         double volatility, double intRate, double divYield, int32_t assetSteps,
                         int32_t planeSpacing, int32_t numFixings, int32_t numSettled,
                         double settledAverage, double firstFixingTime, int32_t optionType,
                         int32_t exerciseType, int32_t discretization, int32_t amerSolver,
                         int32_t planesInterp, double maxAsset, int32_t calcTheta,
                         int32_t calcVega, int32_t nonUniformGrid, int32_t multiThreaded,
                         int32_t* lastIndexOut)
{
    // As for the vanilla: without diffusion the planes oscillate.
    requirePositive(volatility, "volatility");
    DornTechAsianOption option(spot, strike, expiry, volatility, intRate, divYield,
                               settledAverage, firstFixingTime, timeSteps, assetSteps,
                               planeSpacing, numFixings, numSettled, optionType, exerciseType,
                               discretization, amerSolver, planesInterp, maxAsset,
                               flagSet(nonUniformGrid), flagSet(multiThreaded));
    return asianFrameOutcome(option, flagSet(calcTheta), flagSet(calcVega), lastIndexOut);
}

}  // namespace tarvic
