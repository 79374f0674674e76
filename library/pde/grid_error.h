#pragma once

// The error of a finite-difference grid, measured where the values written
// may pass the error they are held to: which calls are in question, the
// solves on fewer asset and time steps that measure them, the estimate at
// the written nodes, and asset and time steps that, followed, price them.
// One module for the vanilla, barrier and Asian frames; a frame supplies
// the solves (side by side with its own where it can) and reads the
// verdict.
//
// The estimate at a node is the asset part plus the time part:
//  - asset: |V - V_c| / (rho^p - 1), V_c a solve on fewer asset steps read
//    at the node, rho the ratio of the two grids' cells at the judged
//    levels (strike, barriers, spot), p the order of the asset error: 1
//    where a cell Peclet number passes 1 in the band (the drift's central
//    difference then smears, the scheme is of first order there), else 2,
//    or the order a third solve shows where that choice decides the verdict;
//    where the coarser grid does not resolve the spread, V_c is a solve on
//    twice the asset steps and the divisor 1 - rho^-p (measuringGrid), and
//    a refusal from a coarser solve is measured again so
//    (recheckOnFinerGrid); a refusal by at most kConfirmBand is measured
//    once more against kConfirmFactor times the steps (confirmOnFinestGrid);
//  - time: |V - V_t| / (2^q - 1), V_t a solve on the same asset grid with
//    half the time steps, q 1 for implicit steps, 2 for Crank-Nicolson
//    (Rannacher); where half the steps give the very same schedule (a
//    least number of steps between dates), V_t is a solve on twice the
//    steps and the divisor 1 - 2^-q.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/function_ref.h"
#include "pde/dorn_tech_option.h"
#include "pde/fd_outcome.h"

