/*
 * Shows the setup page. Two steps live in one scroll area: the "where" step (an optional install
 * row, the place picker and its sentence, and the opening options) and the watch step. SetupFooter
 * sits below them. refresh, run on every model change, shows the step matching model_.step() and
 * rewrites the texts. setRoom caps the scroll area by the room it is given. arrange puts the
 * scroll at the top and the footer at the bottom, and runs again on resizes and on layout requests
 * from the content.
 */
#include "pages/setup_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "look/brand.h"
#include "look/desktop_services.h"
#include "look/fitted_scroll.h"
#include "look/fonts.h"
#include "look/model_follower.h"
#include "look/section_head.h"
#include "look/small_button.h"
#include "pages/app_options.h"
#include "pages/problem_line.h"
#include "pages/settings_parts.h"
#include "pages/setup_footer.h"
#include "pages/watch_rows.h"

namespace brindlecap {

using namespace Qt::StringLiterals;

namespace {

QVBoxLayout* plainColumn(QWidget* widget) {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

}  // namespace

// facts_ is copied in the initialiser, before facts is moved into makeWhere, so refresh can still
// call it.
SetupView::SetupView(AppModel& model, const Anchor& anchor, std::function<PlaceFacts()> facts,
                     QWidget* parent)
    : IslandPage(parent), model_(model), facts_(facts) {
    where_ = makeWhere(std::move(facts));
    watchStep_ = makeWatch();
    auto* steps = new QWidget;
    auto* column = plainColumn(steps);
    column->setContentsMargins(padding, 0, padding, 0);
    column->addWidget(where_);
    column->addWidget(watchStep_);
    scroll_ = new FittedScroll(QWIDGETSIZE_MAX, this);
    scroll_->setContent(steps);
    footer_ = new SetupFooter(model, anchor, this);
    follower_ = std::make_unique<ModelFollower>(this, [this](Animation) { refresh(); });
    follower_->start();
}

SetupView::~SetupView() = default;

QWidget* SetupView::makeWhere(std::function<PlaceFacts()> facts) {
    auto* step = new QWidget;
    auto* column = plainColumn(step);
    // The install row exists only when the model reports the app is outside its applications
    // folder. Otherwise moveRow_, move_ and moveProblem_ stay null, which refresh checks.
    if (model_.isOutsideApplications()) {
        moveRow_ = new QWidget;
        auto* line = new QHBoxLayout(moveRow_);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        auto* text = plainText(u"Install Brindlecap for this user so it stays after a restart."_s,
                               Font::text(), Qt::white, true);
        line->addWidget(text, 1, Qt::AlignVCenter);
        move_ = new SmallButton(u"Install"_s);
        connect(move_, &QAbstractButton::clicked, this, [this] { model_.moveToApplications(); });
        line->addWidget(move_, 0, Qt::AlignVCenter);
        column->addWidget(moveRow_);
        // The problem's slot is always 16 high, so the rows below keep their place.
        auto* slot = new QWidget;
        slot->setMinimumHeight(16);
        moveProblem_ = new ProblemLine(announcerOf(model_));
        moveProblem_->setSpace({});
        plainColumn(slot)->addWidget(moveProblem_);
        column->addWidget(slot);
    }
    column->addWidget(new SectionHead(u"Place on your screen"_s, true));
    place_ = new PlacePicker(model_, std::move(facts));
    column->addWidget(place_);
    column->addSpacing(8);
    placeLine_ = new OneLine({}, Font::text(), withOpacity(Qt::white, 0.72), 0.85, Qt::ElideRight);
    column->addWidget(placeLine_);
    column->addWidget(new SectionHead(u"Opening Brindlecap"_s));
    options_ = new AppOptions(model_, {[this] { return model_.wantsLogin(); },
                                       [this](bool on) { model_.wantsLogin.set(on); }});
    column->addWidget(options_);
    return step;
}

QWidget* SetupView::makeWatch() {
    auto* step = new QWidget;
    auto* column = plainColumn(step);
    column->addSpacing(4);
    watch_ = new WatchRows(model_);
    column->addWidget(watch_);
    column->addSpacing(12);
    watchLine_ = secondaryText({}, Font::text(), true);
    column->addWidget(watchLine_);
    return step;
}

void SetupView::refresh() {
    // Step 0 shows the "where" step, and any other step shows the watch step.
    const bool where = model_.step() == 0;
    where_->setVisible(where);
    watchStep_->setVisible(!where);
    if (moveProblem_) moveProblem_->setText(model_.moveProblem());
    placeLine_->setText(placeSentence(model_.place(), facts_()));
    watchLine_->setText(model_.watchLine());
    updateGeometry();
}

QWidget* SetupView::current() const {
    return where_->isVisibleTo(this) ? where_ : watchStep_;
}

int SetupView::footerHeight() const {
    return footer_->sizeHint().height();
}

void SetupView::setRoom(int room) {
    room_ = room;
    // The scroll area takes what the gap and the footer leave, reaching its inset beyond it.
    const int inset = int(FittedScrollGeometry::inset);
    // The cap is the room minus the gap and the footer, at least 0, plus the inset at both ends.
    // For example, room 500, gap 16 and footer 72 give 412 + 2 * inset.
    scroll_->setMaxHeight(std::max(0, room - footerGap - footerHeight()) + 2 * inset);
    updateGeometry();
    arrange();
}

int SetupView::overreach() const {
    return int(FittedScrollGeometry::inset);
}

int SetupView::heightForWidth(int width) const {
    // The content's height at this width plus the gap and the footer. It never falls below
    // minimumHeight unless the room given is smaller still.
    const int wanted = int(scroll_->geometryFor(width).layout) + footerGap + footerHeight();
    return std::max(wanted, std::min(minimumHeight, room_));
}

QSize SetupView::sizeHint() const {
    // At least 440 wide, even before the page has a width.
    const int width = std::max(this->width(), 440);
    return QSize(width, heightForWidth(width));
}

bool SetupView::event(QEvent* event) {
    // The step's content asked for a new height (the other step, a problem line).
    if (event->type() == QEvent::LayoutRequest) arrange();
    return IslandPage::event(event);
}

void SetupView::resizeEvent(QResizeEvent*) {
    arrange();
}

// The step's scroll at the top, reaching its inset above the page's room; the footer at the
// bottom of the room.
void SetupView::arrange() {
    const int reach = overreach();
    // The scroll area's height is what it draws at this width, which is capped by setRoom.
    scroll_->setGeometry(0, 0, width(), int(scroll_->geometryFor(width()).drawn));
    const int bottom = height() - reach;
    // The footer's bottom sits one inset above the page's bottom, padded on both sides, with its
    // width clamped at 0.
    footer_->setGeometry(padding, bottom - footerHeight(), std::max(0, width() - 2 * padding),
                         footerHeight());
}

}  // namespace brindlecap
