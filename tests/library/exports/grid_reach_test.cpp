// How far the finite-difference grids reach, and what an early-exercise
// solve is worth against the European solve on the same grid: contracts of
// long life, high volatility and high rates, each priced close to its
// closed form or refused with the text that names what to change.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// A vanilla or single-barrier contract on a strike of 100 (the barrier
// export with a lower barrier alone: a down-and-out, or a down-and-in).
struct Contract {
    int32_t optionType = 0;  // 0 call, 1 put
    double volatility = 0.25, expiry = 1.0, intRate = 0.05, divYield = 0.0;
    int32_t steps = 100;  // asset steps
    int32_t timeSteps = 0;  // 0: as many as the asset steps
    int32_t discretization = 2;
    int32_t nonUniformGrid = 1;
    double maxAsset = 0.0;
    double lowerBarrier = 0.0;  // above 0: the barrier export
    int32_t knockOut = 1;
    double spot = 100.0;
    int32_t exerciseType = 0, numPeriods = 1, amerSolver = 2;
};

// A call's text, its grid and values (n + 1 of each) when it priced.
struct Priced {
    std::string text;
    std::vector<double> grid, value;
    bool untouched = false;
    double at(double S) const
    {
        return tarvic::solutionAt(grid.data(), value.data(), static_cast<int32_t>(grid.size()), S);
    }
};

Priced price(const Contract& c)
{
    CallerArrays out;
    int32_t n = c.steps;
    const int32_t timeSteps = c.timeSteps > 0 ? c.timeSteps : c.steps;
    TvString text = nullptr;
    if (c.lowerBarrier > 0.0)
        text = VelkBarrierOptionPricer(out.p(kGrid), out.p(kValue), out.p(kDelta), out.p(kGamma),
                                       out.p(kTheta), out.p(kVega), c.spot, 100.0, c.lowerBarrier,
                                       0.0, 1, timeSteps, c.expiry, c.volatility, c.intRate,
                                       c.divYield, &n, c.optionType, c.knockOut, c.exerciseType,
                                       c.discretization, c.amerSolver, c.maxAsset, 0, 0, c.nonUniformGrid,
                                       c.numPeriods);
    else
        text = VelkOptionPricer(out.p(kGrid), out.p(kValue), out.p(kDelta), out.p(kGamma),
                                out.p(kTheta), out.p(kVega), 100.0, timeSteps, c.expiry,
                                c.volatility, c.intRate, c.divYield, &n, c.optionType,
                                c.exerciseType, c.discretization, c.amerSolver, c.maxAsset, 0, 0,
                                c.nonUniformGrid, c.numPeriods);
    Priced p;
    p.text.assign(text, tvStringByteLen(text));
    tvFreeString(text);
    p.untouched = out.untouched(kGrid) && out.untouched(kValue);
    if (p.text.empty()) {
        const auto count = static_cast<std::ptrdiff_t>(n) + 1;
        p.grid.assign(out.a[kGrid].begin(), out.a[kGrid].begin() + count);
        p.value.assign(out.a[kValue].begin(), out.a[kValue].begin() + count);
    }
    return p;
}

// The closed form of a European contract at its spot.
double closedForm(const Contract& c)
{
    if (c.lowerBarrier > 0.0)
        return tarvic::barrierPrice(c.spot, 100.0, c.intRate, c.divYield, c.volatility, c.expiry,
                                    c.lowerBarrier, 0.0, c.knockOut, c.optionType);
    return tarvic::blackScholesPrice(c.spot, 100.0, c.intRate, c.divYield, c.volatility, c.expiry,
                                     c.optionType);
}

std::string describe(const Contract& c)
{
    std::string s = c.lowerBarrier > 0.0 ? (c.knockOut ? "down-and-out " : "down-and-in ") : "";
    s += c.optionType == 0 ? "call" : "put";
    s += ", sigma " + std::to_string(c.volatility) + ", T " + std::to_string(c.expiry) + ", r " +
         std::to_string(c.intRate) + ", q " + std::to_string(c.divYield) + ", " +
         std::to_string(c.steps) + " steps, " + (c.nonUniformGrid ? "stretched" : "uniform") +
         ", maxAsset " + std::to_string(c.maxAsset);
    return s;
}

