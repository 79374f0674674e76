// The Asian finite-difference export.

#include <exception>
#include <new>

#include "tarvic/tarvic.h"

#include "exports/result_text.h"
#include "pde/fd_frame.h"
#include "pde/fd_outcome.h"
#include "platform/export.h"

using namespace tarvic;

namespace {

// Running out of memory has its own text; what() allocates nothing.
class AsianOutOfMemory : public std::exception {
public:
    // The message is a string literal with static storage, so the pointer returned stays valid
    // after the exception object is destroyed.
    const char* what() const noexcept override
    {
        return "The application attempted to use more memory than it can afford to and lost "
               "it. Please restart and choose lower spatial resolution";
    }
};

}  // namespace

TARVIC_EXPORT TvString VelkAsianOptionPricer(
    double* assetGrid, double* optionValue, double* delta, double* gamma, double* theta,
    double* vega, double spot, double strike, int32_t timeSteps, double expiry,
    double volatility, double intRate, double divYield, int32_t* assetSteps,
    int32_t planeSpacing, int32_t numFixings, int32_t numSettled, double settledAverage,
    double firstFixingTime, int32_t optionType, int32_t exerciseType, int32_t discretization,
    int32_t amerSolver, int32_t planesInterp, double maxAsset, int32_t calcTheta,
    int32_t calcVega, int32_t nonUniformGrid, int32_t multiThreaded)
{
    // The lambda captures every argument by reference and runs within this call only, so no
    // reference outlives the arguments it refers to.
    return guardedExport([&] {
        try {
            const NodeArrays out{assetGrid, optionValue, delta, gamma, theta, vega};
            // Checked before *assetSteps is read and before any plane is solved, so a missing
            // array fails with its text without the cost of a solve.
            checkNodeArrays(out, assetSteps);
            // *assetSteps is read as the grid's fineness before asianFdOutcome runs, and the same
            // pointer is passed on too, through which the node count can be written back.
            writeOutcome(asianFdOutcome(spot, strike, timeSteps, expiry, volatility, intRate,
                                        divYield, *assetSteps, planeSpacing, numFixings,
                                        numSettled, settledAverage, firstFixingTime, optionType,
                                        exerciseType, discretization, amerSolver, planesInterp,
                                        maxAsset, calcTheta, calcVega, nonUniformGrid,
                                        multiThreaded, assetSteps),
                         out);
        } catch (const std::bad_alloc&) {
            // Only a memory failure is translated, so its text asks for a lower resolution; every
            // other exception leaves the lambda unchanged.
            throw AsianOutOfMemory();
        }
    });
}
