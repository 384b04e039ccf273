#pragma once

#include <QWidget>
#include <map>
#include <memory>

#include "model/app_model.h"

class QLabel;

namespace brindlecap {

class LilacSwitch;
class LinkButton;
class ModelFollower;
class ProblemLine;

// The watched coding agents: per agent its name, whether it is on this machine (with "Locate…"
// where it may be somewhere the search path does not reach) and a switch that watches it; then the
// watch problem line.
class WatchRows : public QWidget {
public:
    static constexpr int rowHeight = 48;

    // Non-owning: the model outlives the rows.
    explicit WatchRows(AppModel& model, QWidget* parent = nullptr);
    ~WatchRows() override;

    struct Row {
        QLabel* status;
        LinkButton* locate;
        LilacSwitch* watch;
    };
    const Row& row(corvale::Tool tool) const { return rows_.at(tool); }
    ProblemLine* problem() const { return problem_; }

    static QString name(corvale::Tool tool);

private:
    QWidget* makeRow(corvale::Tool tool);
    void refresh(Animation animation);

    AppModel& model_;
    std::map<corvale::Tool, Row> rows_;  // non-owning: children of this widget
    ProblemLine* problem_;
    std::unique_ptr<ModelFollower> follower_;
};

}  // namespace brindlecap
