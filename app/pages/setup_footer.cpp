/*
 * Shows the setup footer: a painted hint line and two hand-placed buttons. refresh runs on every
 * model change, through ModelFollower, and when the anchor's notch state flips. It rewrites step_,
 * the hint and the button titles, which painting and accessibility then read.
 */
#include "pages/setup_footer.h"

#include <QPainter>

#include "look/anchor.h"
#include "look/brand.h"
#include "look/fonts.h"
#include "look/main_button.h"
#include "look/model_follower.h"

namespace brindlecap {

using namespace Qt::StringLiterals;

SetupFooter::SetupFooter(AppModel& model, const Anchor& anchor, QWidget* parent)
    : QWidget(parent),
      model_(model),
      anchor_(anchor),
      back_(new MainButton({}, false, this)),
      next_(new MainButton({}, true, this)) {
    installPaintedAccessibility();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // On step 0 the left button finishes setup with the defaults. On step 1 or later it goes back
    // one step, and a negative step does nothing.
    connect(back_, &QAbstractButton::clicked, this, [this] {
        const int step = model_.step();
        if (step == 0)
            model_.keepDefaults();
        else if (step >= 1)
            model_.setStep(step - 1);
    });
    connect(next_, &QAbstractButton::clicked, this, [this] { model_.setupNext(); });
    connect(&anchor_, &Anchor::isNotchChanged, this, [this] { refresh(); });
    follower_ = std::make_unique<ModelFollower>(this, [this](Animation) { refresh(); });
    follower_->start();
}

SetupFooter::~SetupFooter() = default;

void SetupFooter::refresh() {
    step_ = model_.step();
    const QString shortcut = model_.hotkey().title;
    const bool last = step_ == 1;
    // On step 1 the hint names the notch or the icon and the shortcut's title. Before that it is a
    // single blank.
    const QString hint = last ? u"Open it any time: click the %1 or press %2."_s.arg(
                                    anchor_.isNotch() ? u"notch"_s : u"icon"_s, shortcut)
                              : u" "_s;
    // The hint is repainted and announced only when its text changed.
    if (hint != hint_) {
        hint_ = hint;
        update();
        notifyAccessible(this, QAccessible::NameChanged, 0);
    }
    back_->setText(step_ == 0 ? u"Finish now"_s : u"Back"_s);
    back_->setToolTip(step_ == 0 ? u"Keeps these choices and the defaults for the rest."_s
                                 : QString());
    next_->setText(last ? u"Done"_s : u"Continue"_s);
}

QSize SetupFooter::sizeHint() const {
    // A height of 16 + 12 + the button height, with the two buttons side by side.
    return QSize(back_->sizeHint().width() + buttonSpacing + next_->sizeHint().width(),
                 hintHeight + spacing + MainButtonStyle::height);
}

void SetupFooter::resizeEvent(QResizeEvent*) {
    place();
}

void SetupFooter::place() {
    const int top = hintHeight + spacing;
    // Each button gets half of what remains after the 8 gap, and the next button sits flush right.
    // At width 400 each is 196 wide. At width 401 each is still 196 and the gap becomes 9.
    const int half = (width() - buttonSpacing) / 2;
    back_->setGeometry(0, top, half, MainButtonStyle::height);
    next_->setGeometry(width() - half, top, half, MainButtonStyle::height);
}

void SetupFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(Font::small());
    painter.setPen(withOpacity(Qt::white, 0.72));
    painter.drawText(QRectF(0, 0, width(), hintHeight), Qt::AlignLeft | Qt::AlignVCenter, hint_);
}

AccessibleNode SetupFooter::accessibleNode() const {
    AccessibleNode node;
    node.role = QAccessible::Grouping;
    return node;
}

// The hint is read out on the last step only.
int SetupFooter::accessibleChildCount() const {
    return step_ == 1 ? 1 : 0;
}

AccessibleNode SetupFooter::accessibleChild(int) const {
    // The hint is read out with the shortcut in spoken form, over the hint line's rect.
    AccessibleNode node = AccessibleNode::text(Hotkey::spoken(hint_));
    node.rect = QRect(0, 0, width(), hintHeight);
    return node;
}

}  // namespace brindlecap
