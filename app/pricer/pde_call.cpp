#include "pricer/pde_call.h"

#include "platform/tarvic_library.h"
#include "pricer/plot_rules.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tarvic {
namespace {

constexpr int32_t kMaxNodeIndex = ResultArrays::kRows - 1;

// The largest maximum asset value the settings accept, in strikes
// (PdeChecks::maximumAssetPasses).
constexpr int kMaxUserTopStrikes = 30;

// The export that prices the payoff, once; lastNode goes in as the asset
// steps and comes back as the last node index.
QString priceOnGrid(const PdeRequest& q, double maxAsset, ResultArrays& a, int32_t& lastNode)
{
    TarvicLibrary& library = TarvicLibrary::instance();
    double* grid = a.column(0);
    double* value = a.column(1);
    double* delta = a.column(2);
    double* gamma = a.column(3);
    double* theta = a.column(4);
    double* vega = a.column(5);
    const int32_t calcTheta = flagArgument(q.calcTheta);
    const int32_t calcVega = flagArgument(q.calcVega);
    const int32_t nonUniform = flagArgument(q.nonUniformGrid);
    if (q.payoff == Payoff::Vanilla)
        return library.VelkOptionPricer(grid, value, delta, gamma, theta, vega, q.strike,
                                        q.timeSteps, q.expiry, q.volatility, q.intRate,
                                        q.divYield, lastNode, q.optionType, q.exerciseType,
                                        q.discretization, q.amerSolver, maxAsset, calcTheta,
                                        calcVega, nonUniform, q.numPeriods);
    if (isBarrier(q.payoff))
        return library.VelkBarrierOptionPricer(
            grid, value, delta, gamma, theta, vega, q.spot, q.strike, q.lowerBarrier,
            q.upperBarrier, flagArgument(q.contMonitoring), q.timeSteps, q.expiry, q.volatility,
            q.intRate, q.divYield, lastNode, q.optionType, q.knockOut, q.exerciseType,
            q.discretization, q.amerSolver, maxAsset, calcTheta, calcVega, nonUniform,
            q.numPeriods);
    return library.VelkAsianOptionPricer(
        grid, value, delta, gamma, theta, vega, q.spot, q.strike, q.timeSteps, q.expiry,
        q.volatility, q.intRate, q.divYield, lastNode, q.planeSpacing, q.numFixings, q.numSettled,
        q.settledAverage, q.firstFixingTime, q.optionType, q.exerciseType, q.discretization,
        q.amerSolver, q.planesInterp, maxAsset, calcTheta, calcVega, nonUniform,
        flagArgument(q.multiThreaded));
}

// The spread of log S at expiry, in units of sigma sqrt(T), above the
// level that matters that a top covers with no further sum: the library's
// own (kReachSpreads).
constexpr double kReachSpreads = 1.85;

// Whether a top lies high enough for the value at the spot, by the
// library's measure of a top's reach taken at the spot rather than the
// strike: a top at or above the larger of the spot and the kink of today's
// value (K e^((q - r) T)) times e^(1.85 sigma sqrt(T)) does; below it, the
// top's error carried down to the spot (the European put struck at the
// strike knocked in at the top) must stay within the resolution's error,
// (1 / (assetSteps + 0.5))^2 of the strike, at least 1e-4 of it. Only the
// vanilla and the single down barriers, whose grids truncate a contract
// that lives above their top, are judged.
bool topReachesSpot(const PdeRequest& q, double top)
{
    if (!(q.payoff == Payoff::Vanilla || (hasDownBarrier(q.payoff) && !hasUpBarrier(q.payoff))))
        return true;
    const double kink = q.strike * std::exp((q.divYield - q.intRate) * q.expiry);
    const double spread = std::exp(kReachSpreads * q.volatility * std::sqrt(q.expiry));
    if (top >= std::max(q.spot, kink) * spread)
        return true;
    double carried = 0, delta = 0, gamma = 0, theta = 0, vega = 0;
    const double written = TarvicLibrary::instance().BarrierBS(
        carried, delta, gamma, theta, vega, q.spot, q.strike, q.intRate, q.divYield,
        q.volatility, q.expiry, 0.0, top, 0, 1);
    const double h = 1.0 / (q.assetSteps + 0.5);
    return written != 1.0 || !(carried > std::max(h * h, 1e-4) * q.strike);
}

// The top a spot the automatic grid does not reach is priced again on:
// twice the spot, or higher where that does not reach the spot either.
double widenedTop(const PdeRequest& q)
{
    const double twice = 2.0 * q.spot;
    if (topReachesSpot(q, twice))
        return twice;
    const double kink = q.strike * std::exp((q.divYield - q.intRate) * q.expiry);
    const double reach = std::max(q.spot, kink) *
                         std::exp(kReachSpreads * q.volatility * std::sqrt(q.expiry));
    return std::isfinite(reach) ? std::max(twice, reach) : twice;
}

}  // namespace

