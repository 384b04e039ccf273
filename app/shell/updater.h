#pragma once

#include <QObject>

namespace brindlecap {

class AppModel;

// The bridge between the update mechanism and the model. A found update becomes the model's
// pending version, with its ready-to-install signal and the Settings install button; the offer's
// end clears it. Installing is the mechanism's own (`AppModel::installUpdate`), set only when a
// mechanism offers updates at all, so nothing offers to check where none does.
class Updater : public QObject {
    Q_OBJECT

public:
    explicit Updater(AppModel& model, QObject* parent = nullptr);
};

}  // namespace brindlecap
