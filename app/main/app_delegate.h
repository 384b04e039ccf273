#pragma once

#include <QObject>
#include <memory>

namespace brindlecap {

class PanelController;
class PanelOpener;
class Updater;

// Builds the running application once launching has finished, and owns what it built for the
// life of the process: the panel controller (the panel, the status item and the pages), its
// opener (opening, closing, keys, the global shortcut and the watches) and the updater. The
// application has no window of its own.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    AppDelegate();
    ~AppDelegate() override;

    // The shared model with the desktop's pieces, the panel controller with the pages, the model's
    // start, the updater, and on the first launch during the setup the panel opened 0.7 s later.
    void applicationDidFinishLaunching();
    // The user started the application again while it runs: the panel opens (or takes the focus).
    void reopen();

    PanelController* panel() const { return panel_.get(); }
    PanelOpener* opener() const { return opener_.get(); }

private:
    std::unique_ptr<PanelController> panel_;
    std::unique_ptr<PanelOpener> opener_;
    std::unique_ptr<Updater> updater_;
};

}  // namespace brindlecap
