#pragma once

#include <QFileDialog>
#include <QPointer>

#include "model/services.h"

namespace brindlecap {

class Panel;

// The model's file and folder chooser: Qt's own file dialog (the same on every desktop), which
// can take several folders at once and show hidden files when a command is looked for. It belongs
// to the panel: over it, modal to it, and when it closes the open panel has the keyboard again.
class DialogPicker final : public FilePicker {
public:
    // The panel the dialogs belong to; none: they stand on their own.
    void setOwner(Panel* panel);

    void choose(const PickRequest& request,
                std::function<void(std::vector<std::filesystem::path>)> done) override;

    // The dialog for a request over `owner` (none: on its own), not shown yet; deleted when closed.
    static QFileDialog* makeDialog(const PickRequest& request, QWidget* owner = nullptr);
    // The chosen paths of a dialog that was accepted.
    static std::vector<std::filesystem::path> chosen(const QFileDialog& dialog);

private:
    QPointer<Panel> owner_;
};

}  // namespace brindlecap
