// Early exercise of Asian options is worth at least the European of the
// same grid: American and Bermudan fixed- and floating-strike Asians at a
// low volatility and a high yield, where exercise bends the planes of the
// average sharply, against the European priced with the same arguments.
// A call whose planes do not resolve the contract is refused with steps
// to raise; the others are compared.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pde/solution_at.h"
#include "support/caller_arrays.h"
#include "tarvic/tarvic.h"

namespace {

using tarvic_test::CallerArrays;
using tarvic_test::kGrid;
using tarvic_test::kValue;

// The program's resolution presets: time and asset steps, and the plane
// spacing and interpolation it offers a fixed strike by default (cubic);
// a floating strike is held at one plane per asset step, quadratic.
struct Preset {
    const char* name;
    int32_t steps;
    int32_t fixedSpacing;
};
constexpr Preset kLow{"Low", 30, 2};
constexpr Preset kMedium{"Medium", 100, 4};
constexpr Preset kHigh{"High", 300, 4};

struct Contract {
    const char* name;
    bool floating;
    int32_t optionType;  // 0 call, 1 put
    double expiry, intRate, divYield;
    Preset preset;
    bool stretched;
};

struct Curve {
    std::vector<double> grid, value;
    std::string refusal;
};

// A refusal of planes that do not resolve the contract names the steps to
// raise, or says that no grid within the limits does.
bool namesSteps(const std::string& text)
{
    return text.find("Raise assetSteps to at least ") != std::string::npos ||
           text.find("Raise timeSteps to at least ") != std::string::npos ||
           text.find("No grid within the program's limits") != std::string::npos;
}

Curve price(const Contract& c, int32_t exerciseType)
{
    CallerArrays out;
    const double spot = 100.0;
    int32_t n = c.preset.steps;  // assetSteps in, the last node index out
    TvString text = VelkAsianOptionPricer(
        out.p(kGrid), out.p(kValue), out.p(2), out.p(3), out.p(4), out.p(5), spot,
        /*strike*/ c.floating ? 0.0 : 100.0, /*timeSteps*/ c.preset.steps, c.expiry,
        /*volatility*/ 0.05, c.intRate, c.divYield, &n,
        /*planeSpacing*/ c.floating ? 1 : c.preset.fixedSpacing, /*numFixings*/ 12,
        /*numSettled*/ 0, /*settledAverage*/ 0.0, /*firstFixingTime*/ 0.0, c.optionType,
        exerciseType, /*discretization*/ 2, /*amerSolver*/ 2,
        /*planesInterp*/ c.floating ? 1 : 2, /*maxAsset*/ 0.0, /*calcTheta*/ 0, /*calcVega*/ 0,
        /*nonUniformGrid*/ c.stretched ? 1 : 0, /*multiThreaded*/ 0);
    const std::string failure(text, tvStringByteLen(text));
    tvFreeString(text);
    Curve curve;
    curve.refusal = failure;
    if (!failure.empty()) {
        EXPECT_TRUE(namesSteps(failure)) << c.name << " exercise " << exerciseType << ": " << failure;
        return curve;
    }
    const auto count = static_cast<std::ptrdiff_t>(n) + 1;
    curve.grid.assign(out.a[kGrid].begin(), out.a[kGrid].begin() + count);
    curve.value.assign(out.a[kValue].begin(), out.a[kValue].begin() + count);
    return curve;
}

// A millionth of the strike: the schemes' own noise where the values are
// near 0, far below the losses of a read across the bend of exercise.
constexpr double kRounding = 1e-4;

TEST(AsianEarlyExercise, NeverBelowTheEuropeanOfTheSameGrid)
{
    const Contract cases[] = {
        {"fixed put, Low, uniform, T 0.1", false, 1, 0.1, 0.05, 0.1, kLow, false},
        {"fixed put, Low, stretched, T 0.1", false, 1, 0.1, 0.05, 0.1, kLow, true},
        {"fixed put, Medium, uniform", false, 1, 1.0, 0.05, 0.1, kMedium, false},
        {"fixed put, Medium, stretched", false, 1, 1.0, 0.05, 0.1, kMedium, true},
        {"fixed put, High, stretched", false, 1, 1.0, 0.05, 0.1, kHigh, true},
        {"fixed call, Low, uniform", false, 0, 1.0, 0.05, 0.1, kLow, false},
        {"fixed call, Low, stretched, yield 0.15", false, 0, 1.0, 0.1, 0.15, kLow, true},
        {"fixed call, Medium, stretched", false, 0, 1.0, 0.05, 0.1, kMedium, true},
        {"fixed call, Medium, uniform, T 0.1", false, 0, 0.1, 0.05, 0.1, kMedium, false},
        {"fixed put, Low, uniform, yield 0.15", false, 1, 1.0, 0.1, 0.15, kLow, false},
        {"floating put, Low, uniform", true, 1, 1.0, 0.05, 0.1, kLow, false},
        {"floating call, Low, uniform", true, 0, 1.0, 0.05, 0.1, kLow, false},
        {"floating put, Low, stretched, T 0.1", true, 1, 0.1, 0.05, 0.1, kLow, true},
        {"floating call, Low, stretched", true, 0, 1.0, 0.05, 0.1, kLow, true},
        {"floating put, Medium, stretched", true, 1, 1.0, 0.05, 0.1, kMedium, true},
    };
    int compared = 0;
    for (const Contract& c : cases) {
        const Curve european = price(c, 0);
        for (int32_t exercise : {1, 2}) {
            const Curve early = price(c, exercise);
            if (!early.refusal.empty() || !european.refusal.empty())
                continue;
            ++compared;
            // The reported tails may differ (each runs on while its curve bends).
            const size_t common = std::min(early.grid.size(), european.grid.size());
            ASSERT_GT(common, 4u) << c.name;
            ASSERT_TRUE(std::equal(early.grid.begin(), early.grid.begin() + common,
                                   european.grid.begin()))
                << c.name;
            const std::string what =
                std::string(c.name) + (exercise == 1 ? ", American" : ", Bermudan");
            for (size_t i = 0; i < common; ++i) {
                if (early.grid[i] < 50.0 || early.grid[i] > 200.0)
                    continue;
                EXPECT_GE(early.value[i], european.value[i] - kRounding)
                    << what << " at S = " << early.grid[i];
            }
            const int count = static_cast<int>(common);
            EXPECT_GE(tarvic::optionValueAt(early.grid.data(), early.value.data(), count, 100.0),
                      tarvic::optionValueAt(european.grid.data(), european.value.data(), count,
                                            100.0) -
                          kRounding)
                << what << " at the spot";
        }
    }
    EXPECT_GE(compared, 12);
}

}  // namespace
