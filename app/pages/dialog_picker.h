#pragma once

#include <QFileDialog>

#include "model/services.h"

namespace brindlecap {

// The model's file and folder chooser: Qt's own file dialog (the same on every desktop), which
// can take several folders at once and show hidden files when a command is looked for.
class DialogPicker final : public FilePicker {
public:
    void choose(const PickRequest& request,
                std::function<void(std::vector<std::filesystem::path>)> done) override;

    // The dialog for a request, not shown yet; deleted when closed.
    static QFileDialog* makeDialog(const PickRequest& request);
    // The chosen paths of a dialog that was accepted.
    static std::vector<std::filesystem::path> chosen(const QFileDialog& dialog);
};

}  // namespace brindlecap
