// Prices of the three finite-difference exports across contracts, schemes,
// early-exercise solvers and grids, against values recorded from the scalar
// stepper that divided by the pivots and copied its time levels. A faster
// step may change a price only by rounding: 1e-12 relative. The Asians
// with early exercise were recorded again when the read across their planes
// took the straight line where a polynomial crosses the bend of exercise.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pde/dorn_tech_option.h"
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

// Direct: a DornTechOption with the top boundary upperBoundary, which the
// exports do not choose.
enum Kind { Vanilla, Barrier, Asian, Direct };

// One request; fields a kind does not read stay at their defaults.
struct Request {
    // Becomes the test's name through INSTANTIATE_TEST_SUITE_P and tags every failure message, so
    // each entry needs a distinct name made only of letters, digits and underscores.
    const char* name;
    // Chooses which export solveByExport calls; Direct is handled only in solve, by building the
    // option itself.
    Kind kind;
    // These five fields have no defaults, so every initializer in kRecorded gives them in this
    // order, and their codes are passed on to the exports unchanged.
    int32_t optionType;
    int32_t exerciseType;
    int32_t discretization;
    int32_t amerSolver;
    int32_t nonUniformGrid;
    int32_t numPeriods = 1;  // vanilla, barrier: exercise or monitoring periods
    // Read only by Barrier requests. Entries in kRecorded fill Request's fields by position, so an
    // entry that sets a later field must also spell out every field before it, as the Asian and
    // Direct entries do.
    double lowerBarrier = 0.0;
    double upperBarrier = 0.0;
    // The entries named In set 0 here; the Out entries keep the default 1.
    int32_t knockOut = 1;
    // Only the five-dates up-and-out entry sets 0, together with numPeriods 5.
    int32_t contMonitoring = 1;
    double strike = 100.0;  // Asian: 0 selects the floating strike
    // Read only by Asian requests. solveByExport passes these in the export's own order, which
    // differs from this one: numFixings, numSettled and settledAverage come before the contract
    // codes, and planesInterp comes after amerSolver.
    int32_t planeSpacing = 2;
    int32_t planesInterp = 2;
    int32_t numFixings = 4;
    int32_t numSettled = 0;
    double settledAverage = 0.0;
    int32_t steps = 60;  // asset steps to the strike and time steps
    double divYield = 0.04;
    // Read only by Direct requests, which pass it to the DornTechOption constructor; the Direct
    // entries use 1 and 2.
    int32_t upperBoundary = 0;
};

// Values at the nodes nearest 90, 100 and 110, in that order.
struct Recorded {
    Request request;
    // Compared in that order with what atLevels returns, to 1e-12 of each value.
    double value[3];
};

// Values at the nodes nearest 90, 100 and 110.
std::vector<double> atLevels(const std::vector<double>& grid, const std::vector<double>& value,
                             int32_t n)
{
    std::vector<double> values;
    for (double level : {90.0, 100.0, 110.0}) {
        // A linear scan over indices 0..n, so the grid must hold at least n + 1 nodes. Because the
        // comparison is strict, the earlier node wins when two are equally near.
        size_t best = 0;
        for (size_t i = 0; i <= static_cast<size_t>(n); ++i)
            if (std::fabs(grid[i] - level) < std::fabs(grid[best] - level))
                best = i;
        values.push_back(value[best]);
    }
    return values;
}

std::vector<double> solveByExport(const Request& q)
{
    // The export writes through out.p(k), and the results are read back from out.a[k] after the
    // call.
    CallerArrays out;
    // Goes in as the asset step count and comes back through &n as the last node index, which is
    // the bound atLevels scans to.
    int32_t n = q.steps;
    // Fixed for every request, and the Direct path in solve uses the same 0.5, 0.25 and 0.08. The
    // Vanilla export takes no spot.
    const double S = 100.0, T = 0.5, sigma = 0.25, r = 0.08;
    // Stays null for Direct, which solve never sends here. A null text is turned into the failure
    // "no text" instead of being read.
    TvString text = nullptr;
    switch (q.kind) {
    case Vanilla:
        // The 0.0, 0, 0 after amerSolver give maxAsset 0 and leave theta and vega uncomputed, so
        // only grid and value matter here.
        text = VelkOptionPricer(out.p(kGrid), out.p(kValue), out.p(kDelta), out.p(kGamma),
                                out.p(kTheta), out.p(kVega), q.strike, q.steps, T, sigma, r,
                                q.divYield, &n, q.optionType, q.exerciseType, q.discretization,
                                q.amerSolver, 0.0, 0, 0, q.nonUniformGrid, q.numPeriods);
        break;
    case Barrier:
        text = VelkBarrierOptionPricer(
            out.p(kGrid), out.p(kValue), out.p(kDelta), out.p(kGamma), out.p(kTheta),
            out.p(kVega), S, q.strike, q.lowerBarrier, q.upperBarrier, q.contMonitoring, q.steps,
            T, sigma, r, q.divYield, &n, q.optionType, q.knockOut, q.exerciseType,
            q.discretization, q.amerSolver, 0.0, 0, 0, q.nonUniformGrid, q.numPeriods);
        break;
    case Direct:
        break;
    case Asian:
        text = VelkAsianOptionPricer(out.p(kGrid), out.p(kValue), out.p(kDelta), out.p(kGamma),
                                     out.p(kTheta), out.p(kVega), S, q.strike, q.steps, T, sigma,
                                     r, q.divYield, &n, q.planeSpacing, q.numFixings,
                                     q.numSettled, q.settledAverage, 0.1, q.optionType,
                                     q.exerciseType, q.discretization, q.amerSolver,
                                     q.planesInterp, 0.0, 0, 0, q.nonUniformGrid, 1);
        break;
    }
    // Success is only an empty text. Any other text, or none at all, fails the test under the
    // request's name and returns an empty vector, and the size assertion in the test then stops on
    // that.
    const std::string failure = text ? std::string(text, tvStringByteLen(text)) : "no text";
    // Freed only after its bytes are copied into failure.
    tvFreeString(text);
    EXPECT_EQ(failure, "") << q.name;
    if (!failure.empty())
        return {};
    return atLevels(out.a[kGrid], out.a[kValue], n);
}

