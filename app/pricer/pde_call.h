// The library call of a finite-difference run, apart from the window: it
// runs on a worker thread and touches nothing but the request it is given
// and the scratch arrays it writes.
#pragma once

#include "pricer/pde_input_checks.h"
#include "pricer/result_arrays.h"

#include <QString>

#include <cstdint>

namespace tarvic {

struct PdeCallResult {
    QString text;          // the library's text: empty on success
    int32_t lastNode = 0;  // the last node index it wrote back
};

// One call of the export that prices the request's payoff; a spot above the
// top of an automatic grid (widenToSpot), or below it by less than the
// top's error at the spot allows (vanillas and single down barriers), is
// priced again on a grid that reaches twice the spot, or as far as the
// spot asks where that is higher. Raises the binding's errors (a missing library or
// export) and the out-of-memory error of a missing text.
PdeCallResult callPdeLibrary(const PdeRequest& request, ResultArrays& arrays);

// The library's advice on a grid whose top does not reach, in the
// window's terms: the maximum asset value is the settings' (F2), which
// accept 2 to 30 strikes, and the automatic grid comes from unticking its
// box (a typed 0 is reset to twice the strike). The refusal of a grid
// whose measured error passes the tolerance names the settings' asset
// steps to strike and time steps (F2) and no formula. Other texts pass as
// they are.
QString inProgramTerms(const QString& libraryText, double strike);

}  // namespace tarvic
