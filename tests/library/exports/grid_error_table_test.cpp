// Contracts whose grid at the program's Low preset (30 asset and 30 time
// steps) resolves neither the kink nor the barriers nor the drift's layer:
// each is priced within the tolerance tarvic.h states (1e-3 of the scale
// plus 1% of the value) of its closed form at every written node of the
// band that carries the value and at the spot, or refused with steps that,
// followed, price it so.

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "closedform/closed_form.h"
#include "pde/fd_outcome.h"
#include "pde/grid_error.h"
#include "pde/solution_at.h"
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

constexpr int32_t kLow = 30;

// A European vanilla (no barrier) or a continuously monitored barrier,
// Rannacher steps, Brennan-Schwartz, theta and vega on, as the program
// asks for them.
struct Contract {
    const char* what;
    int32_t optionType;  // 0 call, 1 put
    double volatility, intRate, divYield, expiry;
    int32_t nonUniformGrid = 0;
    double spot = 100.0;
    double strike = 100.0;
    double lower = 0.0, upper = 0.0;
    int32_t knockOut = 1;
    int32_t contMonitoring = 1;
    int32_t exerciseType = 0;  // 0 European, 1 American, 2 Bermudan
    int32_t numPeriods = 1;    // Bermudan exercise dates; monitoring dates where not continuous
    bool barrier() const { return lower > 0.0 || upper > 0.0; }
    double scale() const { return barrier() ? std::max(spot, strike) : strike; }
};

struct Solved {
    std::string text;
    std::vector<double> grid, value;
};

Solved solve(const Contract& c, int32_t assetSteps, int32_t timeSteps)
{
    CallerArrays out;
    int32_t n = assetSteps;
    TvString text = nullptr;
    if (!c.barrier())
        text = VelkOptionPricer(out.p(kGrid), out.p(kValue), out.p(kDelta), out.p(kGamma),
                                out.p(kTheta), out.p(kVega), c.strike, timeSteps, c.expiry,
                                c.volatility, c.intRate, c.divYield, &n, c.optionType,
                                c.exerciseType, 2, 2, 0.0, 1, 1, c.nonUniformGrid, c.numPeriods);
    else
        text = VelkBarrierOptionPricer(out.p(kGrid), out.p(kValue), out.p(kDelta), out.p(kGamma),
                                       out.p(kTheta), out.p(kVega), c.spot, c.strike, c.lower,
                                       c.upper, c.contMonitoring, timeSteps, c.expiry,
                                       c.volatility, c.intRate, c.divYield, &n, c.optionType,
                                       c.knockOut, c.exerciseType, 2, 2, 0.0, 1, 1,
                                       c.nonUniformGrid, c.numPeriods);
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
    if (!c.barrier())
        return tarvic::blackScholesPrice(S, c.strike, c.intRate, c.divYield, c.volatility,
                                         c.expiry, c.optionType);
    return tarvic::barrierPrice(S, c.strike, c.intRate, c.divYield, c.volatility, c.expiry,
                                c.lower, c.upper, c.knockOut, c.optionType);
}

double tolerance(const Contract& c, double value)
{
    return tarvic::kValueErrorFraction * c.scale() + tarvic::kValueErrorShare * std::fabs(value);
}

// The written node of the band (two standard deviations about the strike
// and barriers over the expiry, widened to where the drift carries them,
// no further than half the lowest of them and twice the highest, inside
// the barriers), or the spot read between nodes, furthest from the
// closed form as a multiple of the tolerance.
struct Worst {
    double ratio = 0.0;
    double level = 0.0;
    double error = 0.0;
};

