// The settings file's own troubles, said once on Settings' problem line: it cannot be saved, or it
// could not be read and was set aside.
#include <cstring>

#include "corvale/project_folders.h"
#include "model/app_model.h"
#include "model/defaults.h"
#include "model/wording.h"

namespace brindlecap {

using namespace Qt::StringLiterals;

void AppModel::followSettingsFile() {
    // The writer reports on its own thread; the model reads the news on its own. The listener is
    // cleared when the model ends.
    defaults().setSaveListener([this] { tasks_.post([this] { readSettingsProblem(); }); });
    readSettingsProblem();
}

void AppModel::readSettingsProblem() {
    const Defaults& stored = defaults();
    const auto shown = [&](const std::filesystem::path& file) {
        return Wording::isolated(corvale::ProjectFolders::display(file.string(), home()));
    };
    if (const auto problem = stored.saveProblem()) {
        const QString why =
            problem->error ? u" ("_s + QString::fromLocal8Bit(std::strerror(problem->error)) + u')'
                           : QString();
        settingsProblem.set(u"Settings can't be saved to "_s + shown(problem->file) + why +
                            u", so changes last until Brindlecap quits."_s);
    } else if (const auto& aside = stored.setAside()) {
        settingsProblem.set(u"The settings file couldn't be read, so it was set aside as "_s +
                            shown(*aside) + u" and the settings started afresh."_s);
    } else {
        settingsProblem.set(std::nullopt);
    }
}

}  // namespace brindlecap
