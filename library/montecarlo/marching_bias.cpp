#include "montecarlo/marching_bias.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "montecarlo/european_path.h"
#include "montecarlo/inverse_normal_cdf.h"
#include "montecarlo/marching_floor.h"

namespace tarvic {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kNormalReach = 10.0;  // normals beyond carry less than 1e-22
constexpr double kLeastFactor = 1e-7;  // smaller factors are left out
constexpr double kPanelWidth = 0.5;    // in z
constexpr double kLargestLogStep = 0.25;
constexpr double kMostReach = 64.0;
// Nodes times values of u of one bias: about 10 ms. Beyond it (ln S_N far
// from the strike against its spread, as at a volatility of 10 over ten
// years) the bias is left unknown.
constexpr double kMostWork = 1e7;   // of the u integral

double normalDensity(double x) { return 0.3989422804014327 * std::exp(-0.5 * x * x); }
double normalCdf(double x) { return 0.5 * std::erfc(-x * 0.7071067811865476); }

// Eight-point Gauss-Legendre rule on [-1, 1].
constexpr double kGaussNode[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
constexpr double kGaussWeight[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};

// The ln-moments of the lognormal after the whole expiry:
// ln(S_T / S_0) = a + b W, W standard normal.
struct Lognormal {
    double a, b, forward;
};

Lognormal lognormalOf(const VanillaTerms& t)
{
    const double mu = t.intRate - t.divYield;
    return {(mu - 0.5 * t.volatility * t.volatility) * t.expiry, t.volatility * std::sqrt(t.expiry),
            t.spot * std::exp(mu * t.expiry)};
}

// The nodes of M(s) = E[f^s; f > 0] = sum weight_i f_i^s over one step.
class StepTransform {
public:
    // Lays out the panels for the factor of one step (c = 1 + mu dt, h = sigma sqrt(dt)),
    // fine enough in ln f for f^(i u) up to |u| = reach.
    void layOut(int32_t marching, double c, double h, double reach)
    {
        logF_.clear();
        weight_.clear();
        logStep_ = std::min(kLargestLogStep, 3.0 / reach);
        if (marching == kEulerMarching) {
            const auto f = [=](double z) { return c + h * z; };
            const auto zOf = [=](double v) { return (v - c) / h; };
            const double from = std::max(-kNormalReach, zOf(kLeastFactor));
            if (from < kNormalReach)
                addBranch(f, zOf, from, kNormalReach);
            return;
        }
        // Milstein: f = fMin + w^2 / 2, w = 1 + h z; two branches about w = 0.
        const double fMin = c - 0.5 * (1.0 + h * h);
        const double w0 = fMin < kLeastFactor ? std::sqrt(2.0 * (kLeastFactor - fMin)) : 0.0;
        const auto f = [=](double z) {
            const double w = 1.0 + h * z;
            return fMin + 0.5 * w * w;
        };
        const auto zRight = [=](double v) { return (std::sqrt(2.0 * (v - fMin)) - 1.0) / h; };
        const auto zLeft = [=](double v) { return (-std::sqrt(2.0 * (v - fMin)) - 1.0) / h; };
        const double right = std::max(-kNormalReach, (w0 - 1.0) / h);
        if (right < kNormalReach)
            addBranch(f, zRight, right, kNormalReach);
        const double left = std::min(kNormalReach, (-w0 - 1.0) / h);
        if (left > -kNormalReach)
            addBranch(f, zLeft, left, -kNormalReach);
    }

    size_t size() const { return logF_.size(); }

    // M(1) = E[f+], the step's mean with the floor.
    double positiveMean() const
    {
        double sum = 0.0;
        for (size_t i = 0; i < weight_.size(); ++i)
            sum += weight_[i] * std::exp(0.5 * logF_[i]);
        return sum;
    }

    // M(1/2 + i u) at one u, directly.
    std::complex<double> at(double u) const
    {
        double sumRe = 0.0, sumIm = 0.0;
        for (size_t i = 0; i < weight_.size(); ++i) {
            sumRe += weight_[i] * std::cos(u * logF_[i]);
            sumIm += weight_[i] * std::sin(u * logF_[i]);
        }
        return {sumRe, sumIm};
    }

    // Starts the sweep over u = 0, du, 2 du, ...: next() returns M(1/2 + i u).
    void startSweep(double du)
    {
        const size_t n = logF_.size();
        re_.assign(weight_.begin(), weight_.end());
        im_.assign(n, 0.0);
        turnRe_.resize(n);
        turnIm_.resize(n);
        for (size_t i = 0; i < n; ++i) {
            turnRe_[i] = std::cos(du * logF_[i]);
            turnIm_[i] = std::sin(du * logF_[i]);
        }
    }

    std::complex<double> next()
    {
        double sumRe = 0.0, sumIm = 0.0;
        const size_t n = re_.size();
        for (size_t i = 0; i < n; ++i) {
            sumRe += re_[i];
            sumIm += im_[i];
            const double r = re_[i] * turnRe_[i] - im_[i] * turnIm_[i];
            im_[i] = re_[i] * turnIm_[i] + im_[i] * turnRe_[i];
            re_[i] = r;
        }
        return {sumRe, sumIm};
    }

private:
    // Panels from zFrom (the small end of f) to zTo along a branch on which
    // f is monotone: each spans at most kPanelWidth in z and logStep_ in ln f.
    template <class F, class ZOf>
    void addBranch(F f, ZOf zOf, double zFrom, double zTo)
    {
        const double direction = zTo > zFrom ? 1.0 : -1.0;
        const double growth = std::exp(logStep_);
        double z = zFrom;
        while (direction * (zTo - z) > 0.0) {
            const double step =
                std::min({kPanelWidth, std::abs(zOf(f(z) * growth) - z), direction * (zTo - z)});
            const double zNext = z + direction * step;
            const double mid = 0.5 * (z + zNext), half = 0.5 * step;
            for (int k = 0; k < 4; ++k)
                for (double side : {-1.0, 1.0}) {
                    const double x = mid + side * half * kGaussNode[k];
                    const double v = f(x);
                    if (!(v > 0.0))
                        continue;
                    logF_.push_back(std::log(v));
                    weight_.push_back(kGaussWeight[k] * half * normalDensity(x) * std::sqrt(v));
                }
            z = zNext;
        }
    }

    double logStep_ = kLargestLogStep;
    // weight_ carries f^(1/2): M(1/2 + i u) = sum weight_i e^(i u ln f_i).
    std::vector<double> logF_, weight_;
    std::vector<double> re_, im_, turnRe_, turnIm_;
};

}  // namespace

MarchingBias marchingBias(int32_t marching, const VanillaTerms& t, int32_t steps)
{
    if (marching != kEulerMarching && marching != kMilsteinMarching)
        return {};
    const Lognormal x = lognormalOf(t);
    const double mu = t.intRate - t.divYield;
    const double dt = t.expiry / steps;
    const double k = std::log(t.strike / t.spot);
    const double n = steps;

    // The u integral: its spacing keeps the periodic images of the value
    // (which falls as e^(-|x - k| / 2) beyond the bulk of ln S_N) below
    // e^(-30); its reach takes the lognormal's transform below e^(-40), and
    // is doubled (up to kMostReach) until the chain's is negligible too: on
    // few steps with a large h the law of ln f has a long smooth left tail,
    // and its transform falls only exponentially in u.
    const double du = 2.0 * kPi / (60.0 + std::abs(k - x.a) + 12.0 * x.b + 12.0);
    const double least = 1e-11 * std::exp(0.5 * x.a + 0.125 * x.b * x.b);
    const double c = 1.0 + mu * dt, h = t.volatility * std::sqrt(dt);
    double reach = 1.5 * std::sqrt(80.0) / x.b;
    StepTransform step;
    for (;;) {
        step.layOut(marching, c, h, reach);
        if (reach >= kMostReach || n * std::log(std::abs(step.at(reach))) < std::log(least))
            break;
        reach = std::min(2.0 * reach, kMostReach);
    }
    const int64_t count = static_cast<int64_t>(std::ceil(reach / du));
    if (static_cast<double>(count) * static_cast<double>(step.size()) > kMostWork)
        return {std::numeric_limits<double>::quiet_NaN(), HUGE_VAL};
    step.startSweep(du);

    // Re[e^(-i u k) (M(1/2 + i u)^N - lognormal's)] / (u^2 + 1/4), the
    // trapezoidal rule over [0, reach], ended once both transforms are
    // negligible. Where it reaches the end the chain's transform falls at
    // least as fast as u^(-N/2) beyond it (the slowest: Milstein's factor
    // with its minimum above 0, an inverse square-root peak in the law of
    // ln f), which bounds the part left out by |M^N| / (u (1 + N / 2)).
    double sum = 0.0;
    double leftOut = 0.0;
    for (int64_t j = 0; j <= count; ++j) {
        const double u = j * du;
        const std::complex<double> s(0.5, u);
        const std::complex<double> m = step.next();
        const std::complex<double> chain = std::exp(n * std::log(m));
        const std::complex<double> lognormal = std::exp(s * x.a + 0.5 * s * s * x.b * x.b);
        const std::complex<double> turn(std::cos(u * k), -std::sin(u * k));
        const double term = std::real(turn * (chain - lognormal)) / (u * u + 0.25);
        sum += j == 0 ? 0.5 * term : term;
        if (j > 8 && std::abs(chain) < least && std::abs(lognormal) < least)
            break;
        if (j == count)
            leftOut = std::abs(chain) / (u * (1.0 + 0.5 * n));
    }
    const double scale = std::sqrt(t.spot * t.strike) / kPi;
    const double cappedDifference = scale * du * sum;
    const double discount = std::exp(-t.intRate * t.expiry);
    MarchingBias bias;
    bias.leftOut = discount * scale * leftOut;
    if (!t.isCall) {
        bias.value = -discount * cappedDifference;
        return bias;
    }
    const double chainForward = t.spot * std::exp(n * std::log(step.positiveMean()));
    bias.value = discount * ((chainForward - x.forward) - cappedDifference);
    return bias;
}

namespace {

// ln Phi(x), also far into the lower tail (where Phi underflows).
double logNormalCdf(double x)
{
    if (x > -30.0)
        return std::log(normalCdf(x));
    const double r = 1.0 / (x * x);
    return -0.5 * x * x - std::log(-x) - 0.9189385332046728 + std::log1p(-r + 3.0 * r * r);
}

// E[e^(q W); lo < W < hi] = e^(q^2 / 2) (Phi(hi - q) - Phi(lo - q)), without
// the overflow of the first factor or the underflow of the second.
double tiltedMass(double q, double lo, double hi)
{
    if (!(hi > lo))
        return 0.0;
    const double upper = std::exp(0.5 * q * q + logNormalCdf(hi - q));
    const double lower = std::isinf(lo) ? 0.0 : std::exp(0.5 * q * q + logNormalCdf(lo - q));
    return std::max(upper - lower, 0.0);
}

}  // namespace

double vanillaStandardError(const VanillaTerms& t, double paths, bool antithetic)
{
    const Lognormal x = lognormalOf(t);
    const double s0 = t.spot, strike = t.strike, b = x.b;
    // ln(S_T / K) = m + b W. The moments are taken over |W| <= reach, the
    // normals a run of that many paths meets (all but a chance of 1 / paths
    // lies inside): beyond it the second moment of a call at a high
    // volatility holds a variance no run shows, and its standard error
    // would stand far above the one the run reports.
    const double m = std::log(s0 / strike) + x.a;
    const double reach = -InverseNormalCdf(0.5 / std::max(paths, 1.0));
    const double kink = -m / b;
    const double lo = t.isCall ? std::max(kink, -reach) : -reach;
    const double hi = t.isCall ? reach : std::min(kink, reach);
    const double side = t.isCall ? 1.0 : -1.0;
    const double growth = s0 * std::exp(x.a);  // S_T = growth e^(b W)
    // E[S^p; in the money, |W| <= reach].
    const auto partial = [&](double p) { return std::pow(growth, p) * tiltedMass(p * b, lo, hi); };
    const double mean = side * (partial(1.0) - strike * partial(0.0));
    const double second = partial(2.0) - 2.0 * strike * partial(1.0) + strike * strike * partial(0.0);
    double variance = second - mean * mean;
    if (antithetic) {
        // E[payoff(W) payoff(-W)]: both pay for |W| < side * m / b.
        const double w = std::min(side * m / b, reach);
        double both = 0.0;
        if (w > 0.0)
            both = (growth * growth + strike * strike) * tiltedMass(0.0, -w, w) -
                   2.0 * strike * growth * tiltedMass(b, -w, w);
        variance += both - mean * mean;
    }
    const double discount = std::exp(-t.intRate * t.expiry);
    return discount * std::sqrt(std::max(variance, 0.0) / paths);
}

namespace {

// Above this many steps the counts checked lie apart by a fraction of the count.
constexpr int64_t kEveryCountUpTo = 512;
constexpr int64_t kSpacingShare = 256;            // counts apart: at most count / kSpacingShare
constexpr double kBetweenChecksMargin = 1e-3;     // of the standard error
constexpr int32_t kMostBiasesTaken = 4096;

// The bias at one count against the standard error, counting the biases taken.
class BiasCheck {
public:
    BiasCheck(int32_t marching, const VanillaTerms& t, double paths, double standardError)
        : marching_(marching), terms_(t), paths_(paths), standardError_(standardError)
    {
    }

