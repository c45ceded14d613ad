// The repair tool: one window, the main dialog, after the product chooser. The program
// reads no command-line parameter.

#include "app/Main.h"
#include "platform/Exceptions.h"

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
        } catch (const Exception& e) {
            ShowApplicationError(e);
        } catch (const std::exception& e) {
            ShowApplicationError(Exception(QString::fromLocal8Bit(e.what())));
        }
        return false;
    }
};
}  // namespace

int main(int argc, char** argv)
{
    TSorvikApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora Sorvik"));
    TMainDlg dialog;
    dialog.show();
    if (dialog.Terminated())
        return 0;
    QObject::connect(&dialog, &QDialog::finished, &app, &QApplication::quit);
    return app.exec();
}
