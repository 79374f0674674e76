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

// A step count whose bias lies within the standard error, with both.
struct StepsWithinError {
    int32_t steps = 0;  // 0: none from the first count up to the most
    double bias = 0.0;  // at steps (at the most, when steps is 0)
    double standardError = 0.0;
};

// A count from `first` up to `most` (1 <= first <= most) at which Euler or
// Milstein marching prices within one standard error of the estimate of
// `paths` paths (the bias and the part of its integral left out together),
// and which the floor of marching_floor.h lets run: the
// fewest that passes above a count that fails, found by growing the count
// as the bias's first order (1 / N) suggests and then halving the interval.
// A count whose bias is not taken ends the search without a count.
StepsWithinError stepsWithinError(int32_t marching, const VanillaTerms& terms, double paths, bool antithetic,
                                  int32_t first, int32_t most);

}  // namespace tarvic