    struct Sample {
        int64_t steps = 0;
        double bias = 0.0;
        double bound = 0.0;  // |bias| plus the part of its integral left out
        bool passes = false;
    };

    Sample at(int64_t n)
    {
        ++taken_;
        const MarchingBias b = marchingBias(marching_, terms_, static_cast<int32_t>(n));
        unknown_ = unknown_ || !std::isfinite(b.leftOut);
        Sample s{n, b.value, std::abs(b.value) + b.leftOut, false};
        s.passes = s.bound <= standardError_ &&
                   marchingFloorWithinError(marching_, terms_.intRate - terms_.divYield, terms_.volatility,
                                            terms_.expiry, static_cast<int32_t>(n), paths_);
        return s;
    }

    // Whether the search must end without a count.
    bool exhausted() const { return unknown_ || taken_ > kMostBiasesTaken; }

    // The last count strictly between a and b (b passing) whose bias fails,
    // 0 if none: the counts between are taken to pass where both ends lie
    // within the margin, otherwise the interval is halved, the upper half
    // first.
    int64_t lastFailureBetween(const Sample& a, const Sample& b)
    {
        if (b.steps - a.steps <= 1 || exhausted())
            return 0;
        const double within = (1.0 - kBetweenChecksMargin) * standardError_;
        if (a.passes && a.bound <= within && b.bound <= within)
            return 0;
        const Sample mid = at(a.steps + (b.steps - a.steps) / 2);
        if (const int64_t above = lastFailureBetween(mid, b))
            return above;
        if (!mid.passes)
            return mid.steps;
        return lastFailureBetween(a, mid);
    }

private:
    int32_t marching_;
    VanillaTerms terms_;
    double paths_, standardError_;
    int32_t taken_ = 0;
    bool unknown_ = false;
};

// The fewest count from `first` that passes above a count that fails (or
// `first` itself), with its bias; steps 0 if none up to `most`. The count
// grows as the bias's first order (1 / N) suggests, then the interval is
// halved.
BiasCheck::Sample firstPassingCount(BiasCheck& check, double standardError, int64_t first, int64_t most)
{
    int64_t fails = first - 1;
    BiasCheck::Sample ok = check.at(first);
    while (!ok.passes) {
        if (ok.steps >= most || check.exhausted())
            return {};
        fails = ok.steps;
        // The bias falls about as 1 / N: aim a quarter beyond where that
        // puts it at the standard error, and at least double.
        const double aim = ok.bound / std::max(standardError, 1e-300) * 1.25 * static_cast<double>(ok.steps);
        ok = check.at(static_cast<int64_t>(std::min<double>(most, std::max(2.0 * ok.steps, std::ceil(aim)))));
    }
    while (ok.steps - fails > 1 && !check.exhausted()) {
        const BiasCheck::Sample mid = check.at(fails + (ok.steps - fails) / 2);
        if (mid.passes)
            ok = mid;
        else
            fails = mid.steps;
    }
    return check.exhausted() ? BiasCheck::Sample{} : ok;
}

}  // namespace

StepsWithinError stepsWithinError(int32_t marching, const VanillaTerms& t, double paths, bool antithetic,
                                  int32_t first, int32_t most)
{
    StepsWithinError found;
    found.standardError = vanillaStandardError(t, paths, antithetic);
    BiasCheck check(marching, t, paths, found.standardError);
    BiasCheck::Sample last = firstPassingCount(check, found.standardError, first, most);
    if (last.steps == 0)
        return found;
    // From the count on, every count up to the reach: a count that fails
    // moves the count past it, and the reach with it.
    const auto reachOf = [&](int64_t n) { return std::min<int64_t>(int64_t{kStepsWithinErrorReach} * n, most); };
    int64_t count = last.steps;
    double countBias = last.bias;
    bool countTaken = true;
    while (last.steps < reachOf(count)) {
        const int64_t spacing = last.steps < kEveryCountUpTo ? 1 : last.steps / kSpacingShare;
        const BiasCheck::Sample next = check.at(std::min(last.steps + spacing, reachOf(count)));
        int64_t failure = 0;
        if (!next.passes)
            failure = next.steps;
        else
            failure = check.lastFailureBetween(last, next);
        if (check.exhausted() || failure >= most)
            return found;
        if (failure > 0) {
            count = failure + 1;
            countTaken = false;
        }
        if (next.steps == count) {
            countBias = next.bias;
            countTaken = true;
        }
        last = next;
    }
    if (!countTaken)
        countBias = check.at(count).bias;
    found.steps = static_cast<int32_t>(count);
    found.through = static_cast<int32_t>(reachOf(count));
    found.bias = countBias;
    return found;
}

}  // namespace tarvic
