#include "pricer/pde_call.h"

#include "platform/tarvic_library.h"
#include "pricer/plot_rules.h"

#include <QRegularExpression>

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

}  // namespace

PdeCallResult callPdeLibrary(const PdeRequest& q, ResultArrays& arrays)
{
    PdeCallResult r;
    r.lastNode = q.assetSteps;
    r.text = inProgramTerms(priceOnGrid(q, q.maxAsset, arrays, r.lastNode), q.strike);
    // The automatic grid ends near a few strikes: a spot above its top is
    // priced again on a grid that reaches twice the spot.
    if (r.text.isEmpty() && q.widenToSpot && r.lastNode >= 2 && r.lastNode <= kMaxNodeIndex &&
        q.spot > arrays.column(0)[r.lastNode]) {
        r.lastNode = q.assetSteps;
        r.text = inProgramTerms(priceOnGrid(q, 2.0 * q.spot, arrays, r.lastNode), q.strike);
    }
    return r;
}

QString inProgramTerms(const QString& libraryText, double strike)
{
    static const QString opening = QStringLiteral(
        "The grid ends below levels the asset still reaches by expiry, and the error of its top "
        "carries down to the value at the strike (or the spot).");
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
