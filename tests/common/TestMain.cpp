// The main of every test program: a headless QApplication, and HOME and the XDG
// folders pointed at a private temporary folder, so no test touches the real user's files.

#include "foundation/MirkMisc.h"
#include "platform/FbEnvironment.h"
#include "platform/Registry.h"
#include "platform/UserFolders.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    ApplyXdgRule();
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/mirktest-XXXXXX"));
    if (!home.isValid())
        return 2;
    const QByteArray root = home.path().toLocal8Bit();
    setenv("HOME", root.constData(), 1);
    const struct {
        const char* name;
        const char* sub;
    } xdg[] = {
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CACHE_HOME", "/.cache"},
        {"XDG_RUNTIME_DIR", "/.runtime"},
        {"TMPDIR", "/tmp"},
    };
    for (const auto& entry : xdg) {
        const QByteArray path = root + entry.sub;
        QDir().mkpath(QString::fromLocal8Bit(path));
        setenv(entry.name, path.constData(), 1);
    }
    // Both private: a runtime folder must be, and the tests take TMPDIR for the user's own
    // temporary folder, used as it is.
    for (const char* sub : {"/.runtime", "/tmp"})
        QFile::setPermissions(home.path() + QLatin1String(sub), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The embedded engine's shared lock files go to a folder of this test program (a child
    // that the program starts inherits it): a process killed inside the engine can leave
    // them held, and in the machine-wide folder that would stall every later user.
    if (!getenv("FIREBIRD_LOCK")) {
        const QByteArray lock = root + "/firebird-lock";
        QDir().mkpath(QString::fromLocal8Bit(lock));
        setenv("FIREBIRD_LOCK", lock.constData(), 1);
    }
    // After the folders above, before the application object starts threads.
    PrepareEngineEnvironment();
    // Both registry roots live in the private folder; tests run as root and would
    // otherwise write the machine root into /var/lib.
    SetRegistryRoots(QString::fromLocal8Bit(root + "/.config/velmora-registry"),
                     QString::fromLocal8Bit(root + "/machine-registry"));
    SetMachineRegistryOwner(geteuid());

    // Each test program has its own development-environment process name (at most 15
    // characters, the kernel's limit for process names).
    SetDevEnvProcessName(QStringLiteral("mirkide%1").arg(getpid()));

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MirkTest"));
    return RUN_ALL_TESTS();
}
