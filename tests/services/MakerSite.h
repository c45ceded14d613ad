#pragma once
// The maker's web server for tests of the services: a local HTTP and HTTPS server on
// 127.0.0.1 that the host setting names, its test authority trusted by every client, fresh
// registry roots, no proxy in the environment, scripted message boxes (an unexpected box
// fails the test instead of waiting), and the application-information component of the
// repair tool. Tests add the routes they need.

#include "services/RegMaster.h"

#include "platform/HttpClient.h"
#include "platform/Registry.h"
#include "tests/common/LocalHttpServer.h"
#include "tests/common/ProxyEnvironment.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"
#include "tests/common/TestRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

class MakerSite {
public:
    TTestDir Dir;
    TTestRegistryRoots Roots{Dir};
    TProxyEnvironment NoProxy{{}};
    TScriptedMessageBoxes Boxes;
    TLocalHttpServer Server{TTestCertificates::Get().ServerCert, TTestCertificates::Get().ServerKey};

    MakerSite()
    {
        SetDefaultHttpCAFile(TTestCertificates::Get().CAFile);
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        reg.OpenKey(QStringLiteral("\\Software\\Velmora"), true);
        reg.WriteString(QStringLiteral("WebHost"), Server.Host());
    }
    ~MakerSite() { SetDefaultHttpCAFile({}); }
    MakerSite(const MakerSite&) = delete;
    MakerSite& operator=(const MakerSite&) = delete;

    // "https://127.0.0.1:<port>" + Path.
    QString Https(const char* path) const { return Server.Url(QLatin1String(path), true); }

    // The component as the repair tool sets it, loaded.
    static std::unique_ptr<TRegMasterDlg> NewRegMaster(const QString& version = QStringLiteral("1.0"))
    {
        auto dlg = std::make_unique<TRegMasterDlg>();
        dlg->SetProductName(QStringLiteral("Sorvik"));
        dlg->SetProductPrefix(QStringLiteral("Velmora"));
        dlg->SetVersion(version);
        dlg->SetCopyrightYear(QStringLiteral("2023"));
        dlg->SetProgID(QStringLiteral("SVK"));
        dlg->SetVendorID(QStringLiteral("Velmora"));
        dlg->Loaded();
        return dlg;
    }

    // The paths the server was asked for, in order.
    QList<QByteArray> Paths() const
    {
        QList<QByteArray> paths;
        for (const TSeenRequest& request : Server.Requests())
            paths.append(request.Method + ' ' + request.Target);
        return paths;
    }
};

// New HTTP clients give up after one second without data while the object lives.
class ShortReadTimeout {
public:
    ShortReadTimeout() { SetDefaultHttpReadTimeout(1000); }
    ~ShortReadTimeout() { SetDefaultHttpReadTimeout(0); }
    ShortReadTimeout(const ShortReadTimeout&) = delete;
    ShortReadTimeout& operator=(const ShortReadTimeout&) = delete;
};

// A route that answers only after three seconds, past the short read time-out.
inline TReply SlowReply(const QByteArray& body)
{
    TReply reply = TReply::Text(body);
    reply.StallMs = 3000;
    return reply;
}

// Runs Drive on the modal dialog that Open shows, once it is on the screen, and closes
// that dialog afterwards if Drive left it open, so no test waits on it.
inline void WithModal(const std::function<void()>& open, const std::function<void(QDialog*)>& drive)
{
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ran = true;
        if (!dlg) {
            ADD_FAILURE() << "no modal dialog";
            return;
        }
        drive(dlg);
        if (dlg->isVisible())
            dlg->reject();
    });
    open();
    EXPECT_TRUE(ran);
}
