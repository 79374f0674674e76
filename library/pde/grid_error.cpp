#include "pde/grid_error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "pde/solution_at.h"

namespace tarvic {

namespace {

// The levels whose cells are compared: the strike, the barriers, the spot.
template <typename Visit>
void forEachLevel(const JudgedLevels& l, bool withSpot, Visit&& visit)
{
    if (l.strike > 0.0)
        visit(l.strike);
    for (int32_t k = 0; k < l.barrierCount; ++k)
        visit(l.barriers[k]);
    if (withSpot && l.spot > 0.0)
        visit(l.spot);
}

bool inside(const std::vector<double>& grid, double S)
{
    return grid.size() >= 2 && S >= grid.front() && S <= grid.back();
}

// The value of a curve at S: its node's where S is one of its nodes (to
// rounding: grids on multiples of the steps share nodes), else the
// program's cubic read. A read between nodes carries the interpolation's
// error besides the grid's, which in a steep layer is the larger.
double curveAt(const Curve& c, double S)
{
    const int32_t count = static_cast<int32_t>(std::min(c.grid.size(), c.value.size()));
    if (count < 2)
        return count == 1 ? c.value[0] : 0.0;
    const double* x = c.grid.data();
    const double* hi = std::lower_bound(x, x + count, S);
    const double near = 1e-9 * std::max(1.0, std::fabs(S));
    if (hi != x + count && *hi - S <= near)
        return c.value[static_cast<std::size_t>(hi - x)];
    if (hi != x && S - *(hi - 1) <= near)
        return c.value[static_cast<std::size_t>(hi - x - 1)];
    return cubicSolutionAt(x, c.value.data(), count, S);
}

// The value of the half-time curve at node i of the reported grid: the
// node's own where the grids agree there.
double halfTimeAt(const GridSolves& s, int32_t i)
{
    const std::size_t k = static_cast<std::size_t>(i);
    if (k < s.halfTime.grid.size() && s.halfTime.grid[k] == s.grid[i])
        return s.halfTime.value[k];
    return curveAt(s.halfTime, s.grid[i]);
}

double tolerance(const GridSubject& subject, double value)
{
    return kValueErrorFraction * subject.scale + kValueErrorShare * std::fabs(value);
}

// The value of the reported solve at a judged point: node i, or (i < 0)
// the read at S.
double reportedAt(const GridSolves& s, int32_t i, double S)
{
    return i >= 0 ? s.value[i] : cubicSolutionAt(s.grid, s.value, s.count, S);
}

// Calls visit(i, S, V, assetDifference, timeDifference) at every judged
// point: the nodes (i) but the end nodes, inside [low, high], and the reads
// (i = -1) at the strike and the spot and at the middles of the three cells
// about each, inside the interior of the grid; differences 0 where a solve
// does not cover the point.
template <typename Visit>
void forEachJudgedPoint(const GridSubject& subject, const GridSolves& s, Visit&& visit)
{
    if (s.count < 3)
        return;
    const bool coarse = s.coarse.solved();
    const bool halfTime = s.halfTime.solved();
    const auto judge = [&](int32_t i, double S) {
        const double V = reportedAt(s, i, S);
        const double asset =
            coarse && inside(s.coarse.grid, S) ? std::fabs(V - curveAt(s.coarse, S)) : 0.0;
        double time = 0.0;
        if (halfTime && inside(s.halfTime.grid, S))
            time = std::fabs(V - (i >= 0 ? halfTimeAt(s, i) : curveAt(s.halfTime, S)));
        visit(i, S, V, asset, time);
    };
    for (int32_t i = 1; i + 1 < s.count; ++i) {
        const double S = s.grid[i];
        if (S < subject.low || S > subject.high)
            continue;
        judge(i, S);
    }
    const double first = s.grid[1];
    const double last = s.grid[s.count - 2];
    for (double level : {subject.levels.strike, subject.levels.spot}) {
        if (!(level > first && level < last))
            continue;
        const double* hi = std::upper_bound(s.grid + 1, s.grid + s.count - 1, level);
        const int32_t j = static_cast<int32_t>(hi - s.grid);  // grid[j-1] <= level < grid[j]
        if (s.grid[j - 1] != level)
            judge(-1, level);
        for (int32_t c = j - 2; c <= j; ++c)
            if (c >= 1 && c + 1 < s.count - 1)
                judge(-1, 0.5 * (s.grid[c] + s.grid[c + 1]));
    }
}

double timeDivisor(const GridSubject& subject, const GridSolves& s)
{
    const double r = std::pow(2.0, subject.timeOrder);
    return s.halfTimeFiner ? 1.0 - 1.0 / r : r - 1.0;
}

// |V - V_c| divided by this is the asset part of the error of V: rho^p - 1
// for a coarser V_c, 1 - rho^-p for a finer one.
double assetErrorDivisor(const GridSolves& s, double p)
{
    if (!s.coarse.solved())
        return 1.0;
    const double r = std::pow(s.ratio, p);
    return s.finer ? 1.0 - 1.0 / r : r - 1.0;
}

// The order q in [1, 2] at which shown(q), falling in q, equals observed:
// 1 at or above shown(1), 2 at or below shown(2).
template <typename Shown>
double orderWhereShown(double observed, Shown&& shown)
{
    if (!(observed < shown(1.0)))
        return 1.0;
    if (observed <= shown(2.0))
        return 2.0;
    double lo = 1.0, hi = 2.0;
    for (int k = 0; k < 40; ++k) {
        const double mid = 0.5 * (lo + hi);
        (shown(mid) > observed ? lo : hi) = mid;
    }
    return lo;
}

// "." as the decimal point whatever the locale.
std::string number(double x)
{
    char digits[64];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, x, std::chars_format::general, 4).ptr;
    return std::string(digits, end);
}

}  // namespace

