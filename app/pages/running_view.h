#pragma once

// The Running tab's page: what the model found running, in two groups, "Left running" and "Check
// these first", one ticked line per item; under them the hint line and the button that stops what
// is ticked. It keeps no copy of the model's state: every change is a call on the model, and the
// page follows what it read.

#include <memory>
#include <string>

#include "model/app_model.h"
#include "model/watch.h"
#include "pages/list_page.h"
#include "pages/running_line.h"

namespace brindlecap {

class RunningView : public ListPage {
    Q_OBJECT

public:
    // Non-owning: the model outlives the page.
    explicit RunningView(AppModel& model, QWidget* parent = nullptr);
    ~RunningView() override;

    // The line of an item, if shown.
    RunningLine* itemLine(const std::string& id) const;
    // The head of a group, if shown.
    SectionHead* groupHead(corvale::RunningItem::Group group) const;

protected:
    std::optional<QString> hint() const override;
    void setHint(std::optional<QString> text) override;
    bool isWorking() const override;

private:
    void apply();
    void group(corvale::RunningItem::Group group, std::vector<ListSlot>& order);
    FooterState footerState() const;
    void selectAll();

    AppModel& model_;
    std::unique_ptr<Watch> watch_;
};

}  // namespace brindlecap
