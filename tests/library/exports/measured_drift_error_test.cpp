// A finite-difference answer whose drift outruns the volatility in the
// cells that carry the value is judged by the error a second solve on a
// coarser grid measures: each contract below is either priced close to
// its closed form at every node between half and twice the strike, or
// refused with asset steps that, given, price it so. A dip below 0 within
// the error the values are held to is written as 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "closedform/closed_form.h"
#include "pde/fd_frame.h"
#include "support/caller_arrays.h"
#include "tarvic/tarvic.h"

namespace {

using tarvic_test::CallerArrays;
using tarvic_test::kDelta;
using tarvic_test::kGamma;
using tarvic_test::kGrid;
using tarvic_test::kTheta;
using tarvic_test::kValue;
using tarvic_test::kVega;

// A European vanilla (no barrier) or a continuously monitored barrier,
// strike 100, Rannacher steps, Brennan-Schwartz, theta and vega on.
struct Contract {
    const char* what;
    int32_t optionType;  // 0 call, 1 put
    double volatility, intRate, divYield, expiry;
    int32_t steps;  // time and asset steps: Low 30, Medium 100, High 300
    int32_t nonUniformGrid;
    double spot = 100.0;
    double lower = 0.0, upper = 0.0;
    int32_t knockOut = 1;
    double strike = 100.0;
    // Central differences price it within the tolerance at every node: a
    // refusal would be a refusal of a right answer.
    bool right = false;
};

struct Solved {
    std::string text;
    std::vector<double> grid, value;
};

Solved solve(const Contract& c, int32_t assetSteps, int32_t timeSteps = 0)
{
    const int32_t steps = timeSteps > 0 ? timeSteps : c.steps;
    CallerArrays out;
    int32_t n = assetSteps;
    TvString text = nullptr;
    if (c.lower == 0.0 && c.upper == 0.0)
        text = VelkOptionPricer(out.p(kGrid), out.p(kValue), out.p(kDelta), out.p(kGamma),
                                out.p(kTheta), out.p(kVega), c.strike, steps, c.expiry,
                                c.volatility, c.intRate, c.divYield, &n, c.optionType, 0, 2, 2,
                                0.0, 1, 1, c.nonUniformGrid, 1);
    else
        text = VelkBarrierOptionPricer(out.p(kGrid), out.p(kValue), out.p(kDelta), out.p(kGamma),
                                       out.p(kTheta), out.p(kVega), c.spot, c.strike, c.lower,
                                       c.upper, 1, steps, c.expiry, c.volatility, c.intRate,
                                       c.divYield, &n, c.optionType, c.knockOut, 0, 2, 2, 0.0, 1,
                                       1, c.nonUniformGrid, 1);
    Solved s;
    s.text.assign(text, tvStringByteLen(text));
    tvFreeString(text);
    if (s.text.empty()) {
        s.grid.assign(out.a[kGrid].begin(), out.a[kGrid].begin() + n + 1);
        s.value.assign(out.a[kValue].begin(), out.a[kValue].begin() + n + 1);
    }
    return s;
}

double closedForm(const Contract& c, double S)
{
    if (c.lower == 0.0 && c.upper == 0.0)
        return tarvic::blackScholesPrice(S, c.strike, c.intRate, c.divYield, c.volatility,
                                         c.expiry, c.optionType);
    return tarvic::barrierPrice(S, c.strike, c.intRate, c.divYield, c.volatility, c.expiry,
                                c.lower, c.upper, c.knockOut, c.optionType);
}

// The node between half and twice the strike (inside the barriers) whose
// value lies furthest from the closed form, as a multiple of the tolerance
// the values are held to: 1e-3 of the scale (the larger of spot and strike
// for a barrier) plus 1% of the value.
struct Worst {
    double ratio = 0.0;
    double level = 0.0;
    double error = 0.0;
};

Worst worstNode(const Contract& c, const Solved& s)
{
    const bool barrier = c.lower > 0.0 || c.upper > 0.0;
    const double scale = barrier ? std::max(c.spot, c.strike) : c.strike;
    Worst w;
    for (std::size_t i = 1; i + 1 < s.grid.size(); ++i) {
        const double S = s.grid[i];
        if (S < 0.5 * c.strike || S > 2.0 * c.strike)
            continue;
        if ((c.lower > 0.0 && !(S > c.lower)) || (c.upper > 0.0 && !(S < c.upper)))
            continue;
        const double truth = closedForm(c, S);
        const double error = std::fabs(s.value[i] - truth);
        const double allowed =
            tarvic::kValueErrorFraction * scale + tarvic::kValueErrorShare * std::fabs(truth);
        if (error / allowed > w.ratio)
            w = {error / allowed, S, error};
    }
    return w;
}

const std::string kMeasured = " the finite differences are held to there. ";
const std::string kAdvice = "Raise assetSteps to at least ";
const std::string kTimeAdvice = "timeSteps to at least ";

// The steps a refusal names, 0 for those it leaves.
long namedSteps(const std::string& text, const std::string& phrase)
{
    const std::size_t at = text.find(phrase);
    return at == std::string::npos ? 0 : std::strtol(text.c_str() + at + phrase.size(), nullptr, 10);
}

TEST(MeasuredDriftError, PricedCloseToTheClosedFormOrRefusedWithStepsThatPriceIt)
{
    const Contract cases[] = {
        {"call, Low, uniform, vol 0.08, yield 0.2", 0, 0.08, 0.0, 0.2, 1.0, 30, 0},
        {"put, Low, uniform, vol 0.08, yield 0.2", 1, 0.08, 0.0, 0.2, 1.0, 30, 0},
        {"put, High, stretched, vol 0.03, rate 0.3, expiry 2", 1, 0.03, 0.3, 0.0, 2.0, 300, 1, 100.0,
         0.0, 0.0, 1, 100.0, true},
        {"put, High, uniform, vol 0.03, rate 0.3, expiry 2", 1, 0.03, 0.3, 0.0, 2.0, 300, 0},
        {"call, High, stretched, vol 0.05, rate 0.5, yield 0.1, expiry 2", 0, 0.05, 0.5, 0.1, 2.0,
         300, 1, 100.0, 0.0, 0.0, 1, 100.0, true},
        {"call, Medium, uniform, vol 0.05, rate 0.2", 0, 0.05, 0.2, 0.0, 1.0, 100, 0, 100.0, 0.0, 0.0,
         1, 100.0, true},
        {"call, Medium, stretched, vol 0.05, rate 0.2", 0, 0.05, 0.2, 0.0, 1.0, 100, 1},
        {"call, Medium, stretched, vol 0.03, rate 0.15", 0, 0.03, 0.15, 0.0, 1.0, 100, 1, 100.0, 0.0,
         0.0, 1, 100.0, true},
        // Within the tolerance (0.87 of it near S = 63), but the estimate
        // passes it: refused with steps that price it.
        {"call, Medium, stretched, vol 0.03, rate 0.5", 0, 0.03, 0.5, 0.0, 1.0, 100, 1},
        {"call, Medium, stretched, vol 0.08, rate 0.5", 0, 0.08, 0.5, 0.0, 1.0, 100, 1, 100.0, 0.0, 0.0,
         1, 100.0, true},
        {"call, Low, uniform, vol 0.05, yield 0.1, expiry 0.1", 0, 0.05, 0.0, 0.1, 0.1, 30, 0},
        {"put, Low, stretched, vol 0.05, rate 0.15", 1, 0.05, 0.15, 0.0, 1.0, 30, 1},
        {"up-and-in call 120, spot 110, Low, vol 0.3, rate 0.3, expiry 5", 0, 0.3, 0.3, 0.0, 5.0,
         30, 0, 110.0, 0.0, 120.0, 0, 100.0, true},
        {"up-and-out put 110, Low, vol 0.05, rate 0.15", 1, 0.05, 0.15, 0.0, 1.0, 30, 0, 100.0,
         0.0, 110.0, 1},
        {"up-and-out put 120, Medium, vol 0.05, rate 0.2", 1, 0.05, 0.2, 0.0, 1.0, 100, 1, 100.0,
         0.0, 120.0, 1},
        {"down-and-out call 90, Low, stretched, vol 0.05, rate 0.15, yield 0.03", 0, 0.05, 0.15,
         0.03, 1.0, 30, 1, 100.0, 90.0, 0.0, 1},
        {"down-and-in put 90, Medium, uniform, vol 0.05, yield 0.15", 1, 0.05, 0.0, 0.15, 1.0,
         100, 0, 100.0, 90.0, 0.0, 0},
        {"double knock-out call 90/110, Low, stretched, vol 0.05, rate 0.15", 0, 0.05, 0.15, 0.03,
         1.0, 30, 1, 100.0, 90.0, 110.0, 1},
        {"double knock-in put 80/120, Low, stretched, vol 0.05, rate 0.2", 1, 0.05, 0.2, 0.0,
         1.0, 30, 1, 100.0, 80.0, 120.0, 0},
    };
    for (const Contract& c : cases) {
        const Solved s = solve(c, c.steps);
        EXPECT_TRUE(s.text.empty() || !c.right) << c.what << ": " << s.text;
        if (s.text.empty()) {
            const Worst w = worstNode(c, s);
            EXPECT_LE(w.ratio, 1.0) << c.what << ": off by " << w.error << " at S = " << w.level;
            continue;
        }
        EXPECT_NE(s.text.find(kMeasured), std::string::npos) << c.what << ": " << s.text;
        const long steps = namedSteps(s.text, kAdvice);
        const long timeSteps = namedSteps(s.text, kTimeAdvice);
        ASSERT_TRUE(steps > c.steps || timeSteps > c.steps) << c.what << ": " << s.text;
        const int32_t assetSteps = steps > 0 ? static_cast<int32_t>(steps) : c.steps;
        const Solved followed = solve(c, assetSteps, static_cast<int32_t>(timeSteps));
        EXPECT_EQ(followed.text, "") << c.what << " at " << steps << " asset steps";
        if (!followed.text.empty())
            continue;
        const Worst w = worstNode(c, followed);
        EXPECT_LE(w.ratio, 1.0) << c.what << " at " << steps << " asset steps: off by "
                                << w.error << " at S = " << w.level;
    }
}

// A Bermudan double knock-out put whose solution dips below 0 by less than
// the error the values are held to: priced, the dip written as 0 (it was
// refused as a value below 0).
TEST(MeasuredDriftError, AShallowDipBelowZeroIsWrittenAsZero)
{
    CallerArrays out;
    int32_t n = 30;
    TvString text = VelkBarrierOptionPricer(
        out.p(kGrid), out.p(kValue), out.p(kDelta), out.p(kGamma), out.p(kTheta), out.p(kVega),
        100.0, 100.0, 80.0, 120.0, 1, 30, 5.0, 0.8, 0.0, 0.0, &n, 1, 1, 2, 2, 2, 0.0, 1, 1, 0, 12);
    const std::string t(text, tvStringByteLen(text));
    tvFreeString(text);
    ASSERT_EQ(t, "");
    const double* V = out.p(kValue);
    const double lowest = *std::min_element(V, V + n + 1);
    EXPECT_GE(lowest, -tarvic::kValueRoundOff * 100.0);
    // The value is about 0.002 (a log-grid solver); the strike's 1e-3 is
    // what a value of that size is held to.
    for (int32_t i = 0; i <= n; ++i)
        EXPECT_LE(V[i], 0.1) << "at S = " << out.p(kGrid)[i];
}

}  // namespace
