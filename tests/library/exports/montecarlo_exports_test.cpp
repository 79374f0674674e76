// VelkOptionPricerMC as a caller sees it: rows, which arrays are written,
// finite-difference and likelihood-ratio sensitivities, the knock-in rule,
// early exercise with its rule across the bumped runs, flags by their low
// byte, and every failure text.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "montecarlo/early_exercise.h"
#include "montecarlo/early_exercise_mc.h"
#include "montecarlo/estimate_series.h"
#include "montecarlo/european_mc.h"
#include "montecarlo/european_qmc.h"
#include "montecarlo/option_pricer_mc.h"
#include "montecarlo/option_reference.h"
#include "montecarlo/simulation_limits.h"
#include "support/mc_caller_arrays.h"
#include "tarvic/tarvic.h"

namespace {

using tarvic_test::blockStandardError;
using tarvic_test::bsGreeks;
using tarvic_test::bsPrice;
using tarvic_test::Market;
using tarvic_test::ThreadCount;
using tarvic_test::kUntouchedCount;
using tarvic_test::untouched;
using tarvic_test::writtenUpTo;

// The 31 arguments with the defaults of a plain run, and the caller's arrays.
struct McCall : tarvic_test::McArrays {
    // The defaults of a plain run: spot and strike 100, no barrier (0 means none, as the barrier
    // checks below test for a value above 0), a year at volatility 0.25, rate 0.05 and yield 0.02;
    // each test changes only the fields it is about.
    double spot = 100.0, strike = 100.0, lowerBarrier = 0.0, upperBarrier = 0.0;
    double expiry = 1.0, volatility = 0.25, intRate = 0.05, divYield = 0.02;
    int32_t numSteps = 1, optionType = 0, exerciseType = 0, knockOut = 1, contMonitoring = 0;
    // numPaths counts thousands of pseudo-random paths (20 gives the 20000 the engine is run with
    // below) but is a power of two for Sobol points (12 gives 2^12); greeksCode 0 asks for the
    // value alone.
    int32_t numPaths = 20, numLSPaths = 10, numBasisFunctions = 3, greeksCode = 0, greeksMethod = 0;
    // timeMarching 1 is the exact marching the refusals below point to; 2 and 3 are the Euler and
    // Milstein steps those tests name.
    int32_t timeMarching = 1, antithetic = 0, useSobol = 0, warmUpSobol = 0, brownianBridge = 0;
    int32_t multiThreaded = 1, fewSobolBlocks = 0;

    // Runs the export; returns its text (empty = success).
    std::string operator()(bool nullRowCount = false)
    {
        // The arguments go in the export's own order, so a field added here must be passed at its
        // place among the 31; nullRowCount passes a null row count to reach the refusal that names
        // rowCount.
        TvString text = VelkOptionPricerMC(value.data(), delta.data(), gamma.data(), vega.data(), theta.data(),
                                           nullRowCount ? nullptr : &rowCount, spot, strike, lowerBarrier,
                                           upperBarrier, expiry, volatility, intRate, divYield, numSteps,
                                           optionType, exerciseType, knockOut, contMonitoring, numPaths,
                                           numLSPaths, numBasisFunctions, greeksCode, greeksMethod, timeMarching,
                                           antithetic, useSobol, warmUpSobol, brownianBridge, multiThreaded,
                                           fewSobolBlocks);
        // The text is copied by its byte length before it is handed back to tvFreeString, so the
        // returned string outlives the library's buffer.
        std::string result(text, tvStringByteLen(text));
        tvFreeString(text);
        return result;
    }

    // Bundles the market fields for the Black-Scholes helpers bsPrice and bsGreeks, which serve as
    // the truth for vanilla runs.
    Market market() const { return Market{spot, strike, intRate, divYield, volatility, expiry}; }