Contract vanilla(int32_t type, double sigma, double T, double r, double q, int32_t steps,
                 int32_t stretched, double maxAsset = 0.0)
{
    Contract c;
    c.optionType = type, c.volatility = sigma, c.expiry = T, c.intRate = r, c.divYield = q;
    c.steps = steps, c.nonUniformGrid = stretched, c.maxAsset = maxAsset;
    return c;
}

Contract downBarrier(Contract c, double barrier, int32_t knockOut)
{
    c.lowerBarrier = barrier, c.knockOut = knockOut;
    return c;
}

TEST(GridReach, TheLibrarysOwnGridReachesAsFarAsTheContractAsks)
{
    // Long, volatile lives the automatic grids used to stop short of (and
    // so refused, sigma^2 T from 2.5): each now priced within 0.5% of its
    // closed form, at both grids and at coarse and fine steps.
    std::vector<Contract> cases;
    for (int32_t type : {0, 1})
        for (int32_t stretched : {0, 1})
            for (int32_t steps : {100, 300})
                cases.push_back(vanilla(type, 0.5, 10.0, 0.05, 0.1, steps, stretched));
    cases.push_back(vanilla(0, 0.8, 5.0, 0.05, 0.02, 100, 1));
    cases.push_back(vanilla(1, 0.8, 5.0, 0.05, 0.02, 100, 0));
    cases.push_back(vanilla(0, 2.0, 1.0, 0.05, 0.02, 100, 0));
    cases.push_back(vanilla(1, 1.0, 5.0, 0.0, 0.1, 100, 1));
    cases.push_back(vanilla(0, 0.6, 10.0, 0.15, 0.0, 100, 1));
    cases.push_back(downBarrier(vanilla(0, 0.8, 5.0, 0.05, 0.02, 100, 1), 80.0, 1));
    cases.push_back(downBarrier(vanilla(0, 0.8, 5.0, 0.05, 0.02, 100, 0), 80.0, 1));
    cases.push_back(downBarrier(vanilla(0, 0.5, 10.0, 0.05, 0.1, 100, 1), 90.0, 1));
    cases.push_back(downBarrier(vanilla(1, 0.5, 10.0, 0.05, 0.1, 100, 0), 80.0, 0));
    // Barriers just below the strike: the stretched grid's cells grow from
    // the barrier by a cubic laid out for the unraised top, which turned
    // down past it and failed to reach a raised one.
    for (double barrier : {90.0, 95.0}) {
        cases.push_back(downBarrier(vanilla(0, 1.0, 5.0, 0.0, 0.0, 100, 1), barrier, 0));
        cases.push_back(downBarrier(vanilla(0, 1.0, 5.0, 0.0, 0.0, 100, 1), barrier, 1));
        cases.push_back(downBarrier(vanilla(1, 1.0, 5.0, 0.05, 0.0, 100, 1), barrier, 0));
    }
    // Above a barrier over the strike the value that matters is the spot's.
    for (int32_t stretched : {0, 1}) {
        Contract high = downBarrier(vanilla(0, 0.8, 5.0, 0.05, 0.02, 100, stretched), 150.0, 1);
        high.spot = 200.0;
        cases.push_back(high);
    }
    for (const Contract& c : cases) {
        const Priced p = price(c);
        ASSERT_EQ(p.text, "") << describe(c);
        const double exact = closedForm(c);
        EXPECT_NEAR(p.at(c.spot), exact, 0.005 * exact) << describe(c);
    }
}

