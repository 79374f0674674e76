// The read of an option's value at a level between the nodes of its
// solution: the cubic through four nodes, kept between the two around the
// level where the four are monotone, and never below 0.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pde/solution_at.h"
#include "tarvic/tarvic.h"

using namespace tarvic;

namespace {

struct ReadCase {
    const char* name;
    double f[4];  // nodes 1 .. 4 of a six-node grid; S lies between nodes 2 and 3
    double S;
    bool cubicKept;  // the bounded read is the cubic, bit for bit
    double expected;  // otherwise
};

TEST(OptionValueAt, KeepsTheCubicInsideItsNodesAndAtOrAbove0)
{
    // The nodes of a down-and-in put near its barrier at 30 asset steps
    // (values falling steeply towards 0 past the strike).
    const double x[6] = {92.8571, 95.7143, 98.5714, 101.4286, 104.2857, 107.1429};
    const ReadCase cases[] = {
        {"falling to 0: the cubic swings below 0", {0.0776, 0.00374, 0.000145, 4.75e-06}, 100.0,
         false, 0.000145},
        {"rising from 0: the cubic swings below 0", {4.75e-06, 0.000145, 0.00374, 0.0776}, 100.0,
         false, 0.000145},
        {"rising then flat: the cubic swings above the upper node", {0.0, 0.9, 1.0, 1.0}, 100.0,
         false, 1.0},
        {"smooth and falling: the cubic", {9.0, 7.0, 5.3, 3.9}, 99.5, true, 0.0},
        {"smooth and rising: the cubic", {3.9, 5.3, 7.0, 9.0}, 100.7, true, 0.0},
        {"a peak, not monotone: the cubic above both nodes", {0.0, 1.0, 1.0, 0.0}, 100.0, true,
         0.0},
        {"a dip, not monotone: the cubic below 0", {1.0, 0.0, 0.0, 1.0}, 100.0, false, 0.0},
    };
    for (const ReadCase& c : cases) {
        const double f[6] = {c.f[0] * 1.5, c.f[0], c.f[1], c.f[2], c.f[3], c.f[3]};
        const double cubic = cubicSolutionAt(x, f, 6, c.S);
        const double read = optionValueAt(x, f, 6, c.S);
        if (c.cubicKept) {
            EXPECT_EQ(read, cubic) << c.name;
        } else {
            EXPECT_NE(read, cubic) << c.name;
            EXPECT_EQ(read, c.expected) << c.name;
        }
        EXPECT_GE(read, 0.0) << c.name;
    }
}

TEST(OptionValueAt, NodesAndEndIntervalsAreNeverBelow0)
{
    const double x[6] = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0};
    const double f[6] = {-1e-15, 0.5, 1.0, 2.0, 0.0, -1e-12};
    EXPECT_EQ(optionValueAt(x, f, 6, 0.0), 0.0);   // on a node
    EXPECT_EQ(optionValueAt(x, f, 6, 3.0), 2.0);   // on a node, unchanged
    EXPECT_EQ(optionValueAt(x, f, 6, 4.5), 0.0);   // last interval, straight line below 0
    EXPECT_EQ(optionValueAt(x, f, 6, 0.5), cubicSolutionAt(x, f, 6, 0.5));  // first interval
}

// A knock-in put near its barrier at 30 asset steps, as the desktop
// program's Low preset prices it: every node is at least 0, and the value
// read at the spot lies between the two nodes around it (or the call is
// refused where the grid does not resolve it).
TEST(OptionValueAt, KnockInPutNearItsBarrierReadsBetweenItsNodes)
{
    struct Contract {
        const char* name;
        double spot, lower, upper, vol, rate, div, expiry;
        int32_t uniform;
        bool refusedAtLow = false;
    };
    const Contract cases[] = {
        {"down-and-in, barrier 90, uniform", 100, 90, 0, 0.05, 0.0, 0.0, 0.1, 1, true},
        {"down-and-in, barrier 90, rate 0.05, stretched", 100, 90, 0, 0.05, 0.05, 0.0, 0.1, 0},
        {"down-and-in, barrier 95, stretched", 100, 95, 0, 0.05, 0.15, 0.03, 0.1, 0},
        {"up-and-in, barrier 110, yield 0.1, uniform", 100, 0, 110, 0.05, 0.0, 0.1, 0.1, 1},
    };
    std::vector<double> a[6];
    for (std::vector<double>& v : a)
        v.assign(50001, 0.0);
    int priced = 0;
    for (const Contract& c : cases) {
        int32_t n = 30;  // assetSteps in, the last node index out
        TvString text = VelkBarrierOptionPricer(
            a[0].data(), a[1].data(), a[2].data(), a[3].data(), a[4].data(), a[5].data(),
            c.spot, /*strike*/ 100.0, c.lower, c.upper, /*contMonitoring*/ 1, /*timeSteps*/ 30,
            c.expiry, c.vol, c.rate, c.div, &n, /*optionType: put*/ 1, /*knockOut*/ 0,
            /*exerciseType*/ 0, /*discretization*/ 2, /*amerSolver*/ 2, /*maxAsset*/ 0.0,
            /*calcTheta*/ 0, /*calcVega*/ 0, /*nonUniformGrid*/ c.uniform ? 0 : 1,
            /*numPeriods*/ 0);
        const std::string failure(text, tvStringByteLen(text));
        tvFreeString(text);
        // Where the cells at the barrier span the asset's spread by expiry
        // the call is measured, and refused with the steps that resolve it
        // where the measured error passes the tolerance (the uniform grid's
        // values are off by several times it).
        EXPECT_TRUE(!c.refusedAtLow || !failure.empty()) << c.name;
        if (!failure.empty()) {
            EXPECT_NE(failure.find("Raise assetSteps to at least "), std::string::npos) << c.name;
            continue;
        }
        ++priced;
        ASSERT_EQ(failure, "") << c.name;
        ASSERT_GT(n, 4) << c.name;
        const double* x = a[0].data();
        const double* f = a[1].data();
        const int i = static_cast<int>(std::upper_bound(x, x + n + 1, c.spot) - x) - 1;
        ASSERT_GE(i, 2) << c.name;
        ASSERT_LE(i, n - 2) << c.name;
        for (int k = i - 1; k <= i + 2; ++k)
            ASSERT_GE(f[k], 0.0) << c.name;
        const double read = optionValueAt(x, f, n + 1, c.spot);
        EXPECT_GE(read, std::min(f[i], f[i + 1])) << c.name;
        EXPECT_LE(read, std::max(f[i], f[i + 1])) << c.name;
    }
    EXPECT_GE(priced, 1);
}

}  // namespace