double cellAt(const double* grid, int32_t count, double S)
{
    if (count < 2)
        return 0.0;
    if (!(S > grid[0]))
        return grid[1] - grid[0];
    if (!(S < grid[count - 1]))
        return grid[count - 1] - grid[count - 2];
    const double* hi = std::upper_bound(grid + 1, grid + count - 1, S);
    double cell = *hi - *(hi - 1);
    // On a node: the wider of its two cells.
    if (*(hi - 1) == S && hi - 1 > grid)
        cell = std::max(cell, *(hi - 1) - *(hi - 2));
    return cell;
}

bool pecletAbove(const GridSubject& subject, const std::vector<double>& grid, double limit,
                 double low, double high)
{
    const double s2 = subject.volatility * subject.volatility;
    const double mu = subject.drift;
    if (grid.size() < 3 || mu == 0.0)
        return false;
    const std::size_t N = grid.size() - 1;
    for (std::size_t i = 1; i < N; ++i) {
        if (!(grid[i + 1] > low && grid[i - 1] < high))
            continue;
        const double h = mu > 0.0 ? grid[i] - grid[i - 1] : grid[i + 1] - grid[i];
        if (std::fabs(mu) * h > limit * s2 * grid[i])
            return true;
    }
    return false;
}

bool spreadResolved(const GridSubject& subject, const std::vector<double>& grid)
{
    const JudgedLevels& l = subject.levels;
    const double spreadTime =
        l.datesApart > 0.0 ? std::min(l.datesApart, subject.spreadTime) : subject.spreadTime;
    const double spread = subject.volatility * std::sqrt(spreadTime);
    bool resolved = true;
    forEachLevel(l, false, [&](double level) {
        if (inside(grid, level) && cellAt(grid, level) * kCellsPerStdDev > spread * level)
            resolved = false;
    });
    return resolved;
}

