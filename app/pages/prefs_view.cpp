/*
 * Builds the Settings tab as one column of controls over the model. It runs from the settings
 * problem and project folders, through the disk heads-up, Docker note, watch rows, forecast pace,
 * limit heads-up, place and start options, down to the version row with its optional update button
 * and Quit. Each control writes into the model when used. A ModelFollower calls refresh after
 * model changes, and refresh copies the model's current values back into the switch, segments,
 * labels and update button. So what is shown comes from the model, not from the clicks themselves.
 */
#include "pages/prefs_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "look/desktop_services.h"
#include "look/fonts.h"
#include "look/lilac_switch.h"
#include "look/model_follower.h"
#include "look/section_head.h"
#include "look/segments.h"
#include "look/small_button.h"
#include "pages/app_options.h"
#include "pages/problem_line.h"
#include "pages/project_folder_rows.h"
#include "pages/settings_parts.h"
#include "pages/watch_rows.h"

namespace brindlecap {

using namespace Qt::StringLiterals;

namespace {

// Keeps the choices' order, so a segment's index is the choice's position in the vector and can be
// stored as the model's index setting.
template <class Choice>
QStringList titles(const std::vector<Choice>& choices) {
    QStringList out;
    for (const Choice& choice : choices) out.push_back(choice.title);
    return out;
}

}  // namespace

PrefsView::PrefsView(AppModel& model, std::function<PlaceFacts()> facts, std::function<void()> quit,
                     QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The line starts hidden and appears once refresh gives it text.
    settingsProblem_ = new ProblemLine(announcerOf(model));
    settingsProblem_->setSpace(QMargins(0, 0, 0, 8));
    column->addWidget(settingsProblem_);
    foldersHead_ = new SectionHead(u"Project folders"_s, true,
                                   u"Brindlecap looks here for old worktrees and build folders."_s);
    column->addWidget(foldersHead_);
    folders_ = new ProjectFolderRows(model);
    column->addWidget(folders_);
    diskSignals_ = new LilacSwitch(u"Heads-up about cleaning up"_s);
    diskSignals_->setToolTip(
        u"A line at the notch when 20 GB or more can go, at most once a week; when something was "
        u"left running, at most once a day; and when your disk is almost full."_s);
    connect(diskSignals_, &QAbstractButton::clicked, this,
            [this](bool on) { model_.diskSignals.set(on); });
    column->addWidget(option(u"Heads-up about cleaning up"_s, diskSignals_));
    // What Disk and Running leave out of Docker, and why.
    dockerNote_ = new ProblemLine(announcerOf(model));
    column->addWidget(dockerNote_);

    column->addWidget(new SectionHead(u"Watch"_s));
    watch_ = new WatchRows(model);
    column->addWidget(watch_);

    column->addWidget(new SectionHead(u"Forecast pace"_s));
    paces_ =
        choice(titles(AppModel::paces()), model.pace, u"Forecast with the pace of the last"_s,
               u"Short reacts fast to a burst. Long is steadier but slower to notice a change."_s);
    paces_->setAnnouncer(announcerOf(model));
    // After a tap, the sentence read out is the model's pace result, the same text refresh shows
    // below the segments.
    paces_->setAnnounce([this] { return model_.paceResult(); });
    column->addWidget(paces_);
    paceResult_ = secondaryText({}, Font::text(), true);
    paceResult_->setContentsMargins(0, 8, 0, 0);
    column->addWidget(paceResult_);

    column->addWidget(new SectionHead(u"Heads-up before a limit runs out"_s));
    headsUps_ = choice(
        titles(AppModel::headsUps()), model.signalBefore, u"Heads-up before a limit runs out"_s,
        u"A line at the notch this long before a limit runs out. No sound, no notification."_s);
    column->addWidget(headsUps_);

    column->addWidget(new SectionHead(u"Place on your screen"_s));
    place_ = new PlacePicker(model, std::move(facts));
    column->addWidget(place_);

    column->addWidget(new SectionHead(u"Opening Brindlecap"_s));
    // Starting at login goes through these two callables, which read and set it on the model when
    // the options ask.
    options_ = new AppOptions(model, {[this] { return model_.startsAtLogin(); },
                                      [this](bool on) { model_.setStartsAtLogin(on); }});
    column->addWidget(options_);

    versionHead_ = new SectionHead(u"Brindlecap "_s + AppModel::version());
    column->addWidget(versionHead_);
    auto* versionRow = new QWidget;
    versionRow->setFixedHeight(40);
    auto* line = new QHBoxLayout(versionRow);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // The update button only where a mechanism can check: a package manager updates this one.
    if (model.installUpdate) {
        // With no mechanism at construction, update_ stays null; refresh and the update() getter
        // both allow for that.
        update_ = new SmallButton({});
        connect(update_, &QAbstractButton::clicked, this, [this] {
            // Calling an empty std::function throws, so the click checks it again rather than
            // relying on the check at construction.
            if (model_.installUpdate) model_.installUpdate();
        });
        line->addWidget(update_, 0, Qt::AlignVCenter);
    }
    line->addStretch(1);
    auto* quitButton = new Labelled<SmallButton>(u"Quit"_s);
    quitButton->setAccessibleLabel(u"Quit Brindlecap"_s);
    quit_ = quitButton;
    // quit is moved into the handler; an empty one makes the button do nothing.
    connect(quit_, &QAbstractButton::clicked, this, [quit = std::move(quit)] {
        if (quit) quit();
    });
    line->addWidget(quit_, 0, Qt::AlignVCenter);
    column->addWidget(versionRow);

    // Made last, once every control that refresh touches exists.
    follower_ = std::make_unique<ModelFollower>(this, [this](Animation) { refresh(); });
    follower_->start();
}

PrefsView::~PrefsView() = default;

Segments* PrefsView::choice(const QStringList& titles, Observed<int>& setting, const QString& label,
                            const QString& tip) {
    auto* segments = new Segments(titles, setting(), label);
    segments->setTip(tip);
    // setting is captured by reference, so the model's Observed must outlive the segments; a tap
    // stores the index as it is.
    connect(segments, &Segments::selected, this, [&setting](int index) { setting.set(index); });
    return segments;
}

void PrefsView::refresh() {
    settingsProblem_->setText(model_.settingsProblem());
    // Under a problem line the first head keeps a section's space above it, as heads under the
    // other problem lines do.
    foldersHead_->setFirst(!model_.settingsProblem());
    diskSignals_->setChecked(model_.diskSignals());
    dockerNote_->setText(model_.dockerNote());
    paces_->setSelection(model_.pace());
    const QString result = model_.paceResult();
    paceResult_->setText(result);
    // An empty result hides the label, and its top margin with it.
    paceResult_->setVisible(!result.isEmpty());
    headsUps_->setSelection(model_.signalBefore());
    if (update_) {
        // A known new version turns the button into an install; otherwise it offers a check. A
        // click runs installUpdate either way.
        if (const auto& version = model_.updateVersion()) {
            update_->setText(u"Install "_s + *version);
            update_->setToolTip(u"Installs it and opens Brindlecap again."_s);
        } else {
            update_->setText(u"Check for updates"_s);
            update_->setToolTip(u"Brindlecap also checks by itself every 6 hours."_s);
        }
    }
}

}  // namespace brindlecap
