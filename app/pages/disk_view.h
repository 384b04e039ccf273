#pragma once

// The Disk tab's page: the model's disk rows in two groups, "Safe" and "Check these first", each
// row a line that opens to its items; ticked by a click, the "Select all" link or a sweep of the
// pointer over several lines; under them the explanation and the buttons that remove what is
// ticked. It keeps no copy of the model's state: every change is a call on the model, and the
// page follows what it read.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/app_model.h"
#include "model/watch.h"
#include "pages/disk_line.h"
#include "pages/list_page.h"
#include "pages/sweep.h"

namespace brindlecap {

class DiskView : public ListPage {
    Q_OBJECT

public:
    // Non-owning: the model outlives the page.
    explicit DiskView(AppModel& model, QWidget* parent = nullptr);
    ~DiskView() override;

    // The line of a row (by the row's id) or of an item (by the candidate's id), if shown.
    DiskLine* rowLine(const std::string& rowId) const;
    DiskLine* itemLine(const std::string& candidateId) const;
    // The head of a group, if shown.
    SectionHead* groupHead(corvale::Safety safety) const;
    const Sweep& sweep() const { return sweep_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void clearHint() override;

private:
    void apply();
    void group(corvale::Safety safety, const QString& title, double largest,
               std::vector<ListSlot>& order);
    void line(const std::string& key, DiskLineState state, double indent,
              std::vector<ListSlot>& order);
    FooterState footerState() const;
    TickBox::Mark markOf(const std::vector<std::string>& ids) const;
    // The candidate ids of every row of a group, in order.
    std::vector<std::string> groupIds(corvale::Safety safety) const;

    // What the lines, the link and the pointer do to the model.
    void click(const DiskLine& line);
    void toggle(const std::string& rowId);
    void selectAll();
    void enter(const DiskLine& line);
    void focus(const DiskLine& line);
    void watchPointer(QWidget* widget);

    AppModel& model_;
    Sweep sweep_;
    std::unique_ptr<Watch> watch_;
};

}  // namespace brindlecap