int32_t gridQuestion(const GridSubject& subject, const std::vector<double>& grid)
{
    if (grid.size() < 3)
        return 0;
    int32_t question = 0;
    if (subject.driftOutruns ||
        pecletAbove(subject, grid, kPecletInQuestion, subject.low, subject.high))
        question |= kDriftOutrunsVolatility;
    const JudgedLevels& l = subject.levels;
    const double spread = subject.volatility * std::sqrt(subject.spreadTime);
    // Between dates the spread is the one over the time between them, and
    // the kinks it smooths come back at every date.
    const double datesSpread =
        l.datesApart > 0.0 ? subject.volatility * std::sqrt(l.datesApart) : 0.0;
    forEachLevel(l, false, [&](double level) {
        if (!inside(grid, level))
            return;
        const double cell = cellAt(grid, level);
        if (cell * kCellsPerStdDev > spread * level)
            question |= kCellsWideForSpread;
        if (datesSpread > 0.0 && cell * kCellsPerStdDevBetweenDates > datesSpread * level)
            question |= kCellsWideBetweenDates;
    });
    // The drift's layer at the barrier it runs towards.
    const double mu = subject.drift;
    const double towards = mu > 0.0 ? l.lowerBarrier : mu < 0.0 ? l.upperBarrier : 0.0;
    if (towards > 0.0 && inside(grid, towards)) {
        const double layer = subject.volatility * subject.volatility * towards / std::fabs(mu);
        if (cellAt(grid, towards) > kBarrierLayerShare * layer)
            question |= kDriftLayerAtBarrier;
    }
    if (l.strike > 0.0 && inside(grid, l.strike)) {
        const double cell = cellAt(grid, l.strike);
        for (int32_t k = 0; k < l.barrierCount; ++k)
            if (std::fabs(l.barriers[k] - l.strike) < kBarrierCells * cell)
                question |= kBarrierNearStrike;
    }
    return question;
}

double cellRatio(const GridSubject& subject, const std::vector<double>& fine,
                 const std::vector<double>& coarse)
{
    double ratio = 0.0;
    bool any = false;
    forEachLevel(subject.levels, true, [&](double level) {
        if (!inside(fine, level) || !inside(coarse, level))
            return;
        const double r = cellAt(coarse, level) / cellAt(fine, level);
        ratio = any ? std::min(ratio, r) : r;
        any = true;
    });
    return any && std::isfinite(ratio) ? ratio : 0.0;
}

CoarserGrid coarserGrid(const GridSubject& subject, const std::vector<double>& grid,
                        int32_t assetSteps, const GridOnSteps& gridOnSteps)
{
    std::vector<double> coarse;
    int32_t tried = 0;
    for (double divisor : kCoarserDivisors) {
        const int32_t steps = std::max(kMinCoarserSteps,
                                       static_cast<int32_t>(std::lround(assetSteps / divisor)));
        if (steps >= assetSteps || steps == tried)
            continue;
        tried = steps;
        if (!gridOnSteps(steps, coarse))
            continue;
        const double ratio = cellRatio(subject, grid, coarse);
        if (ratio >= kMinCellRatio)
            return {steps, ratio};
    }
    return {};
}

CoarserGrid finerGrid(const GridSubject& subject, const std::vector<double>& grid,
                      int32_t assetSteps, const GridOnSteps& gridOnSteps, double leastFactor)
{
    std::vector<double> finer;
    for (double factor : kFinerFactors) {
        if (factor < leastFactor)
            continue;
        const double steps = std::ceil(assetSteps * factor);
        if (steps > kMaxSuggestedAssetSteps || !gridOnSteps(static_cast<int32_t>(steps), finer))
            return {};
        const double ratio = cellRatio(subject, finer, grid);
        if (ratio >= kMinCellRatio)
            return {static_cast<int32_t>(steps), ratio, true};
    }
    return {};
}

bool sameValues(const Curve& other, const double* value, int32_t count)
{
    if (!other.solved() || other.value.size() < static_cast<std::size_t>(count))
        return false;
    return std::equal(value, value + count, other.value.begin());
}

CoarserGrid measuringGrid(const GridSubject& subject, const std::vector<double>& grid,
                          int32_t assetSteps, const GridOnSteps& gridOnSteps, double finerFactor)
{
    const CoarserGrid coarser = coarserGrid(subject, grid, assetSteps, gridOnSteps);
    if (coarser.steps == 0)
        return finerGrid(subject, grid, assetSteps, gridOnSteps);
    std::vector<double> coarse;
    if (gridOnSteps(coarser.steps, coarse) && spreadResolved(subject, coarse))
        return coarser;
    const CoarserGrid finer = finerGrid(subject, grid, assetSteps, gridOnSteps, finerFactor);
    if (finer.steps > 0)
        return finer;
    gridOnSteps(coarser.steps, coarse);
    return coarser;
}

int32_t halfTimeSteps(int32_t timeSteps)
{
    const int32_t half = std::max(2, timeSteps / 2);
    return half < timeSteps ? half : 0;
}

