#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "look/segments.h"
#include "model/app_model.h"

namespace brindlecap {

class ModelFollower;

// What a place means on this desktop: whether some screen has a camera notch, and whether a system
// tray can show the status item (without one, the island sits at the notch it draws).
struct PlaceFacts {
    bool hasNotch = false;
    bool trayAvailable = true;
};

// The sentence that says where the island lives for a place on this desktop.
QString placeSentence(AppModel::Place place, const PlaceFacts& facts);

// The tray and notch as the desktop has them now.
PlaceFacts desktopPlaceFacts();

// The choice of where the island lives: "Automatic", "Notch", "Tray", "Both". A tap sets the
// model's place and reads out the sentence for it; the selection follows the model.
class PlacePicker : public Segments {
    Q_OBJECT

public:
    // Non-owning: the model outlives the picker. `facts` is asked each time a sentence is made.
    PlacePicker(AppModel& model, std::function<PlaceFacts()> facts, QWidget* parent = nullptr);
    ~PlacePicker() override;

private:
    AppModel& model_;
    std::unique_ptr<ModelFollower> follower_;
};

}  // namespace brindlecap
