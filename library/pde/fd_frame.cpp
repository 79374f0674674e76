#include "pde/fd_frame.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "closedform/closed_form.h"
#include "common/finite_results.h"
#include "common/parallel_loop.h"
#include "common/require.h"
#include "pde/solution_at.h"

namespace tarvic {

void checkNodeArrays(const NodeArrays& out, const int32_t* assetSteps)
{
    if (!out.assetGrid || !out.optionValue || !out.delta || !out.gamma || !out.theta || !out.vega)
        fail("Invalid input: the result arrays must not be null.");
    if (!assetSteps)
        fail("Invalid input: assetSteps must not be null.");
}

double solutionAt(const double* x, const double* f, int32_t count, double S)
{
    if (count < 2)
        throw std::logic_error("Interpolation needs at least two nodes.");
    return cubicSolutionAt(x, f, count, S);
}

void bumpedAtBaseNodes(const std::vector<double>& baseGrid, int32_t count,
                       const std::vector<double>& bumpedGrid,
                       const std::vector<double>& bumpedValue, std::vector<double>& out)
{
    const std::size_t n = static_cast<std::size_t>(count);
    const std::size_t bumpedCount = std::min(bumpedGrid.size(), bumpedValue.size());
    out.resize(n);
    if (bumpedCount >= n && std::equal(baseGrid.begin(), baseGrid.begin() + count,
                                       bumpedGrid.begin())) {
        std::copy(bumpedValue.begin(), bumpedValue.begin() + count, out.begin());
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        out[i] = solutionAt(bumpedGrid.data(), bumpedValue.data(),
                            static_cast<int32_t>(bumpedCount), baseGrid[i]);
}

namespace {

PdeResults solve(DornTechOption& option)
{
    PdeResults s;
    option.price(s.grid, s.value, s.delta, s.gamma, s.theta);
    return s;
}

// The expiry and volatility of one solve of a call.
struct SolveSettings {
    double expiry;
    double volatility;
};

// The threads the last frame run on this thread handed its solves to.
thread_local int lastSolveThreads = 1;

// A thread for every kNodeStepsPerThread node-steps of the solves of a call
// (a few tens of microseconds of work): below that a solve is not worth
// handing to another thread.
constexpr double kNodeStepsPerThread = 50000.0;

// The threads the solves of a call pay for: one for every
// kNodeStepsPerThread node-steps, at most one a solve.
int sideBySideThreads(const DornTechOption& option, std::size_t count)
{
    const double work = static_cast<double>(option.nodeCount) * option.timeSteps *
                        static_cast<double>(count);
    return parallelThreads(static_cast<int64_t>(count), true,
                           static_cast<int64_t>(work / kNodeStepsPerThread));
}

// Solves the option at each of the settings, result k from settings k, on
// up to `threads` threads, and each of `extras` (the contract on other
// steps; null entries skipped) as a solve of its own. Where the option can
// be copied, each solve runs on its own copy (the first on the option
// itself), side by side on the library's threads when the work pays for
// it; a copy solves exactly as the option would, so the results do not
// depend on the thread count. A failure is reported as the first failing
// solve in the order of the settings would report it alone; a failure of
// an extra solve only leaves its curve empty. The option is left at the
// first settings.
constexpr std::size_t kMaxExtras = 2;
struct Solves {
    std::vector<PdeResults> results;
    Curve extras[kMaxExtras];
};

Solves solveAll(DornTechOption& option, const std::vector<SolveSettings>& settings, int threads,
                DornTechOption* const (&extras)[kMaxExtras])
{
    const std::size_t count = settings.size();
    Solves solved;
    solved.results.resize(count);
    std::size_t extraCount = 0;
    std::size_t extraIndex[kMaxExtras] = {};
    for (std::size_t e = 0; e < kMaxExtras; ++e)
        if (extras[e])
            extraIndex[extraCount++] = e;
    const auto solveExtra = [&](std::size_t e) {
        try {
            PdeResults r = solve(*extras[e]);
            solved.extras[e].grid = std::move(r.grid);
            solved.extras[e].value = std::move(r.value);
        } catch (...) {
            solved.extras[e] = Curve();
        }
    };
    std::vector<std::unique_ptr<DornTechOption>> copies(count);
    bool apart = count + extraCount > 1;
    for (std::size_t k = 1; k < count && apart; ++k) {
        copies[k] = option.clone();
        apart = copies[k] != nullptr;
    }
    if (!apart) {
        for (std::size_t k = 0; k < count; ++k) {
            option.expiry = settings[k].expiry;
            option.volatility = settings[k].volatility;
            solved.results[k] = solve(option);
        }
        option.expiry = settings[0].expiry;
        option.volatility = settings[0].volatility;
        for (std::size_t e = 0; e < extraCount; ++e)
            solveExtra(extraIndex[e]);
        return solved;
    }

    lastSolveThreads = threads;
    std::vector<std::exception_ptr> failures(count);
    const std::size_t pieces = count + extraCount;
    forEachPlane(static_cast<int64_t>(pieces), threads, [&](int64_t piece) {
        const auto k = static_cast<std::size_t>(piece);
        if (k >= count) {
            solveExtra(extraIndex[k - count]);
            return;
        }
        DornTechOption& o = k == 0 ? option : *copies[k];
        try {
            o.expiry = settings[k].expiry;
            o.volatility = settings[k].volatility;
            solved.results[k] = solve(o);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    });
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    return solved;
}

// The contract on other steps with the option's node limit, its grid
// built; null where the contract refuses those steps or its grid passes
// the limit.
std::unique_ptr<DornTechOption> builtWithSteps(const DornTechOption& option, int32_t assetSteps,
                                               int32_t timeSteps)
{
    try {
        std::unique_ptr<DornTechOption> other = option.withSteps(assetSteps, timeSteps);
        if (!other)
            return nullptr;
        other->maxBuiltNodes = option.maxBuiltNodes;
        const int32_t n = other->lastNodeIndex();
        if (n < 0 || n + 1 > option.maxBuiltNodes)
            return nullptr;
        return other;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// What the measurement reads of the option: its levels and the spot.
GridSubject gridSubject(const DornTechOption& option, double scale, double spot)
{
    JudgedLevels levels = option.judgedLevels();
    levels.spot = spot;
    return gridSubjectOf(option, levels, scale, option.driftInQuestion());
}

// The grid of the contract on other asset steps (GridOnSteps).
bool gridOnSteps(const DornTechOption& option, int32_t steps, std::vector<double>& grid)
{
    const std::unique_ptr<DornTechOption> built = builtWithSteps(option, steps, option.timeSteps);
    if (!built)
        return false;
    grid = built->grid;
    return true;
}

// A solve of the contract on other asset and time steps.
bool curveOnSteps(const DornTechOption& option, int32_t steps, int32_t timeSteps, Curve& curve)
{
    const std::unique_ptr<DornTechOption> built = builtWithSteps(option, steps, timeSteps);
    if (!built)
        return false;
    try {
        PdeResults r = solve(*built);
        curve.grid = std::move(r.grid);
        curve.value = std::move(r.value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The call on other steps, measured without advice of its own and
// without theta or vega.
StepsVerdict verdictOnSteps(const DornTechOption& option, const FrameRules& rules,
                            int32_t assetSteps, int32_t timeSteps)
{
    StepsVerdict verdict;
    std::unique_ptr<DornTechOption> other;
    try {
        other = option.withSteps(assetSteps, timeSteps);
    } catch (const std::exception&) {
        other.reset();
    }
    if (!other) {
        verdict.beyondLimits = true;
        return verdict;
    }
    FrameRules plain = rules;
    plain.calcTheta = false;
    plain.calcVega = false;
    plain.adviseSteps = false;
    plain.measureAlways = true;
    try {
        const FdOutcome o = finiteDifferenceOutcome(*other, plain);
        verdict.beyondLimits = o.lastIndex < 0 || o.lastIndex > TV_MAX_NODE_INDEX;
        verdict.priced = !verdict.beyondLimits && o.refusal.empty() && !o.columns.grid.empty();
        verdict.measure = o.measure;
    } catch (const std::exception&) {
        verdict.beyondLimits = true;
    }
    return verdict;
}

}  // namespace

FdOutcome finiteDifferenceOutcome(DornTechOption& option, const FrameRules& rules,
                                  int32_t* lastIndexOut)
{
    lastSolveThreads = 1;
    FdOutcome outcome;
    option.maxBuiltNodes = TV_MAX_NODE_INDEX + 1;
    const int32_t n = option.lastNodeIndex();
    outcome.lastIndex = n;
    if (lastIndexOut)
        *lastIndexOut = n;
    if (n > TV_MAX_NODE_INDEX || n < 0)
        return outcome;

    // The base solve, and the re-solves with a later expiry (theta) and a
    // higher volatility (vega); independent of each other.
    const double T = option.expiry;
    const double sigma = option.volatility;
    std::vector<SolveSettings> settings{{T, sigma}};
    const std::size_t later = rules.calcTheta ? settings.size() : 0;
    if (rules.calcTheta)
        settings.push_back({T * 1.00001, sigma});
    const std::size_t wider = rules.calcVega ? settings.size() : 0;
    if (rules.calcVega)
        settings.push_back({T, sigma + 1e-5});
    // Where the grid's values are in question (grid_error), the same
    // contract is solved again on fewer asset steps and on half the time
    // steps beside the others, and the differences measure the error of
    // the values reported. A contract on other steps the solver refuses
    // (too few nodes, a corridor narrower than its cells) measures nothing
    // for its part.
    const double scale = rules.valueScale > 0.0 ? rules.valueScale : option.strike;
    GridSubject subject = gridSubject(option, scale, rules.spot);
    const int32_t question = gridQuestion(subject, option.grid);
    // A call on advised steps is measured whatever its grid, so that the
    // advice is checked by the measurement and not only by the question.
    const bool measure = question != 0 || rules.measureAlways;
    if (measure)
        subject.driftDecides = pecletAbove(subject, option.grid, 1.0, subject.low, subject.high);
    std::unique_ptr<DornTechOption> coarse;
    std::unique_ptr<DornTechOption> halfTime;
    CoarserGrid coarser;
    if (measure) {
        // The contract built last is the one on the steps found.
        std::unique_ptr<DornTechOption> built;
        const auto keepBuilt = [&](int32_t steps, std::vector<double>& grid) {
            built = builtWithSteps(option, steps, option.timeSteps);
            if (!built)
                return false;
            grid = built->grid;
            return true;
        };
        coarser = measuringGrid(subject, option.grid, option.assetSteps, keepBuilt,
                                kRecheckFinerFactor);
        if (coarser.steps > 0)
            coarse = std::move(built);
        if (const int32_t half = halfTimeSteps(option.timeSteps))
            halfTime = builtWithSteps(option, option.assetSteps, half);
    }
    DornTechOption* const extras[kMaxExtras] = {coarse.get(), halfTime.get()};
    const std::size_t solves = settings.size() + (coarse ? 1 : 0) + (halfTime ? 1 : 0);
    const int threads = option.prepareSolves(static_cast<int32_t>(settings.size()),
                                             sideBySideThreads(option, solves));
    const double reachLevel = rules.reachLevel > 0.0 ? rules.reachLevel : option.strike;
    const bool shortOfReach = rules.checkReach && !gridReaches(option, reachLevel);
    // Projected SOR may spend minutes on a grid that is refused anyway.
    if (shortOfReach && option.solvesBySor()) {
        outcome.refusal = gridReachText(option, reachLevel);
        return outcome;
    }
    Solves all = solveAll(option, settings, threads, extras);
    const std::vector<PdeResults>& solved = all.results;

    const PdeResults& base = solved.front();
    if (base.value.size() != static_cast<std::size_t>(n) + 1)
        throw std::logic_error("The solution does not match the reported grid.");
    const std::size_t count = static_cast<std::size_t>(n) + 1;
    const auto firstNodes = [count](const std::vector<double>& from) {
        return std::vector<double>(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(count));
    };
    std::vector<double> theta = rules.zeroSolverTheta ? std::vector<double>(count, 0.0) : firstNodes(base.theta);
    std::vector<double> vega;
    std::vector<double> bumped;

    if (rules.calcTheta) {
        const PdeResults& s = solved[later];
        bumpedAtBaseNodes(base.grid, n + 1, s.grid, s.value, bumped);
        const double h = T * 1e-5;
        for (std::size_t i = 0; i < count; ++i)
            theta[i] = (base.value[i] - bumped[i]) / h / 365.0;
    }

    if (rules.calcVega) {
        const PdeResults& s = solved[wider];
        bumpedAtBaseNodes(base.grid, n + 1, s.grid, s.value, bumped);
        vega.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            vega[i] = (bumped[i] - base.value[i]) / 1e-5 / 100.0;
    }

    outcome.columns = NodeColumns{firstNodes(base.grid), firstNodes(base.value),
                                  firstNodes(base.delta), firstNodes(base.gamma),
                                  std::move(theta), std::move(vega)};
    // A solution that is not finite says more about the inputs than the reach.
    if (shortOfReach && allFinite(base.value)) {
        outcome.refusal = gridReachText(option, reachLevel);
        return outcome;
    }
    if (measure && allFinite(base.value)) {
        GridSolves measured;
        measured.grid = base.grid.data();
        measured.value = base.value.data();
        measured.count = n + 1;
        measured.assetSteps = option.assetSteps;
        measured.timeSteps = option.timeSteps;
        measured.coarse = std::move(all.extras[0]);
        measured.ratio = coarser.ratio;
        measured.finer = coarser.finer;
        measured.halfTime = std::move(all.extras[1]);
        const auto onSteps = [&](int32_t steps, std::vector<double>& grid) {
            return gridOnSteps(option, steps, grid);
        };
        const auto solvedOnSteps = [&](int32_t steps, Curve& curve) {
            return curveOnSteps(option, steps, option.timeSteps, curve);
        };
        // Half the time steps may give the very schedule of the reported
        // solve (a least number of steps between dates): the time part is
        // then measured on twice the steps.
        if (sameValues(measured.halfTime, measured.value, measured.count)) {
            measured.halfTime = Curve();
            const int64_t twice = 2 * static_cast<int64_t>(option.timeSteps);
            if (twice <= kMaxSuggestedTimeSteps &&
                curveOnSteps(option, option.assetSteps, static_cast<int32_t>(twice),
                             measured.halfTime))
                measured.halfTimeFiner = true;
            else
                measured.halfTime = Curve();
        }
        // Where the order of the asset error decides the verdict, a third
        // solve on fewer asset steps still shows it.
        if (orderDecides(subject, measured)) {
            const CoarserGrid third =
                coarserGrid(subject, measured.coarse.grid, coarser.steps, onSteps);
            if (third.steps > 0 &&
                curveOnSteps(option, third.steps, option.timeSteps, measured.coarser))
                measured.coarserRatio = third.ratio;
            else
                measured.coarser = Curve();
        }
        double p = assetOrder(subject, measured);
        GridErrorMeasure& m = outcome.measure;
        m = estimateGridError(subject, measured, p);
        p = recheckOnFinerGrid(subject, option.grid, measured, p,
                               onSteps, solvedOnSteps, m, kRecheckFinerFactor);
        p = confirmOnFinestGrid(subject, option.grid, measured, p, onSteps, solvedOnSteps, m);
        if (m.worst > 1.0) {
            if (rules.adviseSteps) {
                const int threadsUsed = lastSolveThreads;
                const StepsAdvice advice = checkedAdvice(
                    subject, measured, p, onSteps, [&](int32_t assetSteps, int32_t timeSteps) {
                        return verdictOnSteps(option, rules, assetSteps, timeSteps);
                    });
                lastSolveThreads = threadsUsed;
                m.adviceAssetSteps = advice.assetSteps;
                m.adviceTimeSteps = advice.timeSteps;
            }
            outcome.refusal = gridErrorText(question, m);
            return outcome;
        }
    }
    // A dip below 0 within the error the values are held to is 0.
    outcome.refusal = columnsRefusal(outcome.columns, scale, kValueErrorFraction);
    return outcome;
}

void runFiniteDifferenceFrame(DornTechOption& option, const NodeArrays& out,
                              int32_t* lastIndexOut, const FrameRules& rules)
{
    writeOutcome(finiteDifferenceOutcome(option, rules, lastIndexOut), out);
}

int lastFrameSolveThreads()
{
    return lastSolveThreads;
}

namespace {

// The error of a top at `top` carried down to the level the option is
// judged at (gridReaches).
double carriedTopError(const DornTechOption& option, double level, double top)
{
    // Judged at the kink where it lies above `level` (a yield above the
    // rate), but no higher than the top: a top below the kink is judged by
    // the error at its own node.
    const double kink = option.kinkLevel();
    const double judged = kink > level ? std::min(kink, top) : level;
    return barrierPrice(judged, option.strike, option.intRate, option.divYield,
                        option.volatility, option.expiry, 0.0, top, 0, 1);
}

// The error the resolution allows at the strike.
double resolutionError(const DornTechOption& option)
{
    const double h = 1.0 / (option.assetSteps + 0.5);
    return std::max(h * h, kReachErrorFloor) * option.strike;
}

// x rounded up to two significant digits.
double roundedUp(double x)
{
    if (!(x > 0.0) || !std::isfinite(x))
        return x;
    const double unit = std::pow(10.0, std::floor(std::log10(x)) - 1.0);
    return std::ceil(x / unit - 1e-9) * unit;
}

// The cell a caller's top may end below its maxAsset: the uniform spacing.
double topShortfall(const DornTechOption& option)
{
    return option.nonUniformGrid ? 0.0 : option.strike / (option.assetSteps + 0.5);
}

// "." as the decimal point whatever the locale; whole numbers without one.
std::string levelText(double x)
{
    char digits[64];
    const auto end = std::to_chars(digits, digits + sizeof digits, x, std::chars_format::general, 12).ptr;
    return std::string(digits, end);
}

}  // namespace

bool gridReaches(const DornTechOption& option, double level)
{
    if (option.grid.empty())
        return true;
    const double top = option.grid.back();
    if (top >= option.reachTop(level))
        return true;
    return !(carriedTopError(option, level, top) > resolutionError(option));
}

double reachingTop(const DornTechOption& option, double level)
{
    const double allowed = resolutionError(option);
    const double cell = topShortfall(option);
    const auto passes = [&](double maxAsset) {
        const double top = maxAsset - cell;
        return top >= option.reachTop(level) ||
               !(carriedTopError(option, level, top) > allowed);
    };
    // The grid's checks hold tops to 1e12 strikes.
    const double highest = 1e12 * option.strike;
    double hi = std::min(option.reachTop(level), highest) + cell;
    double lo = option.grid.empty() ? option.strike : std::max(option.grid.back(), option.strike);
    if (!(lo < hi) || passes(lo))
        lo = option.strike;
    // The carried error falls as the top rises: halve the ratio of the
    // bracket until the ends lie within 0.1% of each other.
    for (int i = 0; i < 200 && hi > lo * 1.001; ++i) {
        const double mid = std::sqrt(lo * hi);
        (passes(mid) ? hi : lo) = mid;
    }
    for (double top = roundedUp(hi); top <= highest; top = roundedUp(top * 1.01 + cell))
        if (passes(top))
            return top;
    return roundedUp(std::min(option.reachTop(level), highest));
}

std::string gridReachText(const DornTechOption& option, double level)
{
    const double top = reachingTop(option, level);
    std::string text = kGridReachText;
    // A uniform grid of the caller's asset steps up to that top.
    const double nodes = option.nonUniformGrid
                             ? 0.0
                             : std::trunc(top / (option.strike / (option.assetSteps + 0.5))) + 1.0;
    const double callLimit = TV_MAX_NODE_INDEX + 1.0;
    const bool automatic = !(option.maxAsset > 0.0);
    if (automatic && option.solvesBySor()) {
        // A top that reaches lies beyond what SOR converges on in bounded time.
        text += " Projected SOR takes automatic grids raised to at most " +
                std::to_string(kMaxSorRaisedNodes) +
                " nodes (its sweeps grow with the nodes): choose the Brennan-Schwartz solver "
                "(amerSolver 2)" +
                (nodes > callLimit ? " on the non-uniform grid" : "") +
                ", or lower assetSteps, the volatility or the expiry.";
    } else if (nodes > callLimit || (automatic && option.nonUniformGrid)) {
        text += " A grid that reaches far enough ends at or above " + levelText(top) +
                ", beyond " + std::to_string(TV_MAX_NODE_INDEX + 1) +
                " nodes at these asset steps: lower assetSteps, the volatility or the expiry" +
                (option.nonUniformGrid ? "." : ", or use the non-uniform grid.");
    } else {
        text += " Raise maxAsset to at least " + levelText(top) +
                ", or set it to 0 for a grid that reaches far enough; where that grid would need "
                "more than " + std::to_string(TV_MAX_NODE_INDEX + 1) +
                " nodes, lower assetSteps, the volatility or the expiry.";
    }
    return text;
}

std::string columnsRefusal(const NodeColumns& c, double valueScale, double dipFraction)
{
    for (const std::vector<double>* column : {&c.grid, &c.value, &c.delta, &c.gamma, &c.theta, &c.vega})
        if (!allFinite(*column))
            return kNonFiniteSolutionText;
    if (lowestOf(c.value) < -dipFraction * valueScale)
        return kNegativeSolutionText;
    return std::string();
}

void writeOutcome(const FdOutcome& outcome, const NodeArrays& out)
{
    const NodeColumns& c = outcome.columns;
    if (!outcome.refusal.empty())
        throw std::runtime_error(outcome.refusal);
    if (c.grid.empty())
        return;
    requireFiniteResults({&c.grid, &c.value, &c.delta, &c.gamma, &c.theta, &c.vega}, kNonFiniteSolutionText);
    const auto write = [](const std::vector<double>& from, double* to) {
        if (!from.empty())
            std::copy(from.begin(), from.end(), to);
    };
    write(c.grid, out.assetGrid);
    // An option is worth at least 0: what lies below (rounding, or a dip
    // within the error the values are held to) is written as 0.
    for (std::size_t i = 0; i < c.value.size(); ++i)
        out.optionValue[i] = c.value[i] < 0.0 ? 0.0 : c.value[i];
    write(c.delta, out.delta);
    write(c.gamma, out.gamma);
    write(c.theta, out.theta);
    write(c.vega, out.vega);
}

}  // namespace tarvic