namespace tarvic {

// The error a finite-difference value is held to where it is measured:
// kValueErrorFraction of the contract's scale plus kValueErrorShare of the
// value itself (tarvic.h).
constexpr double kValueErrorFraction = 1e-3;
constexpr double kValueErrorShare = 0.01;

// Why a call's grid is in question (a combination of these; 0: none).
enum GridQuestion : int32_t {
    kDriftOutrunsVolatility = 1,  // a cell Peclet number above kPecletInQuestion in the band
    kCellsWideForSpread = 2,      // fewer than kCellsPerStdDev cells per standard deviation
                                  // of the asset at expiry at the kink or a barrier
    kBarrierNearStrike = 4,       // a barrier within kBarrierCells cells of the strike
    kDriftLayerAtBarrier = 8,     // the cell at a barrier the drift runs towards wider than
                                  // kBarrierLayerShare of the layer it draws there
    kCellsWideBetweenDates = 16,  // fewer than kCellsPerStdDevBetweenDates cells per standard
                                  // deviation of the asset between monitoring or exercise dates
};
constexpr double kCellsPerStdDev = 2.0;
// Where a barrier is applied or the option exercised at dates, a kink or
// step comes back at every date and spreads only until the next: the
// cells are in question at fewer than this many per standard deviation of
// the asset between two dates (JudgedLevels::datesApart).
constexpr double kCellsPerStdDevBetweenDates = 4.0;
// A layer the drift draws against the diffusion, sigma^2 S / |r - q| wide,
// resolved by fewer than two cells: the cell Peclet number
// |r - q| h / (sigma^2 S) above 1/2.
constexpr double kPecletInQuestion = 0.5;
constexpr double kBarrierCells = 3.0;
// Where the drift runs towards a barrier (r > q below the value, r < q
// above it), the value falls to the barrier's in a layer sigma^2 H / |r - q|
// wide; it is in question where its cell there is wider than this share
// of the layer.
constexpr double kBarrierLayerShare = 0.25;

// What the judgement reads of a contract besides its grid.
struct GridSubject {
    JudgedLevels levels;
    double volatility = 0.0;
    double spreadTime = 0.0;  // the time over which the asset spreads about the levels
    double low = 0.0;         // the judged band: nodes in [low, high] are judged
    double high = 0.0;
    double scale = 0.0;       // the contract's scale for the tolerance
    bool driftOutruns = false;  // DornTechOption::driftInQuestion: a cell Peclet number above 1
                                // within kBandStdDevs (pecletLow, pecletHigh)
    bool driftDecides = false;  // a cell Peclet number above 1 in the judged band (pecletAbove)
    double drift = 0.0;         // r - q
    double pecletLow = 0.0;     // the band the cell Peclet numbers are judged in
    double pecletHigh = 0.0;    // (DornTechOption::valueBand(kBandStdDevs, true))
    int32_t timeOrder = 2;      // q: 1 implicit, 2 Crank-Nicolson (Rannacher)
};

// What the measurement reads of a contract (a DornTechOption, or an Asian
// option, which answers the same questions about its planes): the levels
// judged, the band (within kCoreStdDevs of the levels that carry the
// value, and where the drift carries them, no further than half the lowest
// of them and twice the highest: the values beyond carry the top's error,
// which gridReaches judges), the band the cell Peclet numbers are judged
// in, the scale, whether the drift outruns the volatility (driftOutruns,
// the contract's driftInQuestion), and the order of its time steps.
template <class Option>
GridSubject gridSubjectOf(const Option& option, const JudgedLevels& levels, double scale,
                          bool driftOutruns)
{
    GridSubject subject;
    subject.levels = levels;
    subject.volatility = option.volatility;
    const DornTechOption::ValueLevels spread = option.valueLevels();
    subject.spreadTime = spread.expiry;
    const DornTechOption::ValueBand band = option.valueBand(DornTechOption::kCoreStdDevs, true);
    subject.low = std::max(band.low, 0.5 * spread.low);
    subject.high = std::min(band.high, 2.0 * spread.high);
    subject.scale = scale;
    subject.driftOutruns = driftOutruns;
    subject.drift = option.intRate - option.divYield;
    const DornTechOption::ValueBand wide = option.valueBand(DornTechOption::kBandStdDevs, true);
    subject.pecletLow = wide.low;
    subject.pecletHigh = wide.high;
    subject.timeOrder = option.discretization == DornTechOption::Implicit ? 1 : 2;
    return subject;
}

// The width of the cell of `grid` (count nodes) that holds S; where S is a
// node, the wider of its two cells.
double cellAt(const double* grid, int32_t count, double S);
inline double cellAt(const std::vector<double>& grid, double S)
{
    return cellAt(grid.data(), static_cast<int32_t>(grid.size()), S);
}

// Whether a node of `grid` whose cells reach into [low, high] has a cell
// Peclet number |r - q| h / (sigma^2 S) above limit (h the cell towards
// the upstream neighbour).
bool pecletAbove(const GridSubject& subject, const std::vector<double>& grid, double limit,
                 double low, double high);

// The reasons (GridQuestion) the grid's values are in question: a cell
// Peclet number above 1 within kBandStdDevs (driftOutruns) or above
// kPecletInQuestion in the judged band, the drift's layer at a barrier it
// runs towards, cells wide against the spread at the kink or a barrier
// (by expiry, or between dates), a barrier near the strike; 0 for none.
// Allocates nothing.
int32_t gridQuestion(const GridSubject& subject, const std::vector<double>& grid);

// Whether `grid` has at least kCellsPerStdDev cells per standard deviation
// of the asset at the kink and the barriers, over the time to expiry or,
// where there are dates, between two of them. A coarser solve on a grid
// that does not is out of the range where its difference from the
// reported one measures the error (measuringGrid).
bool spreadResolved(const GridSubject& subject, const std::vector<double>& grid);

// The smallest ratio of the cells of `coarse` to those of `fine` at the
// judged levels (kinks and the spot) that lie inside both grids; 0 where
// none does.
double cellRatio(const GridSubject& subject, const std::vector<double>& fine,
                 const std::vector<double>& coarse);

// The ratio of cells a coarser grid must show at the judged levels, the
// one aimed at, and the divisors of the asset steps tried in turn: where
// a contract's grid keeps whole cells between levels (a barrier grid) one
// step count may rebuild the very grid of another.
constexpr double kMinCellRatio = 1.3;
constexpr double kCoarserDivisors[] = {1.5, 1.4, 1.6, 1.75, 2.0, 2.5};
constexpr int32_t kMinCoarserSteps = 4;

// A grid on other steps, as the contract builds it: fills `grid` and
// returns true, false where the contract refuses those steps.
using GridOnSteps = FunctionRef<bool(int32_t assetSteps, std::vector<double>& grid)>;

// The asset steps of a grid whose cells at the judged levels are at least
// kMinCellRatio times those of `grid` (built on assetSteps): the first of
// assetSteps / kCoarserDivisors whose grid shows that ratio. steps 0 where
// none does. Where a contract's grid is the same for every step count
// below (a barrier a cell or two from the strike, whose grid keeps whole
// cells between them), finerGrid takes a grid on assetSteps *
// kFinerFactors whose cells there are at most 1 / kMinCellRatio of
// those of `grid`: finer is then set and ratio is that of `grid`'s cells
// to the finer grid's.
struct CoarserGrid {
    int32_t steps = 0;
    double ratio = 0.0;
    bool finer = false;
};
constexpr double kFinerFactors[] = {1.5, 1.75, 2.0, 2.5, 3.0};
// leastFactor skips the factors below it.
CoarserGrid finerGrid(const GridSubject& subject, const std::vector<double>& grid,
                      int32_t assetSteps, const GridOnSteps& gridOnSteps,
                      double leastFactor = 1.0);
CoarserGrid coarserGrid(const GridSubject& subject, const std::vector<double>& grid,
                        int32_t assetSteps, const GridOnSteps& gridOnSteps);

// The grid a measurement solves beside the reported one: the coarser grid
// (coarserGrid) where it resolves the spread (spreadResolved); where it
// does not, whose difference from the reported grid may be a chance
// agreement of two grids both far from the value (a monthly up-and-out
// call at the Low preset: 20 and 30 steps agree to 0.33 of the tolerance,
// both 1.75 times it off), the finer grid from finerFactor times the
// steps (finerGrid), or the coarser one where no finer one is built; a
// finer grid where no coarser one shows a ratio. The grid gridOnSteps
// built last is the one returned.
CoarserGrid measuringGrid(const GridSubject& subject, const std::vector<double>& grid,
                          int32_t assetSteps, const GridOnSteps& gridOnSteps,
                          double finerFactor);

// Half the time steps, at least 2; 0 where that is not fewer.
int32_t halfTimeSteps(int32_t timeSteps);

// A solved curve: nodes and values (empty: not solved).
struct Curve {
    std::vector<double> grid;
    std::vector<double> value;
    bool solved() const { return grid.size() >= 2 && value.size() >= grid.size(); }
};

// The solves a measurement reads beside the reported one (count nodes of
// grid and value, the end nodes not judged). Besides the nodes, the value
// read at the strike and the spot and at the middles of the three cells
// about each (the program's cubic read between nodes) is judged.
struct GridSolves {
    const double* grid = nullptr;
    const double* value = nullptr;
    int32_t count = 0;
    int32_t assetSteps = 0;
    int32_t timeSteps = 0;
    Curve coarse;        // on coarseSteps asset steps (empty: none)
    double ratio = 0.0;  // its cell ratio
    bool finer = false;  // `coarse` is finer than the reported grid (CoarserGrid::finer)
    Curve coarser;       // a third, on fewer still (empty: none)
    double coarserRatio = 0.0;
    Curve halfTime;      // on halfTimeSteps time steps (empty: none), or on
                         // twice the steps where halfTimeFiner
    bool halfTimeFiner = false;
};

// Whether a solve on other time steps gave the very values of the reported
// one (count nodes): a schedule that keeps a least number of steps between
// dates, or a least number in all, takes the same steps for both counts,
// and their difference then measures nothing.
bool sameValues(const Curve& other, const double* value, int32_t count);

// The estimate at every judged node with the asset error of order p; the
// worst node's figures. measured is false where neither part was solved.
GridErrorMeasure estimateGridError(const GridSubject& subject, const GridSolves& solves,
                                   double p);

// Whether the order of the asset error decides the verdict: within the
// tolerance with p = 2 and beyond it with p = 1 (a third solve then shows
// the order; not beside a finer solve).
bool orderDecides(const GridSubject& subject, const GridSolves& solves);

// The order the three asset solves show at the node where the verdict is
// decided, clamped to [1, 2]; 1 where the differences change sign or do
// not fall.
double observedOrder(const GridSubject& subject, const GridSolves& solves);

// The order of the asset error: the observed order where a third solve
// ran; else 1 where the solve beside is finer and does not resolve the
// spread either (spreadResolved), or where the drift outruns the
// volatility in the judged band (driftDecides); else 2.
double assetOrder(const GridSubject& subject, const GridSolves& solves);

// A valuation on other asset steps, same time steps: fills `curve` and
// returns true, false where it fails.
using CurveOnSteps = FunctionRef<bool(int32_t assetSteps, Curve& curve)>;

// The least factor of the asset steps of the finer solve a re-estimate of
// a vanilla or barrier runs: twice the steps, so that every node of the
// reported grid is one of the finer grid's (on a uniform grid, and on a
// stretched one of the same map) and |V - V_f| is read there without the
// error of a read between nodes, which next to a barrier or in the
// drift's layer passes the grid's own; a solve on 1.5 times the steps
// there errs as much or on the other side of the value. (The Asian frame
// keeps the least factor: its solves on planes of the average do not show
// that, and a finer solve of 2.5 times the steps passes a fixed-strike
// call whose values dip below 0.)
constexpr double kRecheckFinerFactor = 2.0;

// Where the estimate from a coarser solve refuses the call (m.worst above
// 1), the estimate from a finer one (finerGrid on `grid`, from
// leastFactor times the steps), which lies
// nearer the grid's own regime: a coarse grid whose cells straddle the
// kink or a barrier otherwise than the reported grid's differs from it by
// more than the reported grid's error. The order is the one the three
// solves show at the point where the finer one's estimate decides: 1
// where the differences do not fall; where they change sign the coarser
// solve shows none, and the order is 2, or 1 where the drift decides.
// Replaces the coarser
// solve in `solves` and the measure m by the finer one's, and returns
// the order advice takes (that order, or 1 where the drift decides);
// returns p and changes nothing where no finer solve runs (m
// within the tolerance, the solve beside already finer, none built or
// solved).
double recheckOnFinerGrid(const GridSubject& subject, const std::vector<double>& grid,
                          GridSolves& solves, double p, const GridOnSteps& gridOnSteps,
                          const CurveOnSteps& curveOnSteps, GridErrorMeasure& m,
                          double leastFactor = 1.0);

// A refusal whose estimate from a finer solve passes the tolerance by no
// more than kConfirmBand sits where that estimate decides the verdict on
// an order it cannot show: a grid short of resolving the spread between
// dates, or the drift's layer at a barrier, converges irregularly (a
// monthly up-and-out put at the Medium preset errs by 0.065 on 100 steps,
// 0.004 on 200, 0.003 on 400), and a divisor of the first order there
// refuses a value within the tolerance. A solve on kConfirmFactor times
// the steps shows the order: where the difference from the finer solve to
// it falls at least as the first order, the asset part is measured against
// it with the order the three solves show (where their differences change
// sign, the bound |V - V_ff| + |V_f - V_ff| that fall implies); where it
// does not fall so, the refusal stands. It shows the order of the asset
// part alone: where the time part takes more than kConfirmTimeShare of
// the tolerance, the verdict rests on the time steps' order too (a Bermudan put of 4 dates over 10 years, Low
// preset, stretched grid: estimate 1.02, of it 0.37 for the time steps;
// off by 1.24 times the tolerance), and the estimate stands.
constexpr double kConfirmFactor = 4.0;
constexpr double kConfirmBand = 2.0;
constexpr double kConfirmTimeShare = 0.25;

// Replaces the finer solve in `solves` and the measure m by the measure
// against the solve on kConfirmFactor times the steps, and returns its
// order; returns p and changes nothing where m is within the tolerance or
// beyond kConfirmBand, the solve beside is not finer, the time part
// passes kConfirmTimeShare of the tolerance, or that solve is not built,
// solved, materially finer than the solve beside, or falling.
double confirmOnFinestGrid(const GridSubject& subject, const std::vector<double>& grid,
                           GridSolves& solves, double p, const GridOnSteps& gridOnSteps,
                           const CurveOnSteps& curveOnSteps, GridErrorMeasure& m);

// The asset and time steps a refused call is advised: the cells at the
// judged levels shrunk by (asset error / its share of the tolerance)^(1/p),
// the time steps raised by (time error / its share)^(1/q), each with a
// margin, over the nodes beyond the tolerance. 0 for a part not raised,
// -1 for a part no steps within the limits raise enough.
struct StepsAdvice {
    int32_t assetSteps = 0;
    int32_t timeSteps = 0;
};
StepsAdvice firstAdvice(const GridSubject& subject, const GridSolves& solves, double p,
                        const GridOnSteps& gridOnSteps);

// The asset steps whose grid has cells at the judged levels at most
// 1/shrink of those of `grid` (built on assetSteps); 0 where none within
// kMaxSuggestedAssetSteps does.
int32_t stepsShrinkingCells(const GridSubject& subject, const std::vector<double>& grid,
                            int32_t assetSteps, double shrink, const GridOnSteps& gridOnSteps);

// The most time steps a refusal's advice names.
constexpr int32_t kMaxSuggestedTimeSteps = 10000;
// Advice raised and checked again at most this many times.
constexpr int32_t kAdviceRetries = 3;

// What the contract on other steps does: priced (not refused), beyond the
// call's limits (nodes, memory), or refused with its own measure (its
// measurement run without advice of its own).
struct StepsVerdict {
    bool priced = false;
    bool beyondLimits = false;
    GridErrorMeasure measure;
};
using PricesOnSteps = FunctionRef<StepsVerdict(int32_t assetSteps, int32_t timeSteps)>;

// Advice that, followed, prices: the first advice checked on the contract
// built with it and raised by a factor where it still refuses, within the
// limits; {0, 0} where none within them prices.
StepsAdvice checkedAdvice(const GridSubject& subject, const GridSolves& solves, double p,
                          const GridOnSteps& gridOnSteps, const PricesOnSteps& pricesOnSteps);

// The refusal of a call whose measured error passes its tolerance: why it
// was in question (GridQuestion), the node, the estimate, its asset and
// time parts, the tolerance, and the steps that price it (or that no grid
// within the limits does). Each number follows a fixed phrase:
// "near S = ", " at ", "(asset grid ", ", time steps ", "beyond the ",
// "Raise assetSteps to at least ", "timeSteps to at least ".
std::string gridErrorText(int32_t question, const GridErrorMeasure& m);

}  // namespace tarvic
