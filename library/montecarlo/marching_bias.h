#pragma once

// The bias of Euler and Milstein marching for a European call or put,
// computed, not estimated from paths.
//
// Without barriers the asset after N steps of either scheme is
//   S_N = S_0 f_1+ f_2+ ... f_N+,
// the f_i independent step factors of marching_floor.h (an asset held at 0
// stays there). So X = ln(S_N / S_0), on the paths that stay above 0, is a
// sum of N independent copies of ln f, and its transform is a power:
//   E[e^(s X); S_N > 0] = M(s)^N,   M(s) = E[f^s; f > 0].
// The call and the put follow from E[min(S_N, K); S_N > 0] by the
// transform of min(S_0 e^x, K) on the line Re s = 1/2 (Lewis):
//   E[min(S_N, K); S_N > 0] = sqrt(S_0 K) / pi
//                             * int_0^inf Re[e^(-i u k) M(1/2 + i u)^N] / (u^2 + 1/4) du,
// k = ln(K / S_0); call = E[S_N] - that, put = K - that. The same integral
// of the lognormal's transform gives Black-Scholes, so the integral is taken
// of the difference of the two transforms, which yields the bias at once.
//
// M(1/2 + i u) is a quadrature over the normal z of one step, on panels of
// eight Gauss-Legendre points that each span at most half a unit of z and a
// fixed step of ln f (so that f^(i u) is resolved up to the largest u taken,
// also where f approaches 0); factors below 1e-12 are left out (their part
// is below 1e-18). The u integral is the trapezoidal rule, with a spacing
// whose periodic images of the value lie beyond the reach of the payoff's
// two-sided exponential. The cost does not depend on N: a few thousand
// nodes times a few hundred values of u, about a millisecond.

#include <cstdint>

namespace tarvic {

// A European call or put without barriers.
struct VanillaTerms {
    double spot = 0.0;
    double strike = 0.0;
    double intRate = 0.0;
    double divYield = 0.0;
    double volatility = 0.0;
    double expiry = 0.0;
    bool isCall = true;
};

struct MarchingBias {
    double value = 0.0;    // the discounted price on the scheme's steps less Black-Scholes
    double leftOut = 0.0;  // bound on the part of the u integral beyond its reach
                           // (infinite, the value NaN, where the integral would
                           // cost more than about 10 ms and is not taken)
};

// The bias of `steps` steps of Euler or Milstein marching. Exact marching: 0.
MarchingBias marchingBias(int32_t marching, const VanillaTerms& terms, int32_t steps);

// The standard error of the discounted payoff's mean over `paths` paths of
// geometric Brownian motion, plain or antithetic (paths counts both paths
// of a pair), from the payoff's closed-form moments over the normals such a
// run meets (|W| up to where the chance beyond is 1 / paths).
double vanillaStandardError(const VanillaTerms& terms, double paths, bool antithetic);

// How far beyond a count the advice checks the bias: a count is named only
// where every count from it to this many times it prices within the
// standard error. (Neither scheme's bias need fall steadily with the count:
// Milstein's for a put at volatility 1 over two years on 200 thousand paths
// is within the standard error of 0.0748 at 7 steps (+0.0152) and 8, beyond
// it from 9 to 48 (down to -0.157), within again from 49; Euler's for a put
// at strike 200, volatility 1 over a year, on a million paths, is -0.049 at
// 7 steps and +0.31 at 12, against 0.059.)
inline constexpr int32_t kStepsWithinErrorReach = 4;

// A step count whose bias, and that of every count up to kStepsWithinErrorReach
// times it, lies within the standard error.
struct StepsWithinError {
    int32_t steps = 0;    // 0: none was found from the first count up to the most
    int32_t through = 0;  // the last count checked with it: min(kStepsWithinErrorReach * steps, most)
    double bias = 0.0;    // at steps (0 when steps is 0)
    double standardError = 0.0;
};

// A count from `first` up to `most` (1 <= first <= most) from which Euler or
// Milstein marching prices within one standard error of the estimate of
// `paths` paths (the bias and the part of its integral left out together)
// at every count up to kStepsWithinErrorReach times it (or `most`), each of
// which the floor of marching_floor.h lets run. The count is
// found as the fewest that passes above a count that fails (growing the
// count as the bias's first order, 1 / N, suggests, then halving the
// interval); the counts above it are then checked, and each that fails
// moves the count beyond it. Every count is checked up to 512; above, the
// checked counts lie at most 1/256 of the count apart, and the counts
// between two of them are checked too where either lies within 1e-3 of the
// standard error of failing (the bias varies on the scale of the count
// itself, as powers of 1 / N: between two checked counts it departs from the
// line through them by some 1e-5 of its size). A count whose bias is not
// taken, or more than 4096 biases taken, ends the search without a count.
StepsWithinError stepsWithinError(int32_t marching, const VanillaTerms& terms, double paths, bool antithetic,
                                  int32_t first, int32_t most);

}  // namespace tarvic
