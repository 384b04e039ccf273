// The first-run setup: its two steps, finishing it, and the one automatic opening of the panel.
#include "model/app_model.h"
#include "model/clock.h"
#include "model/defaults.h"

namespace brindlecap {

using namespace Qt::StringLiterals;
using corvale::Tool;

// Step 0 applies the login choice only when it differs from what the system holds; any later step
// finishes setup instead of advancing.
void AppModel::setupNext() {
    if (!isSetup()) return;
    if (step() == 0 && wantsLogin() != startsAtLogin()) setStartsAtLogin(wantsLogin());
    if (step() < 1)
        setStep(step() + 1);
    else
        finishSetup();
}

// An index outside steps() is ignored. The direction is set now, and the step changes on a later
// turn, announced counting from one: next 1 with two names reads "Step 2 of 2".
void AppModel::setStep(int next) {
    const auto names = steps();
    if (next < 0 || next >= static_cast<int>(names.size())) return;
    goesRight.set(step() < next);
    tasks_.post([this, next, name = names[static_cast<std::size_t>(next)], count = names.size()] {
        animate({0.35, 1.0}, [&] { step.set(next); });
        announce(u"Step %1 of %2: %3"_s.arg(next + 1).arg(count).arg(name));
    });
}

// The isSetup guard makes a second call do nothing. didSetup is stored before the switch to the
// Disk tab, which plays leftward.
void AppModel::finishSetup() {
    if (!isSetup()) return;
    defaults().setBoolean("didSetup", true);
    goesRight.set(false);
    animate({0.4, 1.0}, [&] {
        isSetup.set(false);
        tab.set(Tab::disk);
    });
    refreshDisk();
    // Once the switch to the tabs has played, say where the user landed.
    tasks_.clock().after(0.5, this, [this] { announce(head().sentence()); });
}

// Finishes without the remaining steps, still applying a changed login choice first.
void AppModel::keepDefaults() {
    if (wantsLogin() != startsAtLogin()) setStartsAtLogin(wantsLogin());
    finishSetup();
}

QString AppModel::watchLine() const {
    const auto& watched = watches();
    if (watched.empty())
        return u"With both off, Usage stays empty until you turn one on in Settings."_s;

    // Holds the watched tools whose presence is known and not found; a tool with no presence entry
    // yet is not counted as missing.
    std::vector<QString> missing;
    for (const Tool tool : corvale::allTools) {
        const auto known = presence().find(tool);
        if (watched.contains(tool) && known != presence().end() &&
            known->second != corvale::ToolPresence::found)
            missing.push_back(tool == Tool::claude ? u"Claude Code"_s : u"Codex"_s);
    }
    switch (missing.size()) {
        case 0:
            return u"No extra login. Brindlecap asks Claude Code and Codex for your limits, using "
                   u"the login they already have."_s;
        case 1:
            return missing.front() +
                   u" isn't on this computer yet. It shows up in Usage once you install it."_s;
        default:
            return u"Neither is on this computer yet. Disk and Running work without them."_s;
    }
}

// The flag is stored before returning true, so this answers true at most once across launches.
bool AppModel::shouldAutoOpen() {
    if (!isSetup() || defaults().boolean("didAutoOpen").value_or(false)) return false;
    defaults().setBoolean("didAutoOpen", true);
    return true;
}

}  // namespace brindlecap