template <typename Truth>
Worst worstNode(const Contract& c, const Solved& s, Truth truthAt)
{
    const double low = std::min(c.strike, c.lower > 0.0 ? c.lower : c.strike);
    const double high = std::max(c.strike, c.upper);
    const double spread = 2.0 * c.volatility * std::sqrt(c.expiry);
    const double shift = -(c.intRate - c.divYield) * c.expiry;
    const double from = std::max(0.5 * low, low * std::exp(std::min(shift, 0.0) - spread));
    const double to = std::min(2.0 * high, high * std::exp(std::max(shift, 0.0) + spread));
    Worst w;
    const auto judge = [&](double S, double value) {
        const double truth = truthAt(S);
        const double ratio = std::fabs(value - truth) / tolerance(c, truth);
        if (ratio > w.ratio)
            w = {ratio, S, value - truth};
    };
    for (std::size_t i = 1; i + 1 < s.grid.size(); ++i) {
        const double S = s.grid[i];
        if (S < from || S > to || (c.lower > 0.0 && !(S > c.lower)) ||
            (c.upper > 0.0 && !(S < c.upper)))
            continue;
        judge(S, s.value[i]);
    }
    judge(c.spot, tarvic::cubicSolutionAt(s.grid.data(), s.value.data(),
                                          static_cast<int>(s.grid.size()), c.spot));
    return w;
}

Worst worstNode(const Contract& c, const Solved& s)
{
    return worstNode(c, s, [&](double S) { return closedForm(c, S); });
}

// A contract at a preset; its truth the closed form, or (closedForm
// false) the same call on 16 times the steps.
struct Case {
    Contract contract;
    int32_t steps;
    bool closedForm;
};

// The worst node of s against the case's truth (fine: the call on 16
// times the steps, where there is no closed form).
Worst worstAgainstTruth(const Case& k, const Solved& s, const Solved& fine)
{
    return worstNode(k.contract, s, [&](double S) {
        if (k.closedForm)
            return closedForm(k.contract, S);
        return tarvic::cubicSolutionAt(fine.grid.data(), fine.value.data(),
                                       static_cast<int>(fine.grid.size()), S);
    });
}

// The steps a refusal names after `phrase`, 0 where it names none.
long namedSteps(const std::string& text, const std::string& phrase)
{
    const std::size_t at = text.find(phrase);
    return at == std::string::npos ? 0 : std::strtol(text.c_str() + at + phrase.size(), nullptr, 10);
}

const std::string kAssetAdvice = "Raise assetSteps to at least ";
const std::string kTimeAdvice = "timeSteps to at least ";

TEST(GridErrorTable, PricedWithinTheToleranceOrRefusedWithStepsThatPriceIt)
{
    Contract callShortExpiry{"European call, vol 0.05, rate 0.05, yield 0.1, expiry 0.1", 0,
                             0.05, 0.05, 0.1, 0.1};
    Contract putShortExpiry = callShortExpiry;
    putShortExpiry.what = "European put, vol 0.05, rate 0.05, yield 0.1, expiry 0.1";
    putShortExpiry.optionType = 1;
    Contract putShortest{"European put, vol 0.03, rate 0.05, expiry 0.0001", 1, 0.03, 0.05,
                         0.0, 0.0001};
    Contract putShortestStretched = putShortest;
    putShortestStretched.what = "European put, vol 0.03, rate 0.05, expiry 0.0001, stretched";
    putShortestStretched.nonUniformGrid = 1;
    Contract downInPut{"down-and-in put 45, spot 50, strike 60, vol 0.05, yield 0.03", 1,
                       0.05, 0.0, 0.03, 1.0};
    downInPut.spot = 50.0, downInPut.strike = 60.0, downInPut.lower = 45.0,
    downInPut.knockOut = 0;
    Contract upOutPut{"up-and-out put 103, vol 0.05, yield 0.3, expiry 2", 1, 0.05, 0.0, 0.3,
                      2.0};
    upOutPut.upper = 103.0;
    Contract downOutCall{"down-and-out call 95, vol 0.05, rate 0.15, yield 0.03, expiry 2", 0,
                         0.05, 0.15, 0.03, 2.0};
    downOutCall.lower = 95.0;
    Contract downInCall{"down-and-in call 90, vol 0.1, rate 0.3", 0, 0.1, 0.3, 0.0, 1.0};
    downInCall.lower = 90.0, downInCall.knockOut = 0;
    const Contract cases[] = {callShortExpiry, putShortExpiry, putShortest,
                              putShortestStretched, downInPut, upOutPut,
                              downOutCall, downInCall};
    for (const Contract& c : cases) {
        const Solved s = solve(c, kLow, kLow);
        if (s.text.empty()) {
            const Worst w = worstNode(c, s);
            EXPECT_LE(w.ratio, 1.0) << c.what << ": off by " << w.error << " at S = " << w.level;
            continue;
        }
        const long assetSteps = namedSteps(s.text, kAssetAdvice);
        const long timeSteps = namedSteps(s.text, kTimeAdvice);
        ASSERT_TRUE(assetSteps > kLow || timeSteps > kLow) << c.what << ": " << s.text;
        const Solved followed = solve(c, assetSteps > 0 ? static_cast<int32_t>(assetSteps) : kLow,
                                      timeSteps > 0 ? static_cast<int32_t>(timeSteps) : kLow);
        ASSERT_EQ(followed.text, "") << c.what << " at " << assetSteps << " / " << timeSteps;
        const Worst w = worstNode(c, followed);
        EXPECT_LE(w.ratio, 1.0) << c.what << " at " << assetSteps << " / " << timeSteps
                                << " steps: off by " << w.error << " at S = " << w.level;
    }
}

