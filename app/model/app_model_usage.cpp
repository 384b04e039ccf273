// The usage side of the model: limits, spending, forecasts and the heads-up.
#include "model/app_model.h"

namespace brindlecap {

// After every assignment of `pace` (its setting is written already).
void AppModel::paceDidSet() {}

// After every assignment of `watches` (its setting is written already).
void AppModel::watchesDidSet(const std::set<corvale::Tool>&) {}

}  // namespace brindlecap
