#pragma once

// The Disk tab's page: the model's disk rows in two groups, "Safe" and "Check these first", each
// row a line that opens to its items; ticked by a click, the "Select all" link or a sweep of the
// pointer over several lines; under them the explanation and the buttons that remove what is
// ticked. It keeps no copy of the model's state: every change is a call on the model, and the
// page follows what it read. The lines exist only near the visible part of the list, and each
// change of the model costs what it changed: the ticks, the hint or the progress alone redo no
// line that is not shown.

#include <memory>
#include <string>
#include <vector>

#include "model/app_model.h"
#include "model/observation.h"
#include "model/watch.h"
#include "pages/disk_line.h"
#include "pages/disk_plan.h"
#include "pages/list_page.h"
#include "pages/sweep.h"

namespace brindlecap {

class DiskView : public ListPage {
    Q_OBJECT

public:
    // Non-owning: the model outlives the page.
    explicit DiskView(AppModel& model, QWidget* parent = nullptr);
    ~DiskView() override;

    // The line of a row (by the row's id) or of an item (by the candidate's id), if made.
    DiskLine* rowLine(const std::string& rowId) const;
    DiskLine* itemLine(const std::string& candidateId) const;
    // The head of a group, if shown.
    SectionHead* groupHead(corvale::Safety safety) const;
    const Sweep& sweep() const { return sweep_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    std::optional<QString> hint() const override;
    void setHint(std::optional<QString> text) override;
    bool isWorking() const override;

private:
    // After a change of the rows or of the opened rows: the list's entries anew.
    void rebuild();
    // After a change of the ticks: the lines made, the link and the footer.
    void restate();
    void showHeads();
    void showLines();
    QWidget* make(std::size_t index);
    FooterState footerState() const;
    TickBox::Mark markOf(const std::vector<std::string>& ids) const;

    // What the lines, the link and the pointer do to the model.
    void click(const std::string& key, const DiskLine& line);
    void toggle(const DiskLine& line);
    void selectAll();
    void enter(const DiskLine& line);
    void focus(const DiskLine& line);
    void watchPointer(QWidget* widget);

    AppModel& model_;
    DiskPlan plan_;
    // The rows or the opened rows changed since the plan was built: it points into what is gone,
    // and nothing is made from it until it is built again.
    bool isStale_ = true;
    bool wasScanning_ = false;
    Tracker structure_;  // sets isStale_ at once, before any scroll can make a line
    Sweep sweep_;
    std::unique_ptr<Watch> lines_;
    std::unique_ptr<Watch> footerWatch_;
};

}  // namespace brindlecap
