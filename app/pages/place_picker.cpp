#include "pages/place_picker.h"

#include <QSystemTrayIcon>

#include "shell/desktop_services.h"
#include "shell/model_follower.h"

namespace brindlecap {

using namespace Qt::StringLiterals;
using Place = AppModel::Place;

QString placeSentence(Place place, const PlaceFacts& facts) {
    switch (place) {
        case Place::automatic:
            if (facts.hasNotch) return u"At the notch on this Mac, in the menu bar on others."_s;
            // With no tray to hold the icon, the island draws its own notch instead.
            if (!facts.trayAvailable) return u"It draws its own notch at the top of the screen."_s;
            return u"In the menu bar on this Mac, at the notch on others."_s;
        case Place::notch:
            return facts.hasNotch ? u"At the notch, and on a Mac without one it draws its own."_s
                                  : u"It draws its own notch at the top of the screen."_s;
        case Place::menuBar:
            return u"One icon in the menu bar. The notch stays empty."_s;
        case Place::both:
            return u"At the notch, plus an icon in the menu bar of every screen."_s;
    }
    return {};
}

PlaceFacts desktopPlaceFacts() {
    return {AppModel::hasNotch(), QSystemTrayIcon::isSystemTrayAvailable()};
}

PlacePicker::PlacePicker(AppModel& model, std::function<PlaceFacts()> facts, QWidget* parent)
    : Segments({u"Automatic"_s, u"Notch"_s, u"Menu bar"_s, u"Both"_s},
               static_cast<int>(model.place()), u"Place"_s, parent),
      model_(model) {
    setTip(
        u"At the notch if this Mac has one, otherwise in the menu bar. "
        u"Both adds a menu bar icon on every screen."_s);
    setAnnouncer(announcerOf(model));
    setAnnounce(
        [this, facts = std::move(facts)] { return placeSentence(model_.place(), facts()); });
    connect(this, &Segments::selected, this, [this](int index) {
        model_.place.set(AppModel::placeFromRaw(index).value_or(Place::automatic));
    });
    follower_ = std::make_unique<ModelFollower>(
        this, [this](Animation) { setSelection(static_cast<int>(model_.place())); });
    follower_->start();
}

PlacePicker::~PlacePicker() = default;

}  // namespace brindlecap
