// The closed-form exports as a caller sees them, through libtarvic.so.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tarvic/tarvic.h"

namespace {

// Every field starts at -7, a value none of these exports produce for the markets here, so a test
// can tell a field that was left alone from one that was written; the refusal tests check that all
// five still read -7.
struct Outputs {
    double value = -7, delta = -7, gamma = -7, theta = -7, vega = -7;
};

// Fields follow the argument order of VanillaBS and BarrierBS: spot, strike, rate, yield,
// volatility, expiry.
struct Market {
    double S, K, r, q, sigma, T;
};

// Type 0 prices a call and 1 a put, as the parity test below confirms. Each call also expects a
// return of 1.0, so every shifted valuation inside the difference checks is checked for success as
// well.
Outputs vanilla(const Market& m, int32_t type)
{
    Outputs o;
    EXPECT_EQ(VanillaBS(&o.value, &o.delta, &o.gamma, &o.theta, &o.vega, m.S, m.K, m.r, m.q,
                        m.sigma, m.T, type),
              1.0);
    return o;
}

double vanillaValue(Market m) { return vanilla(m, 0).value; }

TEST(VanillaBSExport, PublishedValuesAndParity)
{
    EXPECT_NEAR(vanilla({60, 65, 0.08, 0.0, 0.3, 0.25}, 0).value, 2.1334, 5e-5);
    EXPECT_NEAR(vanilla({100, 95, 0.1, 0.05, 0.2, 0.5}, 1).value, 2.4648, 5e-5);
    // Put-call parity: call minus put equals S e^{-qT} - K e^{-rT}. The two deltas differ by
    // e^{-qT}, and gamma and vega are the same for both types.
    for (const Market& m : {Market{60, 65, 0.08, 0.0, 0.3, 0.25}, Market{100, 95, 0.1, 0.05, 0.2, 0.5},
                            Market{140, 100, 0.03, 0.07, 0.45, 2.0}}) {
        const Outputs call = vanilla(m, 0), put = vanilla(m, 1);
        EXPECT_NEAR(call.value - put.value, m.S * std::exp(-m.q * m.T) - m.K * std::exp(-m.r * m.T),
                    1e-12);
        EXPECT_NEAR(call.delta - put.delta, std::exp(-m.q * m.T), 1e-15);
        EXPECT_DOUBLE_EQ(call.gamma, put.gamma);
        EXPECT_DOUBLE_EQ(call.vega, put.vega);
    }
}

TEST(VanillaBSExport, GreeksMatchDifferencesOfTheValue)
{
    const Market markets[] = {{60, 65, 0.08, 0.0, 0.3, 0.25},
                              {100, 95, 0.1, 0.05, 0.2, 0.5},
                              {100, 130, 0.02, 0.06, 0.5, 1.5}};
    for (const Market& m : markets)
        for (int32_t type : {0, 1}) {
            auto value = [&](Market x) { return vanilla(x, type).value; };
            const Outputs o = vanilla(m, type);
            // The steps are relative to spot. For S = 100, hS = 0.1. Delta moves spot by 0.01 hS =
            // 0.001 each way and divides by 0.002. Gamma uses the full 0.1 each way and divides by
            // 0.01.
            const double hS = 1e-3 * m.S, hT = 1e-5, hv = 1e-5;
            Market up = m, down = m;
            up.S += 0.01 * hS, down.S -= 0.01 * hS;
            EXPECT_NEAR(o.delta, (value(up) - value(down)) / (0.02 * hS), 1e-8);
            up = m, down = m;
            up.S += hS, down.S -= hS;
            // The central second difference reuses the export's own value as its middle point
            // instead of pricing it again.
            EXPECT_NEAR(o.gamma, (value(up) - 2 * o.value + value(down)) / (hS * hS), 1e-6);
            up = m, down = m;
            up.T += hT, down.T -= hT;
            // Theta is the change as time passes: minus the change with expiry.
            EXPECT_NEAR(o.theta, -(value(up) - value(down)) / (2 * hT), 1e-6);
            up = m, down = m;
            // Volatility is moved by 1e-5 each way. The lowest volatility among these markets is
            // 0.2, so the lower point stays positive.
            up.sigma += hv, down.sigma -= hv;
            EXPECT_NEAR(o.vega, (value(up) - value(down)) / (2 * hv), 1e-6);
        }
}

TEST(VanillaBSExport, ZeroVolatilityDeepInTheMoney)
{
    const Market m{100, 80, 0.05, 0.02, 0.0, 1.0};
    // With no volatility the deep in-the-money call is the discounted forward: 100 e^{-0.02} - 80
    // e^{-0.05} ≈ 98.0199 - 76.0984 = 21.9215.
    EXPECT_NEAR(vanillaValue(m), 100 * std::exp(-0.02) - 80 * std::exp(-0.05), 1e-12);
}

// L and U are the lower and upper barriers. In these tests U = 0 goes with a single down barrier,
// knockOut 1 knocks out and 0 knocks in.
Outputs barrier(const Market& m, double L, double U, int32_t knockOut, int32_t type)
{
    Outputs o;
    EXPECT_EQ(BarrierBS(&o.value, &o.delta, &o.gamma, &o.theta, &o.vega, m.S, m.K, m.r, m.q,
                        m.sigma, m.T, L, U, knockOut, type),
              1.0);
    return o;
}

TEST(BarrierBSExport, ValuesAndDifferencedGreeks)
{
    const Market m{100, 100, 0.1, 0.0, 0.25, 0.25};
    // A double knock-out between 80 and 120, checked to four decimals, as the 5e-5 tolerance
    // shows.
    EXPECT_NEAR(barrier(m, 80, 120, 1, 0).value, 2.6387, 5e-5);
    EXPECT_NEAR(barrier(m, 80, 120, 1, 1).value, 2.6866, 5e-5);

    // Independent differences with their own steps agree with the export's.
    const Market classic{100, 100, 0.08, 0.04, 0.25, 0.5};
    for (int32_t knockOut : {0, 1})
        for (int32_t type : {0, 1}) {
            // Here the steps are absolute. Spot moves 0.01 each way, so gamma divides by 0.01² =
            // 1e-4. Expiry and volatility each move 1e-4.
            const Outputs o = barrier(classic, 95, 0, knockOut, type);
            auto value = [&](Market x) { return barrier(x, 95, 0, knockOut, type).value; };
            Market up = classic, down = classic;
            up.S += 0.01, down.S -= 0.01;
            EXPECT_NEAR(o.delta, (value(up) - value(down)) / 0.02, 1e-5);
            EXPECT_NEAR(o.gamma, (value(up) - 2 * o.value + value(down)) / 1e-4, 1e-4);
            up = classic, down = classic;
            up.T += 1e-4, down.T -= 1e-4;
            EXPECT_NEAR(o.theta, -(value(up) - value(down)) / 2e-4, 1e-5);
            up = classic, down = classic;
            up.sigma += 1e-4, down.sigma -= 1e-4;
            EXPECT_NEAR(o.vega, (value(up) - value(down)) / 2e-4, 1e-5);
        }
}

// Down puts struck above the barrier at a low volatility with a yield far
// above the rate, where the image weights of the closed form pass 1e15: both
// exports against values to 30 digits (mpmath at 60 digits, the textbook
// single-barrier decomposition), to 1e-9 relative.
TEST(BarrierBSExport, DownPutsUnderHugeImageWeightsKeepTheirDigits)
{
    struct Row {
        Market m;
        int32_t knockOut;
        double exact;
    };
    const Row rows[] = {
        {{95.75, 100, 0.05, 0.30, 0.03, 0.25}, 1, 3.79208798475696521},
        {{124, 100, 0.0, 0.5, 0.10, 1.0}, 1, 0.134322197866587535},
        {{100, 100, 0.0, 0.5, 0.05, 0.25}, 0, 10.2043159761041990},
        {{108, 100, 0.0, 0.2, 0.03, 1.0}, 1, 2.01549933960308038},
    };
    for (const Row& row : rows) {
        const Market& m = row.m;
        const Outputs o = barrier(m, 90, 0, row.knockOut, 1);
        EXPECT_NEAR(o.value, row.exact, 1e-9 * row.exact) << "S " << m.S;
        // Two grid nodes, both at the spot, with last index 1. Node 1 must match the single-point
        // export bit for bit, so the grid and point paths give identical numbers.
        double grid[2] = {m.S, m.S}, exact[2] = {-7, -7};
        ASSERT_EQ(BarrierBSGrid(grid, exact, m.K, m.r, m.q, m.sigma, m.T, 90, 0, row.knockOut, 1, 1),
                  1.0);
        EXPECT_EQ(exact[1], o.value) << "S " << m.S;
    }
}

TEST(BarrierBSExport, KnockInPastTheBarrierIsTheVanilla)
{
    const Market m{90, 90, 0.08, 0.04, 0.25, 0.5};
    // Spot 90 is already below the barrier at 95. The knock-in has therefore happened and is worth
    // the vanilla, and the knock-out is worth 0. Adding an upper barrier at 100 changes neither.
    EXPECT_NEAR(barrier(m, 95, 0, 0, 0).value, vanilla(m, 0).value, 1e-12);
    EXPECT_EQ(barrier(m, 95, 0, 1, 0).value, 0.0);
    EXPECT_NEAR(barrier(m, 95, 100, 0, 0).value, vanilla(m, 0).value, 1e-12);
    EXPECT_EQ(barrier(m, 95, 100, 1, 1).value, 0.0);
}

TEST(BarrierBSExport, UnpricedContractIsMarkedButTheCallSucceeds)
{
    const Market m{100, 100, 0.08, 0.04, 0.25, 0.5};
    // The helper still expects a return of 1.0. A knockOut flag of 3, or strike 70 inside an
    // 80/120 double barrier (in or out), yields a value of -1 rather than a failed call.
    EXPECT_EQ(barrier(m, 95, 0, 3, 0).value, -1.0);
    const Market lowStrike{100, 70, 0.08, 0.04, 0.25, 0.5};
    EXPECT_EQ(barrier(lowStrike, 80, 120, 1, 0).value, -1.0);
    EXPECT_EQ(barrier(lowStrike, 80, 120, 0, 0).value, -1.0);
}

TEST(ClosedFormExports, NullOutputsAreRefused)
{
    double value = -7;
    // The same variable fills every other output slot. Still reading -7 afterwards shows the
    // refused call wrote to none of them.
    EXPECT_EQ(VanillaBS(&value, nullptr, &value, &value, &value, 100, 100, 0.05, 0, 0.2, 1, 0), 0.0);
    EXPECT_EQ(BarrierBS(nullptr, &value, &value, &value, &value, 100, 100, 0.05, 0, 0.2, 1, 90, 0,
                        1, 0),
              0.0);
    EXPECT_EQ(value, -7);
    double grid[2] = {90, 100};
    // In the BarrierBSGrid call, grid is passed as the output array. grid[0] keeping 90 shows that
    // refusal wrote nothing there either.
    EXPECT_EQ(VanillaBSGrid(grid, nullptr, 100, 0.05, 0, 0.2, 1, 0, 1), 0.0);
    EXPECT_EQ(BarrierBSGrid(nullptr, grid, 100, 0.05, 0, 0.2, 1, 90, 0, 1, 0, 1), 0.0);
    EXPECT_EQ(grid[0], 90);
}

TEST(ClosedFormExports, NonFiniteInputsAreRefusedAndWriteNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each non-finite value goes through every input, and separately through the lower barrier
    // alone. Each call must return 0 and leave the outputs untouched.
    for (double x : {nan, inf, -inf}) {
        Outputs o;
        EXPECT_EQ(VanillaBS(&o.value, &o.delta, &o.gamma, &o.theta, &o.vega, x, x, x, x, x, x, 0), 0.0);
        EXPECT_EQ(BarrierBS(&o.value, &o.delta, &o.gamma, &o.theta, &o.vega, 100, 100, 0.05, 0,
                            0.2, 1, x, 120, 1, 0),
                  0.0);
        EXPECT_EQ(BarrierBS(&o.value, &o.delta, &o.gamma, &o.theta, &o.vega, x, x, x, x, x, x, 80,
                            120, 0, 1),
                  0.0);
        for (double written : {o.value, o.delta, o.gamma, o.theta, o.vega})
            EXPECT_EQ(written, -7.0);
    }
}

// Node i sits at spot 0.005 i, so node 16000 is 80 (the barrier) and node 20000 is 100. The kGuard
// extra entries past kSize let a test spot a write beyond the accepted range. written() counts the
// entries that no longer hold kUntouched.
struct CallerArrays {
    static constexpr int kSize = TV_MAX_NODE_INDEX + 1;
    static constexpr int kGuard = 64;
    static constexpr double kUntouched = -12345.0;
    std::vector<double> grid, exact;
    CallerArrays() : grid(kSize + kGuard), exact(kSize + kGuard, kUntouched)
    {
        for (int i = 0; i < kSize + kGuard; ++i)
            grid[i] = 0.005 * i;
    }
    int written() const
    {
        int count = 0;
        for (double x : exact)
            count += x != kUntouched;
        return count;
    }
};

// Strike 100, rate 0.05, yield 0.02, volatility 0.3, one year, a call, priced at nodes 0 through
// lastIndex.
double vanillaGrid(CallerArrays& a, int32_t lastIndex)
{
    return VanillaBSGrid(a.grid.data(), a.exact.data(), 100, 0.05, 0.02, 0.3, 1.0, 0, lastIndex);
}

// Same market as vanillaGrid, with a down-and-out put at barrier 80.
double barrierGrid(CallerArrays& a, int32_t lastIndex)
{
    return BarrierBSGrid(a.grid.data(), a.exact.data(), 100, 0.05, 0.02, 0.3, 1.0, 80, 0, 1, 1,
                         lastIndex);
}

TEST(GridExports, ValuesAtEachNode)
{
    CallerArrays a;
    // Last index 40000 covers spots 0 to 200, 40001 nodes.
    ASSERT_EQ(vanillaGrid(a, 40000), 1.0);
    EXPECT_EQ(a.written(), 40001);
    // Nodes at spots 0, 0.005, 80, 100 and 200. The tolerance is 1e-12 of the value, but never
    // below 1e-12 absolute.
    for (int i : {0, 1, 16000, 20000, 40000}) {
        Outputs o;
        VanillaBS(&o.value, &o.delta, &o.gamma, &o.theta, &o.vega, a.grid[i], 100, 0.05, 0.02, 0.3,
                  1.0, 0);
        EXPECT_NEAR(a.exact[i], o.value, 1e-12 * std::max(1.0, o.value)) << i;
    }
    CallerArrays b;
    ASSERT_EQ(barrierGrid(b, 40000), 1.0);
    // Down-and-out put: 0 at and below the barrier, the series value above it.
    for (int i : {0, 8000, 15999})
        EXPECT_EQ(b.exact[i], 0.0) << i;
    // Node 20000 is spot 100. Its value must equal the single-point export exactly and be positive
    // above the barrier.
    Outputs o;
    BarrierBS(&o.value, &o.delta, &o.gamma, &o.theta, &o.vega, b.grid[20000], 100, 0.05, 0.02,
              0.3, 1.0, 80, 0, 1, 1);
    EXPECT_EQ(b.exact[20000], o.value);
    EXPECT_GT(o.value, 0.0);
}

TEST(GridExports, LastIndexBounds)
{
    using GridCall = double (*)(CallerArrays&, int32_t);
    for (GridCall call : {GridCall(vanillaGrid), GridCall(barrierGrid)}) {
        CallerArrays a;
        // A negative last index succeeds and writes nothing. Past 50000 the call fails, still
        // writing nothing. At 50000 exactly 50001 nodes are written, and the first guard entry
        // stays untouched.
        EXPECT_EQ(call(a, -1), 1.0);
        EXPECT_EQ(call(a, INT32_MIN), 1.0);
        EXPECT_EQ(a.written(), 0);

        EXPECT_EQ(call(a, 50001), 0.0);
        EXPECT_EQ(call(a, INT32_MAX), 0.0);
        EXPECT_EQ(a.written(), 0);

        EXPECT_EQ(call(a, 50000), 1.0);
        EXPECT_EQ(a.written(), 50001);
        EXPECT_EQ(a.exact[50001], CallerArrays::kUntouched);
    }
}

}  // namespace
