// The bias of Euler and Milstein marching for a call or put, against values
// found another way: one step in closed form (the factor is linear or
// quadratic in the normal), two steps by a quadrature over the first step's
// normal of the one-step closed form; many steps by the schemes' first
// order. The standard error against a quadrature of the payoff's moments.
// The step count the advice names against the bias at every count above it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "montecarlo/european_path.h"
#include "montecarlo/marching_bias.h"
#include "montecarlo/option_reference.h"

namespace {

using tarvic::kEulerMarching;
using tarvic::kMilsteinMarching;
using tarvic::VanillaTerms;
using tarvic_test::bsPrice;
using tarvic_test::Market;
using tarvic_test::normCdf;
using tarvic_test::normPdf;

// One step's factor f = A z^2 + B z + C (Euler: A = 0).
struct Factor {
    double a, b, c;
    double at(double z) const { return (a * z + b) * z + c; }
    // The normals where f = v, in increasing order.
    std::vector<double> rootsAt(double v) const
    {
        if (a == 0.0)
            return {(v - c) / b};
        const double d = b * b - 4.0 * a * (c - v);
        if (!(d > 0.0))
            return {};
        const double r = std::sqrt(d);
        return {(-b - r) / (2.0 * a), (-b + r) / (2.0 * a)};
    }
    // E[f; lo < z < hi] from the normal's truncated moments.
    double partialMean(double lo, double hi) const
    {
        const auto cdf = [](double x) { return std::isinf(x) ? (x > 0 ? 1.0 : 0.0) : normCdf(x); };
        const auto pdf = [](double x) { return std::isinf(x) ? 0.0 : normPdf(x); };
        const auto xPdf = [&](double x) { return std::isinf(x) ? 0.0 : x * normPdf(x); };
        const double m0 = cdf(hi) - cdf(lo);
        const double m1 = pdf(lo) - pdf(hi);
        const double m2 = m0 + xPdf(lo) - xPdf(hi);
        return a * m2 + b * m1 + c * m0;
    }
    double probability(double lo, double hi) const { return normCdf(hi) - normCdf(lo); }
};

Factor factorOf(int32_t marching, double mu, double sigma, double dt)
{
    const double h = sigma * std::sqrt(dt);
    const double c = 1.0 + mu * dt;
    if (marching == kEulerMarching)
        return {0.0, h, c};
    return {0.5 * h * h, h, c - 0.5 * h * h};
}

// E[payoff(s f+)] over one step, in closed form: the payoff pays on the
// normals where s f lies beyond the strike (and a put its strike where f < 0).
double oneStepPayoff(const Factor& f, double s, double strike, bool call)
{
    constexpr double inf = HUGE_VAL;
    if (!(s > 0.0))
        return call ? 0.0 : strike;
    // The intervals of z on which f > v (a > 0: outside the roots; a = 0: above).
    const auto above = [&](double v) {
        const std::vector<double> r = f.rootsAt(v);
        std::vector<std::pair<double, double>> parts;
        if (r.empty())
            parts.push_back({-inf, inf});
        else if (r.size() == 1)
            parts.push_back({r[0], inf});
        else
            parts = {{-inf, r[0]}, {r[1], inf}};
        return parts;
    };
    const auto below = [&](double v) {
        const std::vector<double> r = f.rootsAt(v);
        std::vector<std::pair<double, double>> parts;
        if (r.size() == 1)
            parts.push_back({-inf, r[0]});
        else if (r.size() == 2)
            parts.push_back({r[0], r[1]});
        return parts;
    };
    double value = 0.0;
    const double level = strike / s;
    if (call) {
        for (const auto& [lo, hi] : above(level))
            value += s * f.partialMean(lo, hi) - strike * f.probability(lo, hi);
        return value;
    }
    // (K - s f+)+ = (K - s f)+ + s f on f < 0.
    for (const auto& [lo, hi] : below(level))
        value += strike * f.probability(lo, hi) - s * f.partialMean(lo, hi);
    for (const auto& [lo, hi] : below(0.0))
        value += s * f.partialMean(lo, hi);
    return value;
}

// Eight-point Gauss-Legendre panels of width at most 0.02 over [-10, 10],
// broken at the given points: the integral of g(z) phi(z).
template <class G>
double normalIntegral(G g, std::vector<double> breaks)
{
    static const double x[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
    static const double w[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
    breaks.push_back(-10.0);
    breaks.push_back(10.0);
    std::sort(breaks.begin(), breaks.end());
    double sum = 0.0;
    for (size_t i = 0; i + 1 < breaks.size(); ++i) {
        const double lo = std::max(-10.0, breaks[i]), hi = std::min(10.0, breaks[i + 1]);
        if (!(hi > lo))
            continue;
        const int panels = std::max(1, static_cast<int>(std::ceil((hi - lo) / 0.02)));
        const double width = (hi - lo) / panels;
        for (int p = 0; p < panels; ++p) {
            const double mid = lo + (p + 0.5) * width;
            for (int k = 0; k < 4; ++k)
                for (double side : {-1.0, 1.0}) {
                    const double z = mid + side * 0.5 * width * x[k];
                    sum += w[k] * 0.5 * width * g(z) * normPdf(z);
                }
        }
    }
    return sum;
}

Market marketOf(const VanillaTerms& t)
{
    return Market{t.spot, t.strike, t.intRate, t.divYield, t.volatility, t.expiry};
}

// The scheme's discounted price less Black-Scholes on one or two steps.
double biasOnFewSteps(int32_t marching, const VanillaTerms& t, int32_t steps)
{
    const double mu = t.intRate - t.divYield;
    const Factor f = factorOf(marching, mu, t.volatility, t.expiry / steps);
    double value = 0.0;
    if (steps == 1) {
        value = oneStepPayoff(f, t.spot, t.strike, t.isCall);
    } else {
        value = normalIntegral(
            [&](double z) { return oneStepPayoff(f, t.spot * std::max(f.at(z), 0.0), t.strike, t.isCall); },
            f.rootsAt(0.0));
    }
    return std::exp(-t.intRate * t.expiry) * value - bsPrice(t.isCall, marketOf(t));
}

// Within 1e-9 of the closed forms, and where Milstein's factor has its
// minimum above 0 (an inverse square-root peak in the law of ln f, whose
// transform then falls only as a power of u) within that and the bound the
// computation gives for the part of its integral it leaves out (on one step
// at volatility 0.5 the bound is 0.005, the error 8e-5).
TEST(MarchingBias, OneAndTwoStepsAgreeWithTheClosedForms)
{
    for (int32_t marching : {kEulerMarching, kMilsteinMarching})
        for (int32_t steps : {1, 2})
            for (bool call : {true, false})
                for (double volatility : {0.5, 2.0})
                    for (double strike : {80.0, 130.0}) {
                        const VanillaTerms t{100.0, strike, 0.05, 0.02, volatility, 1.5, call};
                        const double expected = biasOnFewSteps(marching, t, steps);
                        const tarvic::MarchingBias bias = tarvic::marchingBias(marching, t, steps);
                        EXPECT_NEAR(bias.value, expected, 1e-9 + bias.leftOut)
                            << "marching " << marching << ", " << steps << " steps, " << (call ? "call" : "put")
                            << ", volatility " << volatility << ", strike " << strike;
                        // Euler's transform falls exponentially: nothing is left out.
                        EXPECT_LT(bias.leftOut, marching == kEulerMarching ? 1e-12 : 1e-2);
                    }
}

// Both schemes are of weak order 1 for these payoffs: N times the bias
// settles as N grows.
TEST(MarchingBias, FallsAsTheInverseOfTheSteps)
{
    for (int32_t marching : {kEulerMarching, kMilsteinMarching})
        for (bool call : {true, false}) {
            const VanillaTerms t{100.0, 110.0, 0.05, 0.0, 1.0, 2.0, call};
            const double at400 = 400.0 * tarvic::marchingBias(marching, t, 400).value;
            const double at800 = 800.0 * tarvic::marchingBias(marching, t, 800).value;
            EXPECT_NE(at400, 0.0);
            EXPECT_NEAR(at800, at400, 0.02 * std::abs(at400)) << "marching " << marching << (call ? " call" : " put");
        }
}

// The standard error of n paths: the payoff's variance (plain) or that of
// the mean of a path and its mirror (antithetic, n / 2 pairs), by quadrature
// over the normals |W| <= w that such a run meets (2 Phi(-w) = 1 / n). At
// volatility 4 the second moment of the call lies far beyond them.
TEST(MarchingBias, StandardErrorIsThatOfThePayoffsMoments)
{
    const double paths = 20000.0;
    double lo = 0.0, hi = 10.0;  // 2 Phi(-w) = 1 / paths by halving
    for (int i = 0; i < 100; ++i) {
        const double w = 0.5 * (lo + hi);
        (2.0 * normCdf(-w) > 1.0 / paths ? lo : hi) = w;
    }
    const double reach = 0.5 * (lo + hi);
    for (bool call : {true, false})
        for (double volatility : {0.3, 1.5, 4.0})
            for (double strike : {70.0, 100.0, 140.0})
                for (bool antithetic : {false, true}) {
                    const VanillaTerms t{100.0, strike, 0.04, 0.01, volatility, 1.0, call};
                    const double b = volatility;
                    const double a = (0.04 - 0.01 - 0.5 * b * b);
                    const double discount = std::exp(-0.04);
                    const auto payoff = [&](double w) {
                        if (std::abs(w) > reach)
                            return 0.0;
                        const double s = 100.0 * std::exp(a + b * w);
                        return discount * std::max(call ? s - strike : strike - s, 0.0);
                    };
                    const double kink = (std::log(strike / 100.0) - a) / b;
                    const std::vector<double> breaks{kink, -kink, reach, -reach};
                    const double mean = normalIntegral(payoff, breaks);
                    double variance = 0.0;
                    if (antithetic) {
                        const double pair = normalIntegral(
                            [&](double w) {
                                const double m = 0.5 * (payoff(w) + payoff(-w));
                                return m * m;
                            },
                            breaks);
                        variance = 2.0 * (pair - mean * mean);
                    } else {
                        variance = normalIntegral([&](double w) { return payoff(w) * payoff(w); }, breaks) -
                                   mean * mean;
                    }
                    EXPECT_NEAR(tarvic::vanillaStandardError(t, paths, antithetic), std::sqrt(variance / paths),
                                1e-7 * std::sqrt(variance / paths))
                        << (call ? "call" : "put") << ", volatility " << volatility << ", strike " << strike
                        << (antithetic ? ", antithetic" : "");
                }
}

// Whether `steps` steps price within the standard error, by the bias.
bool withinError(int32_t marching, const VanillaTerms& t, int32_t steps, double standardError)
{
    const tarvic::MarchingBias b = tarvic::marchingBias(marching, t, steps);
    return std::abs(b.value) + b.leftOut <= standardError;
}

// Neither scheme's bias falls steadily with the count, and a count within
// the standard error may have counts beyond it above the error: the count
// named is one from which every count up to four times it lies within, the
// fewest from the first count offered, found count by count here (a search
// by halving named the first count offered in each, 7, 32 and 7). Where no
// count up to the most has that, none is named.
TEST(StepsWithinError, EveryCountUpToFourTimesTheNamedOneLiesWithinTheError)
{
    constexpr int32_t kAll = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* name;
        int32_t marching;
        VanillaTerms terms;
        double paths;
        int32_t first, most;
        int32_t named;  // 0: none
    };
    const Case cases[] = {
        // +0.0152 on 7 steps, -0.059 on 8, beyond 0.0748 from 9 to 48 (down to -0.157)
        {"Milstein put, strike 100, volatility 1, two years", kMilsteinMarching,
         {100.0, 100.0, 0.05, 0.0, 1.0, 2.0, false}, 2e5, 7, kAll, 49},
        {"the same, at most 48 steps", kMilsteinMarching, {100.0, 100.0, 0.05, 0.0, 1.0, 2.0, false}, 2e5, 7, 48, 0},
        // 0.0118 on 32 steps, beyond 0.0148 from 55 to 90 (-0.0160 on 68)
        {"Milstein put, strike 70, volatility 2", kMilsteinMarching, {100.0, 70.0, 0.05, 0.0, 2.0, 1.0, false}, 3e6,
         32, kAll, 91},
        // -0.049 on 7 steps, beyond 0.0595 from 8 to 85 (+0.31 on 12)
        {"Euler put, strike 200, volatility 1", kEulerMarching, {100.0, 200.0, 0.05, 0.0, 1.0, 1.0, false}, 1e6, 7,
         kAll, 86},
        // The bias falls through the error and stays within: the count is
        // the first within, as a search by halving finds it.
        {"Euler call, volatility 1, two years", kEulerMarching, {100.0, 100.0, 0.05, 0.0, 1.0, 2.0, true}, 2e5, 2,
         kAll, 79},
    };
    for (const Case& k : cases) {
        const tarvic::StepsWithinError found =
            tarvic::stepsWithinError(k.marching, k.terms, k.paths, false, k.first, k.most);
        const double error = found.standardError;
        EXPECT_EQ(error, tarvic::vanillaStandardError(k.terms, k.paths, false)) << k.name;
        // The fewest count from the first whose counts up to four times it
        // (or the most) all lie within, count by count.
        int32_t fewest = 0;
        for (int32_t n = k.first; n <= (k.named > 0 ? k.named : k.most) && fewest == 0; ++n) {
            bool all = true;
            for (int64_t m = n; m <= std::min<int64_t>(4 * int64_t{n}, k.most) && all; ++m)
                all = withinError(k.marching, k.terms, static_cast<int32_t>(m), error);
            if (all)
                fewest = n;
        }
        EXPECT_EQ(fewest, k.named) << k.name;
        EXPECT_EQ(found.steps, k.named) << k.name;
        if (found.steps == 0)
            continue;
        EXPECT_EQ(found.through, std::min<int64_t>(int64_t{tarvic::kStepsWithinErrorReach} * found.steps, k.most))
            << k.name;
        EXPECT_EQ(found.bias, tarvic::marchingBias(k.marching, k.terms, found.steps).value) << k.name;
        std::string beyond;
        for (int32_t n = found.steps; n <= found.through; ++n)
            if (!withinError(k.marching, k.terms, n, error))
                beyond += " " + std::to_string(n);
        EXPECT_EQ(beyond, "") << k.name << ": counts beyond the error from " << found.steps;
    }
}

}  // namespace
