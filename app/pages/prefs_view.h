#pragma once

// The Settings tab: every setting, each control reading and writing the model (whose observers
// persist the settings and start what they affect), then the version with the update button and
// "Quit". It keeps no state of its own.

#include <QWidget>
#include <functional>
#include <memory>

#include "model/app_model.h"
#include "pages/place_picker.h"

class QLabel;

namespace brindlecap {

class AppOptions;
class LilacSwitch;
class ModelFollower;
class ProblemLine;
class ProjectFolderRows;
class SectionHead;
class Segments;
class SmallButton;
class WatchRows;

class PrefsView : public QWidget {
public:
    // Non-owning: the model outlives the page. `quit` ends the application.
    PrefsView(AppModel& model, std::function<PlaceFacts()> facts, std::function<void()> quit,
              QWidget* parent = nullptr);
    ~PrefsView() override;

    // What is wrong with the settings file, above everything else.
    ProblemLine* settingsProblem() const { return settingsProblem_; }
    ProjectFolderRows* folders() const { return folders_; }
    LilacSwitch* diskSignals() const { return diskSignals_; }
    // What Disk and Running leave out of Docker.
    ProblemLine* dockerNote() const { return dockerNote_; }
    WatchRows* watchRows() const { return watch_; }
    Segments* paces() const { return paces_; }
    QLabel* paceResult() const { return paceResult_; }
    Segments* headsUps() const { return headsUps_; }
    PlacePicker* place() const { return place_; }
    AppOptions* options() const { return options_; }
    SectionHead* foldersHead() const { return foldersHead_; }
    SectionHead* versionHead() const { return versionHead_; }
    // None while no update mechanism can check.
    SmallButton* update() const { return update_; }
    SmallButton* quit() const { return quit_; }

private:
    // Segments whose tap sets an index setting of the model.
    Segments* choice(const QStringList& titles, Observed<int>& setting, const QString& label,
                     const QString& tip);
    void refresh();

    AppModel& model_;
    ProblemLine* settingsProblem_;  // non-owning: children of this widget
    ProjectFolderRows* folders_;
    LilacSwitch* diskSignals_;
    ProblemLine* dockerNote_;
    WatchRows* watch_;
    Segments* paces_;
    QLabel* paceResult_;
    Segments* headsUps_;
    PlacePicker* place_;
    AppOptions* options_;
    SectionHead* foldersHead_;
    SectionHead* versionHead_;
    SmallButton* update_ = nullptr;
    SmallButton* quit_;
    std::unique_ptr<ModelFollower> follower_;
};

}  // namespace brindlecap
