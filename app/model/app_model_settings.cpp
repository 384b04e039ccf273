// The settings that reach beyond a stored value: opening at login, where the application lives,
// and the project folders the disk scan walks.
#include "corvale/path_guard.h"
#include "model/app_model.h"

namespace brindlecap {

using namespace Qt::StringLiterals;

void AppModel::setStartsAtLogin(bool on) {
    LoginItem& item = *services_.loginItem;
    if (item.setEnabled(on))
        loginProblem.set(std::nullopt);
    else
        loginProblem.set(u"That didn't work. Check that ~/.config/autostart can be written."_s);
    // The switch shows what the system holds now, whatever the request did.
    startsAtLogin.set(item.status() == LoginItem::Status::enabled);
    loginNeedsApproval.set(item.status() == LoginItem::Status::requiresApproval);
}

bool AppModel::isOutsideApplications() const {
    return !services_.installer->isInstalled();
}

namespace {

// The sentence for a part of the install that could not be put in place: it names its folder.
QString installProblem(InstallPart part) {
    switch (part) {
        case InstallPart::program:
            break;
        case InstallPart::menuEntry:
            return u"Couldn't add it to the applications menu. Check that "
                   u"~/.local/share/applications can be written."_s;
        case InstallPart::icon:
            return u"Couldn't add its icon. Check that ~/.local/share/icons can be written."_s;
    }
    return u"Couldn't copy it. Check that ~/.local/bin can be written."_s;
}

}  // namespace

QCoro::Task<> AppModel::moveToApplications() {
    const auto installer = services_.installer;
    if (const auto failed = installer->copy()) {
        moveProblem.set(installProblem(*failed));
        co_return;
    }
    // Named before the co_await: GCC 12 destroys a capturing lambda made inside it twice.
    auto open = [installer](std::function<void(bool)> done) { installer->open(std::move(done)); };
    const bool started = co_await tasks_.whenCalled<bool>(std::move(open));
    if (!started) {
        moveProblem.set(u"Couldn't open the copy in ~/.local/bin."_s);
        co_return;
    }
    installer->quit();
}

namespace {

// The project folders the scan walks now: the chosen ones, else those found on their own.
std::vector<std::string> projectFolders(const std::optional<std::vector<std::string>>& chosen,
                                        DiskService& disk) {
    return chosen ? *chosen : disk.foundProjectFolders();
}

}  // namespace

QCoro::Task<> AppModel::addProjectFolders() {
    const PickRequest request{.message = u"Choose the folders with your projects"_s,
                              .prompt = u"Add"_s,
                              .files = false,
                              .folders = true,
                              .several = true,
                              .start = home()};
    const auto picker = services_.picker;
    auto choose = [picker, request](std::function<void(std::vector<std::filesystem::path>)> done) {
        picker->choose(request, std::move(done));
    };
    const auto chosen =
        co_await tasks_.whenCalled<std::vector<std::filesystem::path>>(std::move(choose));
    if (chosen.empty()) co_return;

    DiskService& disk = *services_.disk;
    auto folders = projectFolders(chosenFolders(), disk);
    QStringList refusals;
    for (const auto& folder : chosen) {
        try {
            folders = disk.addingProjectFolder(folder, folders);
        } catch (const corvale::Refusal& refusal) {
            refusals.push_back(QString::fromStdString(refusal.errorDescription()));
        }
    }
    folderProblem.set(refusals.isEmpty() ? std::nullopt : std::optional(refusals.join(u' ')));
    if (folders == projectFolders(chosenFolders(), disk)) co_return;
    chosenFolders.set(std::move(folders));
    rescan();
}

void AppModel::removeProjectFolder(const std::string& path) {
    auto folders = projectFolders(chosenFolders(), *services_.disk);
    std::erase(folders, path);
    chosenFolders.set(std::move(folders));
    folderProblem.set(std::nullopt);
    rescan();
}

}  // namespace brindlecap