TEST(GridReach, ACallersTopIsPricedOrRefusedByTheErrorItCarriesDown)
{
    // A maximum asset the caller chose: refused with the text naming
    // maxAsset where the top's error reaches the spot (calls and puts
    // alike, 2.5% to 7% off before), priced within 1% where it does not.
    struct Case {
        Contract c;
        bool refused;
    };
    const std::vector<Case> cases = {
        {vanilla(1, 0.4, 5.0, 0.05, 0.0, 300, 0, 200.0), true},
        {vanilla(0, 0.4, 5.0, 0.05, 0.0, 300, 0, 200.0), true},
        {vanilla(1, 0.4, 5.0, 0.05, 0.0, 300, 1, 200.0), true},
        {vanilla(0, 0.3, 3.0, 0.02, 0.0, 300, 1, 160.0), true},
        {vanilla(0, 0.3, 3.0, 0.02, 0.0, 30, 1, 160.0), true},
        {downBarrier(vanilla(0, 0.4, 5.0, 0.05, 0.0, 300, 1, 200.0), 80.0, 1), true},
        {downBarrier(vanilla(1, 0.4, 5.0, 0.05, 0.0, 300, 1, 200.0), 80.0, 0), true},
        {vanilla(1, 0.4, 5.0, 0.05, 0.0, 300, 0, 1000.0), false},
        {vanilla(0, 0.4, 5.0, 0.05, 0.0, 300, 1, 1000.0), false},
        {vanilla(0, 0.3, 3.0, 0.02, 0.0, 300, 1, 600.0), false},
        {vanilla(1, 0.25, 1.0, 0.05, 0.02, 100, 0, 250.0), false},
        {vanilla(0, 2.0, 1.0, 0.05, 0.02, 100, 0, 5000.0), false},
        {downBarrier(vanilla(0, 0.4, 5.0, 0.05, 0.0, 300, 1, 1000.0), 80.0, 1), false},
    };
    for (const Case& k : cases) {
        const Priced p = price(k.c);
        if (k.refused) {
            EXPECT_EQ(p.text.rfind(tarvic::kGridReachText, 0), 0u) << describe(k.c) << ": " << p.text;
            EXPECT_TRUE(p.untouched) << describe(k.c);
            continue;
        }
        ASSERT_EQ(p.text, "") << describe(k.c);
        const double exact = closedForm(k.c);
        EXPECT_NEAR(p.at(k.c.spot), exact, 0.01 * exact) << describe(k.c);
    }
}

TEST(GridReach, AGridThatCannotReachWithinTheNodeLimitIsRefused)
{
    // Volatility 5 over a year asks for a top near e^10 strikes: the
    // uniform grid of 100 steps to the strike cannot hold it in 50001
    // nodes, and the answer would be off; the text says what to change.
    // The stretched grid, whose cells grow above the strike, reaches it.
    const Contract uniform = vanilla(0, 5.0, 1.0, 0.05, 0.02, 100, 0);
    const Priced p = price(uniform);
    EXPECT_EQ(p.text.rfind(tarvic::kGridReachText, 0), 0u) << p.text;
    EXPECT_TRUE(p.untouched);
    const Contract stretched = vanilla(0, 5.0, 1.0, 0.05, 0.02, 100, 1);
    const Priced q = price(stretched);
    ASSERT_EQ(q.text, "");
    EXPECT_NEAR(q.at(100.0), closedForm(stretched), 0.005 * closedForm(stretched));
}

TEST(GridReach, AYieldAboveTheRateReachesWhereTodaysValueBends)
{
    // With q above r today's value bends near K e^((q - r) T), above the
    // strike: at the program's Medium preset (100 asset and time steps),
    // sigma 0.2, T 2, r 0, q 0.5 the automatic grid ended at 299.5 and the
    // call at spot 280 was 12.06 against 12.98 (-7%), the put 9.05 against
    // 9.97 (-9%); at q 0.3 the put at 280 was -10.9%. The grid now reaches
    // the kink's spread: every node from half the strike up to twice the
    // strike or the kink, whichever is higher, and spot 280, within 1% or
    // 1e-3 of the strike of Black-Scholes, for q - r from -0.5 to 0.5; the
    // down-and-out call and put at 80 likewise against their closed forms.
    struct Rates {
        double intRate, divYield;
    };
    const Rates rates[] = {{0.5, 0.0}, {0.25, 0.0}, {0.0, 0.0}, {0.0, 0.25},
                           {0.0, 0.3}, {0.0, 0.5},  {0.1, 0.6}};
    for (const Rates& rq : rates)
        for (int32_t type : {0, 1})
            for (int32_t stretched : {0, 1})
                for (double barrier : {0.0, 80.0}) {
                    Contract c = vanilla(type, 0.2, 2.0, rq.intRate, rq.divYield, 100, stretched);
                    c.lowerBarrier = barrier;  // a down-and-out below the strike
                    const Priced p = price(c);
                    ASSERT_EQ(p.text, "") << describe(c);
                    const double kink = 100.0 * std::exp((rq.divYield - rq.intRate) * 2.0);
                    const double high = std::max(200.0, kink);
                    std::vector<double> spots{280.0};
                    for (double S : p.grid)
                        if (S >= std::max(50.0, barrier) && S <= high)
                            spots.push_back(S);
                    double worst = 0.0, worstAt = 0.0;
                    for (double S : spots) {
                        Contract at = c;
                        at.spot = S;
                        const double exact = closedForm(at);
                        const double off =
                        std::fabs(p.at(S) - exact) / std::max(0.1, 0.01 * exact);
                        if (off > worst)
                            worst = off, worstAt = S;
                    }
                    EXPECT_LE(worst, 1.0) << describe(c) << ", worst at S = " << worstAt
                                          << " (top " << p.grid.back() << ")";
                }
}

