/*
 * Builds Qt's non-native file dialog from a PickRequest and reports the chosen paths through a
 * callback once the user closes it. choose makes the dialog with makeDialog, hooks its finished
 * signal to a lambda that hands done either the selected paths or an empty vector, then shows the
 * dialog without blocking. The dialog frees itself on close, so nothing else holds it after choose
 * returns.
 */
#include "pages/dialog_picker.h"

#include <QAbstractItemView>

namespace brindlecap {

QFileDialog* DialogPicker::makeDialog(const PickRequest& request) {
    // No parent, so the dialog is a top-level window; the WA_DeleteOnClose attribute below is what
    // frees it.
    auto* dialog =
        new QFileDialog(nullptr, request.message, QString::fromStdString(request.start.string()));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!request.prompt.isEmpty()) dialog->setLabelText(QFileDialog::Accept, request.prompt);
    // Only a request for folders alone switches to directory mode; a request for files, or for
    // both files and folders, stays in file mode.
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

void DialogPicker::choose(const PickRequest& request,
                          std::function<void(std::vector<std::filesystem::path>)> done) {
    QFileDialog* dialog = makeDialog(request);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, done = std::move(done)](int result) {
                         // done runs once on either outcome; a cancelled or rejected dialog gives
                         // it an empty vector.
                         done(result == QDialog::Accepted ? chosen(*dialog)
                                                          : std::vector<std::filesystem::path>());
                     });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace brindlecap
