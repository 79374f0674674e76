#pragma once

// The frame shared by the finite-difference exports: report the node count,
// refuse grids beyond the caller's arrays, solve, copy, and obtain theta and
// vega by re-solving with a bumped expiry and volatility. The base solve and
// the re-solves are independent; a contract that can be copied runs them
// side by side on the library's threads, with the same results on any
// number of threads.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pde/dorn_tech_option.h"
#include "pde/fd_outcome.h"
#include "pde/grid_error.h"
#include "tarvic/tarvic.h"

namespace tarvic {

// The caller's arrays, indices 0..TV_MAX_NODE_INDEX.
struct NodeArrays {
    double* assetGrid;
    double* optionValue;
    double* delta;
    double* gamma;
    double* theta;
    double* vega;
};

struct FrameRules {
    bool calcTheta;
    bool calcVega;
    // The solver's own theta is replaced by zeros (Bermudans with several
    // periods, discretely monitored barriers).
    bool zeroSolverTheta;
    // The size of the contract's values (its strike, or the larger of spot
    // and strike) that round-off is measured against; 0 takes the strike.
    double valueScale = 0.0;
    // The top of the grid is a truncation of a contract that lives above
    // it (a vanilla, a down-and-out, a down-and-in): a top below where the
    // asset still goes by expiry is judged (gridReaches) at reachLevel.
    bool checkReach = false;
    // The level whose value the top's error is judged at (the larger of the
    // spot and the strike); 0 takes the strike.
    double reachLevel = 0.0;
    // A refusal of the measured grid error names steps that price (checked
    // by measuring the contract built with them, whose own measurement
    // advises nothing).
    bool adviseSteps = true;
    // Measured whether or not the grid's values are in question (the check
    // of advised steps).
    bool measureAlways = false;
    // The asset level today where the call knows it (0: not known): the
    // measurement judges the value read there too.
    double spot = 0.0;
};

// The opening of the failure of a grid whose top lies so low that the
// error of its condition there outweighs the resolution's error at the
// values that matter; gridReachText adds what to change.
constexpr const char* kGridReachText =
    "The grid ends below levels the asset still reaches by expiry, and the error of its top "
    "carries down to the value at the strike (or the spot).";

// The least error of the values a resolution is held to, as a fraction of
// the strike: the error the automatic grids' reach leaves at the strike
// (kReachSpreads).
constexpr double kReachErrorFloor = 1e-4;

// Whether the top of the option's built grid lies high enough for the
// value at `level`. A top at or above option.reachTop(level) does, with no
// further sum. Below it, the error of the top's condition carried down to
// `level` (or to the kink, option.kinkLevel(), where that lies higher: with
// a yield above the rate the value bends above the strike; a kink above
// the top is judged at the top) is weighed against the error the
// resolution allows there:
//  - a call's top takes the forward S e^(-q tau) - K e^(-r tau) (or the
//    exercise value), a put's 0, and a down-and-out's or down-and-in's the
//    same: each is off by at most the European put on the top level S_N
//    with tau to go. That error travels down the grid as any boundary
//    value does, to each level S by the paths that reach S_N before
//    expiry: what it adds at S is the European put struck at K knocked in
//    at S_N, priced in closed form. For a European vanilla this is the
//    error of the continuous problem exactly; for early exercise and for
//    the knock-outs and knock-ins it bounds it (the obstacle problem moves
//    by no more than its boundary data carried down; a barrier only ends
//    paths);
//  - the resolution's error at the strike is of the order (h / K)^2 of
//    the strike for a second-order scheme over the kink of the payoff,
//    h = K / (assetSteps + 0.5) the uniform spacing (an upper estimate for
//    ordinary contracts: the uniform grid's measured errors are some 1e-2 of
//    it, the stretched grid's less), and never below kReachErrorFloor of
//    the strike.
// False when the carried error exceeds the resolution's; the frame then
// fails the call with gridReachText (or, for a solution that is not
// finite, with kNonFiniteSolutionText; under projected SOR before the
// solve, which could take minutes on the grids concerned).
bool gridReaches(const DornTechOption& option, double level);

// A top that passes gridReaches for the option at `level` whatever grid a
// caller's maxAsset of it builds (a uniform grid ends up to one cell below
// its maxAsset): the lowest passing top plus that cell, rounded up to two
// significant digits, and checked; reachTop(level), rounded up, where the
// search finds none below it.
double reachingTop(const DornTechOption& option, double level);

// The refusal of a grid that does not reach (kGridReachText and what to
// change): a maximum asset value that prices, reachingTop; where that top
// needs more nodes than a call may write, fewer asset steps, the
// non-uniform grid, a lower volatility or expiry; for projected SOR, whose
// automatic grids are raised only within kMaxSorRaisedNodes, the
// Brennan-Schwartz solver.
std::string gridReachText(const DornTechOption& option, double level);

// The failure of a solution with a value that is not a finite number.
constexpr const char* kNonFiniteSolutionText =
    "The solution is not a finite number: the asset, strike or market data lie beyond the "
    "range the solver can represent.";

// The failure of a solution that dips below 0: every contract priced here
// pays a non-negative amount, so the grid does not resolve the contract.
constexpr const char* kNegativeSolutionText =
    "The solution falls below 0, which this option is never worth: the grid cannot resolve "
    "the contract. Increase the volatility, the time steps or the asset steps.";

// Round-off in a solved value, relative to the contract's scale. The
// eliminations keep each level to a few units in the last place of the
// scale and the projected SOR stops at a residual of 1e-11 of the strike,
// so the stepper itself accounts for far less than this (ordinary
// contracts stay within 1e-8 of their scale, the coarsest settings of the
// program included); a value further below 0 is the scheme's own
// undershoot, not rounding: the oscillation of a drift that outruns the
// diffusion, Crank-Nicolson steps too long for the kink of the payoff, a
// start from planes interpolated below 0.
constexpr double kValueRoundOff = 1e-6;

// The guard of the columns a call would write: kNonFiniteSolutionText
// where an entry is not finite, kNegativeSolutionText where a value lies
// below -dipFraction * valueScale (a value between that and 0 is 0 within
// the error the values are held to, or within rounding); empty otherwise.
std::string columnsRefusal(const NodeColumns& columns, double valueScale,
                           double dipFraction = kValueRoundOff);

// What an export does with an outcome: throws std::runtime_error(refusal)
// where there is one, otherwise copies the columns into the caller's
// arrays with values below 0 written as 0 (nothing where no solve ran).
// Columns that are not finite are never written.
void writeOutcome(const FdOutcome& outcome, const NodeArrays& out);

// Throws std::invalid_argument when an array or the node-count reference is null.
void checkNodeArrays(const NodeArrays& out, const int32_t* assetSteps);

// Runs the frame on a built option. Reports the last node index n
// (lastIndex, and through lastIndexOut as soon as it is known); when n
// exceeds TV_MAX_NODE_INDEX nothing is solved and no grid is built. Where
// the grid's error is in question the contract is solved again on other
// steps (DornTechOption::withSteps) beside the others, and the call is
// refused where the measured error passes its tolerance at a node that
// carries the value. A solve on other steps that fails measures nothing.
// Failures of the solve itself throw; the guards of the finite differences
// (grid reach, measured error, a solution that is not finite or dips
// below 0) are the outcome's refusal, with the columns kept.
FdOutcome finiteDifferenceOutcome(DornTechOption& option, const FrameRules& rules,
                                  int32_t* lastIndexOut = nullptr);

// finiteDifferenceOutcome written into the caller's arrays (writeOutcome).
void runFiniteDifferenceFrame(DornTechOption& option, const NodeArrays& out,
                              int32_t* lastIndexOut, const FrameRules& rules);

// The threads the last runFiniteDifferenceFrame on the calling thread handed
// its solves to: 1 when they ran one after another on that thread (a single
// solve, a contract that cannot be copied, work too small to share, one
// core or one thread allowed), else the size of the loop they ran in side
// by side.
int lastFrameSolveThreads();

// The value at level S of a solution given at `count` increasing nodes, by
// the rule the program uses at the spot: a node's own value on a node; in
// the interval [x_i, x_i+1] the cubic through x_i-1 .. x_i+2 where those
// nodes exist, the straight line through x_i and x_i+1 in the first two and
// last two intervals; beyond the ends the end interval's line. Needs at
// least two nodes.
double solutionAt(const double* grid, const double* values, int32_t count, double S);

// Values of a bumped solution at the first count nodes of the base grid:
// node by node where the two grids agree there, otherwise read off the
// bumped grid with solutionAt (a bump that changed the grid).
void bumpedAtBaseNodes(const std::vector<double>& baseGrid, int32_t count,
                       const std::vector<double>& bumpedGrid,
                       const std::vector<double>& bumpedValue, std::vector<double>& out);

}  // namespace tarvic
