#pragma once

// What a finite-difference call solved and what its guards found, before
// the export decides: the exports throw `refusal` or write `columns`; a
// benchmark or a test reads both. Internal to the library.

#include <cstdint>
#include <string>
#include <vector>

namespace tarvic {

// The arrays of one call as a solve gave them, entries 0..n of each; an
// empty vega is not written.
struct NodeColumns {
    std::vector<double> grid;
    std::vector<double> value;
    std::vector<double> delta;
    std::vector<double> gamma;
    std::vector<double> theta;
    std::vector<double> vega;
};

// What the grid-error measurement of one call found.
struct GridErrorMeasure {
    bool measured = false;        // the call had nodes in question and was measured
    double worst = 0.0;           // largest estimated error / tolerance over the judged nodes
    double level = 0.0;           // the node where `worst` is
    double error = 0.0;           // estimated error there (asset part + time part)
    double tolerance = 0.0;       // tolerance there: kValueErrorFraction*scale + kValueErrorShare*|V|
    double assetError = 0.0;      // asset-grid part of `error`
    double timeError = 0.0;       // time-stepping part of `error`
    int32_t adviceAssetSteps = 0; // asset steps that, followed, price within the tolerance (0: none named)
    int32_t adviceTimeSteps = 0;  // time steps that, followed, price within the tolerance (0: none named)
};

// One finite-difference call: what the solve gave and what the export does with it.
// Where the refusal comes before a part of the call ran, its columns say so: a
// grid refused for its reach before projected SOR solves it has none; an Asian
// refused by its measurement carries no re-priced theta (zeros) and no vega.
struct FdOutcome {
    NodeColumns columns;          // grid, value, delta, gamma, theta, vega as the solve gave them
                                  // (values NOT clipped at 0; empty where no solve ran)
    int32_t lastIndex = -1;       // the last node index the call reports
    GridErrorMeasure measure;
    std::string refusal;          // empty: the export writes columns (dips written as 0);
                                  // otherwise the text the export fails with
};

// The calls of VelkOptionPricer, VelkBarrierOptionPricer and
// VelkAsianOptionPricer, with the same parameters less the six output
// arrays and assetSteps by value. Invalid arguments throw as the exports
// report them (std::invalid_argument, std::runtime_error), and so do
// failures that are not a guard of the finite differences (memory); the
// guards (measured grid error, grid reach, a dip below 0, a solution that
// is not finite) become `refusal` with the columns kept. lastIndexOut,
// where given, receives the last node index as soon as it is known (before
// anything is solved), as the exports report it even when a solve fails.
FdOutcome vanillaFdOutcome(double strike, int32_t timeSteps, double expiry, double volatility,
                           double intRate, double divYield, int32_t assetSteps, int32_t optionType,
                           int32_t exerciseType, int32_t discretization, int32_t amerSolver,
                           double maxAsset, int32_t calcTheta, int32_t calcVega,
                           int32_t nonUniformGrid, int32_t numPeriods,
                           int32_t* lastIndexOut = nullptr);
FdOutcome barrierFdOutcome(double spot, double strike, double lowerBarrier, double upperBarrier,
                           int32_t contMonitoring, int32_t timeSteps, double expiry,
                           double volatility, double intRate, double divYield, int32_t assetSteps,
                           int32_t optionType, int32_t knockOut, int32_t exerciseType,
                           int32_t discretization, int32_t amerSolver, double maxAsset,
                           int32_t calcTheta, int32_t calcVega, int32_t nonUniformGrid,
                           int32_t numPeriods, int32_t* lastIndexOut = nullptr);
FdOutcome asianFdOutcome(double spot, double strike, int32_t timeSteps, double expiry,
                         double volatility, double intRate, double divYield, int32_t assetSteps,
                         int32_t planeSpacing, int32_t numFixings, int32_t numSettled,
                         double settledAverage, double firstFixingTime, int32_t optionType,
                         int32_t exerciseType, int32_t discretization, int32_t amerSolver,
                         int32_t planesInterp, double maxAsset, int32_t calcTheta,
                         int32_t calcVega, int32_t nonUniformGrid, int32_t multiThreaded,
                         int32_t* lastIndexOut = nullptr);

}  // namespace tarvic
