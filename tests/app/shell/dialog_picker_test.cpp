// The file dialog behind the model's chooser: Qt's own dialog in the mode the request asks for,
// several folders at once, hidden files shown when a command is looked for.
#include "shell/dialog_picker.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QListView>
#include <QPushButton>
#include <fstream>

#include "kit/temp_dir.h"

using namespace brindlecap;
using namespace Qt::StringLiterals;

namespace {

// Three folders, one with a non-ASCII name, give the list something to choose from. Two are picked
// through the dialog's own widgets, and the paths read back must match exactly, name encoding
// included.
TEST(DialogPicker, TakesSeveralFolders) {
    testkit::TempDir home("brindlecap-picker");
    for (const char* name : {"code", "work", "ünïcode"})
        std::filesystem::create_directories(home.path() / name);
    const PickRequest request{.message = u"Choose the folders with your projects"_s,
                              .prompt = u"Add"_s,
                              .files = false,
                              .folders = true,
                              .several = true,
                              .start = home.path()};
    // The request maps onto the dialog: folders only gives Directory mode, the prompt becomes the
    // accept button's label and the message becomes the title. It must be Qt's widget dialog,
    // because the listView and buttonBox lookups below need its child widgets.
    QFileDialog* dialog = DialogPicker::makeDialog(request);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), u"Add"_s);
    EXPECT_EQ(dialog->windowTitle(), request.message);

    std::vector<std::filesystem::path> chosen;
    bool answered = false;
    // Runs the dialog as `choose` does, then picks two folders in its list and accepts.
    QObject::connect(dialog, &QDialog::finished, dialog, [&](int result) {
        answered = true;
        if (result == QDialog::Accepted) chosen = DialogPicker::chosen(*dialog);
    });
    dialog->show();
    // The list and the button box are found by the object names Qt's widget file dialog gives
    // them; choosing several folders needs ExtendedSelection.
    auto* list = dialog->findChild<QListView*>(u"listView"_s);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    auto* files = qobject_cast<QFileSystemModel*>(list->model());
    ASSERT_TRUE(files);
    const auto loaded = [&] {
        return files->rowCount(files->index(QString::fromStdString(home.path().string()))) == 3;
    };
    // QFileSystemModel fills in directory rows in the background, so events are pumped in 10 ms
    // slices, up to 200 times, until all three folders are listed; selecting before that would
    // find no rows.
    for (int i = 0; i < 200 && !loaded(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(loaded());
    for (const char* name : {"code", "ünïcode"})
        list->selectionModel()->select(
            files->index(QString::fromStdString((home.path() / name).string())),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QApplication::processEvents();
    auto* buttons = dialog->findChild<QDialogButtonBox*>(u"buttonBox"_s);
    ASSERT_TRUE(buttons);
    // Clicking Open accepts the dialog and emits finished during the click, so answered and chosen
    // are already set on the next line.
    buttons->button(QDialogButtonBox::Open)->click();
    EXPECT_TRUE(answered);
    // Sorting makes the comparison independent of the order in which chosen returns the paths.
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen,
              (std::vector<std::filesystem::path>{home.path() / "code", home.path() / "ünïcode"}));
}

TEST(DialogPicker, LocatingACommandShowsHiddenFiles) {
    const PickRequest request{.message = u"Choose the codex command"_s,
                              .prompt = u"Use"_s,
                              .files = true,
                              .folders = false,
                              .showsHidden = true,
                              .start = "/tmp"};
    // The caller owns the dialog makeDialog returns, so it is deleted here without ever being
    // shown.
    QFileDialog* dialog = DialogPicker::makeDialog(request);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    // showsHidden must add QDir::Hidden to the dialog's filter, and files only gives ExistingFile,
    // so a single existing file is picked.
    EXPECT_TRUE(dialog->filter() & QDir::Hidden);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    delete dialog;
}

}  // namespace
