#pragma once

// A model on fixed services and a fixed clock, filled with what the pictures show: a few things
// that can go, something left running, two watched limits. Nothing touches the machine.

#include <memory>

#include "model/app_model.h"

namespace brindlecap::screens {

class Fixture {
public:
    Fixture();
    ~Fixture();

    AppModel& model() { return *model_; }

    // Closed, at rest: nothing can go, nothing watched, so no glance.
    void plain();
    // The fixture's leftovers, things left running and limits: the island shows a glance.
    void filled();
    // A signal line under the closed island.
    void signal();
    // The open panel on a tab, or on a setup step.
    void open(AppModel::Tab tab);
    void openSetup(int step);

    // The Usage tab: both agents' limits, a pace trial on the first of them, only Claude's limits
    // (Codex did not answer), and neither agent installed.
    enum class Usage { both, trial, oneUnanswered, noneInstalled };
    void openUsage(Usage scene);

private:
    std::unique_ptr<AppModel> model_;
};

}  // namespace brindlecap::screens
