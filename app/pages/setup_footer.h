#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "look/accessible.h"
#include "model/app_model.h"

namespace brindlecap {

class Anchor;
class MainButton;
class ModelFollower;

// The setup page's footer: a hint line (on the last step, how to open the panel again; otherwise
// blank, keeping its height, and not read out), then two buttons side by side sharing the width:
// "Finish now" or "Back", and "Continue" or "Done".
class SetupFooter : public QWidget, public AccessibleSource {
public:
    static constexpr int hintHeight = 16, spacing = 12, buttonSpacing = 8;

    // Non-owning: the model and the anchor outlive the footer.
    SetupFooter(AppModel& model, const Anchor& anchor, QWidget* parent = nullptr);
    ~SetupFooter() override;

    // The hint as drawn; a single blank before the last step.
    QString hint() const { return hint_; }
    MainButton* back() const { return back_; }
    MainButton* next() const { return next_; }

    QSize sizeHint() const override;
    AccessibleNode accessibleNode() const override;
    int accessibleChildCount() const override;
    AccessibleNode accessibleChild(int index) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void place();

    AppModel& model_;
    const Anchor& anchor_;
    int step_ = 0;
    QString hint_;
    MainButton* back_;  // non-owning: children of this widget
    MainButton* next_;
    std::unique_ptr<ModelFollower> follower_;
};

}  // namespace brindlecap