// Where the drift runs towards a barrier it draws a layer there, a few
// cells wide at the Medium preset; where a barrier is monitored or the
// option exercised at dates, the kinks come back at every date and spread
// only until the next. Each contract is priced within the tolerance at
// every written node of the band and at the spot, or refused with steps
// that, followed, price it so. The truth: the closed form where there is
// one, else the same call on 16 times the asset and time steps of the
// Medium preset.
TEST(GridErrorTable, LayersAtBarriersAndDatesArePricedWithinTheToleranceOrRefused)
{
    constexpr int32_t kMedium = 100;
    constexpr int32_t kFine = 1600;
    Contract downOutCall{"down-and-out call 95, vol 0.05, rate 0.15, yield 0.03, expiry 2", 0,
                         0.05, 0.15, 0.03, 2.0};
    downOutCall.lower = 95.0;
    Contract doubleInPut{"double knock-in put 60/140, vol 0.05, rate 0.05", 1, 0.05, 0.05, 0.0,
                         1.0};
    doubleInPut.lower = 60.0, doubleInPut.upper = 140.0, doubleInPut.knockOut = 0;
    Contract monthlyPut{"Bermudan down-and-out put 80 monitored monthly, vol 0.05, rate 0.05",
                        1, 0.05, 0.05, 0.0, 1.0};
    monthlyPut.lower = 80.0, monthlyPut.contMonitoring = 0, monthlyPut.exerciseType = 2,
    monthlyPut.numPeriods = 12;
    Contract monthlyCall{"Bermudan up-and-out call 110 monitored monthly, vol 0.2, Low", 0, 0.2,
                         0.0, 0.0, 1.0};
    monthlyCall.upper = 110.0, monthlyCall.contMonitoring = 0, monthlyCall.exerciseType = 2,
    monthlyCall.numPeriods = 12;
    Contract doubleOutPut{"double knock-out put 60/140 monitored monthly, yield 0.03, Low", 1,
                          0.2, 0.05, 0.03, 1.0};
    doubleOutPut.lower = 60.0, doubleOutPut.upper = 140.0, doubleOutPut.contMonitoring = 0,
    doubleOutPut.numPeriods = 12, doubleOutPut.nonUniformGrid = 1;
    const Case cases[] = {{downOutCall, kMedium, true},
                          {doubleInPut, kMedium, false},
                          {monthlyPut, kMedium, false},
                          {monthlyCall, kLow, false},
                          {doubleOutPut, kLow, false}};
    for (const Case& k : cases) {
        const Contract& c = k.contract;
        const Solved fine = k.closedForm ? Solved{} : solve(c, kFine, kFine);
        ASSERT_EQ(fine.text, "") << c.what;
        const Solved s = solve(c, k.steps, k.steps);
        if (s.text.empty()) {
            const Worst w = worstAgainstTruth(k, s, fine);
            EXPECT_LE(w.ratio, 1.0) << c.what << ": off by " << w.error << " at S = " << w.level;
            continue;
        }
        const long assetSteps = namedSteps(s.text, kAssetAdvice);
        const long timeSteps = namedSteps(s.text, kTimeAdvice);
        ASSERT_TRUE(assetSteps > k.steps || timeSteps > k.steps) << c.what << ": " << s.text;
        const Solved followed =
            solve(c, assetSteps > 0 ? static_cast<int32_t>(assetSteps) : k.steps,
                  timeSteps > 0 ? static_cast<int32_t>(timeSteps) : k.steps);
        ASSERT_EQ(followed.text, "") << c.what << " at " << assetSteps << " / " << timeSteps;
        const Worst w = worstAgainstTruth(k, followed, fine);
        EXPECT_LE(w.ratio, 1.0) << c.what << " at " << assetSteps << " / " << timeSteps
                                << " steps: off by " << w.error << " at S = " << w.level;
    }
}

