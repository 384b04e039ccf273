#include "look/announcer.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace brindlecap {

namespace {

// Sentences read as one: each closed by a full stop unless it ends in punctuation already.
QString joined(const QStringList& sentences) {
    QStringList closed;
    for (QString sentence : sentences) {
        sentence = sentence.trimmed();
        if (sentence.isEmpty()) continue;
        if (!QStringLiteral(".!?…").contains(sentence.back())) sentence += QLatin1Char('.');
        closed << sentence;
    }
    return closed.join(QLatin1Char(' '));
}

}  // namespace

LiveAnnouncer::LiveAnnouncer(QWidget* parent) : QWidget(parent), holding_(new QTimer(this)) {
    installPaintedAccessibility();
    holding_->setSingleShot(true);
    connect(holding_, &QTimer::timeout, this, &LiveAnnouncer::release);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
}

void LiveAnnouncer::announce(const QString& sentence) {
    // Two turns on: a control that takes the focus in this turn tells of its focused part in the
    // next (notifyFocusedChild).
    QTimer::singleShot(0, this, [this, sentence] {
        QTimer::singleShot(0, this, [this, sentence] {
            if (isHolding())
                held_ << sentence;
            else
                show(sentence);
        });
    });
}

void LiveAnnouncer::hold(int limitMs) {
    holding_->start(std::max(limitMs, holding_->isActive() ? holding_->remainingTime() : 0));
}

void LiveAnnouncer::release() {
    holding_->stop();
    // After what the release itself brings (the window's focus) has been told.
    QTimer::singleShot(0, this, [this] {
        if (held_.isEmpty() || isHolding()) return;
        show(held_.size() == 1 ? held_.front() : joined(held_));
        held_.clear();
    });
}

bool LiveAnnouncer::isHolding() const {
    return holding_->isActive();
}

void LiveAnnouncer::show(const QString& sentence) {
    last_ = (last_ + 1) % sentences_.size();
    sentences_[last_] = sentence;
    const int index = int(last_);
    // The name first, so that no reader keeps the one it read before.
    notifyAccessible(this, QAccessible::NameChanged, index);
    notifyAccessible(this, QAccessible::ObjectShow, index);
    Q_EMIT shown(sentence);
}

std::function<void(const QString&)> LiveAnnouncer::sink() {
    return [announcer = QPointer<LiveAnnouncer>(this)](const QString& sentence) {
        if (announcer) announcer->announce(sentence);
    };
}

AccessibleNode LiveAnnouncer::accessibleNode() const {
    AccessibleNode node;
    node.role = QAccessible::StatusBar;
    return node;
}

AccessibleNode LiveAnnouncer::accessibleChild(int index) const {
    AccessibleNode node = AccessibleNode::text(
        sentences_[std::size_t(std::clamp(index, 0, int(sentences_.size()) - 1))]);
    node.role = QAccessible::Notification;
    return node;
}

}  // namespace brindlecap
