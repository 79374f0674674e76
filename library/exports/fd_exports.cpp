// The vanilla finite-difference export.

#include "tarvic/tarvic.h"

#include "exports/result_text.h"
#include "pde/fd_frame.h"
#include "pde/fd_outcome.h"
#include "platform/export.h"

using namespace tarvic;

// No spot is taken: each grid node stands for a spot, and a value at any other spot is read off
// the grid.
TARVIC_EXPORT TvString VelkOptionPricer(double* assetGrid, double* optionValue, double* delta,
                                        double* gamma, double* theta, double* vega, double strike,
                                        int32_t timeSteps, double expiry, double volatility,
                                        double intRate, double divYield, int32_t* assetSteps,
                                        int32_t optionType, int32_t exerciseType,
                                        int32_t discretization, int32_t amerSolver,
                                        double maxAsset, int32_t calcTheta, int32_t calcVega,
                                        int32_t nonUniformGrid, int32_t numPeriods)
{
    return guardedExport([&] {
        const NodeArrays out{assetGrid, optionValue, delta, gamma, theta, vega};
        // Checked before *assetSteps is read, so a missing array fails with its text before any
        // solve starts.
        checkNodeArrays(out, assetSteps);
        // The flags go to vanillaFdOutcome as raw integers, unlike the barrier export's flagSet
        // calls; *assetSteps is read before the call, and the pointer passed again receives the
        // last node index.
        writeOutcome(vanillaFdOutcome(strike, timeSteps, expiry, volatility, intRate, divYield,
                                      *assetSteps, optionType, exerciseType, discretization,
                                      amerSolver, maxAsset, calcTheta, calcVega, nonUniformGrid,
                                      numPeriods, assetSteps),
                     out);
    });
}
