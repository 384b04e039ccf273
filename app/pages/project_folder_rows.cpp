#include "pages/project_folder_rows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTextDocument>
#include <QVBoxLayout>

#include "corvale/project_folders.h"
#include "look/desktop_services.h"
#include "look/fonts.h"
#include "look/link_button.h"
#include "look/model_follower.h"
#include "look/small_button.h"
#include "pages/problem_line.h"
#include "pages/settings_parts.h"

namespace brindlecap {

using namespace Qt::StringLiterals;

ProjectFolderRows::ProjectFolderRows(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      list_(new QWidget),
      note_(secondaryText(u"None yet, so worktrees and build folders aren't checked."_s,
                          Font::text(), false)),
      add_(new LinkButton(u"Add folder…"_s, u"plus"_s, Font::text(),
                          [this] { model_.addProjectFolders(); })),
      problem_(new ProblemLine(announcerOf(model))) {
    note_->setFixedHeight(40);
    (new QVBoxLayout(list_))->setContentsMargins(0, 0, 0, 0);
    add_->setToolTip(
        u"Worktrees and build folders anywhere inside it count. Documents and Desktop stay off "
        u"limits."_s);
    // The link is 32 high with 4 above; its widget reaches its hit outset beyond that.
    auto* link = new QWidget;
    link->setFixedHeight(4 + 32);
    auto* linkLine = new QVBoxLayout(link);
    linkLine->setContentsMargins(0, 4, 0, 0);
    linkLine->addWidget(add_, 0, Qt::AlignLeft | Qt::AlignVCenter);

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->addWidget(note_);
    column_->addWidget(list_);
    column_->addWidget(link);
    column_->addWidget(problem_);
    follower_ = std::make_unique<ModelFollower>(this, [this](Animation) { refresh(); });
    follower_->start();
}

ProjectFolderRows::~ProjectFolderRows() = default;

void ProjectFolderRows::refresh() {
    const auto& chosen = model_.chosenFolders();
    auto folders = chosen ? *chosen : model_.services().disk->foundProjectFolders();
    problem_->setText(model_.folderProblem());
    note_->setVisible(folders.empty());
    if (folders == folders_ && rows_.size() == folders_.size()) return;
    // The keyboard on a row's button stays on the row at that place (the next one, after a
    // remove), or on the last row, or on "Add folder…".
    std::optional<std::size_t> focused;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i]->isAncestorOf(QApplication::focusWidget())) focused = i;
    // The rows are laid out in a list not yet shown and swapped in whole, and the old list goes
    // hidden: row by row, a shown list lays itself out again at every row, which grows with the
    // square of its length.
    rows_.clear();
    folders_ = std::move(folders);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const std::string& path : folders_) {
        QWidget* row = makeRow(path);
        rows->addWidget(row);
        rows_.push_back(row);
    }
    list_->hide();
    delete column_->replaceWidget(list_, list);
    delete list_;
    list_ = list;
    chainFocus();
    if (!focused) return;
    QWidget* to = add_;
    if (!rows_.empty()) {
        const auto buttons =
            rows_[std::min(*focused, rows_.size() - 1)]->findChildren<QAbstractButton*>();
        if (!buttons.isEmpty()) to = buttons.front();
    }
    to->setFocus(Qt::OtherFocusReason);
}

void ProjectFolderRows::chainFocus() {
    // The Tab key goes through the rows' buttons before "Add folder…", as they stand above it.
    QWidget* before = add_->previousInFocusChain();
    for (QWidget* row : rows_) {
        for (auto* button : row->findChildren<QAbstractButton*>()) {
            QWidget::setTabOrder(before, button);
            before = button;
        }
    }
    QWidget::setTabOrder(before, add_);
}

void ProjectFolderRows::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window the rows were moved into made its own order of them.
    chainFocus();
}

QWidget* ProjectFolderRows::makeRow(const std::string& path) {
    const QString display =
        QString::fromStdString(corvale::ProjectFolders::display(path, model_.home()));
    auto* remove = new Labelled<SmallButton>(u"Remove"_s);
    remove->setAccessibleLabel(u"Stop looking in "_s + display);
    connect(remove, &QAbstractButton::clicked, this, [this, path, display] {
        model_.removeProjectFolder(path);
        model_.announce(u"Stopped looking in "_s + display);
    });
    QWidget* row =
        option(new OneLine(display, Font::text(), Qt::white, 1, Qt::ElideMiddle), remove);
    // A tooltip that looks like markup is drawn as markup: a folder's name must show as it is.
    const QString tip = QString::fromStdString(path);
    row->setToolTip(Qt::mightBeRichText(tip) ? Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap)
                                             : tip);
    return row;
}

}  // namespace brindlecap
