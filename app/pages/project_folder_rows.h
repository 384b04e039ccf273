#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "model/app_model.h"

class QLabel;
class QVBoxLayout;

namespace brindlecap {

class LinkButton;
class ModelFollower;
class ProblemLine;

// The folders the disk scan walks for old worktrees and build folders: the chosen ones, or those
// found on their own while none are chosen, each with "Remove"; a note when there are none;
// "Add folder…"; then the folder problem line.
class ProjectFolderRows : public QWidget {
public:
    // Non-owning: the model outlives the rows.
    explicit ProjectFolderRows(AppModel& model, QWidget* parent = nullptr);
    ~ProjectFolderRows() override;

    // The folders shown now, in order.
    const std::vector<std::string>& folders() const { return folders_; }
    // The row of the folder at `index`: its title and its "Remove" button.
    QWidget* row(std::size_t index) const { return rows_.at(index); }
    QLabel* note() const { return note_; }
    LinkButton* add() const { return add_; }
    ProblemLine* problem() const { return problem_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    QWidget* makeRow(const std::string& path);
    void chainFocus();

    AppModel& model_;
    std::vector<std::string> folders_;
    std::vector<QWidget*> rows_;  // non-owning: children of this widget
    QVBoxLayout* column_;
    QWidget* list_;  // the rows; made anew whole when the folders change
    QLabel* note_;
    LinkButton* add_;
    ProblemLine* problem_;
    std::unique_ptr<ModelFollower> follower_;
};

}  // namespace brindlecap
