#include "pde/asian_frame.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace tarvic {

namespace {

PdeResults priceCurve(DornTechAsianOption& option)
{
    PdeResults c;
    option.price(c.grid, c.value, c.delta, c.gamma, c.theta);
    return c;
}

bool stillBends(double S, double Stop, double delta, double gamma)
{
    return std::fabs(delta) > 1e-6 && gamma >= 0.0 && std::fabs(gamma / delta) > 1e-5 &&
           S / Stop < 0.5;
}

// Extreme scales (squares of the asset levels beyond the range of doubles,
// steps whose squares vanish) give values or Greeks that are not numbers.
bool finiteCurve(const PdeResults& c, int32_t n)
{
    for (int32_t i = 0; i <= n; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        if (!std::isfinite(c.value[k]) || !std::isfinite(c.delta[k]) || !std::isfinite(c.gamma[k]))
            return false;
    }
    return true;
}

// A bumped re-pricing at the reported nodes: false where it prices fewer
// than two nodes or gives values there that are not finite.
bool bumpedValues(const PdeResults& base, const PdeResults& bumped, int32_t n,
                  std::vector<double>& out)
{
    if (std::min(bumped.grid.size(), bumped.value.size()) < 2)
        return false;
    bumpedAtBaseNodes(base.grid, n + 1, bumped.grid, bumped.value, out);
    for (double v : out)
        if (!std::isfinite(v))
            return false;
    return true;
}

// The scale the values are measured against: the largest of strike, spot
// and settled average.
double valueScale(const DornTechAsianOption& option)
{
    return std::max({option.strike, option.spotLevel(), option.settledAverage});
}

// What the measurement reads of the Asian: the strike and the spot, the
// band its planes carry the value in, and whether the drift outruns the
// volatility on the planes.
GridSubject gridSubject(DornTechAsianOption& option)
{
    JudgedLevels levels;
    levels.strike = option.strike;
    levels.spot = option.spotLevel();
    return gridSubjectOf(option, levels, valueScale(option), option.driftInQuestion());
}

// The contract on other steps, its planes set up within the option's
// limits; null where it cannot be.
std::unique_ptr<DornTechAsianOption> builtWithSteps(const DornTechAsianOption& option,
                                                    int32_t assetSteps, int32_t timeSteps)
{
    try {
        std::unique_ptr<DornTechAsianOption> other = option.withSteps(assetSteps, timeSteps);
        if (!other->withinProgramLimits())
            return nullptr;
        return other;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// A valuation on other steps; empty where it fails.
Curve curveOnSteps(const DornTechAsianOption& option, int32_t assetSteps, int32_t timeSteps)
{
    Curve c;
    const std::unique_ptr<DornTechAsianOption> other = builtWithSteps(option, assetSteps, timeSteps);
    if (!other)
        return c;
    try {
        PdeResults r = priceCurve(*other);
        c.grid = std::move(r.grid);
        c.value = std::move(r.value);
    } catch (const std::exception&) {
        c = Curve();
    }
    return c;
}

// The grid of the planes on other steps.
bool planesGridOnSteps(const DornTechAsianOption& option, int32_t steps, std::vector<double>& grid)
{
    const std::unique_ptr<DornTechAsianOption> other =
        builtWithSteps(option, steps, option.timeSteps);
    if (!other)
        return false;
    grid = other->assetNodes;
    return true;
}

// Where an early-exercise valuation in question lies below the European of
// the same arguments, or a fixed-strike put above its strike (the most it
// may pay), by more than rounding at a written node: the planes are off.
// The refusal names steps whose valuation keeps within both (checked; up
// to kAdviceRetries + 1 raises by kEarlyExerciseRaise), or none.
constexpr double kEarlyExerciseRaise = 1.5;

std::string earlyExerciseBoundsText(double level, int32_t steps)
{
    char digits[64];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, level, std::chars_format::general, 4).ptr;
    std::string text =
        "The early exercise on these planes prices below the European of the same arguments, or "
        "a put above its strike, near S = " + std::string(digits, end) +
        ": the grid does not resolve the contract. ";
    if (steps > 0)
        text += "Raise assetSteps to at least " + std::to_string(steps) +
                ", or raise the volatility.";
    else
        text += "No grid within the program's limits resolves it: raise the volatility or the "
                "expiry, or bring intRate and divYield closer together.";
    return text;
}

// The written node (index) where `curve` leaves the bounds, -1 where none.
int32_t outsideBounds(const DornTechAsianOption& option, const PdeResults& curve, int32_t n)
{
    const double slack = kValueRoundOff * valueScale(option);
    const bool fixedPut = !option.floatingStrike && option.optionType == 1;
    std::vector<double> european;
    try {
        const std::unique_ptr<DornTechAsianOption> twin = option.european();
        twin->maxBuiltNodes = option.maxBuiltNodes;
        twin->memoryBudget = option.memoryBudget;
        const PdeResults e = priceCurve(*twin);
        if (std::min(e.grid.size(), e.value.size()) < 2)
            return -1;
        bumpedAtBaseNodes(curve.grid, n + 1, e.grid, e.value, european);
    } catch (const std::exception&) {
        return -1;  // a European that fails bounds nothing
    }
    for (int32_t i = 0; i <= n; ++i) {
        const double v = curve.value[static_cast<std::size_t>(i)];
        if (v < european[static_cast<std::size_t>(i)] - slack ||
            (fixedPut && v > option.strike + slack))
            return i;
    }
    return -1;
}

void checkEarlyExerciseBounds(DornTechAsianOption& option, const PdeResults& base, int32_t n,
                              bool advise, FdOutcome& outcome)
{
    const int32_t at = outsideBounds(option, base, n);
    if (at < 0)
        return;
    int32_t steps = 0;
    for (int32_t attempt = 0; advise && attempt <= kAdviceRetries; ++attempt) {
        const double raised = std::ceil(option.assetSteps * std::pow(kEarlyExerciseRaise, attempt + 1));
        if (raised > kMaxSuggestedAssetSteps)
            break;
        const std::unique_ptr<DornTechAsianOption> other =
            builtWithSteps(option, static_cast<int32_t>(raised), option.timeSteps);
        if (!other)
            break;
        try {
            FdOutcome o = asianFrameOutcome(*other, false, false, nullptr, false);
            if (o.refusal.empty() && !o.columns.grid.empty()) {
                steps = static_cast<int32_t>(raised);
                break;
            }
        } catch (const std::exception&) {
            break;
        }
    }
    outcome.measure.adviceAssetSteps = steps;
    outcome.refusal = earlyExerciseBoundsText(base.grid[static_cast<std::size_t>(at)], steps);
}

// Where the planes' values are in question (grid_error): prices the
// contract again on fewer asset steps and on half the time steps, and
// refuses the valuation `base` (written at nodes 0..n) where the error
// that measures passes its tolerance at a written node that carries the
// value, naming steps that price it (advise).
void checkMeasuredError(DornTechAsianOption& option, const PdeResults& base, int32_t n,
                        bool advise, bool measureAlways, FdOutcome& outcome)
{
    GridSubject subject = gridSubject(option);
    const int32_t question = gridQuestion(subject, option.assetNodes);
    if (question == 0 && !measureAlways)
        return;
    subject.driftDecides = pecletAbove(subject, option.assetNodes, 1.0, subject.low, subject.high);
    const auto gridOnSteps = [&](int32_t steps, std::vector<double>& grid) {
        return planesGridOnSteps(option, steps, grid);
    };
    GridSolves solves;
    solves.grid = base.grid.data();
    solves.value = base.value.data();
    solves.count = n + 1;
    solves.assetSteps = option.assetSteps;
    solves.timeSteps = option.timeSteps;
    const CoarserGrid coarser =
        measuringGrid(subject, option.assetNodes, option.assetSteps, gridOnSteps, 1.0);
    if (coarser.steps > 0) {
        solves.coarse = curveOnSteps(option, coarser.steps, option.timeSteps);
        solves.ratio = coarser.ratio;
        solves.finer = coarser.finer;
    }
    if (const int32_t half = halfTimeSteps(option.timeSteps))
        solves.halfTime = curveOnSteps(option, option.assetSteps, half);
    if (orderDecides(subject, solves)) {
        std::vector<double> coarseGrid;
        if (planesGridOnSteps(option, coarser.steps, coarseGrid)) {
            const CoarserGrid third = coarserGrid(subject, coarseGrid, coarser.steps, gridOnSteps);
            if (third.steps > 0) {
                solves.coarser = curveOnSteps(option, third.steps, option.timeSteps);
                solves.coarserRatio = third.ratio;
            }
        }
    }
    double p = assetOrder(subject, solves);
    GridErrorMeasure& m = outcome.measure;
    m = estimateGridError(subject, solves, p);
    const auto solvedOnSteps = [&](int32_t steps, Curve& curve) {
        curve = curveOnSteps(option, steps, option.timeSteps);
        return curve.solved();
    };
    p = recheckOnFinerGrid(subject, option.assetNodes, solves, p, gridOnSteps, solvedOnSteps, m);
    p = confirmOnFinestGrid(subject, option.assetNodes, solves, p, gridOnSteps, solvedOnSteps, m);
    if (!(m.worst > 1.0)) {
        if (option.exerciseType != 0)
            checkEarlyExerciseBounds(option, base, n, advise, outcome);
        return;
    }
    if (advise) {
        const StepsAdvice advice = checkedAdvice(
            subject, solves, p, gridOnSteps, [&](int32_t assetSteps, int32_t timeSteps) {
                StepsVerdict verdict;
                const std::unique_ptr<DornTechAsianOption> other =
                    builtWithSteps(option, assetSteps, timeSteps);
                if (!other) {
                    verdict.beyondLimits = true;
                    return verdict;
                }
                try {
                    const FdOutcome o = asianFrameOutcome(*other, false, false, nullptr, false);
                    verdict.beyondLimits = o.lastIndex < 0 || o.lastIndex > TV_MAX_NODE_INDEX;
                    verdict.priced = !verdict.beyondLimits && o.refusal.empty() &&
                                     !o.columns.grid.empty();
                    verdict.measure = o.measure;
                } catch (const std::exception&) {
                    verdict.beyondLimits = true;
                }
                return verdict;
            });
        m.adviceAssetSteps = advice.assetSteps;
        m.adviceTimeSteps = advice.timeSteps;
    }
    outcome.refusal = gridErrorText(question, m);
}

}  // namespace

int32_t reportedLastIndex(const std::vector<double>& grid, const std::vector<double>& delta,
                          const std::vector<double>& gamma, int32_t n, int32_t maxIndex)
{
    const int32_t solvedLast = static_cast<int32_t>(
        std::min({grid.size(), delta.size(), gamma.size()})) - 1;
    if (solvedLast < 0)
        return n;
    const double Stop = grid[static_cast<std::size_t>(solvedLast)];
    while (n < maxIndex && n < solvedLast) {
        const std::size_t i = static_cast<std::size_t>(n);
        if (!stillBends(grid[i], Stop, delta[i], gamma[i]))
            break;
        ++n;
    }
    return n;
}

FdOutcome asianFrameOutcome(DornTechAsianOption& option, bool calcTheta, bool calcVega,
                            int32_t* lastIndexOut, bool adviseSteps)
{
    FdOutcome outcome;
    const auto report = [&](int32_t index) {
        outcome.lastIndex = index;
        if (lastIndexOut)
            *lastIndexOut = index;
    };
    option.maxBuiltNodes = TV_MAX_NODE_INDEX + 1;
    int32_t n = option.lastOutputIndex();
    report(n);
    if (n > TV_MAX_NODE_INDEX || n < 0)
        return outcome;

    const PdeResults base = priceCurve(option);
    const int32_t reference = option.lastOutputIndex();
    report(reference);
    if (reference > TV_MAX_NODE_INDEX || reference < 0 ||
        base.value.size() <= static_cast<std::size_t>(reference))
        return outcome;
    n = reportedLastIndex(base.grid, base.delta, base.gamma, reference, TV_MAX_NODE_INDEX);
    report(n);

    const std::size_t count = static_cast<std::size_t>(n) + 1;
    const auto firstNodes = [count](const std::vector<double>& from) {
        return std::vector<double>(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(count));
    };
    NodeColumns& columns = outcome.columns;
    columns = NodeColumns{firstNodes(base.grid), firstNodes(base.value), firstNodes(base.delta),
                          firstNodes(base.gamma), std::vector<double>(count, 0.0), {}};
    if (!finiteCurve(base, n)) {
        outcome.refusal = kNonFiniteSolutionText;
        return outcome;
    }
    checkMeasuredError(option, base, n, adviseSteps, !adviseSteps, outcome);
    if (!outcome.refusal.empty())
        return outcome;

    const double T = option.expiry;
    const double sigma = option.volatility;
    std::vector<double> bumped;

    if (calcTheta) {
        option.expiry = T * 1.00001;
        if (!bumpedValues(base, priceCurve(option), n, bumped)) {
            outcome.refusal = kNonFiniteSolutionText;
            return outcome;
        }
        const double h = T * 1e-5;
        for (std::size_t k = 0; k < count; ++k)
            columns.theta[k] = (base.value[k] - bumped[k]) / h / 365.0;
    }

    if (calcVega) {
        option.expiry = T;
        option.volatility = sigma + 1e-5;
        if (!bumpedValues(base, priceCurve(option), n, bumped)) {
            outcome.refusal = kNonFiniteSolutionText;
            return outcome;
        }
        columns.vega.resize(count);
        for (std::size_t k = 0; k < count; ++k)
            columns.vega[k] = (bumped[k] - base.value[k]) / 1e-5 / 100.0;
    }

    outcome.refusal = columnsRefusal(columns, valueScale(option));
    return outcome;
}

void runAsianFrame(DornTechAsianOption& option, const NodeArrays& out, int32_t* lastIndexOut,
                   bool calcTheta, bool calcVega)
{
    writeOutcome(asianFrameOutcome(option, calcTheta, calcVega, lastIndexOut), out);
}

}  // namespace tarvic
