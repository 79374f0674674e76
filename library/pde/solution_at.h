#pragma once

// The value of a finite-difference solution at a level S, read the way the
// program and the library's header read it: a node's own value on a node;
// in [x_i, x_i+1] the cubic through x_i-1 .. x_i+2, a straight line in the
// first two and last two intervals; beyond the ends the end interval's
// line. Header-only, so that programs that load the library by path and
// see only its C interface (the benchmarks, the desktop program) read a
// solution as it does.

#include <algorithm>

namespace tarvic {

// The index i of the interval [x_i, x_i+1] read for S, or -1 - i when S
// lies on the node x_i.
inline int solutionInterval(const double* x, int count, double S)
{
    const int N = count - 1;
    const double* above = std::upper_bound(x, x + count, S);
    const int i = static_cast<int>(above - x) - 1;
    if (i >= 0 && x[i] == S)
        return -1 - i;
    return std::min(std::max(i, 0), N - 1);
}

// The cubic read (any figure: a value, a Greek).
inline double cubicSolutionAt(const double* x, const double* f, int count, double S)
{
    const int N = count - 1;
    const int i = solutionInterval(x, count, S);
    if (i < 0)
        return f[-1 - i];
    if (i < 2 || i > N - 2) {
        const double w = (S - x[i]) / (x[i + 1] - x[i]);
        return (1.0 - w) * f[i] + w * f[i + 1];
    }
    double sum = 0.0;
    for (int k = i - 1; k <= i + 2; ++k) {
        double term = f[k];
        for (int m = i - 1; m <= i + 2; ++m)
            if (m != k)
                term *= (S - x[m]) / (x[k] - x[m]);
        sum += term;
    }
    return sum;
}

// An option's value read by the cubic through the four node values f[0..3]
// (nodes i-1 .. i+2, S between the middle two), kept to what those values
// allow: where the four are monotone, between the two around S (through a
// steep fall to values near 0 the cubic swings past the lower one, below
// 0 where every node is at least 0); and never below 0. A read the cubic
// keeps inside those bounds is returned unchanged, bit for bit.
inline double boundedOptionValue(double cubic, const double f[4])
{
    const bool rising = f[0] <= f[1] && f[1] <= f[2] && f[2] <= f[3];
    const bool falling = f[0] >= f[1] && f[1] >= f[2] && f[2] >= f[3];
    double v = cubic;
    if (rising || falling)
        v = std::min(std::max(v, std::min(f[1], f[2])), std::max(f[1], f[2]));
    return v < 0.0 ? 0.0 : v;
}

// An option's value at S: the cubic read, bounded as boundedOptionValue
// says, and at least 0 on a node and in the straight-line intervals too.
inline double optionValueAt(const double* x, const double* f, int count, double S)
{
    const int N = count - 1;
    const int i = solutionInterval(x, count, S);
    const double cubic = cubicSolutionAt(x, f, count, S);
    if (i < 2 || i > N - 2)
        return cubic < 0.0 ? 0.0 : cubic;
    return boundedOptionValue(cubic, f + (i - 1));
}

}  // namespace tarvic