// Barriers a barrier's width or two from the strike at the Medium preset
// (100 asset and time steps), low volatility, short expiry: the grid
// holds them within the tolerance at every written node of the band, and
// the measurement, whose finer solve must lie well inside its asymptotic
// range beside the barrier's layer, prices them.
TEST(GridErrorTable, BarriersTheMediumPresetResolvesArePriced)
{
    constexpr int32_t kMedium = 100;
    Contract upInCall{"up-and-in call 110, vol 0.05, expiry 0.1", 0, 0.05, 0.0, 0.0, 0.1};
    upInCall.upper = 110.0, upInCall.knockOut = 0;
    Contract downOutPut{"down-and-out put 90, vol 0.05, expiry 0.1", 1, 0.05, 0.0, 0.0, 0.1};
    downOutPut.lower = 90.0;
    Contract downInPut{"down-and-in put 95, vol 0.05, expiry 0.1", 1, 0.05, 0.0, 0.0, 0.1};
    downInPut.lower = 95.0, downInPut.knockOut = 0;
    for (const Contract& c : {upInCall, downOutPut, downInPut}) {
        const Solved s = solve(c, kMedium, kMedium);
        EXPECT_EQ(s.text, "") << c.what;
        if (!s.text.empty())
            continue;
        const Worst w = worstNode(c, s);
        EXPECT_LE(w.ratio, 1.0) << c.what << ": off by " << w.error << " at S = " << w.level;
    }
}

