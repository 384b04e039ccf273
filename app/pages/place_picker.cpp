/*
 * Works out what each place setting means on this desktop and shows the choice as four segments
 * bound to the model. placeSentence turns a place and the desktop's facts into the sentence read
 * out after a tap. desktopPlaceFacts asks the running desktop for those facts. The picker writes
 * the tapped index into the model's place. Through its follower it also moves the selection
 * whenever the model's place changes, so the segments keep following the model.
 */
#include "pages/place_picker.h"

#include <QSystemTrayIcon>

#include "look/desktop_services.h"
#include "look/model_follower.h"

namespace brindlecap {

using namespace Qt::StringLiterals;
using Place = AppModel::Place;

QString placeSentence(Place place, const PlaceFacts& facts) {
    // Without a tray to hold the icon, the island sits at the notch it draws; an icon asked for
    // comes once a tray runs.
    switch (place) {
        case Place::automatic:
            // Automatic prefers a notch where one exists. Without one it uses the tray, and with
            // no tray either it draws its own notch.
            if (facts.hasNotch) return u"At the notch on this computer, in the tray on others."_s;
            if (!facts.trayAvailable) return u"It draws its own notch at the top of the screen."_s;
            return u"In the tray on this computer, at the notch on others."_s;
        case Place::notch:
            return facts.hasNotch ? u"At the notch, and on a screen without one it draws its own."_s
                                  : u"It draws its own notch at the top of the screen."_s;
        case Place::menuBar:
            if (!facts.trayAvailable)
                return u"No tray runs here, so it draws its own notch for now."_s;
            return u"One icon in the tray. The notch stays empty."_s;
        case Place::both:
            if (!facts.trayAvailable)
                return u"At the notch. The tray icon comes once a tray runs."_s;
            return u"At the notch, plus an icon in the tray."_s;
    }
    // Only for a place outside the four cases.
    return {};
}

PlaceFacts desktopPlaceFacts() {
    return {AppModel::hasNotch(), QSystemTrayIcon::isSystemTrayAvailable()};
}

PlacePicker::PlacePicker(AppModel& model, std::function<PlaceFacts()> facts, QWidget* parent)
    : Segments({u"Automatic"_s, u"Notch"_s, u"Tray"_s, u"Both"_s}, static_cast<int>(model.place()),
               u"Place"_s, parent),
      model_(model) {
    setTip(
        u"In the tray if this desktop has one, otherwise at the notch. Both adds a tray icon."_s);
    setAnnouncer(announcerOf(model));
    setAnnounce(
        [this, facts = std::move(facts)] { return placeSentence(model_.place(), facts()); });
    connect(this, &Segments::selected, this, [this](int index) {
        // An index placeFromRaw rejects falls back to automatic.
        model_.place.set(AppModel::placeFromRaw(index).value_or(Place::automatic));
    });
    follower_ = std::make_unique<ModelFollower>(
        this, [this](Animation) { setSelection(static_cast<int>(model_.place())); });
    follower_->start();
}

PlacePicker::~PlacePicker() = default;

}  // namespace brindlecap
