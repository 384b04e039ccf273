// Moving between the panel's tabs, and the Escape key's first use inside it.
#include "model/app_model.h"

namespace brindlecap {

namespace {

int order(AppModel::Tab tab) {
    return static_cast<int>(tab);
}

}  // namespace

void AppModel::go(Tab target) {
    if (tab() == target) return;
    if (target == Tab::settings) previous.set(tab());
    goesRight.set(order(tab()) < order(target));
    if (target == Tab::running) refreshRunning();
    if (target == Tab::disk) refreshDisk();
    // The tab changes on a later turn, after the direction and the refresh state.
    tasks_.post([this, target] { animate({0.35, 1.0}, [&] { tab.set(target); }); });
}

void AppModel::land(Tab target) {
    if (tab() != target) {
        const AnimationScope still{Animation()};
        tab.set(target);
    }
    if (target == Tab::running) refreshRunning();
    if (target == Tab::disk) refreshDisk();
}

void AppModel::toggleSettings() {
    go(tab() == Tab::settings ? previous() : Tab::settings);
}

bool AppModel::escape() {
    if (isRecording()) {
        isRecording.set(false);
        return true;
    }
    if (trial()) {
        trial.set(std::nullopt);
        return true;
    }
    if (tab() == Tab::disk && asks()) {
        asks.set(false);
        return true;
    }
    return false;
}

}  // namespace brindlecap
