// The repair tool: one window, the main dialog, after the product chooser. The program
// reads no command-line parameter.

#include "app/Main.h"
#include "platform/FbEnvironment.h"
#include "platform/FbShutdown.h"
#include "platform/UserFolders.h"

#include <QApplication>

namespace {
// What no dialog catches ends in the application's default error box, and the program goes on.
class TSorvikApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            ShowApplicationError(e);
        }
        return false;
    }
};
}  // namespace

int main(int argc, char** argv)
{
    // Before the application object, whose start already makes folders from the environment
    // and starts threads that read it.
    ApplyXdgRule();
    PrepareEngineEnvironment();
    TSorvikApplication app(argc, argv);
    PrepareApplication();
    TMainDlg dialog;
    // Errors of the first show reach the default error box inside it; a program asked to
    // end there (no product chosen) leaves its main loop at once.
    dialog.show();
    QObject::connect(&dialog, &QDialog::finished, &app, &QApplication::quit);
    const int code = app.exec();
    // SIGTERM or SIGINT once the Firebird client was loaded: the engine is down, the main
    // loop ended (a run in progress ended as a failed one), and the window goes at the return.
    return ExitCodeAfterEngineStop(code);
}
