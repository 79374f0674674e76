#include <cmath>

#include "closedform/closed_form.h"

namespace tarvic {

namespace {

// Value of the vanilla option that a knock-in becomes once the barrier has
// been touched. A spot at or below 0 stays there: the call is worthless and
// the put pays the discounted strike.
double vanillaValue(double S, double K, double r, double q, double sigma, double T, bool call)
{
    if (S > 0.0)
        return blackScholesPrice(S, K, r, q, sigma, T, call ? 0 : 1);
    return call ? 0.0 : K * std::exp(-r * T);
}

// A standard normal argument with both of its probabilities.
struct Quantile {
    double x;
    double below;  // N(x)
    double above;  // N(-x) = 1 - N(x)
};

Quantile quantile(double x) { return {x, normalCdf(x), normalCdf(-x)}; }

// N(a) - N(b), from the upper tails where both arguments lie above 0, so that
// two probabilities near 1 do not cancel.
double difference(const Quantile& a, const Quantile& b)
{
    return a.x > 0.0 && b.x > 0.0 ? b.above - a.above : a.below - b.below;
}

// An argument z of an image term with its mirror argument w and its shift s:
// weight·φ(z) = (K/H)^s·φ(w), s = 0 for b and s = p for e. The weight
// (H/S)^p is huge exactly where the tail beyond z is tiny, while their
// product, formed this way without the weight, is of order 1.
struct ImageArgument {
    Quantile z;
    double mirror;
    double shift;
};

// One image weight (H/S)^p with the arguments b and e it multiplies. With
// x = ln(S/H), y = ln(K/H), v = σ√T and m = (r - q)T:
//   (H/S)^(k+1)·φ(b2) = φ(c1),   (H/S)^(k+1)·φ(e2) = (K/H)^(k+1)·φ(f1),
//   (H/S)^(k-1)·φ(b1) = φ(c2),   (H/S)^(k-1)·φ(e1) = (K/H)^(k-1)·φ(f2),
// where c = (x + m)/v ± v/2 and f = (x + y + m)/v ± v/2.
struct Image {
    double weight;
    double strikeOverBarrier;  // K/H
    ImageArgument b, e;
};

// Beyond this many standard deviations the tails of normalCdf lose digits
// (1e-15 relative at 2, 1e-13 at 3, up to 1e-8 from 5 on); a weight above 1
// would carry that loss into the value, so such terms are formed from the
// Mills ratio.
constexpr double kCarefulTail = 2.0;
constexpr double kInvSqrtTwoPi = 0.3989422804014327;

// weight·N(-z) for z above 0, weight·N(z) for z below: the tail beyond z,
// as weight·φ(z) times the Mills ratio. Where a weight above 1 asks for this
// form, the formulas pair it only with strikes that make s·ln(K/H) <= 0
// (K >= H below the spot, K < H above it), so the exponent is at most 0.
double weightedTail(const Image& image, const ImageArgument& a)
{
    double logDensity = -0.5 * a.mirror * a.mirror;
    if (a.shift != 0.0)
        logDensity += a.shift * std::log(image.strikeOverBarrier);
    return std::exp(logDensity) * normalMillsRatio(std::fabs(a.z.x)) * kInvSqrtTwoPi;
}

// weight·N(z).
double weightedBelow(const Image& image, const ImageArgument& a)
{
    if (image.weight > 1.0 && a.z.x <= -kCarefulTail)
        return weightedTail(image, a);
    // For a tiny volatility the weight may overflow where N(z) underflows to
    // 0: the term is then 0, not inf·0.
    return a.z.below == 0.0 ? 0.0 : image.weight * a.z.below;
}

// weight·N(-z).
double weightedAbove(const Image& image, const ImageArgument& a)
{
    if (image.weight > 1.0 && a.z.x >= kCarefulTail)
        return weightedTail(image, a);
    return a.z.above == 0.0 ? 0.0 : image.weight * a.z.above;
}

// weight·(N(b) - N(e)). With both arguments in one far tail the two tails
// are weighted separately and then subtracted: each product is of order 1.
double weightedBetween(const Image& image)
{
    const ImageArgument& b = image.b;
    const ImageArgument& e = image.e;
    if (image.weight > 1.0) {
        if (b.z.x >= kCarefulTail && e.z.x >= kCarefulTail)
            return weightedTail(image, e) - weightedTail(image, b);
        if (b.z.x <= -kCarefulTail && e.z.x <= -kCarefulTail)
            return weightedTail(image, b) - weightedTail(image, e);
    }
    const double d = difference(b.z, e.z);
    return d == 0.0 ? 0.0 : image.weight * d;
}

// The arguments and weights of the Reiner–Rubinstein single-barrier formulas.
struct SingleBarrierTerms {
    double DS, DK;
    Quantile a1, a2, c1, c2;
    Image plus;   // (H/S)^(k+1) with b2, e2; k = 2(r - q)/σ²
    Image minus;  // (H/S)^(k-1) with b1, e1
};

SingleBarrierTerms singleBarrierTerms(double S, double K, double r, double q, double sigma,
                                      double T, double H)
{
    const double v = sigma * std::sqrt(T);
    const double muT = (r - q) * T;
    const double k = 2.0 * (r - q) / (sigma * sigma);
    const double logSH = std::log(S / H);
    const double logSKHH = std::log(S * K / (H * H));
    const double a1 = (std::log(S / K) + muT) / v + 0.5 * v;
    const double b1 = (logSH - muT) / v + 0.5 * v;
    const double c1 = (logSH + muT) / v + 0.5 * v;
    const double e1 = (logSKHH - muT) / v + 0.5 * v;
    const double f1 = (logSKHH + muT) / v + 0.5 * v;
    const double a2 = a1 - v, b2 = b1 - v, c2 = c1 - v, e2 = e1 - v, f2 = f1 - v;

    SingleBarrierTerms t;
    t.DS = S * std::exp(-q * T);
    t.DK = K * std::exp(-r * T);
    t.a1 = quantile(a1), t.a2 = quantile(a2);
    t.c1 = quantile(c1), t.c2 = quantile(c2);
    t.plus.weight = std::pow(H / S, k + 1.0);
    t.minus.weight = std::pow(H / S, k - 1.0);
    t.plus.strikeOverBarrier = t.minus.strikeOverBarrier = K / H;
    t.plus.b = {quantile(b2), c1, 0.0};
    t.plus.e = {quantile(e2), f1, k + 1.0};
    t.minus.b = {quantile(b1), c2, 0.0};
    t.minus.e = {quantile(e1), f2, k - 1.0};
    return t;
}

// Up barrier H above the spot, 0 < S < H.
double upBarrier(const SingleBarrierTerms& t, double K, double H, bool knockOut, bool call,
                 double vanilla)
{
    const bool strikeBelow = K < H;
    if (call) {
        if (!strikeBelow)
            return knockOut ? 0.0 : vanilla;
        if (knockOut)
            return t.DS * (difference(t.a1, t.c1) - weightedBetween(t.plus)) -
                   t.DK * (difference(t.a2, t.c2) - weightedBetween(t.minus));
        return t.DS * (t.c1.below + weightedBetween(t.plus)) -
               t.DK * (t.c2.below + weightedBetween(t.minus));
    }
    if (strikeBelow) {
        if (knockOut)
            return t.DK * (t.a2.above - weightedBelow(t.minus, t.minus.e)) -
                   t.DS * (t.a1.above - weightedBelow(t.plus, t.plus.e));
        return t.DK * weightedBelow(t.minus, t.minus.e) - t.DS * weightedBelow(t.plus, t.plus.e);
    }
    if (knockOut)
        return t.DK * (t.c2.above - weightedBelow(t.minus, t.minus.b)) -
               t.DS * (t.c1.above - weightedBelow(t.plus, t.plus.b));
    return t.DK * (difference(t.c2, t.a2) + weightedBelow(t.minus, t.minus.b)) -
           t.DS * (difference(t.c1, t.a1) + weightedBelow(t.plus, t.plus.b));
}

// Down barrier H below the spot, 0 < H < S.
double downBarrier(const SingleBarrierTerms& t, double K, double H, bool knockOut, bool call,
                   double vanilla)
{
    const bool strikeBelow = K < H;
    if (call) {
        if (strikeBelow) {
            if (knockOut)
                return t.DS * (t.c1.below - weightedAbove(t.plus, t.plus.b)) -
                       t.DK * (t.c2.below - weightedAbove(t.minus, t.minus.b));
            return t.DS * (difference(t.a1, t.c1) + weightedAbove(t.plus, t.plus.b)) -
                   t.DK * (difference(t.a2, t.c2) + weightedAbove(t.minus, t.minus.b));
        }
        if (knockOut)
            return t.DS * (t.a1.below - weightedAbove(t.plus, t.plus.e)) -
                   t.DK * (t.a2.below - weightedAbove(t.minus, t.minus.e));
        return t.DS * weightedAbove(t.plus, t.plus.e) - t.DK * weightedAbove(t.minus, t.minus.e);
    }
    if (strikeBelow)
        return knockOut ? 0.0 : vanilla;
    if (knockOut)
        return t.DS * (difference(t.a1, t.c1) - weightedBetween(t.plus)) -
               t.DK * (difference(t.a2, t.c2) - weightedBetween(t.minus));
    return t.DS * (-t.c1.above + weightedBetween(t.plus)) -
           t.DK * (-t.c2.above + weightedBetween(t.minus));
}

double singleBarrier(double S, double K, double r, double q, double sigma, double T, double H,
                     bool down, bool knockOut, bool call)
{
    // At or past the barrier the option has been knocked already.
    const bool touched = down ? S <= H : S >= H;
    if (touched)
        return knockOut ? 0.0 : vanillaValue(S, K, r, q, sigma, T, call);
    // Below an up barrier with no asset left: it never reaches the barrier.
    if (S <= 0.0) {
        if (call)
            return 0.0;
        return knockOut ? K * std::exp(-r * T) : 0.0;
    }
    const SingleBarrierTerms terms = singleBarrierTerms(S, K, r, q, sigma, T, H);
    const double vanilla = blackScholesPrice(S, K, r, q, sigma, T, call ? 0 : 1);
    return down ? downBarrier(terms, K, H, knockOut, call, vanilla)
                : upBarrier(terms, K, H, knockOut, call, vanilla);
}

}  // namespace

double barrierPrice(double S, double K, double r, double q, double sigma, double T, double L,
                    double U, int32_t knockOut, int32_t optionType)
{
    if (sigma == 0.0)
        sigma = kZeroVolatility;
    const bool call = optionType == 0;
    const bool lowerOnly = L > 0.0 && U == 0.0;
    const bool upperOnly = L == 0.0 && U > 0.0;
    if (L > 0.0 && U > 0.0 && L < U)
        return doubleBarrierSeries(S, K, L, U, T, r, r - q, sigma, 0.0, 0.0, knockOut,
                                   call ? 0 : 1);
    if (!lowerOnly && !upperOnly)
        return 0.0;
    if (knockOut != 0 && knockOut != 1)
        return kNotPriced;
    return singleBarrier(S, K, r, q, sigma, T, lowerOnly ? L : U, lowerOnly, knockOut == 1, call);
}

SpotSensitivities barrierSensitivities(double S, double K, double r, double q, double sigma,
                                       double T, double L, double U, int32_t knockOut,
                                       int32_t optionType)
{
    auto atSpot = [&](double spot) {
        return barrierPrice(spot, K, r, q, sigma, T, L, U, knockOut, optionType);
    };
    auto atExpiry = [&](double expiry) {
        return barrierPrice(S, K, r, q, sigma, expiry, L, U, knockOut, optionType);
    };
    auto atVolatility = [&](double vol) {
        return barrierPrice(S, K, r, q, vol, T, L, U, knockOut, optionType);
    };

    SpotSensitivities out;
    out.value = atSpot(S);
    out.delta = (atSpot(S + 0.0001) - atSpot(S - 0.0001)) * 0.5 / 0.0001;
    // Five-point second difference with h = 0.005 (12h² = 0.0003).
    out.gamma = (16.0 * atSpot(S + 0.005) - atSpot(S + 0.01) - 30.0 * out.value +
                 16.0 * atSpot(S - 0.005) - atSpot(S - 0.01)) / 0.0003;
    out.theta = (atExpiry(T - 1e-7) - atExpiry(T + 1e-7)) * 0.5 / 1e-7;
    out.vega = (atVolatility(sigma + 1e-6) - atVolatility(sigma - 1e-6)) * 0.5 / 1e-6;
    return out;
}

}  // namespace tarvic