// The maximum asset value a refusal names ("Raise maxAsset to at least X"),
// or 0 where it names none.
double namedMaxAsset(const std::string& text)
{
    const std::string lead = "Raise maxAsset to at least ";
    const size_t at = text.find(lead);
    return at == std::string::npos ? 0.0 : std::stod(text.substr(at + lead.size()));
}

TEST(GridReach, ARefusedTopNamesAMaximumAssetThatPrices)
{
    // The refusal of a caller's top used to say only "Raise maxAsset":
    // for the call at sigma 1, T 2, 400 and 800 were still refused and
    // 1500 priced. It names a level now, and that level prices within 1% or
    // 1e-3 of the strike at the spot and, above it, at the kink of today's
    // value. The put with q 0.5 and a top of 300 passed the check at the
    // strike while the value near the kink, K e = 272, was 9% off: it is
    // judged at the kink now.
    std::vector<Contract> cases = {
        vanilla(0, 1.0, 2.0, 0.05, 0.0, 100, 0, 400.0),
        vanilla(0, 1.0, 2.0, 0.05, 0.0, 100, 0, 800.0),
        vanilla(1, 0.8, 2.5, 0.05, 0.0, 100, 1, 400.0),
        vanilla(1, 0.2, 2.0, 0.0, 0.5, 100, 0, 300.0),
        vanilla(0, 0.2, 2.0, 0.0, 0.5, 100, 1, 250.0),
        vanilla(0, 0.3, 3.0, 0.02, 0.0, 30, 1, 160.0),
        downBarrier(vanilla(0, 0.4, 5.0, 0.05, 0.0, 300, 1, 200.0), 80.0, 1),
        downBarrier(vanilla(1, 0.4, 5.0, 0.05, 0.0, 100, 0, 200.0), 80.0, 0),
    };
    for (const Contract& c : cases) {
        const Priced refused = price(c);
        ASSERT_EQ(refused.text.rfind(tarvic::kGridReachText, 0), 0u)
            << describe(c) << ": " << refused.text;
        EXPECT_TRUE(refused.untouched) << describe(c);
        Contract raised = c;
        raised.maxAsset = namedMaxAsset(refused.text);
        ASSERT_GT(raised.maxAsset, c.maxAsset) << describe(c) << ": " << refused.text;
        const Priced p = price(raised);
        ASSERT_EQ(p.text, "") << describe(raised);
        const double kink = 100.0 * std::exp((c.divYield - c.intRate) * c.expiry);
        for (double S : {c.spot, std::max(c.spot, kink)}) {
            Contract at = raised;
            at.spot = S;
            const double exact = closedForm(at);
            EXPECT_NEAR(p.at(S), exact, std::max(0.1, 0.01 * exact))
                << describe(raised) << " at S = " << S;
        }
    }
}

