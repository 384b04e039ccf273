/*
 * Passes the update service's events to the model: a found version goes to updateFound and an
 * ended offer clears updateVersion.
 */
#include "shell/updater.h"

#include <QPointer>

#include "model/app_model.h"

namespace brindlecap {

Updater::Updater(AppModel& model, QObject* parent) : QObject(parent) {
    const std::shared_ptr<Updates> updates = model.services().updates;
    if (!updates || !updates->offersUpdates()) return;
    // The service's callbacks hold QPointers, so a model or updater destroyed before a callback
    // runs is skipped instead of touched.
    const QPointer<AppModel> target(&model);
    updates->start(
        [target](const QString& version) {
            if (target) target->updateFound(version);
        },
        [target] {
            if (target) target->updateVersion.set(std::nullopt);
        });
    model.installUpdate = [self = QPointer<Updater>(this), updates] {
        if (self) updates->install();
    };
}

}  // namespace brindlecap
