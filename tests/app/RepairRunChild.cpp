// One repair run in a child process, for the test that kills it: lays out nothing itself,
// takes the program folder and the database file from its arguments, chooses the first
// product, runs "Start" and answers the boxes by printing them.
//
//   RepairRunChild <program folder> <database file>

#include "app/ChoseProg.h"
#include "app/Main.h"
#include "platform/CommandLine.h"
#include "platform/MessageBoxes.h"
#include "platform/UserFolders.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {
class TPrintedBoxes : public TMessageBoxService {
public:
    int Show(const TMessageRequest& request) override
    {
        std::printf("BOX %s\n", qPrintable(request.Text));
        std::fflush(stdout);
        return mrOk;
    }
};
}  // namespace

int main(int argc, char** argv)
{
    ApplyXdgRule();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    SetCommandLineParams({args[1] + QStringLiteral("/VelmoraSorvik")});
    TPrintedBoxes boxes;
    SetMessageBoxService(&boxes);

    // The product chooser is the first modal window: the first product.
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&chooser] {
        if (auto* dlg = qobject_cast<TChoseProgDlg*>(QApplication::activeModalWidget())) {
            chooser.stop();
            dlg->lbProgID->setCurrentRow(0);
            dlg->btnNext->click();
        }
    });
    chooser.start(5);
    TMainDlg dlg;
    dlg.show();
    chooser.stop();
    if (dlg.Terminated())
        return 3;
    dlg.eDatabase->setText(args[2]);
    std::printf("START\n");
    std::fflush(stdout);
    dlg.btnStartClick();
    std::printf("LOG %s\n", qPrintable(dlg.mLog->toPlainText()));
    std::printf("DONE\n");
    std::fflush(stdout);
    return 0;
}