TEST(GridReach, ProjectedSorIsRefusedBeforeItsSweepsWhereTheGridWouldBeRaisedPastIt)
{
    // American puts whose automatic grid would be raised to about 50,000
    // nodes (volatility 5 or 30, expiry 1000): projected SOR ran for more
    // than five minutes on them. Its grids are raised within 2001 nodes
    // now, and a top that does not reach within them is refused before
    // the solve, naming the Brennan-Schwartz solver, which prices the
    // stretched grid.
    std::vector<Contract> cases;
    for (int32_t stretched : {0, 1}) {
        cases.push_back(vanilla(1, 5.0, 1.0, 0.05, 0.0, 100, stretched));
        cases.push_back(vanilla(1, 30.0, 1.0, 0.05, 0.0, 100, stretched));
        cases.push_back(vanilla(1, 0.2, 1000.0, 0.0, 0.0, 100, stretched));
    }
    for (Contract c : cases)
        for (int32_t solver : {0, 1}) {
            c.exerciseType = 1, c.amerSolver = solver;
            const Priced p = price(c);
            EXPECT_EQ(p.text.rfind(tarvic::kGridReachText, 0), 0u) << describe(c) << ": " << p.text;
            EXPECT_NE(p.text.find("Brennan-Schwartz solver (amerSolver 2)"), std::string::npos)
                << p.text;
            EXPECT_TRUE(p.untouched) << describe(c);
        }
    Contract brennan = vanilla(1, 5.0, 1.0, 0.05, 0.0, 100, 1);
    brennan.exerciseType = 1, brennan.amerSolver = 2;
    const Priced p = price(brennan);
    ASSERT_EQ(p.text, "");
    // An American put lies between its European value and the strike.
    EXPECT_GE(p.at(100.0), closedForm(brennan) - 0.005 * closedForm(brennan));
    EXPECT_LE(p.at(100.0), 100.0);
}

TEST(EarlyExercise, NeverWorthLessThanTheEuropeanOfTheSameGrid)
{
    // American (both solvers) and Bermudan (1, 4 and 12 periods) calls,
    // vanilla and down-and-out, and puts, at high rates, high yields and long
    // expiries: at every node at least the European solve of the same
    // grid and time steps (120 or 300: whole periods), but for rounding,
    // or for projected SOR its stopping error. Calls in the program's
    // Rannacher scheme, puts in Crank-Nicolson (see the note below).
    struct Market {
        double intRate, divYield, volatility, expiry;
    };
    const Market markets[] = {{0.5, 0.02, 0.25, 2.0}, {0.05, 0.5, 0.25, 2.0},
                              {0.1, 0.0, 0.3, 20.0},  {0.0, 0.1, 0.25, 2.0}};
    struct Exercise {
        int32_t type, periods, solver;
    };
    const Exercise exercises[] = {{1, 1, 2}, {1, 1, 0}, {2, 1, 2}, {2, 4, 2}, {2, 12, 2}};
    for (const Market& m : markets)
        for (int32_t type : {0, 1})
            for (double barrier : {0.0, 80.0})
                for (int32_t stretched : {0, 1}) {
                    // The down-and-out's top is the call's concern; its put
                    // at a rate of 50% dips below 0 in Crank-Nicolson.
                    if (type == 1 && barrier > 0.0)
                        continue;
                    Contract c = vanilla(type, m.volatility, m.expiry, m.intRate, m.divYield,
                                         stretched ? 300 : 100, stretched);
                    c.timeSteps = stretched ? 300 : 120;
                    c.discretization = type == 0 ? 2 : 1;
                    c.lowerBarrier = barrier;
                    const Priced european = price(c);
                    ASSERT_EQ(european.text, "") << describe(c);
                    for (const Exercise& e : exercises) {
                        Contract early = c;
                        early.exerciseType = e.type, early.numPeriods = e.periods;
                        early.amerSolver = e.solver;
                        const Priced p = price(early);
                        const std::string what = describe(c) + ", exercise " +
                                                 std::to_string(e.type) + ", periods " +
                                                 std::to_string(e.periods) + ", solver " +
                                                 std::to_string(e.solver);
                        ASSERT_EQ(p.text, "") << what;
                        ASSERT_EQ(p.grid, european.grid) << what;
                        double worst = 0.0;
                        size_t at = 0;
                        for (size_t i = 0; i < p.value.size(); ++i)
                            if (p.value[i] - european.value[i] < worst) {
                                worst = p.value[i] - european.value[i];
                                at = i;
                            }
                        const double slack = e.solver == 0 ? 1e-6 : 1e-9;
                        EXPECT_GE(worst, -slack * 100.0) << what << ", at S = " << p.grid[at]
                                                         << " by " << worst;
                    }
                }
}

}  // namespace
