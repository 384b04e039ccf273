/*
 * Builds one row per tool in allTools order, then the problem line, and keeps them in step with
 * the model through a ModelFollower whose callback is refresh. Each row's status label, Locate
 * link and watch switch are stored in rows_ so refresh can reach them. A switch click adds or
 * removes its tool in the model's watches set, and refresh then sets the switch's checked state
 * from that set.
 */
#include "pages/watch_rows.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "look/desktop_services.h"
#include "look/fonts.h"
#include "look/lilac_switch.h"
#include "look/link_button.h"
#include "look/look.h"
#include "look/model_follower.h"
#include "pages/problem_line.h"
#include "pages/settings_parts.h"

namespace brindlecap {

using namespace Qt::StringLiterals;
using corvale::Tool;

namespace {

using LabelledLink = Labelled<LinkButton>;
using LabelledSwitch = Labelled<LilacSwitch>;

// Shows the label's new text fading in over 0.15 s (at once under reduced motion).
void crossFade(QLabel& label, const QString& text) {
    // Equal text leaves the label untouched, so refresh can call this every time without
    // restarting a fade.
    if (label.text() == text) return;
    label.setText(text);
    // A hidden label, or reduced motion, takes the new text at once.
    if (still() || !label.isVisible()) return;
    auto* effect = new QGraphicsOpacityEffect(&label);
    effect->setOpacity(0);
    label.setGraphicsEffect(effect);
    // The animation is a child of the effect, and setGraphicsEffect deletes a previous effect, so
    // a fade started over an unfinished one takes the old animation with it.
    auto* fade = new QVariantAnimation(effect);
    fade->setDuration(150);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QObject::connect(fade, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
    // Removing the effect when done deletes it and lets the label paint plainly.
    QObject::connect(fade, &QVariantAnimation::finished, &label,
                     [&label] { label.setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

QString WatchRows::name(Tool tool) {
    // Every tool other than claude is named Codex.
    return tool == Tool::claude ? u"Claude Code"_s : u"Codex"_s;
}

WatchRows::WatchRows(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), problem_(new ProblemLine(announcerOf(model))) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const Tool tool : corvale::allTools) column->addWidget(makeRow(tool));
    column->addWidget(problem_);
    follower_ =
        std::make_unique<ModelFollower>(this, [this](Animation animation) { refresh(animation); });
    // Started only after every row exists, since refresh walks rows_.
    follower_->start();
}

WatchRows::~WatchRows() = default;

QWidget* WatchRows::makeRow(Tool tool) {
    const QString shown = name(tool);
    auto* row = new QWidget;
    row->setMinimumHeight(rowHeight);  // taller when the status takes two lines

    auto* title = plainText(shown, Font::text(), Qt::white, false);
    auto* status = secondaryText({}, Font::small(), true);
    auto* locate = new LabelledLink(u"Locate…"_s, std::nullopt, Font::small(),
                                    [this, tool] { model_.locate(tool); });
    // The tool's raw value, read as UTF-8, names the command in the tip.
    locate->setToolTip(u"Point at the %1 command, if it's somewhere Brindlecap doesn't look."_s.arg(
        QString::fromUtf8(corvale::rawValue(tool))));
    locate->setAccessibleLabel(u"Locate "_s + shown);
    // The link's label lines up with the status: its hit area above and below stays inside a slot
    // of the status's height, so the row does not grow when the link shows.
    const int statusHeight = QFontMetrics(Font::small()).height();
    const QSize link = locate->sizeHint();
    auto* slot = new QWidget;
    slot->setFixedSize(link.width(), statusHeight);
    locate->setParent(slot);
    // Centred in the slot, at a negative y when taller: a 16-pixel slot and a 24-pixel link put it
    // at y = −4.
    locate->setGeometry(0, (statusHeight - link.height()) / 2, link.width(), link.height());
    // The slot starts hidden; refresh shows it where the model can locate the tool.
    slot->hide();
    auto* watch = new LabelledSwitch(shown);
    // The click edits the model's watched set, not just the switch; refresh then sets the switch
    // from that set.
    connect(watch, &QAbstractButton::clicked, this, [this, tool](bool on) {
        model_.watches.modify([&](std::set<Tool>& tools) {
            if (on)
                tools.insert(tool);
            else
                tools.erase(tool);
        });
    });

    auto* facts = new QHBoxLayout;
    facts->setSpacing(6);
    facts->addWidget(status, 0, Qt::AlignVCenter);
    facts->addWidget(slot, 0, Qt::AlignVCenter);
    facts->addStretch(1);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addStretch(1);
    text->addWidget(title);
    text->addLayout(facts);
    text->addStretch(1);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addLayout(text, 1);
    line->addWidget(watch, 0, Qt::AlignVCenter);
    // Recorded so refresh reaches the status, link and switch without walking the layouts.
    rows_[tool] = Row{status, locate, watch};
    return row;
}

void WatchRows::refresh(Animation) {
    for (auto& [tool, row] : rows_) {
        const QString status = model_.status(tool);
        crossFade(*row.status, status);
        // The link's parent is its slot, so the slot is what shows or hides.
        row.locate->parentWidget()->setVisible(model_.canLocate(tool));
        row.watch->setChecked(model_.watches().contains(tool));
        // The switch was made as a LabelledSwitch, which this cast depends on; its accessible
        // label carries the status text too.
        static_cast<LabelledSwitch*>(row.watch)->setAccessibleLabel(u"Watch "_s + name(tool),
                                                                    status);
    }
    problem_->setText(model_.watchProblem());
}

}  // namespace brindlecap