    // The engines' contract of the call (the sensitivity estimators off).
    tarvic::EuropeanContract contract() const
    {
        // Copies only the contract fields, so calls that differ in generator, path counts or
        // threading share one contract; computeGreeks stays at its default and is switched on
        // where a test needs the engine's sensitivities.
        tarvic::EuropeanContract c;
        c.spot = spot;
        c.strike = strike;
        c.lowerBarrier = lowerBarrier;
        c.upperBarrier = upperBarrier;
        c.intRate = intRate;
        c.expiry = expiry;
        c.volatility = volatility;
        c.divYield = divYield;
        c.numSteps = numSteps;
        c.optionType = optionType;
        c.knockOut = knockOut;
        // The export takes monitoring as an int flag; the engine's contract holds it as a bool.
        c.contMonitoring = contMonitoring != 0;
        c.timeMarching = timeMarching;
        return c;
    }
};

class McExportTest : public ::testing::Test {
protected:
    // Every test in the fixture runs with a ThreadCount of 8 held for the test's lifetime; the
    // early-exercise threading test pins 3 and 8 itself.
    ThreadCount threads_{8};
};

TEST_F(McExportTest, RowCounts)
{
    struct Case {
        int32_t useSobol, numPaths, fewSobolBlocks, rows;
    };
    // Pseudo-random runs give 500 rows at numPaths 20 and at 1; Sobol rows follow numPaths (12
    // gives 128, 19 gives 256, 20 and 21 both 512), and fewSobolBlocks cuts 12 and 14 to 8.
    const Case cases[] = {{0, 20, 0, 500}, {1, 12, 0, 128}, {1, 12, 1, 8}, {1, 19, 0, 256},
                          {1, 20, 0, 512}, {1, 21, 0, 512}, {1, 14, 1, 8},  {0, 1, 0, 500}};
    for (const Case& k : cases) {
        McCall call;
        call.useSobol = k.useSobol;
        call.numPaths = k.numPaths;
        call.fewSobolBlocks = k.fewSobolBlocks;
        ASSERT_EQ(call(), "");
        EXPECT_EQ(call.rowCount, k.rows) << "Sobol " << k.useSobol << ", numPaths " << k.numPaths;
        // Checks that the value array is written up to the row count, and per its name not beyond
        // it.
        EXPECT_TRUE(writtenUpTo(call.value, k.rows));
    }
}

// Rebuilds each run through the engine it should map to and demands bit-identical rows, so the
// mapping from numPaths to path counts is pinned exactly.
TEST_F(McExportTest, PathCountsOfBothGenerators)
{
    // numPaths 12: 12000 pseudo-random paths, 2^12 Sobol points.
    McCall pseudo;
    const tarvic::EuropeanContract c = pseudo.contract();
    pseudo.numPaths = 12;
    ASSERT_EQ(pseudo(), "");
    tarvic::EstimateSeries engine;
    // numPaths 12 becomes 12000 paths in 500 rows, the same row count RowCounts expects of
    // pseudo-random runs.
    tarvic::priceEuropeanMC(engine, c, 12000, false, true, 500);
    EXPECT_EQ(pseudo.rows(pseudo.value), engine.value());

    McCall sobol;
    sobol.numPaths = 12;
    sobol.useSobol = 1;
    ASSERT_EQ(sobol(), "");
    tarvic::EstimateSeries points;
    // The Sobol engine takes the exponent 12 itself, not 2^12; the contract c serves both runs
    // because it carries no generator or path count.
    tarvic::priceEuropeanQMC(points, c, 12, false, false, true, false, 9);
    EXPECT_EQ(sobol.rows(sobol.value), points.value());
}

TEST_F(McExportTest, OnlyTheRequestedSensitivitiesAreWritten)
{
    McCall plain;
    ASSERT_EQ(plain(), "");
    ASSERT_EQ(plain.rowCount, 500);
    // With greeksCode 0 only the value may be written; the helper checks that the delta, gamma,
    // vega and theta arrays are left as they were.
    tarvic_test::expectOnlyRequestedSensitivities(plain);
}

TEST_F(McExportTest, FiniteDifferenceSensitivitiesOfAVanilla)
{
    for (int32_t type : {0, 1}) {
        McCall call;
        call.optionType = type;
        call.numPaths = 200;
        call.greeksCode = 1110;
        // greeksMethod 2 is the bumped (finite-difference) estimator and 1 the likelihood-ratio
        // one, as the test names use them.
        call.greeksMethod = 2;
        ASSERT_EQ(call(), "");
        const tarvic_test::Greeks g = bsGreeks(type == 0, call.market());
        const auto check = [&](const std::vector<double>& array, double truth, const char* name) {
            const std::vector<double> rows = call.rows(array);
            // The final row is the estimate; it must lie within four block standard errors of the
            // rows, plus 1e-4, of the Black-Scholes value.
            EXPECT_NEAR(rows.back(), truth, 4.0 * blockStandardError(rows) + 1e-4) << name;
        };
        check(call.value, bsPrice(type == 0, call.market()), "value");
        check(call.delta, g.delta, "delta");
        check(call.gamma, g.gamma, "gamma");
        check(call.vega, g.vega, "vega");
        check(call.theta, g.theta, "theta");
    }
}

TEST_F(McExportTest, LikelihoodRatioSeriesAreCopiedUnchanged)
{
    McCall call;
    call.numSteps = 3;
    call.lowerBarrier = 85.0;
    call.contMonitoring = 1;
    call.greeksCode = 1110;
    // A three-date continuous down-and-out: the likelihood-ratio series must come out of the
    // export as the engine computed them, bit for bit.
    call.greeksMethod = 1;
    ASSERT_EQ(call(), "");
    tarvic::EuropeanContract c = call.contract();
    c.computeGreeks = true;
    tarvic::EstimateSeries engine;
    tarvic::priceEuropeanMC(engine, c, 20000, false, true, 500);
    // Each sensitivity array, row by row, equals the engine's own series for that sensitivity.
    EXPECT_EQ(call.rows(call.delta), engine[tarvic::EstimateSeries::kDelta]);
    EXPECT_EQ(call.rows(call.gamma), engine[tarvic::EstimateSeries::kGamma]);
    EXPECT_EQ(call.rows(call.vega), engine[tarvic::EstimateSeries::kVega]);
    EXPECT_EQ(call.rows(call.theta), engine[tarvic::EstimateSeries::kTheta]);
}

// With no convenient closed form, the two estimators are checked against each other; gamma is left
// out of the comparison.
TEST_F(McExportTest, LikelihoodRatioAndFiniteDifferencesAgree)
{
    // Two estimators of the same sensitivities on barrier options without a
    // closed form (discrete dates) or with an awkward one (knock-in).
    struct Case {
        const char* name;
        double lower, upper;
        int32_t knockOut, contMonitoring, numSteps;
    };
    const Case cases[] = {{"discrete down-and-out", 85.0, 0.0, 1, 0, 12},
                          {"discrete double knock-out", 80.0, 125.0, 1, 0, 12},
                          {"continuous up-and-in", 0.0, 120.0, 0, 1, 6}};
    for (const Case& k : cases) {
        McCall lr;
        lr.lowerBarrier = k.lower;
        lr.upperBarrier = k.upper;
        lr.knockOut = k.knockOut;
        lr.contMonitoring = k.contMonitoring;
        lr.numSteps = k.numSteps;
        lr.numPaths = 200;
        lr.greeksCode = 1110;
        lr.greeksMethod = 1;
        // fd is copied from lr before either runs, so the two calls differ only in greeksMethod.
        McCall fd = lr;
        fd.greeksMethod = 2;
        ASSERT_EQ(lr(), "");
        ASSERT_EQ(fd(), "");
        const auto agree = [&](const std::vector<double>& a, const std::vector<double>& b, const char* greek) {
            const std::vector<double> x = lr.rows(a), y = fd.rows(b);
            // The allowance adds four block standard errors of each series, since both estimates
            // carry their own noise.
            EXPECT_NEAR(x.back(), y.back(), 4.0 * (blockStandardError(x) + blockStandardError(y)))
                << k.name << " " << greek;
        };
        agree(lr.delta, fd.delta, "delta");
        agree(lr.vega, fd.vega, "vega");
        agree(lr.theta, fd.theta, "theta");
    }
}

TEST_F(McExportTest, DefaultSobolRunWithLikelihoodRatioGreeks)
{
    McCall call;
    call.useSobol = 1;
    call.numPaths = 19;
    call.greeksCode = 1110;
    call.greeksMethod = 1;
    call.brownianBridge = 1;
    ASSERT_EQ(call(), "");
    // numPaths 19 gives 256 Sobol rows, so index 255 is the last row, the estimate held to the
    // fixed tolerances below.
    ASSERT_EQ(call.rowCount, 256);
    const tarvic_test::Greeks g = bsGreeks(true, call.market());
    EXPECT_NEAR(call.value[255], bsPrice(true, call.market()), 1e-3);
    EXPECT_NEAR(call.delta[255], g.delta, 2e-4);
    EXPECT_NEAR(call.gamma[255], g.gamma, 2e-5);
    EXPECT_NEAR(call.vega[255], g.vega, 5e-4);
    EXPECT_NEAR(call.theta[255], g.theta, 5e-5);
}

// A continuous knock-in whose barrier lies at or beyond the spot has already knocked in, so its
// value and delta must equal the vanilla's exactly.
TEST_F(McExportTest, KnockInBeyondAContinuousBarrierIsTheVanilla)
{
    struct Case {
        double lower, upper;
        int32_t optionType;  // a put for the up barriers: an up-and-in call struck above them is the call
    };
    // Lower barriers at 100 and 105 sit at or above the spot of 100 and upper ones at 100 and 95
    // at or below it; the double case has its lower barrier at the spot.
    const Case cases[] = {{100.0, 0.0, 0}, {105.0, 0.0, 0}, {0.0, 100.0, 1}, {0.0, 95.0, 1}, {100.0, 120.0, 0}};
    for (const Case& k : cases) {
        McCall vanilla;
        vanilla.numPaths = 10;
        vanilla.optionType = k.optionType;
        vanilla.greeksCode = 1000;
        vanilla.greeksMethod = 2;
        ASSERT_EQ(vanilla(), "");
        McCall in = vanilla;
        in.lowerBarrier = k.lower;
        in.upperBarrier = k.upper;
        in.knockOut = 0;
        in.contMonitoring = 1;
        ASSERT_EQ(in(), "");
        // Same values and the vanilla's spot step: the same delta, bit for bit.
        EXPECT_EQ(in.rows(in.value), vanilla.rows(vanilla.value)) << k.lower << " " << k.upper;
        // Equal deltas need the knock-in's spot bumps to use the vanilla's step, not a step
        // shortened by the barrier.
        EXPECT_EQ(in.rows(in.delta), vanilla.rows(vanilla.delta)) << k.lower << " " << k.upper;
        // Monitored at the dates only, the barriers stay.
        McCall discrete = in;
        // Monitored only at 4 dates, a path that starts at a barrier can still end outside it, so
        // the knock-in must be worth visibly less.
        discrete.contMonitoring = 0;
        discrete.numSteps = 4;
        ASSERT_EQ(discrete(), "");
        McCall discreteVanilla = vanilla;
        discreteVanilla.numSteps = 4;
        ASSERT_EQ(discreteVanilla(), "");
        // Row 499 is the last of the 500 pseudo-random rows; the knock-in must fall short of the
        // vanilla by more than 0.1.
        EXPECT_LT(discrete.value[499], discreteVanilla.value[499] - 0.1) << k.lower << " " << k.upper;
    }
}

TEST_F(McExportTest, SpotBumpAcrossAContinuousBarrierKnocksOut)
{
    // Spot x 1.002 lies beyond the up barrier: that run is worth 0.
    McCall call;
    // Spot 100 bumped up by 0.2% is 100.2, beyond the barrier at 100.15, so the up run knocks out
    // at once and is worth 0.
    call.upperBarrier = 100.15;
    call.strike = 90.0;
    call.contMonitoring = 1;
    call.numSteps = 4;
    call.greeksCode = 1000;
    call.greeksMethod = 2;
    ASSERT_EQ(call(), "");
    McCall down = call;
    // The down run is priced on its own (greeksMethod 0), reproducing the export's down-bumped
    // value so delta can be rebuilt.
    down.spot = call.spot * (1.0 - 0.002);
    down.greeksMethod = 0;
    ASSERT_EQ(down(), "");
    // h is 0.2; each row's delta must equal the central difference (0 - down) / (2h), written in
    // the same order of operations so the equality holds bit for bit.
    const double h = 0.002 * call.spot;
    for (int32_t i = 0; i < call.rowCount; ++i)
        ASSERT_EQ(call.delta[i], (0.0 - down.value[i]) * 0.5 / h) << "row " << i;
}

TEST_F(McExportTest, FlagsCountByTheirLowByte)
{
    McCall clear;
    // 256 has a low byte of 0, so Sobol stays off and the run gives the 500 pseudo-random rows.
    clear.useSobol = 256;
    clear.numPaths = 12;
    ASSERT_EQ(clear(), "");
    EXPECT_EQ(clear.rowCount, 500);
    McCall set;
    // 65535 has a low byte of 255, so Sobol is on and numPaths 12 gives its 128 rows, as in
    // RowCounts.
    set.useSobol = 65535;
    set.numPaths = 12;
    ASSERT_EQ(set(), "");
    EXPECT_EQ(set.rowCount, 128);
}

TEST_F(McExportTest, ThreadedAndSerialRunsAgree)
{
    for (int32_t sobol : {0, 1}) {
        McCall threaded;
        threaded.useSobol = sobol;
        threaded.numPaths = sobol ? 14 : 20;
        threaded.numSteps = 5;
        threaded.lowerBarrier = 80.0;
        threaded.upperBarrier = 130.0;
        threaded.contMonitoring = 1;
        threaded.greeksCode = 1110;
        threaded.greeksMethod = 2;
        // serial is copied from threaded before either runs, so only multiThreaded differs; value,
        // gamma and theta must then match bit for bit.
        McCall serial = threaded;
        serial.multiThreaded = 0;
        ASSERT_EQ(threaded(), "");
        ASSERT_EQ(serial(), "");
        EXPECT_EQ(threaded.rows(threaded.value), serial.rows(serial.value));
        EXPECT_EQ(threaded.rows(threaded.gamma), serial.rows(serial.gamma));
        EXPECT_EQ(threaded.rows(threaded.theta), serial.rows(serial.theta));
    }
}

// ---- Failures -------------------------------------------------------------------

using FailureCase = tarvic_test::McFailureCase<McCall>;

// Each entry names the text a failing call must carry, a flag (true for the entries given by a
// library text constant, false for those naming an argument) and the change that makes the call
// fail. A pseudo-random count of 2147484 thousand paths, 2147484000, is more than an int32 holds.
const FailureCase kFailures[] = {
    {"numLSPaths", false, [](McCall& c) { c.exerciseType = 1; c.numLSPaths = 2147484; }},
    {"numLSPaths", false, [](McCall& c) { c.exerciseType = 2; c.useSobol = 1; c.numPaths = 12; c.numLSPaths = 31; }},
    {"numPaths", false, [](McCall& c) { c.exerciseType = 1; c.useSobol = 1; c.numPaths = 31; }},
    {"numBasisFunctions", false, [](McCall& c) { c.exerciseType = 1; c.numBasisFunctions = 2147483647; }},
    {tarvic::kSimulationBudgetOpening, true,
     [](McCall& c) { c.exerciseType = 1; c.numPaths = 2000; c.numLSPaths = 1000; c.numSteps = 5000; }},
    {tarvic::kSimulationBudgetOpening, true,
     [](McCall& c) { c.exerciseType = 1; c.useSobol = 1; c.numPaths = 21; c.numLSPaths = 20; c.numSteps = 5000; }},
    {tarvic::kNonFiniteResultText, true,
     [](McCall& c) { c.exerciseType = 1; c.spot = 1e308; c.strike = 1.0; c.volatility = 1.0; }},
    {tarvic::kNonFiniteResultText, true, [](McCall& c) { c.spot = 1e308; c.strike = 1.0; c.volatility = 1.0; }},
    // Asset values beyond the doubles in the regression data of the fit.
    {tarvic::kNonFiniteResultText, true,
     [](McCall& c) { c.exerciseType = 1; c.numSteps = 10; c.spot = 1e308; c.strike = 1.0; c.volatility = 1.0; }},
    {"knockOut", false, [](McCall& c) { c.exerciseType = 1; c.upperBarrier = 130.0; c.knockOut = -1; }},
    {"timeMarching", false, [](McCall& c) { c.exerciseType = 1; c.timeMarching = 7; }},
    {tarvic::kSimulationMemoryText, true, [](McCall& c) { c.useSobol = 1; c.numPaths = 30; c.numSteps = 20000; }},
    {"spot", false, [](McCall& c) { c.spot = std::numeric_limits<double>::quiet_NaN(); }},
    {"spot", false, [](McCall& c) { c.spot = 0.0; }},
    {"strike", false, [](McCall& c) { c.strike = 0.0; }},
    {"strike", false, [](McCall& c) { c.strike = -5.0; }},
    {"volatility", false, [](McCall& c) { c.volatility = -0.2; }},
    {"volatility", false, [](McCall& c) { c.volatility = HUGE_VAL; }},
    {"expiry", false, [](McCall& c) { c.expiry = HUGE_VAL; }},
    {"expiry", false, [](McCall& c) { c.expiry = 0.0; }},
    {"intRate", false, [](McCall& c) { c.intRate = std::numeric_limits<double>::quiet_NaN(); }},
    {"upperBarrier", false, [](McCall& c) { c.upperBarrier = HUGE_VAL; }},
    {"numSteps", false, [](McCall& c) { c.numSteps = 0; }},
    {"numSteps", false, [](McCall& c) { c.numSteps = -3; c.useSobol = 1; c.numPaths = 12; }},
    {"numSteps", false, [](McCall& c) { c.numSteps = 20001; c.useSobol = 1; c.numPaths = 12; }},
    {"numPaths", false, [](McCall& c) { c.numPaths = 0; }},
    {"numPaths", false, [](McCall& c) { c.numPaths = -4; }},
    {"numPaths", false, [](McCall& c) { c.numPaths = 2147484; }},
    {"numPaths", false, [](McCall& c) { c.useSobol = 1; c.numPaths = 31; }},
    {"numPaths", false, [](McCall& c) { c.useSobol = 1; c.numPaths = -1; }},
    {"numPaths", false, [](McCall& c) { c.useSobol = 1; c.numPaths = 6; }},
    {"numPaths", false, [](McCall& c) { c.useSobol = 1; c.numPaths = 2; c.fewSobolBlocks = 1; }},
    {"timeMarching", false, [](McCall& c) { c.timeMarching = 0; }},
    {"timeMarching", false, [](McCall& c) { c.timeMarching = 4; c.useSobol = 1; c.numPaths = 12; }},
    {"knockOut", false, [](McCall& c) { c.lowerBarrier = 80.0; c.knockOut = 2; }},
};

// The shared helper runs each case and checks its text and that no array was written.
TEST_F(McExportTest, FailuresReturnTheirTextAndWriteNothing)
{
    tarvic_test::expectFailures(kFailures);
}

// ---- Early exercise ------------------------------------------------------------

TEST_F(McExportTest, EarlyExerciseRows)
{
    struct Case {
        int32_t useSobol, numPaths, numLSPaths, rows;
    };
    // Early-exercise rows depend on both path counts: 20/10 pseudo-random gives 200 rows and 1/0
    // gives 10, while Sobol 12/10 gives 10, 14/14 gives 16 and 19/14 or 20/14 give 512.
    const Case cases[] = {{0, 100, 50, 500}, {0, 20, 10, 200}, {0, 1, 0, 10},  {1, 19, 14, 512},
                          {1, 12, 10, 10},   {1, 14, 14, 16},  {1, 20, 14, 512}};
    for (const Case& k : cases)
        for (int32_t exercise : {1, 2}) {
            McCall call;
            call.optionType = 1;
            call.numSteps = 10;
            call.exerciseType = exercise;
            call.useSobol = k.useSobol;
            call.numPaths = k.numPaths;
            call.numLSPaths = k.numLSPaths;
            call.greeksCode = 1110;
            call.greeksMethod = 1;
            ASSERT_EQ(call(), "");
            const std::string what = "Sobol " + std::to_string(k.useSobol) + ", " + std::to_string(k.numPaths) +
                                     " / " + std::to_string(k.numLSPaths);
            EXPECT_EQ(call.rowCount, k.rows) << what;
            // Every requested array, not just the value, is written up to the row count.
            for (const std::vector<double>* a : {&call.value, &call.delta, &call.gamma, &call.vega, &call.theta})
                EXPECT_TRUE(writtenUpTo(*a, k.rows)) << what;
        }
}

TEST_F(McExportTest, EarlyExerciseSpotRunsReuseTheBaseRule)
{
    // Finite differencing: the two spot runs apply the rule the base run
    // fitted, the volatility and expiry runs fit their own; the steps are 1%,
    // the volatility step 0.2% with continuous monitoring.
    struct Case {
        const char* name;
        double lower, upper;
        int32_t knockOut, contMonitoring, useSobol, numPaths, numLSPaths;
    };
    const Case cases[] = {{"vanilla put", 0.0, 0.0, 1, 0, 0, 20, 10},
                          {"continuous up-and-out put", 0.0, 125.0, 1, 1, 0, 20, 10},
                          {"continuous down-and-in put, Sobol", 90.0, 0.0, 0, 1, 1, 13, 11},
                          {"discrete double knock-in put, Sobol", 85.0, 115.0, 0, 0, 1, 13, 11}};
    for (const Case& k : cases) {
        McCall call;
        call.optionType = 1;
        call.numSteps = 8;
        call.exerciseType = 1;
        call.lowerBarrier = k.lower;
        call.upperBarrier = k.upper;
        call.knockOut = k.knockOut;
        call.contMonitoring = k.contMonitoring;
        call.useSobol = k.useSobol;
        call.numPaths = k.numPaths;
        call.numLSPaths = k.numLSPaths;
        call.greeksCode = 1110;
        call.greeksMethod = 2;
        ASSERT_EQ(call(), "") << k.name;

        const tarvic::EuropeanContract c = call.contract();
        // Rebuilds a run through the engine with the given rule; pseudo-random counts are scaled
        // by 1000 as the export does, Sobol counts passed as exponents.
        const auto engine = [&](const tarvic::EuropeanContract& contract, tarvic::ExerciseRule& rule) {
            tarvic::EstimateSeries r;
            if (k.useSobol)
                tarvic::priceEarlyExerciseQMC(r, rule, contract, k.numPaths, k.numLSPaths, 4, false, false, true, 9);
            else
                tarvic::priceEarlyExerciseMC(r, rule, contract, k.numPaths * 1000, k.numLSPaths * 1000, 4, false,
                                             true, 500);
            return r.value();
        };
        // rule is filled by the base run and then applied by the two spot runs; fresh serves the
        // volatility run and is cleared before the expiry run, so each of those fits its own. The
        // base run must come first.
        tarvic::ExerciseRule rule, fresh;
        const std::vector<double> base = engine(c, rule);
        tarvic::EuropeanContract up = c, down = c, vol = c, later = c;
        up.spot *= 1.01;
        down.spot *= 0.99;
        // The volatility step is 0.2% under continuous monitoring and 1% otherwise, matching the
        // export's choice.
        const double volStep = k.contMonitoring ? 0.002 : 0.01;
        vol.volatility *= 1.0 + volStep;
        later.expiry *= 1.01;
        const std::vector<double> vUp = engine(up, rule), vDown = engine(down, rule);
        const std::vector<double> vVol = engine(vol, fresh);
        fresh.clear();
        const std::vector<double> vLater = engine(later, fresh);
        // h is 1% of spot, 1.0 at spot 100.
        const double h = 0.01 * c.spot;
        ASSERT_EQ(static_cast<size_t>(call.rowCount), base.size()) << k.name;
        for (size_t i = 0; i < base.size(); ++i) {
            ASSERT_EQ(call.value[i], base[i]) << k.name;
            // Central differences of the spot runs; gamma is the second difference over h squared,
            // all compared bit for bit, so the expressions keep the export's order.
            ASSERT_EQ(call.delta[i], (vUp[i] - vDown[i]) * 0.5 / h) << k.name << ", row " << i;
            ASSERT_EQ(call.gamma[i], (vUp[i] - 2.0 * base[i] + vDown[i]) / (h * h)) << k.name << ", row " << i;
            // Vega is per volatility point (divided by 100) and theta per day with its sign
            // flipped (divided by -365).
            ASSERT_EQ(call.vega[i], (vVol[i] - base[i]) / (volStep * c.volatility) / 100.0) << k.name;
            ASSERT_EQ(call.theta[i], (vLater[i] - base[i]) / (0.01 * c.expiry) / -365.0) << k.name;
        }
        // A spot run that fitted its own rule would differ.
        tarvic::ExerciseRule own;
        // A spot run that fits its own rule must give different rows, so the equalities above do
        // show the base rule was reused.
        EXPECT_NE(engine(up, own), vUp) << k.name;
    }
}

// A finite-difference solution at the spot, linear between the two nodes around it.
struct FiniteDifferenceGreeks {
    // The finite-difference solution and sensitivities interpolated at the spot, used as the truth
    // for early-exercise estimates.
    double value, delta, gamma, theta, vega;
};

FiniteDifferenceGreeks finiteDifferenceGreeks(const McCall& c)
{
    std::vector<double> grid(tarvic_test::kMcArraySize), value(tarvic_test::kMcArraySize), delta(tarvic_test::kMcArraySize), gamma(tarvic_test::kMcArraySize),
        theta(tarvic_test::kMcArraySize), vega(tarvic_test::kMcArraySize);
    // 400 asset and time steps on the stretched grid, exercise type 2 with the Brennan-Schwartz
    // solver (amerSolver 2), and numSteps exercise periods, so the grid solve has the Monte Carlo
    // run's dates.
    int32_t n = 400;
    const bool barrier = c.lowerBarrier > 0.0 || c.upperBarrier > 0.0;
    TvString text = barrier ? VelkBarrierOptionPricer(grid.data(), value.data(), delta.data(), gamma.data(),
                                                      theta.data(), vega.data(), c.spot, c.strike, c.lowerBarrier,
                                                      c.upperBarrier, c.contMonitoring, 400, c.expiry, c.volatility,
                                                      c.intRate, c.divYield, &n, c.optionType, c.knockOut, 2, 2, 2,
                                                      0.0, 1, 1, 1, c.numSteps)
                            : VelkOptionPricer(grid.data(), value.data(), delta.data(), gamma.data(), theta.data(),
                                               vega.data(), c.strike, 400, c.expiry, c.volatility, c.intRate,
                                               c.divYield, &n, c.optionType, 2, 2, 2, 0.0, 1, 1, 1, c.numSteps);
    EXPECT_EQ(std::string(text, tvStringByteLen(text)), "");
    tvFreeString(text);
    size_t i = 0;
    // Stops at the first i with grid[i + 1] at or above the spot, never past n - 1, so i + 1 stays
    // a node of the n + 1 written.
    while (i + 2 <= static_cast<size_t>(n) && grid[i + 1] < c.spot)
        ++i;
    // The linear weight: a spot of 40 between nodes 39.5 and 40.5 gives w 0.5, an even mix of the
    // two.
    const double w = (c.spot - grid[i]) / (grid[i + 1] - grid[i]);
    const auto at = [&](const std::vector<double>& a) { return (1.0 - w) * a[i] + w * a[i + 1]; };
    return {at(value), at(delta), at(gamma), at(theta), at(vega)};
}

TEST_F(McExportTest, EarlyExerciseGreeksAgreeWithTheFiniteDifferencePricer)
{
    struct Case {
        const char* name;
        double spot, strike, upper, intRate, divYield, volatility;
        // slack holds the value's allowance; delta is allowed 0.01, gamma and theta 10% and vega
        // 5% of the grid value, each on top of four block standard errors.
        double slack;  // of the value, delta, gamma, theta and vega
    };
    const Case cases[] = {{"Bermudan put", 40.0, 40.0, 0.0, 0.06, 0.0, 0.2, 0.02},
                          {"discrete up-and-out put", 100.0, 100.0, 120.0, 0.05, 0.02, 0.25, 0.02}};
    for (const Case& k : cases) {
        McCall call;
        call.spot = k.spot;
        call.strike = k.strike;
        call.upperBarrier = k.upper;
        call.intRate = k.intRate;
        call.divYield = k.divYield;
        call.volatility = k.volatility;
        call.optionType = 1;
        call.numSteps = 50;
        call.exerciseType = 2;
        call.numPaths = 100;
        call.numLSPaths = 50;
        call.numBasisFunctions = 4;
        call.greeksCode = 1110;
        // The grid solve runs once per case and serves both estimators below.
        const FiniteDifferenceGreeks fd = finiteDifferenceGreeks(call);
        for (int32_t method : {1, 2}) {
            McCall mc = call;
            mc.greeksMethod = method;
            ASSERT_EQ(mc(), "");
            const std::string what = std::string(k.name) + (method == 1 ? ", likelihood ratio " : ", bumped ");
            const auto check = [&](const std::vector<double>& a, double truth, double slack, const char* greek) {
                const std::vector<double> rows = mc.rows(a);
                EXPECT_NEAR(rows.back(), truth, 4.0 * blockStandardError(rows) + slack) << what << greek;
            };
            check(mc.value, fd.value, k.slack, "value");
            check(mc.delta, fd.delta, 0.01, "delta");
            check(mc.gamma, fd.gamma, 0.1 * std::fabs(fd.gamma), "gamma");
            check(mc.theta, fd.theta, 0.1 * std::fabs(fd.theta), "theta");
            check(mc.vega, fd.vega, 0.05 * std::fabs(fd.vega), "vega");
        }
    }
}

TEST_F(McExportTest, EarlyExerciseBumpedRunsShareTheirNumbers)
{
    // Every path draws the same numbers in the base and the spot-bumped runs,
    // even where a drawn crossing knocks it out: the differences of the runs
    // are far less noisy than the runs themselves (independent runs would
    // give delta and gamma errors of about 0.7 and 2.4 times the value's
    // standard error over h and h^2; these runs give at most 0.35 and 0.85).
    for (const auto& [lower, upper] : {std::pair{0.0, 120.0}, std::pair{85.0, 125.0}}) {
        McCall call;
        call.lowerBarrier = lower;
        call.upperBarrier = upper;
        call.contMonitoring = 1;
        call.optionType = 1;
        call.numSteps = 50;
        call.exerciseType = 1;
        call.numPaths = 100;
        call.numLSPaths = 50;
        call.greeksCode = 1000;
        call.greeksMethod = 2;
        ASSERT_EQ(call(), "");
        // h is 1% of spot; independent runs would leave delta and gamma errors near 0.7 and 2.4
        // times the value's error over h and h^2, so bounds of 0.5 and 1.2 hold only if the runs
        // share their numbers.
        const double h = 0.01 * call.spot;
        const double valueError = blockStandardError(call.rows(call.value));
        EXPECT_LT(blockStandardError(call.rows(call.delta)), 0.5 * valueError / h) << lower << " " << upper;
        EXPECT_LT(blockStandardError(call.rows(call.gamma)), 1.2 * valueError / (h * h)) << lower << " " << upper;
    }
}

TEST_F(McExportTest, EarlyExerciseThreadedAndSerialRunsAgree)
{
    for (int threads : {3, 8}) {
        // Pins the thread count for this iteration, over the fixture's 8, so threaded runs are
        // checked at 3 and at 8 threads.
        ThreadCount pinned(threads);
        for (int32_t sobol : {0, 1})
            for (int32_t antithetic : {0, 1}) {
                McCall threaded;
                threaded.exerciseType = 1;
                threaded.optionType = 1;
                threaded.useSobol = sobol;
                threaded.antithetic = antithetic;
                threaded.numPaths = sobol ? 13 : 30;
                threaded.numLSPaths = sobol ? 11 : 10;
                threaded.numSteps = 6;
                threaded.lowerBarrier = 85.0;
                threaded.knockOut = 0;
                threaded.contMonitoring = 1;
                threaded.greeksCode = 1110;
                threaded.greeksMethod = 2;
                // Copied before either runs: only multiThreaded differs, and all five arrays must
                // agree bit for bit with and without antithetic paths.
                McCall serial = threaded;
                serial.multiThreaded = 0;
                ASSERT_EQ(threaded(), "");
                ASSERT_EQ(serial(), "");
                const std::string what = std::to_string(threads) + " threads, Sobol " + std::to_string(sobol) +
                                         ", antithetic " + std::to_string(antithetic);
                EXPECT_EQ(threaded.rows(threaded.value), serial.rows(serial.value)) << what;
                EXPECT_EQ(threaded.rows(threaded.delta), serial.rows(serial.delta)) << what;
                EXPECT_EQ(threaded.rows(threaded.gamma), serial.rows(serial.gamma)) << what;
                EXPECT_EQ(threaded.rows(threaded.vega), serial.rows(serial.vega)) << what;
                EXPECT_EQ(threaded.rows(threaded.theta), serial.rows(serial.theta)) << what;
            }
    }
}

// Euler and Milstein steps can take the asset below 0, where the paths hold
// it; where that mass moves the estimate beyond its error the call is
// refused with a text naming the steps and exact marching (a call at
// volatility 5 on one Euler step was priced near twice the spot); its
// neighbours, with more steps or exact marching, price within their error
// (and the scheme's weak error, slack) of the closed form.
TEST_F(McExportTest, MarchingBelowZeroIsRefusedWhereItMovesTheEstimate)
{
    struct Case {
        const char* name;
        double volatility;
        int32_t optionType, exerciseType, timeMarching, numSteps, useSobol, numPaths;
        double upperBarrier;
        bool refused;
        // slack is added to four block standard errors for the priced cases; refused cases carry
        // 0.
        double slack;  // allowed weak error of the scheme, in the currency
    };
    const Case cases[] = {
        {"call, volatility 5, one Euler step", 5.0, 0, 0, 2, 1, 0, 50, 0.0, true, 0.0},
        {"call, volatility 5, one Milstein step", 5.0, 0, 0, 3, 1, 0, 50, 0.0, true, 0.0},
        {"put, volatility 1, two Euler steps, Sobol", 1.0, 1, 0, 2, 2, 1, 16, 0.0, true, 0.0},
        {"American put, volatility 2, four Euler steps", 2.0, 1, 1, 2, 4, 0, 20, 0.0, true, 0.0},
        {"up-and-out call, volatility 1.5, one Euler step", 1.5, 0, 0, 2, 1, 0, 50, 300.0, true, 0.0},
        {"put, volatility 5, exact marching", 5.0, 1, 0, 1, 1, 0, 50, 0.0, false, 0.0},
        {"call, volatility 1, 64 Euler steps", 1.0, 0, 0, 2, 64, 0, 50, 0.0, false, 0.4},
        {"call, volatility 1, 16 Milstein steps", 1.0, 0, 0, 3, 16, 0, 50, 0.0, false, 0.2},
        {"call, volatility 0.3, one Euler step", 0.3, 0, 0, 2, 1, 0, 50, 0.0, false, 0.5},
        {"call, volatility 0.5, one Euler step", 0.5, 0, 0, 2, 1, 0, 50, 0.0, false, 1.5},
        {"put, volatility 0.5, one Euler step", 0.5, 1, 0, 2, 1, 0, 50, 0.0, false, 1.5},
    };
    for (const Case& k : cases) {
        McCall call;
        call.volatility = k.volatility;
        call.optionType = k.optionType;
        call.exerciseType = k.exerciseType;
        call.timeMarching = k.timeMarching;
        call.numSteps = k.numSteps;
        call.useSobol = k.useSobol;
        call.numPaths = k.numPaths;
        call.upperBarrier = k.upperBarrier;
        // Every case runs with antithetic paths.
        call.antithetic = 1;
        const std::string text = call();
        if (k.refused) {
            EXPECT_NE(text.find("timeMarching 1"), std::string::npos) << k.name << ": '" << text << "'";
            EXPECT_NE(text.find("numSteps"), std::string::npos) << k.name << ": '" << text << "'";
            // A refusal leaves the row count at its untouched marker and the value array
            // unwritten.
            EXPECT_EQ(call.rowCount, kUntouchedCount) << k.name;
            EXPECT_TRUE(untouched(call.value)) << k.name;
            continue;
        }
        ASSERT_EQ(text, "") << k.name;
        const std::vector<double> rows = call.rows(call.value);
        EXPECT_NEAR(rows.back(), bsPrice(k.optionType == 0, call.market()), 4.0 * blockStandardError(rows) + k.slack)
            << k.name;
    }
}

// The count of "N time steps (numSteps)" in a refusal's text; 0 if none.
int32_t namedStepCount(const std::string& text)
{
    // Reads the number written just before the phrase by walking back over its digits: "... 14
    // time steps (numSteps)" gives 14, and a phrase with no digits before it gives 0.
    const size_t at = text.find(" time steps (numSteps)");
    if (at == std::string::npos)
        return 0;
    size_t from = at;
    while (from > 0 && std::isdigit(static_cast<unsigned char>(text[from - 1])))
        --from;
    return from == at ? 0 : std::stoi(text.substr(from, at - from));
}

// The step count a refusal of Euler or Milstein marching names is priced
// within the estimate's error: run as named, the estimate lies within four
// standard errors of Black-Scholes, and so it does (where the runs are
// quick) on twice and four times the count, which the text says lie within
// the error too. (A call at volatility 1 over two years was priced 7.7 %
// high on the 14 Euler steps an earlier text named from the floor alone, and
// 10 % high on its 2 Milstein steps: the scheme's own bias was beyond the
// error. A put at volatility 2.5 over three years was named 4 Milstein
// steps, its bias within the error there but 18 standard errors on 8 steps;
// a put at strike 145 was named 4 Euler steps, 16 standard errors on 8.)
TEST_F(McExportTest, TheStepsTheRefusalNamesPriceWithinTheError)
{
    struct Case {
        const char* name;
        int32_t timeMarching, optionType, antithetic, numPaths;
        double volatility, expiry, intRate, divYield, strike;
        // multiples also prices twice and four times the named count, for cases whose runs are
        // quick.
        bool multiples;  // also run on twice and four times the count
    };
    const Case cases[] = {
        {"call, volatility 1, two years, Euler", 2, 0, 0, 200, 1.0, 2.0, 0.05, 0.0, 100.0, false},
        {"call, volatility 1, two years, Milstein", 3, 0, 0, 200, 1.0, 2.0, 0.05, 0.0, 100.0, true},
        {"put, volatility 2, Euler, antithetic", 2, 1, 1, 20, 2.0, 1.0, 0.05, 0.02, 120.0, false},
        {"put, volatility 2, Milstein, antithetic", 3, 1, 1, 20, 2.0, 1.0, 0.05, 0.02, 120.0, true},
        {"call out of the money, volatility 1.5, Euler", 2, 0, 0, 50, 1.5, 0.5, 0.0, 0.1, 160.0, false},
        {"put, volatility 2.5, three years, Milstein", 3, 1, 0, 10, 2.5, 3.0, 0.05, 0.02, 100.0, true},
        {"put, strike 145, volatility 0.7, two years, Euler, antithetic", 2, 1, 1, 20, 0.7, 2.0, 0.05, 0.02, 145.0,
         true},
    };
    for (const Case& k : cases) {
        McCall call;
        call.timeMarching = k.timeMarching;
        call.optionType = k.optionType;
        call.antithetic = k.antithetic;
        call.numPaths = k.numPaths;
        call.volatility = k.volatility;
        call.expiry = k.expiry;
        call.intRate = k.intRate;
        call.divYield = k.divYield;
        call.strike = k.strike;
        // Each case runs first at the default single step and must be refused, naming exact
        // marching and a count above 1.
        const std::string text = call();
        EXPECT_NE(text.find("timeMarching 1"), std::string::npos) << k.name;
        EXPECT_EQ(text.find("falls with"), std::string::npos) << k.name << ": '" << text << "'";
        const int32_t named = namedStepCount(text);
        ASSERT_GT(named, 1) << k.name << ": '" << text << "'";
        // The text must cover four times the count: a named 14 must come with "at every count up
        // to 56.".
        EXPECT_NE(text.find("at every count up to " + std::to_string(4 * named) + "."), std::string::npos)
            << k.name << ": '" << text << "'";
        // The break is safe because times rises: without multiples only the named count itself is
        // run.
        for (int32_t times : {1, 2, 4}) {
            if (times > 1 && !k.multiples)
                break;
            // The same call is reused with only numSteps changed, and the first refusal's text is
            // reported on a miss.
            call.numSteps = times * named;
            ASSERT_EQ(call(), "") << k.name << ", " << call.numSteps << " steps";
            const std::vector<double> rows = call.rows(call.value);
            EXPECT_NEAR(rows.back(), bsPrice(k.optionType == 0, call.market()), 4.0 * blockStandardError(rows))
                << k.name << ", " << call.numSteps << " steps: '" << text << "'";
        }
    }
}

// Where the scheme's bias at a step count is not known before the run, the
// refusal names exact marching and no count: with Sobol points (whose error
// shows only in the run) and barriers watched between the steps it says that
// the bias tends to 0 with more steps (not that it falls: Milstein's changes
// sign with the count); with barriers watched at the steps or early exercise
// the steps are the contract's dates. A knock-in that has knocked in is the
// vanilla option and gets a count.
TEST_F(McExportTest, RefusalsNameNoStepCountWhereTheBiasIsNotKnown)
{
    struct Case {
        const char* name;
        void (*set)(McCall&);
        // nullptr means the refusal must name a step count; otherwise the count is absent and this
        // phrase must appear.
        const char* says;  // nullptr: a step count is named
    };
    const Case cases[] = {
        {"Sobol points", [](McCall& c) { c.useSobol = 1; c.numPaths = 16; },
         "Euler's own bias tends to 0 with more time steps (numSteps)"},
        {"Sobol points, Milstein", [](McCall& c) { c.useSobol = 1; c.numPaths = 16; c.timeMarching = 3; },
         "Milstein's own bias tends to 0 with more time steps (numSteps)"},
        {"continuous up-and-out", [](McCall& c) { c.upperBarrier = 400.0; c.contMonitoring = 1; },
         "Euler's own bias tends to 0 with more time steps (numSteps)"},
        {"continuous up-and-out, Milstein",
         [](McCall& c) { c.upperBarrier = 400.0; c.contMonitoring = 1; c.timeMarching = 3; },
         "Milstein's own bias tends to 0 with more time steps (numSteps)"},
        {"discrete up-and-out", [](McCall& c) { c.upperBarrier = 400.0; }, "monitoring dates (numSteps)"},
        {"American put", [](McCall& c) { c.optionType = 1; c.exerciseType = 1; }, "exercise dates (numSteps)"},
        {"continuous down-and-in below its barrier",
         [](McCall& c) { c.lowerBarrier = 120.0; c.knockOut = 0; c.contMonitoring = 1; }, nullptr},
        {"put, volatility 10 over ten years, whose bias is not computed, Milstein",
         [](McCall& c) { c.optionType = 1; c.volatility = 10.0; c.expiry = 10.0; c.timeMarching = 3; },
         "Milstein's own bias tends to 0 with more time steps (numSteps), but no count was found"},
    };
    for (const Case& k : cases) {
        McCall call;
        // Volatility 2 with Euler steps is the base every case changes; set runs after, so it can
        // switch to Milstein.
        call.volatility = 2.0;
        call.timeMarching = 2;
        k.set(call);
        const std::string text = call();
        EXPECT_NE(text.find("timeMarching 1"), std::string::npos) << k.name << ": '" << text << "'";
        // A count is named exactly when the case expects one, checked as one equality of two
        // bools.
        EXPECT_EQ(namedStepCount(text) > 0, k.says == nullptr) << k.name << ": '" << text << "'";
        EXPECT_EQ(text.find("falls with"), std::string::npos) << k.name << ": '" << text << "'";
        if (k.says) {
            EXPECT_NE(text.find(k.says), std::string::npos) << k.name << ": '" << text << "'";
        }
        // Every case here is refused, so none may write the value array.
        EXPECT_TRUE(untouched(call.value)) << k.name;
    }
}

TEST_F(McExportTest, MissingRowCountIsRefused)
{
    McCall call;
    // The refusal must name rowCount and leave the value array unwritten.
    EXPECT_NE(call(true).find("rowCount"), std::string::npos);
    EXPECT_TRUE(untouched(call.value));
}

}  // namespace
