#include "shell/dialog_picker.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>

#include "shell/panel.h"

namespace brindlecap {

QFileDialog* DialogPicker::makeDialog(const PickRequest& request, QWidget* owner) {
    // A child window of the owner: transient for it and modal to it. The panel is a dock kept
    // above the other windows, where a window manager may leave its dialogs below it: the dialog
    // is kept above as well.
    auto* dialog =
        new QFileDialog(owner, request.message, QString::fromStdString(request.start.string()));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (owner) {
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!request.prompt.isEmpty()) dialog->setLabelText(QFileDialog::Accept, request.prompt);
    if (request.folders && !request.files) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(request.several ? QFileDialog::ExistingFiles
                                            : QFileDialog::ExistingFile);
    }
    if (request.showsHidden) dialog->setFilter(dialog->filter() | QDir::Hidden);
    // The folder mode takes one folder unless its views let the user pick several.
    if (request.several && request.folders)
        for (auto* view : dialog->findChildren<QAbstractItemView*>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return dialog;
}

std::vector<std::filesystem::path> DialogPicker::chosen(const QFileDialog& dialog) {
    std::vector<std::filesystem::path> paths;
    for (const QString& file : dialog.selectedFiles()) paths.emplace_back(file.toStdString());
    return paths;
}

void DialogPicker::setOwner(Panel* panel) {
    owner_ = panel;
}

void DialogPicker::choose(const PickRequest& request,
                          std::function<void(std::vector<std::filesystem::path>)> done) {
    QFileDialog* dialog = makeDialog(request, owner_);
    // The control that opened the picker has the keyboard again when it closes.
    const QPointer<QWidget> opener = QApplication::focusWidget();
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, owner = owner_, opener, done = std::move(done)](int result) {
                         done(result == QDialog::Accepted ? chosen(*dialog)
                                                          : std::vector<std::filesystem::path>());
                         // The window manager would hand the keyboard to some other window.
                         if (owner) owner->pickerClosed(opener);
                     });
    dialog->show();
    if (owner_)
        owner_->bringPickerForward();
    else
        dialog->activateWindow();
}

}  // namespace brindlecap
