#pragma once

// The frame of the Asian finite-difference export: report the node count,
// refuse grids beyond the caller's arrays, price, copy the curve (one node
// further while it still bends, never past the arrays), and obtain theta and
// vega by re-pricing with a bumped expiry and volatility.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/function_ref.h"
#include "pde/dorn_tech_asian_option.h"
#include "pde/fd_frame.h"

namespace tarvic {

// The index of the last node to report, from n: while the node n still
// bends (|delta| > 1e-6, gamma >= 0, |gamma / delta| > 1e-5) and lies in the
// lower half of the solved grid, n grows by one; never beyond maxIndex or
// the last solved node.
int32_t reportedLastIndex(const std::vector<double>& grid, const std::vector<double>& delta,
                          const std::vector<double>& gamma, int32_t n, int32_t maxIndex);

// The same Asian contract with other asset steps and nothing priced, for
// the valuation that measures the error of planes whose drift is in
// question (DornTechAsianOption::driftInQuestion).
using AsianWithSteps = FunctionRef<std::unique_ptr<DornTechAsianOption>(int32_t assetSteps)>;

// Runs the frame on a built option. Writes the last node index through
// lastIndexOut first; when it exceeds TV_MAX_NODE_INDEX nothing is priced,
// the reported grid is not built and no array is touched. The re-pricings
// with a bumped expiry and volatility run on the planes of the first.
// Where withAssetSteps is given and the drift is in question on the
// planes, the contract is priced again on coarserAssetSteps, and the call
// is refused (measuredDriftErrorText) where the error that measures passes
// its tolerance at a written node that carries the value; a coarser
// valuation that fails measures nothing.
void runAsianFrame(DornTechAsianOption& option, const NodeArrays& out, int32_t* lastIndexOut,
                   bool calcTheta, bool calcVega, const AsianWithSteps& withAssetSteps = {});

}  // namespace tarvic