// Where the grid resolves neither the spread of the asset between dates
// nor the drift's layer at a barrier, the values converge irregularly with
// the cells (the monthly up-and-out put below errs by 0.065 on 100 steps,
// 0.004 on 200 and 0.003 on 400): measured against a solve on twice the
// steps with the divisor of the first order, calls within the tolerance
// were refused. Near the tolerance, on either side, the verdict follows
// the truth: a call within it at every written node of the band and at
// the spot is priced, one beyond it somewhere refused. The truth: the
// closed form where there is one, else the same call on 16 times the
// steps.
TEST(GridErrorTable, NearTheToleranceTheVerdictFollowsTheTruth)
{
    constexpr int32_t kMedium = 100;
    Contract upOutPut{"Bermudan up-and-out put 110, 12 dates, vol 0.05, rate 0.15, yield 0.03",
                      1, 0.05, 0.15, 0.03, 0.1};
    upOutPut.upper = 110.0, upOutPut.exerciseType = 2, upOutPut.numPeriods = 12;
    Contract upInCall{"Bermudan up-and-in call 110, 12 dates, vol 0.05, expiry 0.1", 0, 0.05,
                      0.0, 0.0, 0.1};
    upInCall.upper = 110.0, upInCall.knockOut = 0, upInCall.exerciseType = 2,
    upInCall.numPeriods = 12;
    Contract datedPut{"down-and-out put 90 monitored at 12 dates, vol 0.05, expiry 0.1", 1,
                      0.05, 0.0, 0.0, 0.1};
    datedPut.lower = 90.0, datedPut.contMonitoring = 0, datedPut.numPeriods = 12;
    Contract downOutPut{"down-and-out put 95, vol 0.05, rate 0.05, Low", 1, 0.05, 0.05, 0.0,
                        1.0};
    downOutPut.lower = 95.0;
    Contract downInCall{"down-and-in call 95, vol 0.05, rate 0.05, Low", 0, 0.05, 0.05, 0.0,
                        1.0};
    downInCall.lower = 95.0, downInCall.knockOut = 0;
    // The drift's layer at the barrier: on 200 and 400 steps the values
    // lie on either side of the limit (5.0362, 4.8946, 4.8992; the limit
    // 4.8893 at S = 95.91), 0.98 times the tolerance from it on 100.
    Contract layerCall{"down-and-out call 95, vol 0.05, rate 0.15, yield 0.03, expiry 1", 0,
                       0.05, 0.15, 0.03, 1.0};
    layerCall.lower = 95.0;
    // Beyond the tolerance, with estimates that pass it by less than a
    // factor of two.
    Contract upInCall120{"up-and-in call 120, vol 0.05, expiry 0.1", 0, 0.05, 0.0, 0.0, 0.1};
    upInCall120.upper = 120.0, upInCall120.knockOut = 0;
    Contract doubleOutPut{"double knock-out put 60/140, vol 0.05, rate 0.05", 1, 0.05, 0.05,
                          0.0, 1.0};
    doubleOutPut.lower = 60.0, doubleOutPut.upper = 140.0;
    Contract upOutPutYield{"up-and-out put 110, vol 0.05, yield 0.1, expiry 5", 1, 0.05, 0.0,
                           0.1, 5.0};
    upOutPutYield.upper = 110.0;
    Contract downOutCall{"down-and-out call 90, vol 0.05, rate 0.15, yield 0.03, stretched, Low",
                         0, 0.05, 0.15, 0.03, 2.0};
    downOutCall.lower = 90.0, downOutCall.nonUniformGrid = 1;
    // Beyond it, with an estimate whose time part takes more than a
    // quarter of the tolerance: more asset steps do not show its order.
    Contract downInPut{"down-and-in put 80, vol 0.05, yield 0.1, expiry 5, stretched, Low", 1,
                       0.05, 0.0, 0.1, 5.0};
    downInPut.lower = 80.0, downInPut.knockOut = 0, downInPut.nonUniformGrid = 1;
    const Case cases[] = {{upOutPut, kMedium, false},     {upInCall, kMedium, false},
                          {datedPut, kMedium, false},     {downOutPut, kLow, true},
                          {downInCall, kLow, true},       {layerCall, kMedium, true},
                          {upInCall120, kMedium, true},   {doubleOutPut, kMedium, true},
                          {upOutPutYield, kMedium, true}, {downOutCall, kLow, true},
                          {downInPut, kLow, true}};
    // The values whether priced or refused, and the refusal.
    const auto held = [](const Contract& c, int32_t steps) {
        const tarvic::FdOutcome o = tarvic::barrierFdOutcome(
            c.spot, c.strike, c.lower, c.upper, c.contMonitoring, steps, c.expiry, c.volatility,
            c.intRate, c.divYield, steps, c.optionType, c.knockOut, c.exerciseType, 2, 2, 0.0, 1,
            1, c.nonUniformGrid, c.numPeriods);
        return Solved{o.refusal, o.columns.grid, o.columns.value};
    };
    for (const Case& k : cases) {
        const Contract& c = k.contract;
        const Solved fine = k.closedForm ? Solved{} : held(c, 16 * k.steps);
        ASSERT_EQ(fine.text, "") << c.what;
        const Solved s = held(c, k.steps);
        ASSERT_FALSE(s.grid.empty()) << c.what << ": " << s.text;
        const Worst w = worstAgainstTruth(k, s, fine);
        EXPECT_EQ(s.text.empty(), w.ratio <= 1.0)
            << c.what << ": " << w.ratio << " times the tolerance at S = " << w.level << "; "
            << (s.text.empty() ? "priced" : s.text);
    }
}

