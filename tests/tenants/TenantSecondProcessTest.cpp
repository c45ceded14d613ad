// One process per tenant: a second program that opens the tenant another program has
// open brings that program's window to the front and ends; one for another tenant opens
// it as usual. The second program is a copy of this test program running a child test.

#include "foundation/SingleInstance.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/tenants/TenantDbs.h"

#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool Raised(const QWidget& window)
{
    return !(window.windowState() & Qt::WindowMinimized) && QApplication::activeWindow() == &window;
}

// The child test run with the database file and the single-instance prefix of the parent.
bool RunChild(const QString& file, const QString& mutex, QByteArray& output)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TENANT_CHILD_DB"), file);
    env.insert(QStringLiteral("TENANT_CHILD_MUTEX"), mutex);
    env.insert(QStringLiteral("TENANT_CHILD_TMPDIR"), qEnvironmentVariable("TMPDIR"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TenantChild.OpenTenant")});
    // The holder answers the child through its event loop.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(10000);
    }
    output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

// ---- the second program -------------------------------------------------------------------

TEST(TenantChild, OpenTenant)
{
    const QString file = qEnvironmentVariable("TENANT_CHILD_DB");
    if (file.isEmpty())
        GTEST_SKIP() << "only as a child of the second-process tests";
    setenv("TMPDIR", qgetenv("TENANT_CHILD_TMPDIR").constData(), 1);
    TTestDir dir;
    TTenantHost host(dir);
    host.Reg.SetProgMutex(qEnvironmentVariable("TENANT_CHILD_MUTEX"));
    TScriptedMessageBoxes boxes;
    boxes.DefaultAnswer = mrOk;
    TTenant* tenant = TTenantHost::Local(QStringLiteral("Firma"), file);
    tenant->SetOpenedBefore(true);
    host.Mgr.Tenants().Add(tenant);
    TTenant copy;
    copy.Assign(tenant);
    copy.SetUsername(QStringLiteral("Chef"));
    copy.SetPassword(QStringLiteral("geheim"));
    const bool opened = host.Mgr.DoLogin(&copy);
    std::printf("%s %d boxes=%d\n", opened ? "OPENED" : "REFUSED", host.Terminations, int(boxes.Shown.size()));
    std::fflush(stdout);
}

// ---- the first program ---------------------------------------------------------------------

TEST(TenantSecondProcess, TheSameTenantIsRefusedAndItsHolderComesForwardAnotherOneOpens)
{
    TTestDir dir;
    TScriptedMessageBoxes boxes;
    boxes.DefaultAnswer = mrOk;
    TTenantHost host(dir);
    const QString file = dir.File(QStringLiteral("Firma/Firma.fdb"));
    MakeTenantDb(file);
    TTenant* tenant = TTenantHost::Local(QStringLiteral("Firma"), file);
    tenant->SetOpenedBefore(true);
    host.Mgr.Tenants().Add(tenant);
    TTenant copy;
    copy.Assign(tenant);
    copy.SetUsername(QStringLiteral("Chef"));
    copy.SetPassword(QStringLiteral("geheim"));
    ASSERT_TRUE(host.Mgr.DoLogin(&copy));

    QMainWindow main;
    main.setObjectName(QStringLiteral("TMainDlg"));
    main.setWindowTitle(QStringLiteral("Firma mit Chef  -  Sorvik"));
    main.show();
    QWidget other;
    other.show();
    main.setWindowState(Qt::WindowMinimized);
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }, 5000));

    QByteArray output;
    EXPECT_TRUE(RunChild(file, host.Reg.ProgMutex(), output)) << output.toStdString();
    EXPECT_TRUE(output.contains("REFUSED 1 boxes=0")) << output.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Raised(main); }, 5000));

    const QString otherFile = dir.File(QStringLiteral("Lager/Lager.fdb"));
    MakeTenantDb(otherFile);
    EXPECT_TRUE(RunChild(otherFile, host.Reg.ProgMutex(), output)) << output.toStdString();
    EXPECT_TRUE(output.contains("OPENED 0 boxes=0")) << output.toStdString();

    // Once the first program closes the tenant, a second one may open it.
    host.Mgr.CloseTenant(false);
    EXPECT_TRUE(RunChild(file, host.Reg.ProgMutex(), output)) << output.toStdString();
    EXPECT_TRUE(output.contains("OPENED 0 boxes=0")) << output.toStdString();
}