GridErrorMeasure estimateGridError(const GridSubject& subject, const GridSolves& s, double p)
{
    GridErrorMeasure m;
    m.measured = s.coarse.solved() || s.halfTime.solved();
    if (!m.measured)
        return m;
    const double assetDivisor = assetErrorDivisor(s, p);
    const double timeDiv = timeDivisor(subject, s);
    forEachJudgedPoint(subject, s, [&](int32_t, double S, double V, double asset, double time) {
        const double a = asset / assetDivisor;
        const double t = time / timeDiv;
        const double tol = tolerance(subject, V);
        const double worst = (a + t) / tol;
        if (worst > m.worst) {
            m.worst = worst;
            m.level = S;
            m.error = a + t;
            m.tolerance = tol;
            m.assetError = a;
            m.timeError = t;
        }
    });
    return m;
}

bool orderDecides(const GridSubject& subject, const GridSolves& solves)
{
    if (!solves.coarse.solved() || solves.finer)
        return false;
    return estimateGridError(subject, solves, 2.0).worst <= 1.0 &&
           estimateGridError(subject, solves, 1.0).worst > 1.0;
}

double observedOrder(const GridSubject& subject, const GridSolves& s)
{
    if (!s.coarse.solved() || s.finer || !s.coarser.solved() || !(s.coarserRatio > 1.0))
        return 1.0;
    // The largest differences over the judged nodes, and their signs at
    // the node where the first is largest.
    double d12 = 0.0;
    double d23 = 0.0;
    double s12 = 0.0;
    double s23 = 0.0;
    forEachJudgedPoint(subject, s, [&](int32_t, double S, double V, double, double) {
        if (!inside(s.coarse.grid, S) || !inside(s.coarser.grid, S))
            return;
        const double v2 = curveAt(s.coarse, S);
        const double a = V - v2;
        const double b = v2 - curveAt(s.coarser, S);
        if (std::fabs(a) > d12) {
            d12 = std::fabs(a);
            s12 = a;
            s23 = b;
        }
        d23 = std::max(d23, std::fabs(b));
    });
    if (!(d12 > 0.0) || s12 * s23 <= 0.0)
        return 1.0;
    // E(h) = C h^p: (V2 - V3) / (V1 - V2) = r1^p (r2^p - 1) / (r1^p - 1).
    const double r1 = s.ratio;
    const double r2 = s.coarserRatio;
    const auto shown = [&](double p) {
        const double a = std::pow(r1, p);
        return a * (std::pow(r2, p) - 1.0) / (a - 1.0);
    };
    const double observed = d23 / d12;
    if (!(observed > shown(1.0)))
        return 1.0;
    if (observed >= shown(2.0))
        return 2.0;
    double lo = 1.0;
    double hi = 2.0;
    for (int k = 0; k < 40; ++k) {
        const double mid = 0.5 * (lo + hi);
        (shown(mid) < observed ? lo : hi) = mid;
    }
    return lo;
}

double assetOrder(const GridSubject& subject, const GridSolves& solves)
{
    if (solves.coarser.solved())
        return observedOrder(subject, solves);
    // A finer grid that does not resolve the spread either is short of the
    // range where the error falls with the square of the cells.
    if (solves.finer && !spreadResolved(subject, solves.coarse.grid))
        return 1.0;
    if (subject.driftDecides)
        return 1.0;
    return 2.0;
}