PdeCallResult callPdeLibrary(const PdeRequest& q, ResultArrays& arrays)
{
    PdeCallResult r;
    r.lastNode = q.assetSteps;
    r.text = inProgramTerms(priceOnGrid(q, q.maxAsset, arrays, r.lastNode), q.strike);
    // The automatic grid ends near a few strikes: a spot above its top, or
    // too near it for the value there (a yield well above the rate moves
    // today's value up the grid), is priced again on a grid that reaches
    // twice the spot or as far as the spot asks.
    if (r.text.isEmpty() && q.widenToSpot && r.lastNode >= 2 && r.lastNode <= kMaxNodeIndex) {
        const double top = arrays.column(0)[r.lastNode];
        if (q.spot > top || (q.spot > 0.0 && !topReachesSpot(q, top))) {
            r.lastNode = q.assetSteps;
            r.text = inProgramTerms(priceOnGrid(q, widenedTop(q), arrays, r.lastNode), q.strike);
        }
    }
    return r;
}

namespace {

// The library's refusal of a grid whose measured error passes the
// tolerance, in the window's terms: the steps are the settings' (F2)
// "Asset steps to strike" and "Time steps", and no formula.
QString gridErrorInProgramTerms(const QString& libraryText)
{
    QString text = libraryText;
    text.replace(QStringLiteral(" (|r - q| dS / (sigma^2 S) near or above 1 where the value lies)"),
                 QStringLiteral(": its cells are too wide for the drift where the value lies"));
    text.replace(QStringLiteral(" the finite differences are held to there."),
                 QStringLiteral(" the values are held to there."));
    text.replace(QStringLiteral("Raise assetSteps to at least "),
                 QStringLiteral("Raise the asset steps to strike (F2) to at least "));
    text.replace(QStringLiteral(" and timeSteps to at least "),
                 QStringLiteral(" and the time steps to at least "));
    text.replace(QStringLiteral("Raise timeSteps to at least "),
                 QStringLiteral("Raise the time steps (F2) to at least "));
    text.replace(QStringLiteral("bring intRate and divYield closer together"),
                 QStringLiteral("bring the interest rate and the dividend yield closer together"));
    return text;
}

}  // namespace

QString inProgramTerms(const QString& libraryText, double strike)
{
    static const QString opening = QStringLiteral(
        "The grid ends below levels the asset still reaches by expiry, and the error of its top "
        "carries down to the value at the strike (or the spot).");
    if (libraryText.contains(QStringLiteral(" the finite differences are held to there. ")) ||
        libraryText.startsWith(QStringLiteral("The early exercise on these planes")))
        return gridErrorInProgramTerms(libraryText);
    if (!libraryText.startsWith(opening))
        return libraryText;
    static const QRegularExpression raise(QStringLiteral(
        "Raise maxAsset to at least ([0-9.e+]+), or set it to 0 for a grid that reaches far "
        "enough;"));
    const QString untick = QStringLiteral("untick \"User-defined maximum asset value\"");
    QString text = libraryText;
    const QRegularExpressionMatch m = raise.match(text);
    if (m.hasMatch()) {
        const double level = m.captured(1).toDouble();
        const QString advice =
            level <= kMaxUserTopStrikes * strike
                ? QStringLiteral("Raise the maximum grid asset value (F2) to at least ") +
                      m.captured(1) + QStringLiteral(", or ") + untick +
                      QStringLiteral(" for a grid that reaches far enough;")
                : QStringLiteral("A maximum grid asset value that reaches lies at ") +
                      m.captured(1) + QStringLiteral(", above the ") +
                      QString::number(kMaxUserTopStrikes) +
                      QStringLiteral(" strikes the settings accept: ") + untick +
                      QStringLiteral(" (F2) for a grid that reaches far enough;");
        text.replace(m.capturedStart(), m.capturedLength(), advice);
    }
    text.replace(QStringLiteral("Brennan-Schwartz solver (amerSolver 2)"),
                 QStringLiteral("Brennan-Schwartz solver (F2)"));
    text.replace(QStringLiteral("lower assetSteps,"), QStringLiteral("lower the asset steps,"));
    return text;
}

}  // namespace tarvic
