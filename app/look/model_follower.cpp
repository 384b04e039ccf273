#include "look/model_follower.h"

#include <QMetaObject>

namespace brindlecap {

ModelFollower::ModelFollower(QObject* context, std::function<void(Animation)> refresh)
    : context_(context), refresh_(std::move(refresh)), tracker_([this](Animation animation) {
          // The context owns this follower: once it is gone the posted refresh is dropped.
          if (context_)
              QMetaObject::invokeMethod(
                  context_.data(), [this, animation] { run(animation); }, Qt::QueuedConnection);
      }) {}

void ModelFollower::run(Animation animation) {
    tracker_.track([&] { refresh_(animation); });
}

}  // namespace brindlecap