// The fixed-strike Asian put of 12 fixings, vol 0.05, rate 0.05, expiry
// 0.1, spot and strike 100, at the Low preset (planes spaced 2, cubic):
// the European within the tolerance of its Monte Carlo value (0.2662,
// standard error 0.0010) or refused with steps that price it so; the
// American and the Bermudan never below that European, nor the put above
// its strike, or refused.
struct AsianCurve {
    std::string text;
    std::vector<double> grid, value;
    double atSpot = NAN;
};

AsianCurve priceAsianPut(int32_t exerciseType, int32_t assetSteps, int32_t timeSteps)
{
    CallerArrays out;
    int32_t n = assetSteps;
    TvString text = VelkAsianOptionPricer(
        out.p(kGrid), out.p(kValue), out.p(kDelta), out.p(kGamma), out.p(kTheta), out.p(kVega),
        100.0, 100.0, timeSteps, 0.1, 0.05, 0.05, 0.0, &n, 2, 12, 0, 0.0, 0.0, 1, exerciseType,
        2, 2, 2, 0.0, 1, 1, 0, 1);
    AsianCurve c;
    c.text.assign(text, tvStringByteLen(text));
    tvFreeString(text);
    if (c.text.empty()) {
        c.grid.assign(out.a[kGrid].begin(), out.a[kGrid].begin() + n + 1);
        c.value.assign(out.a[kValue].begin(), out.a[kValue].begin() + n + 1);
        c.atSpot = tarvic::cubicSolutionAt(c.grid.data(), c.value.data(), n + 1, 100.0);
    }
    return c;
}

TEST(GridErrorTable, FixedStrikeAsianPutPricedNearItsReferenceOrRefused)
{
    constexpr double kReference = 0.2662;
    constexpr double kStandardError = 0.0010;
    const double allowed = tarvic::kValueErrorFraction * 100.0 +
                           tarvic::kValueErrorShare * kReference + 4.0 * kStandardError;
    const AsianCurve european = priceAsianPut(0, kLow, kLow);
    if (european.text.empty()) {
        EXPECT_NEAR(european.atSpot, kReference, allowed);
    } else {
        const long assetSteps = namedSteps(european.text, kAssetAdvice);
        const long timeSteps = namedSteps(european.text, kTimeAdvice);
        ASSERT_TRUE(assetSteps > kLow || timeSteps > kLow) << european.text;
        const AsianCurve followed =
            priceAsianPut(0, assetSteps > 0 ? static_cast<int32_t>(assetSteps) : kLow,
                          timeSteps > 0 ? static_cast<int32_t>(timeSteps) : kLow);
        ASSERT_EQ(followed.text, "");
        EXPECT_NEAR(followed.atSpot, kReference, allowed);
    }
    for (int32_t exercise : {1, 2}) {
        const AsianCurve early = priceAsianPut(exercise, kLow, kLow);
        if (!early.text.empty()) {
            EXPECT_TRUE(namedSteps(early.text, kAssetAdvice) > kLow ||
                        namedSteps(early.text, kTimeAdvice) > kLow ||
                        early.text.find("No grid within") != std::string::npos)
                << early.text;
            continue;
        }
        ASSERT_EQ(european.text, "") << "exercise " << exercise << " priced where its European "
                                     << "is refused";
        for (std::size_t i = 0; i < early.grid.size(); ++i) {
            const double e = tarvic::cubicSolutionAt(european.grid.data(), european.value.data(),
                                                     static_cast<int>(european.grid.size()),
                                                     early.grid[i]);
            EXPECT_GE(early.value[i], e - 1e-4) << "exercise " << exercise << " at S = " << early.grid[i];
            EXPECT_LE(early.value[i], 100.0 + 1e-4) << "exercise " << exercise << " at S = " << early.grid[i];
        }
    }
}

