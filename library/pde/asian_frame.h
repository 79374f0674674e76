#pragma once

// The frame of the Asian finite-difference export: report the node count,
// refuse grids beyond the caller's arrays, price, copy the curve (one node
// further while it still bends, never past the arrays), and obtain theta and
// vega by re-pricing with a bumped expiry and volatility.

#include <cstdint>
#include <memory>
#include <vector>

#include "pde/dorn_tech_asian_option.h"
#include "pde/fd_frame.h"

namespace tarvic {

// The index of the last node to report, from n: while the node n still
// bends (|delta| > 1e-6, gamma >= 0, |gamma / delta| > 1e-5) and lies in the
// lower half of the solved grid, n grows by one; never beyond maxIndex or
// the last solved node.
int32_t reportedLastIndex(const std::vector<double>& grid, const std::vector<double>& delta,
                          const std::vector<double>& gamma, int32_t n, int32_t maxIndex);

// Runs the frame on a built option. Reports the last node index (lastIndex,
// and through lastIndexOut as soon as it is known); when it exceeds
// TV_MAX_NODE_INDEX nothing is priced, the reported grid is not built and
// no column is filled. The re-pricings with a bumped expiry and volatility
// run on the planes of the first. Where the planes' error is in question,
// the contract is priced again on other steps (DornTechAsianOption::
// withSteps), and the call is refused where the error that measures passes
// its tolerance at a written node that carries the value; a valuation on
// other steps that fails measures nothing. The guards (a curve that is not
// finite, the measured error, a dip below 0) are the outcome's refusal; a
// call refused before the re-pricings carries no theta and no vega. With
// adviseSteps a refusal of the measured error names steps that price
// (checked by measuring the contract built with them, without advice);
// without it the planes are measured whether or not they are in question
// (the check of advised steps).
FdOutcome asianFrameOutcome(DornTechAsianOption& option, bool calcTheta, bool calcVega,
                            int32_t* lastIndexOut = nullptr, bool adviseSteps = true);

// asianFrameOutcome written into the caller's arrays (writeOutcome).
void runAsianFrame(DornTechAsianOption& option, const NodeArrays& out, int32_t* lastIndexOut,
                   bool calcTheta, bool calcVega);

}  // namespace tarvic