double recheckOnFinerGrid(const GridSubject& subject, const std::vector<double>& grid,
                          GridSolves& solves, double p,
                          const GridOnSteps& gridOnSteps, const CurveOnSteps& curveOnSteps,
                          GridErrorMeasure& m, double leastFactor)
{
    if (!(m.worst > 1.0) || solves.finer || !solves.coarse.solved())
        return p;
    const CoarserGrid finer =
        finerGrid(subject, grid, solves.assetSteps, gridOnSteps, leastFactor);
    Curve curve;
    if (finer.steps == 0 || !curveOnSteps(finer.steps, curve) || !curve.solved())
        return p;
    // The order the three solves show where the finer one's estimate
    // decides: (V - V_f) / (V_c - V) = (1 - r2^-p) / (r1^p - 1), r1 the
    // coarser grid's ratio, r2 the finer one's; 1 where the differences
    // change sign or do not fall. Observed where the drift outruns the
    // volatility too: its first order holds where it decides the value,
    // which the solves show, not at every point of a band it touches.
    double order = 1.0;
    {
        // At the point where the finer solve's estimate decides: the
        // largest |V - V_f| against the tolerance there.
        double dc = 0.0, df = 0.0, sc = 0.0, sf = 0.0, most = -1.0;
        forEachJudgedPoint(subject, solves, [&](int32_t, double S, double V, double, double) {
            if (!inside(solves.coarse.grid, S) || !inside(curve.grid, S))
                return;
            const double a = curveAt(solves.coarse, S) - V;
            const double b = V - curveAt(curve, S);
            const double share = std::fabs(b) / tolerance(subject, V);
            if (share > most) {
                most = share;
                dc = std::fabs(a);
                df = std::fabs(b);
                sc = a;
                sf = b;
            }
        });
        const double r1 = solves.ratio;
        const double r2 = finer.ratio;
        const auto shown = [&](double q) { return (1.0 - std::pow(r2, -q)) / (std::pow(r1, q) - 1.0); };
        const double observed = dc > 0.0 ? df / dc : 0.0;
        if (!(dc > 0.0) || sc * sf <= 0.0) {
            // The coarser solve errs on the other side (its cells straddle
            // a barrier or the layer otherwise, its read between nodes):
            // it shows no order. The finer solve shares the reported
            // grid's nodes, and there the error falls with the square of
            // the cells unless the drift decides.
            order = subject.driftDecides ? 1.0 : 2.0;
        } else {
            order = orderWhereShown(observed, shown);
        }
    }
    solves.coarse = std::move(curve);
    solves.ratio = finer.ratio;
    solves.finer = true;
    solves.coarser = Curve();
    solves.coarserRatio = 0.0;
    m = estimateGridError(subject, solves, order);
    // Advice asks for the steps of the first order where the drift
    // decides: the cells it names must resolve the drift's layer, not only
    // the error seen on these grids.
    return subject.driftDecides ? 1.0 : order;
}

double confirmOnFinestGrid(const GridSubject& subject, const std::vector<double>& grid,
                           GridSolves& solves, double p, const GridOnSteps& gridOnSteps,
                           const CurveOnSteps& curveOnSteps, GridErrorMeasure& m)
{
    if (!(m.worst > 1.0) || m.worst > kConfirmBand || !solves.finer || !solves.coarse.solved() ||
        !(m.timeError <= kConfirmTimeShare * m.tolerance))
        return p;
    const double steps = std::ceil(solves.assetSteps * kConfirmFactor);
    std::vector<double> finestGrid;
    if (steps > kMaxSuggestedAssetSteps ||
        !gridOnSteps(static_cast<int32_t>(steps), finestGrid))
        return p;
    const double r1 = solves.ratio;
    const double r2 = cellRatio(subject, finestGrid, grid);
    Curve finest;
    if (!(r2 >= 1.5 * r1) || !curveOnSteps(static_cast<int32_t>(steps), finest) ||
        !finest.solved())
        return p;
    // At the point where the finest solve's estimate decides: V - V_f and
    // V_f - V_ff, V_f on cells 1/r1 and V_ff on 1/r2 of the reported ones.
    // E(h) = C h^q: (V_f - V_ff) / (V - V_f) = (r1^-q - r2^-q) / (1 - r1^-q).
    double d1 = 0.0, d2 = 0.0, most = -1.0;
    forEachJudgedPoint(subject, solves, [&](int32_t, double S, double V, double, double) {
        if (!inside(solves.coarse.grid, S) || !inside(finest.grid, S))
            return;
        const double vf = curveAt(solves.coarse, S);
        const double vff = curveAt(finest, S);
        const double share = std::fabs(V - vff) / tolerance(subject, V);
        if (share > most) {
            most = share;
            d1 = V - vf;
            d2 = vf - vff;
        }
    });
    const auto shown = [&](double q) {
        return (std::pow(r1, -q) - std::pow(r2, -q)) / (1.0 - std::pow(r1, -q));
    };
    if (!(std::fabs(d1) > 0.0) || std::fabs(d2) > shown(1.0) * std::fabs(d1))
        return p;
    // Differences of opposite sign show no order. Where the error falls
    // at least as of the first order from V_f to V_ff, V_ff errs by at
    // most |V_f - V_ff|, and V by at most |V - V_ff| + |V_f - V_ff| =
    // |d1|: the divisor 1 - |d2 / d1|, the order log|d1 / d2| / log r2
    // (within [1, 2]).
    const double order =
        d1 * d2 < 0.0
            ? std::clamp(std::log(std::fabs(d1 / d2)) / std::log(r2), 1.0, 2.0)
            : orderWhereShown(std::fabs(d2 / d1), shown);
    solves.coarse = std::move(finest);
    solves.ratio = r2;
    m = estimateGridError(subject, solves, order);
    return subject.driftDecides ? 1.0 : order;
}