std::vector<double> solve(const Request& q)
{
    if (q.kind != Direct)
        return solveByExport(q);
    // Uses steps for both the asset and the time steps, and passes upperBoundary, which none of
    // the exports takes as an argument.
    tarvic::DornTechOption option(q.strike, q.steps, 0.5, 0.25, 0.08, q.divYield, q.steps,
                                  q.optionType, q.exerciseType, q.discretization, q.amerSolver,
                                  0.0, q.nonUniformGrid != 0, q.numPeriods, q.upperBoundary,
                                  true);
    std::vector<double> grid, value, delta, gamma, theta;
    option.price(grid, value, delta, gamma, theta);
    // The grid's size minus one is the last index, so the whole vector is searched.
    return atLevels(grid, value, static_cast<int32_t>(grid.size()) - 1);
}

// Fields after the first seven follow Request's order from numPeriods on. For example, the
// Bermudan put's trailing 4 sets numPeriods, and in the down-and-out call the 1 sets numPeriods
// and 85.0 sets lowerBarrier.
const Recorded kRecorded[] = {
    {{"EuropeanCallCrankNicolsonUniform", Vanilla, 0, 0, 1, 2, 0}, {3.0534837386371518, 7.3871360710639262, 15.088747740569193}},
    {{"EuropeanPutImplicitStretched", Vanilla, 1, 0, 0, 2, 1}, {11.111673853424344, 6.055977523370812, 2.7824904850170533}},
    {{"EuropeanCallRannacherStretched", Vanilla, 0, 0, 2, 2, 1}, {3.3214718161550572, 7.6283342227751048, 14.472398491522746}},
    {{"AmericanPutSorRannacherStretched", Vanilla, 1, 1, 2, 0, 1}, {11.685619064049774, 6.2949065310271024, 2.8698315871832492}},
    {{"AmericanPutTurboSorCrankNicolsonUniform", Vanilla, 1, 1, 1, 1, 0}, {12.252765708535264, 6.4883252156673219, 2.685856786900481}},
    {{"AmericanPutBrennanSchwartzRannacherStretched", Vanilla, 1, 1, 2, 2, 1}, {11.685619060636855, 6.2949065282309249, 2.8698315902807989}},
    {{"AmericanPutBrennanSchwartzImplicitUniform", Vanilla, 1, 1, 0, 2, 0}, {12.239922939119795, 6.4684263698616959, 2.6733966630706223}},
    {{"AmericanCallBrennanSchwartzCrankNicolsonUniform", Vanilla, 0, 1, 1, 2, 0}, {3.0534837666243617, 7.3871365906284687, 15.088755994904437}},
    {{"AmericanCallSorRannacherStretched", Vanilla, 0, 1, 2, 0, 1}, {3.3214389888495877, 7.6282668281269927, 14.472354664985897}},
    {{"BermudanPutFourPeriodsRannacherStretched", Vanilla, 1, 2, 2, 2, 1, 4}, {11.577719170843999, 6.2289322437342252, 2.8375135853616418}},
    {{"BermudanCallThreePeriodsCrankNicolsonUniform", Vanilla, 0, 2, 1, 2, 0, 3}, {3.0534837393769392, 7.3871361046706632, 15.088748937063224}},
    {{"DownOutCallRannacherStretched", Barrier, 0, 0, 2, 2, 1, 1, 85.0}, {2.3059574709904713, 7.3656491452845847, 14.287782276636545}},
    {{"UpOutPutFiveDatesCrankNicolsonUniform", Barrier, 1, 0, 1, 2, 0, 5, 0.0, 125.0, 1, 0},
     {11.160254694294219, 5.9027402343347548, 2.7463598721053319}},
    {{"DoubleOutCallRannacherStretched", Barrier, 0, 0, 2, 2, 1, 1, 75.0, 130.0}, {2.0375646871736528, 3.512713595845367, 3.8402552395445344}},
    {{"AmericanDownOutPutSorRannacherStretched", Barrier, 1, 1, 2, 0, 1, 1, 80.0}, {11.588954318434455, 6.3024371814443203, 2.7666588623404547}},
    {{"AmericanDownInPutBrennanSchwartzRannacherStretched", Barrier, 1, 1, 2, 2, 1, 1, 85.0,
      0.0, 0},
     {11.292668608283165, 5.3769552633708244, 2.0972738975009837}},
    {{"UpInCallCrankNicolsonUniform", Barrier, 0, 0, 1, 2, 0, 1, 0.0, 120.0, 0}, {2.0644834438779607, 5.9588975926597492, 13.874879951502336}},
    {{"DoubleInPutRannacherStretched", Barrier, 1, 0, 2, 2, 1, 1, 80.0, 125.0, 0}, {9.5508945275014501, 4.0650091377059656, 1.3448702499470466}},
    {{"AsianFixedCallEuropeanCubicStretched", Asian, 0, 0, 2, 2, 1}, {1.4459940166032199, 5.0865641657037495, 12.126070388929238}},
    {{"AsianFixedPutAmericanBrennanSchwartzLinearUniform", Asian, 1, 1, 2, 2, 0, 1, 0, 0, 1, 1,
      100.0, 1, 0, 5},
     {13.107965569447067, 5.5423692081817535, 1.2335581272973919}},
    {{"AsianFixedCallAmericanBrennanSchwartzStretched", Asian, 0, 1, 2, 2, 1}, {1.6828431162405371, 6.2061792832258913, 14.674188295570172}},
    {{"AsianFixedPutAmericanTurboSorUniform", Asian, 1, 1, 1, 1, 0}, {12.946220663078579, 5.6296426534877835, 1.3552086771478651}},
    {{"AsianFixedCallBermudanSettledImplicitStretched", Asian, 0, 2, 0, 2, 1, 1, 0, 0, 1, 1,
      100.0, 2, 1, 6, 2, 95.0},
     {0.68195037438472805, 2.6516710771952852, 6.8856614315855298}},
    {{"AsianFloatingCallEuropeanQuadraticCrankNicolsonStretched", Asian, 0, 0, 1, 2, 1, 1, 0,
      0, 1, 1, 0.0, 4, 1},
     {3.2296297854418494, 3.5733685255041583, 3.9443894106324313}},
    {{"AsianFloatingPutAmericanSorRannacherStretched", Asian, 1, 1, 2, 0, 1, 1, 0, 0, 1, 1, 0.0},
     {4.9662276051603076, 5.4933501893523209, 6.0633018214048393}},
    {{"AsianFloatingCallAmericanBrennanSchwartzUniform", Asian, 0, 1, 2, 2, 0, 1, 0, 0, 1, 1,
      0.0},
     {5.613555522019392, 6.2404408436312817, 6.9710013289232995}},
    {{"DirectCallSlopeTopCrankNicolsonUniform", Direct, 0, 0, 1, 2, 0, 0, 0, 0, 1, 1, 100.0, 2,
      2, 4, 0, 0.0, 60, 0.04, 1},
     {3.053483738637274, 7.3871360710701888, 15.088747740870364}},
    {{"DirectCallSlopeTopRannacherStretched", Direct, 0, 0, 2, 2, 1, 0, 0, 0, 1, 1, 100.0, 2, 2,
      4, 0, 0.0, 60, 0.04, 1},
     {3.3214718161552903, 7.6283342227853224, 14.472398491848372}},
    {{"DirectPutLinearTopImplicitUniform", Direct, 1, 0, 0, 2, 0, 0, 0, 0, 1, 1, 100.0, 2, 2, 4,
      0, 0.0, 60, 0.04, 2},
     {11.63795125604155, 6.2412054427546995, 2.6063438321388084}},
};

// Each kRecorded entry becomes one case of this fixture.
class RecordedPrices : public ::testing::TestWithParam<Recorded> {};

// The kernels are those this processor runs; ctest runs these cases once
// more with TARVIC_KERNELS=baseline, the kernels of any x86-64.
TEST_P(RecordedPrices, AgreeToRounding)
{
    const Recorded& c = GetParam();
    const std::vector<double> v = solve(c.request);
    // Stops a case whose call failed and returned an empty vector, so the loop below never reads
    // past the end.
    ASSERT_EQ(v.size(), 3u);
    // The tolerance scales with the recorded value: for 7.3871 the allowed gap is about 7.4e-12,
    // and for 1.2336 about 1.2e-12.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(v[static_cast<size_t>(k)], c.value[k], 1e-12 * std::fabs(c.value[k]))
            << c.request.name << " node " << k;
}

// Names each case by Request::name, so two entries with the same name would clash.
INSTANTIATE_TEST_SUITE_P(FiniteDifferenceExports, RecordedPrices, ::testing::ValuesIn(kRecorded),
                         [](const auto& info) { return std::string(info.param.request.name); });

}  // namespace
