// The application's entry: one running copy per user, the island and its panel, no window of its
// own. `brindlecap --replace PID` first waits for the copy it replaces to end.
#include <QApplication>
#include <cstdio>

#include "main/app_delegate.h"
#include "model/app_model.h"
#include "shell/launch.h"
#include "shell/single_instance.h"

using namespace brindlecap;

int main(int argc, char** argv) {
    Launch::useX11();
    // Before Qt's platform starts: without a display it would abort.
    if (const auto missing = Launch::missingDisplay(argc, argv)) {
        std::fprintf(stderr, "%s\n", missing->c_str());
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brindlecap"));
    QApplication::setApplicationVersion(AppModel::version());
    QApplication::setDesktopFileName(QStringLiteral("brindlecap"));
    // Nothing ends the application but quitting: not a file dialog closing, not the panel hiding.
    QApplication::setQuitOnLastWindowClosed(false);

    if (const auto replaced = Launch::replacedProcess(QApplication::arguments()))
        Launch::waitForExit(*replaced, Launch::replaceWait);

    SingleInstance instance;
    switch (instance.start()) {
        case SingleInstance::Start::handedOver:
            return 0;
        case SingleInstance::Start::busy:
            std::fprintf(stderr, "Brindlecap is already running but does not answer.\n");
            return 1;
        case SingleInstance::Start::failed:
            std::fprintf(stderr, "%s\n", instance.problem().c_str());
            return 1;
        case SingleInstance::Start::first:
        case SingleInstance::Start::alone:
            break;
    }

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    QObject::connect(&instance, &SingleInstance::showRequested, &delegate, &AppDelegate::reopen);
    return QApplication::exec();
}
