// An Asian finite-difference answer whose drift outruns the volatility in
// the cells of the planes that carry the value is judged by the error a
// second valuation on a coarser grid measures: each contract below is
// priced at the spot within the error the values are held to of an
// independent Monte Carlo value, or refused with asset steps that, given,
// price it so.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pde/fd_frame.h"
#include "pde/solution_at.h"
#include "tarvic/tarvic.h"

namespace {

// Spot and strike 100, 12 fixings, none settled, European, Rannacher
// steps. The program's planes: one per asset step, quadratic across them,
// for a floating strike; otherwise the preset's spacing (Low 2, Medium 4),
// cubic.
struct Contract {
    const char* what;
    bool floating;
    int32_t optionType;  // 0 call, 1 put
    double volatility, intRate, divYield, expiry;
    int32_t steps;  // time and asset steps: Low 30, Medium 100
    int32_t nonUniformGrid;
};

struct Priced {
    std::string text;
    double atSpot = NAN;
};

constexpr double kSpot = 100.0;
constexpr int32_t kFixings = 12;

Priced priceFd(const Contract& c, int32_t assetSteps)
{
    const std::size_t size = TV_MAX_NODE_INDEX + 1;
    std::vector<double> a(6 * size, 0.0);
    int32_t n = assetSteps;
    const int32_t spacing = c.floating ? 1 : c.steps >= 100 ? 4 : 2;
    TvString text = VelkAsianOptionPricer(
        a.data(), a.data() + size, a.data() + 2 * size, a.data() + 3 * size, a.data() + 4 * size,
        a.data() + 5 * size, kSpot, c.floating ? 0.0 : 100.0, c.steps, c.expiry, c.volatility,
        c.intRate, c.divYield, &n, spacing, kFixings, 0, 0.0, 0.0, c.optionType, 0, 2, 2,
        c.floating ? 1 : 2, 0.0, 0, 0, c.nonUniformGrid, 0);
    Priced p;
    p.text.assign(text, tvStringByteLen(text));
    tvFreeString(text);
    if (p.text.empty() && n >= 1 && n <= TV_MAX_NODE_INDEX)
        p.atSpot = tarvic::optionValueAt(a.data(), a.data() + size, n + 1, kSpot);
    return p;
}

struct Reference {
    double value = NAN;
    double error = NAN;  // standard error
};

// Monte Carlo with exact marching, antithetic pseudo-random paths, on one
// thread (the figures depend on the thread count): the last running mean
// and the spread of the 500 block estimates behind it.
Reference monteCarlo(const Contract& c)
{
    std::vector<double> value(600), delta(600), gamma(600), vega(600), theta(600);
    int32_t rows = 0;
    TvString text = VelkAsianOptionPricerMC(
        value.data(), delta.data(), gamma.data(), vega.data(), theta.data(), &rows, kSpot,
        c.floating ? 0.0 : 100.0, c.expiry, c.volatility, c.intRate, c.divYield, kFixings, 0, 0.0,
        0.0, c.optionType, 0, c.floating ? 1 : 0, 100, 0, 15, 0, 0, 1, 1, 0, 0, 0, 0, 0);
    const std::string t(text, tvStringByteLen(text));
    tvFreeString(text);
    Reference r;
    if (!t.empty() || rows < 10)
        return r;
    double sum = 0.0, sum2 = 0.0;
    for (int32_t i = 0; i < rows; ++i) {
        const double block = (i + 1) * value[i] - (i > 0 ? i * value[i - 1] : 0.0);
        sum += block;
        sum2 += block * block;
    }
    const double mean = sum / rows;
    r.value = value[rows - 1];
    r.error = std::sqrt(std::max(sum2 / rows - mean * mean, 0.0) / (rows - 1.0));
    return r;
}

// The error the values are held to (1e-3 of the scale, the spot and
// strike here, plus 1% of the value) and four standard errors of the
// reference.
double allowed(const Reference& r)
{
    return tarvic::kValueErrorFraction * 100.0 + tarvic::kValueErrorShare * std::fabs(r.value) +
           4.0 * r.error;
}

const std::string kOpening = "The drift r - q outruns the volatility on this grid";
const std::string kAdvice = "Raise assetSteps to at least ";

TEST(AsianMeasuredDriftError, PricedNearMonteCarloOrRefusedWithStepsThatPriceIt)
{
    const Contract cases[] = {
        {"fixed call, Low, uniform, vol 0.05, rate 0.15, yield 0.03", false, 0, 0.05, 0.15, 0.03,
         1.0, 30, 0},
        {"fixed put, Low, uniform, vol 0.05, rate 0.15, yield 0.03, expiry 0.1", false, 1, 0.05,
         0.15, 0.03, 0.1, 30, 0},
        {"fixed call, Low, stretched, vol 0.04, yield 0.2", false, 0, 0.04, 0.0, 0.2, 1.0, 30, 1},
        {"fixed put, Low, stretched, vol 0.05, rate 0.3", false, 1, 0.05, 0.3, 0.0, 1.0, 30, 1},
        {"fixed call, Medium, uniform, vol 0.04, rate 0.2", false, 0, 0.04, 0.2, 0.0, 1.0, 100, 0},
        {"fixed put, Medium, stretched, vol 0.03, yield 0.15", false, 1, 0.03, 0.0, 0.15, 1.0, 100,
         1},
        {"floating call, Low, stretched, vol 0.05, rate 0.15, yield 0.03", true, 0, 0.05, 0.15,
         0.03, 1.0, 30, 1},
        {"floating put, Low, uniform, vol 0.08, yield 0.2, expiry 0.5", true, 1, 0.08, 0.0, 0.2,
         0.5, 30, 0},
        {"floating call, Medium, stretched, vol 0.05, rate 0.2", true, 0, 0.05, 0.2, 0.0, 1.0, 100,
         1},
    };
    for (const Contract& c : cases) {
        const Reference ref = monteCarlo(c);
        ASSERT_TRUE(std::isfinite(ref.value)) << c.what;
        const Priced p = priceFd(c, c.steps);
        if (p.text.empty()) {
            EXPECT_NEAR(p.atSpot, ref.value, allowed(ref)) << c.what;
            continue;
        }
        EXPECT_EQ(p.text.substr(0, kOpening.size()), kOpening) << c.what << ": " << p.text;
        const std::size_t at = p.text.find(kAdvice);
        ASSERT_NE(at, std::string::npos) << c.what << ": " << p.text;
        const long steps = std::strtol(p.text.c_str() + at + kAdvice.size(), nullptr, 10);
        ASSERT_GT(steps, c.steps) << c.what;
        const Priced followed = priceFd(c, static_cast<int32_t>(steps));
        EXPECT_EQ(followed.text, "") << c.what << " at " << steps << " asset steps";
        if (followed.text.empty()) {
            EXPECT_NEAR(followed.atSpot, ref.value, allowed(ref))
                << c.what << " at " << steps << " asset steps";
        }
    }
}

}  // namespace
