#include "pde/asian_frame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <memory>
#include <stdexcept>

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

// Where the drift is in question on the planes: prices the contract again
// on coarserAssetSteps and refuses the valuation `base` (written at nodes
// 0..n) where the error that measures passes its tolerance at a written
// node that carries the value, naming the asset steps that meet it.
void checkMeasuredError(DornTechAsianOption& option, const PdeResults& base, int32_t n,
                        FdOutcome& outcome)
{
    std::unique_ptr<DornTechAsianOption> coarser;
    PdeResults coarse;
    try {
        coarser = option.withSteps(coarserAssetSteps(option.assetSteps), option.timeSteps);
        coarser->maxBuiltNodes = option.maxBuiltNodes;
        coarser->memoryBudget = option.memoryBudget;
        coarse = priceCurve(*coarser);
    } catch (const std::exception&) {
        return;  // a coarser valuation that fails measures nothing
    }
    // Read where the value is decided: within kCoreStdDevs of the spot and
    // the strike (and where the drift carries them), and no further than
    // half the lower of them and twice the higher.
    const DornTechOption::ValueBand band =
        option.valueBand(DornTechOption::kCoreStdDevs, true);
    const DornTechOption::ValueLevels levels = option.valueLevels();
    const double low = std::max(band.low, 0.5 * levels.low);
    const double high = std::min(band.high, 2.0 * levels.high);
    const std::size_t count = static_cast<std::size_t>(n) + 1;
    const std::vector<double> grid(base.grid.begin(), base.grid.begin() + static_cast<std::ptrdiff_t>(count));
    const std::vector<double> value(base.value.begin(), base.value.begin() + static_cast<std::ptrdiff_t>(count));
    const double ratio = static_cast<double>(option.assetSteps) / coarser->assetSteps;
    const MeasuredError e = measuredError(grid, value, coarse.grid, coarse.value, ratio, low,
                                          high, valueScale(option));
    GridErrorMeasure& m = outcome.measure;
    m.measured = true;
    m.worst = e.worst;
    m.level = e.level;
    m.error = m.assetError = e.error;
    m.tolerance = e.tolerance;
    if (!(e.worst > 1.0))
        return;
    // The planes' error where the drift outruns the volatility falls with
    // the cell or more slowly (each plane's kink and the reading across
    // planes resolve with it), and the estimate from two such grids falls
    // more slowly still: the cell at the worst level shrinks by the square
    // of the error's excess and a tenth more.
    const double shrink = (1.1 * e.worst) * (1.1 * e.worst);
    const int64_t nodeLimit = option.maxBuiltNodes;
    const int32_t steps = stepsMeetingTolerance(
        e.level, shrink, option.assetSteps, option.assetNodes, [&](int32_t finerSteps) {
            const std::unique_ptr<DornTechAsianOption> finer =
                option.withSteps(finerSteps, option.timeSteps);
            finer->maxBuiltNodes = nodeLimit;
            if (!finer->withinProgramLimits())
                return std::vector<double>();
            return finer->assetNodes;
        });
    m.adviceAssetSteps = steps;
    outcome.refusal = measuredDriftErrorText(e, steps);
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
                            int32_t* lastIndexOut)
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
    if (option.driftInQuestion()) {
        checkMeasuredError(option, base, n, outcome);
        if (!outcome.refusal.empty())
            return outcome;
    }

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
