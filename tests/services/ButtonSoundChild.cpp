// A program whose button plays a sound, for the test that it still ends at once:
//
//   ButtonSoundChild <sound file>
//       shows a window with a button that plays the file, presses the button ("CLICKED"),
//       closes the window when a line (or the end) arrives on its input and ends as a
//       program does when its last window has closed
//
// The sound is played as the button plays it, through the sound commands and the audio
// server that the environment names (PULSE_SERVER).

#include "platform/UserFolders.h"
#include "services/MirkButton.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    ApplyXdgRule();
    if (argc != 2) {
        std::fprintf(stderr, "ButtonSoundChild <sound file>\n");
        return 2;
    }
    QApplication app(argc, argv);
    QWidget window;
    window.resize(200, 100);
    auto* button = new TMirkButton(&window);
    button->setObjectName(QStringLiteral("btnKlang"));
    button->SetBounds(10, 10, 120, 40);
    button->SetSoundEnabled(true);
    button->SetSoundFileClick(QString::fromLocal8Bit(argv[1]));
    window.show();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    input.setEnabled(false);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&input, &window] {
        input.setEnabled(false);
        window.close();
    });
    QTimer::singleShot(0, &window, [button, &input] {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
        std::printf("CLICKED\n");
        std::fflush(stdout);
        input.setEnabled(true);
    });
    return app.exec();
}