// A Bermudan of monthly dates keeps at least five time steps a month: at
// the Low preset half its time steps take the very schedule of its own,
// whose difference would measure nothing. The time part of its measure is
// the error its time steps make (against the same asset grid on sixteen
// times the steps, at the node the measure names), within a factor of two.
TEST(GridErrorTable, TheTimeStepsOfADatedScheduleAreMeasured)
{
    struct Case {
        const char* what;
        double volatility, intRate, divYield;
    };
    const Case cases[] = {{"Bermudan put, vol 0.05, rate 0.05, expiry 0.1", 0.05, 0.05, 0.0},
                          {"Bermudan put, vol 0.1, rate 0.05, yield 0.1, expiry 0.1", 0.1, 0.05,
                           0.1}};
    for (const Case& c : cases) {
        const auto outcome = [&](int32_t timeSteps) {
            return tarvic::vanillaFdOutcome(100.0, timeSteps, 0.1, c.volatility, c.intRate,
                                            c.divYield, kLow, 1, 2, 2, 2, 0.0, 0, 0, 0, 12);
        };
        const tarvic::FdOutcome o = outcome(kLow);
        ASSERT_TRUE(o.measure.measured) << c.what;
        const tarvic::FdOutcome fine = outcome(16 * kLow);
        ASSERT_EQ(o.columns.grid, fine.columns.grid) << c.what;
        const auto at = [](const tarvic::FdOutcome& f, double S) {
            return tarvic::cubicSolutionAt(f.columns.grid.data(), f.columns.value.data(),
                                           static_cast<int>(f.columns.grid.size()), S);
        };
        const double truth = std::fabs(at(o, o.measure.level) - at(fine, o.measure.level));
        EXPECT_GT(o.measure.timeError, 0.5 * truth) << c.what << " at S = " << o.measure.level;
        EXPECT_LT(o.measure.timeError, 2.0 * truth) << c.what << " at S = " << o.measure.level;
    }
}

// The solves that measure a call run beside its own on the team: the
// values, the measure and the advice are the same on one thread and on
// four.
TEST(GridErrorTable, TheMeasureDoesNotDependOnTheThreadCount)
{
    const auto measured = [] {
        return tarvic::barrierFdOutcome(100.0, 100.0, 95.0, 0.0, 1, kLow, 2.0, 0.05, 0.15, 0.03,
                                        kLow, 0, 1, 0, 2, 2, 0.0, 1, 1, 0, 1);
    };
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const tarvic::FdOutcome one = measured();
    omp_set_num_threads(4);
    const tarvic::FdOutcome four = measured();
    omp_set_num_threads(threads);
    ASSERT_TRUE(one.measure.measured);
    EXPECT_EQ(one.refusal, four.refusal);
    EXPECT_EQ(one.columns.value, four.columns.value);
    EXPECT_EQ(one.columns.vega, four.columns.vega);
    EXPECT_EQ(one.measure.worst, four.measure.worst);
    EXPECT_EQ(one.measure.adviceAssetSteps, four.measure.adviceAssetSteps);
}

}  // namespace