int32_t stepsShrinkingCells(const GridSubject& subject, const std::vector<double>& grid,
                            int32_t assetSteps, double shrink, const GridOnSteps& gridOnSteps)
{
    std::vector<double> finer;
    double steps = std::ceil(assetSteps * shrink);
    for (; steps <= kMaxSuggestedAssetSteps; steps = std::ceil(steps * 1.05)) {
        if (!gridOnSteps(static_cast<int32_t>(steps), finer))
            return 0;
        bool narrow = true;
        forEachLevel(subject.levels, true, [&](double level) {
            if (inside(grid, level) && inside(finer, level) &&
                cellAt(finer, level) * shrink > cellAt(grid, level) * (1.0 + 1e-9))
                narrow = false;
        });
        if (narrow)
            return static_cast<int32_t>(steps);
    }
    return 0;
}

namespace {

// The factors by which the asset cells and the time steps must shrink for
// an estimate of asset part a and time part t to meet tol: the part that
// dominates takes what the other leaves, both half the tolerance where
// both are large.
struct Shrink {
    double asset = 1.0;
    double time = 1.0;
};

Shrink shrinkFor(double a, double t, double tol, double p, int32_t q)
{
    Shrink s;
    if (!(a + t > tol))
        return s;
    if (t < 0.5 * tol) {
        s.asset = std::pow(a / (tol - t), 1.0 / p);
    } else if (a < 0.5 * tol) {
        s.time = std::pow(t / (tol - a), 1.0 / q);
    } else {
        s.asset = std::pow(a / (0.5 * tol), 1.0 / p);
        s.time = std::pow(t / (0.5 * tol), 1.0 / q);
    }
    return s;
}

// A margin on each factor: the estimate is itself an estimate.
constexpr double kAdviceMargin = 1.1;
// The share of the tolerance the estimate of a call on the advised steps
// may take: the estimate is itself off by a part of the error.
constexpr double kAdviceHeadroom = 0.8;
// The least factor advice is raised by where the contract built with it
// still refuses (more where its own estimate asks for more, taken as of
// the first order).
constexpr double kAdviceRaise = 1.25;

}  // namespace

StepsAdvice firstAdvice(const GridSubject& subject, const GridSolves& s, double p,
                        const GridOnSteps& gridOnSteps)
{
    const double assetDivisor = assetErrorDivisor(s, p);
    const double timeDiv = timeDivisor(subject, s);
    Shrink most;
    forEachJudgedPoint(subject, s, [&](int32_t, double, double V, double asset, double time) {
        const Shrink node = shrinkFor(asset / assetDivisor, time / timeDiv,
                                      tolerance(subject, V), p, subject.timeOrder);
        most.asset = std::max(most.asset, node.asset);
        most.time = std::max(most.time, node.time);
    });
    StepsAdvice advice;
    if (most.asset > 1.0) {
        std::vector<double> grid(s.grid, s.grid + s.count);
        advice.assetSteps =
            stepsShrinkingCells(subject, grid, s.assetSteps, most.asset * kAdviceMargin, gridOnSteps);
        if (advice.assetSteps == 0)
            advice.assetSteps = -1;
    }
    if (most.time > 1.0) {
        const double steps = std::ceil(s.timeSteps * most.time * kAdviceMargin);
        advice.timeSteps = steps <= kMaxSuggestedTimeSteps ? static_cast<int32_t>(steps) : -1;
    }
    return advice;
}

