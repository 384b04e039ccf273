// The disk side of the model: scans, rows, ticks and removal.
#include "model/app_model.h"

namespace brindlecap {

// After every assignment of `results`.
void AppModel::resultsDidSet() {}

// After every assignment of `selected`.
void AppModel::selectedDidSet(const std::set<std::string>&) {}

// After every assignment of `asks`.
void AppModel::asksDidSet(bool) {}

}  // namespace brindlecap