StepsAdvice checkedAdvice(const GridSubject& subject, const GridSolves& s, double p,
                          const GridOnSteps& gridOnSteps, const PricesOnSteps& pricesOnSteps)
{
    StepsAdvice advice = firstAdvice(subject, s, p, gridOnSteps);
    const StepsAdvice none;
    for (int32_t attempt = 0; attempt <= kAdviceRetries; ++attempt) {
        if (advice.assetSteps < 0 || advice.timeSteps < 0 ||
            (advice.assetSteps == 0 && advice.timeSteps == 0))
            return none;
        const int32_t assetSteps = advice.assetSteps > 0 ? advice.assetSteps : s.assetSteps;
        const int32_t timeSteps = advice.timeSteps > 0 ? advice.timeSteps : s.timeSteps;
        const StepsVerdict verdict = pricesOnSteps(assetSteps, timeSteps);
        // Priced, and where measured with room for the estimate's own error.
        if (verdict.priced &&
            (!verdict.measure.measured || verdict.measure.worst <= kAdviceHeadroom))
            return advice;
        if (verdict.beyondLimits || !verdict.measure.measured)
            return none;
        // Raise the part the check still finds short.
        const GridErrorMeasure& m = verdict.measure;
        const Shrink more =
            shrinkFor(m.assetError, m.timeError, kAdviceHeadroom * m.tolerance, 1.0, 1);
        if (more.asset > 1.0) {
            const double raised = std::ceil(assetSteps * std::max(kAdviceRaise, more.asset * kAdviceMargin));
            advice.assetSteps = raised <= kMaxSuggestedAssetSteps ? static_cast<int32_t>(raised) : -1;
        }
        if (more.time > 1.0) {
            const double raised = std::ceil(timeSteps * std::max(kAdviceRaise, more.time * kAdviceMargin));
            advice.timeSteps = raised <= kMaxSuggestedTimeSteps ? static_cast<int32_t>(raised) : -1;
        }
    }
    return none;
}

std::string gridErrorText(int32_t question, const GridErrorMeasure& m)
{
    std::string text;
    if (question & kDriftOutrunsVolatility)
        text = "The drift r - q outruns the volatility on this grid (|r - q| dS / (sigma^2 S) "
               "near or above 1 where the value lies).";
    else if (question & kDriftLayerAtBarrier)
        text = "The drift r - q runs towards a barrier faster than the volatility spreads the "
               "value there: the grid's cells are wide against the layer in which the value "
               "falls to the barrier's.";
    else if (question & kCellsWideForSpread)
        text = "The grid's cells are wide against the spread of the asset by expiry (fewer than "
               "two cells per standard deviation at the strike or a barrier).";
    else if (question & kCellsWideBetweenDates)
        text = "The grid's cells are wide against the spread of the asset between the "
               "monitoring or exercise dates (fewer than four cells per standard deviation at "
               "the strike or a barrier).";
    else if (question & kBarrierNearStrike)
        text = "A barrier lies within three cells of the strike.";
    else
        text = "The grid does not resolve this contract.";
    text += " Solves on fewer asset and time steps put the error of the value near S = " +
            number(m.level) + " at " + number(m.error) + " (asset grid " + number(m.assetError) +
            ", time steps " + number(m.timeError) + "), beyond the " + number(m.tolerance) +
            " the finite differences are held to there. ";
    if (m.adviceAssetSteps > 0 && m.adviceTimeSteps > 0)
        text += "Raise assetSteps to at least " + std::to_string(m.adviceAssetSteps) +
                " and timeSteps to at least " + std::to_string(m.adviceTimeSteps) +
                ", or raise the volatility.";
    else if (m.adviceAssetSteps > 0)
        text += "Raise assetSteps to at least " + std::to_string(m.adviceAssetSteps) +
                ", or raise the volatility.";
    else if (m.adviceTimeSteps > 0)
        text += "Raise timeSteps to at least " + std::to_string(m.adviceTimeSteps) + ".";
    else
        text += "No grid within the program's limits resolves it: raise the volatility or the "
                "expiry, or bring intRate and divYield closer together.";
    return text;
}

}  // namespace tarvic
