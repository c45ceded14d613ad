// The repair tool through its real widgets: product chooser, main dialog, tenant chooser
// and the repair run against real embedded databases made from the demo product.

#include "app/ChoseMandant.h"
#include "app/ChoseProg.h"
#include "app/InfoDlg.h"
#include "app/Main.h"
#include "foundation/MirkFiles.h"
#include "foundation/MirkIni.h"
#include "foundation/MirkPaths.h"
#include "foundation/SingleInstance.h"
#include "platform/AnsiCodec.h"
#include "platform/FbClient.h"
#include "platform/LinkLabel.h"
#include "services/Info.h"
#include "tenants/Tenant.h"
#include "tenants/TenantMgr.h"
#include "tests/app/SorvikTestProgram.h"
#include "tests/common/EndRequest.h"
#include "tests/common/ModalDialogs.h"
#include "tests/common/Screenshots.h"
#include "tests/common/ScriptedFileDialogs.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>

using namespace sorviktest;

namespace {

const QString ProgName = QStringLiteral("Demo-Warenwirtschaft");

// The entries of the log pane; the lines of a message with line breaks make one entry.
QStringList LogLines(const TMainDlg& dlg)
{
    static const QRegularExpression entryStart(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d [iWE]: "));
    QStringList entries;
    for (const QString& line : dlg.mLog->toPlainText().split(u'\n')) {
        if (entries.isEmpty() || entryStart.match(line).hasMatch())
            entries << line;
        else
            entries.last() += QStringLiteral("\n") + line;
    }
    return entries;
}

// The updater's log is written in the ANSI code page.
QString ReadLog(const TMainDlg& dlg)
{
    return AnsiToString(ReadAll(dlg.InfoDlg->GetPrivateAppDataDir(U("Sorvik.log"))));
}

class MainDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LayOutProgramFolder(Dir.File(U("Programm")));
        TenantDb = Dir.File(U("Dokumente/Demo-Warenwirtschaft Demo/Demo.fdb"));
        MakeDemoTenant(TenantDb);
        TenantsIni = IncludePath3(AppDataFile(QString(), QString()), U("Velmora/") + ProgName, U("Tenants.ini"));
        QFile::remove(TenantsIni);
        TTenantList list;
        auto* server = new TTenant();
        server->SetName(U("Zentrale"));
        server->SetUseServer(true);
        server->SetLocalDBFile(U("/srv/zentrale.fdb"));
        list.Add(server);
        auto* demo = new TTenant();
        demo->SetName(U("Demo-Mandant"));
        demo->SetLocalDBFile(TenantDb);
        list.Add(demo);
        ForceFolder(ExtractFilePath(TenantsIni));
        list.SaveToIni(TenantsIni, U("Tenant"), sifUnicode);
        TInfoDlg info;
        SettingsIni = info.GetPrivateAppDataDir(U("DWW/Settings.ini"));
        QFile::remove(SettingsIni);
        QFile::remove(info.GetPrivateAppDataDir(U("Sorvik.log")));
    }
    void TearDown() override { SetCommandLineParams({}); }

    // The main dialog after the product chooser, with the first product chosen.
    std::unique_ptr<TMainDlg> Open()
    {
        WhenModalShows<TChoseProgDlg>([](TChoseProgDlg& chooser) {
            chooser.lbProgID->setCurrentRow(0);
            QTest::mouseClick(chooser.btnNext, Qt::LeftButton);
        });
        auto dlg = std::make_unique<TMainDlg>();
        dlg->show();
        return dlg;
    }

    // "Start" with the answers the run's boxes get.
    void Start(TMainDlg& dlg, const QList<int>& answers = {})
    {
        for (int a : answers)
            Boxes.Answer(a);
        QTest::mouseClick(dlg.btnStart, Qt::LeftButton);
    }

    // "Start" with the copy held back until During, called once on the GUI thread while the
    // copy waits, is done; false when During never ran (the run let no event through). A
    // copy that blocks the GUI thread goes on after a while, so the test fails, not hangs.
    bool StartWithTheCopyHeldBack(TMainDlg& dlg, const std::function<void()>& during, const QList<int>& answers = {})
    {
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> copying{false};
        SetRepairCopyRunner([&](const QString& source, const QString& target, const std::function<bool()>&) {
            copying = true;
            released.wait_for(std::chrono::seconds(20));
            ForceCopyFile(source, target, true);
        });
        const auto unset = qScopeGuard([] { SetRepairCopyRunner(nullptr); });
        bool ran = false;
        QTimer whileHeld;
        QObject::connect(&whileHeld, &QTimer::timeout, [&] {
            if (!copying || ran)
                return;
            ran = true;
            during();
            release.set_value();
        });
        whileHeld.start(0);
        Start(dlg, answers);
        return ran;
    }

    TTestDir Dir;
    QString TenantDb;
    QString TenantsIni;
    QString SettingsIni;
    TScriptedMessageBoxes Boxes;
};

// The refusal of a database that another program's engine holds.
QString HeldText(const QString& file)
{
    return U("Die Datenbank ist von einem anderen Programm geöffnet und kann erst benutzt werden, wenn es sie "
             "geschlossen hat.\r\nDatenbank: ") +
           file;
}

// Notes every modal window that shows while it lives, and closes it at once.
class TModalWatch {
public:
    TModalWatch()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            Shown << QString::fromLatin1(modal->metaObject()->className());
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        FTimer.start(0);
    }
    QStringList Shown;

private:
    QTimer FTimer;
};

TEST_F(MainDlgTest, TheWholeRoadMendsTheDemoTenant)
{
    ASSERT_TRUE(HasDemoFaults(ReadDemoState(TenantDb)));
    auto dlg = Open();
    ASSERT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->windowTitle(), U("Velmora Sorvik 1.0 für Demo-Warenwirtschaft"));
    EXPECT_EQ(QApplication::applicationDisplayName(), dlg->windowTitle());
    EXPECT_EQ(dlg->OpenDlg.Filter, U("Demo-Warenwirtschaft-Dateien (*.fdb)|*.fdb"));
    EXPECT_EQ(dlg->OpenDlg.DefaultExt, U(".fdb"));
    EXPECT_EQ(dlg->TenantMgr()->IniName(), TenantsIni);
    EXPECT_EQ(dlg->TenantMgr()->DbMagicNo(), U("DWW-4711"));
    EXPECT_EQ(dlg->LocalIni(), SettingsIni);
    EXPECT_EQ(dlg->TenantMgr()->Tenants().Count(), 2);
    EXPECT_TRUE(dlg->eDatabase->text().isEmpty());

    // The tenant chooser lists the local tenant only; OK takes its file.
    WhenModalShows<TChoseMandantDlg>([this](TChoseMandantDlg& chooser) {
        ASSERT_EQ(chooser.lvTentants->topLevelItemCount(), 1);
        QTreeWidgetItem* row = chooser.lvTentants->topLevelItem(0);
        EXPECT_EQ(row->text(0), U("Demo-Mandant"));
        EXPECT_EQ(row->text(1), TenantDb);
        chooser.lvTentants->setCurrentItem(row);
        SaveScreenshot(&chooser, U("TChoseMandantDlg"));
        QTest::mouseClick(chooser.btnOK, Qt::LeftButton);
    });
    QTest::mouseClick(dlg->btnChoseMandant, Qt::LeftButton);
    ASSERT_EQ(dlg->eDatabase->text(), TenantDb);

    Start(*dlg, {mrOk});
    ASSERT_EQ(Boxes.Shown.size(), 1) << LogLines(*dlg).join(u'\n').toStdString();
    EXPECT_EQ(Boxes.Shown[0].Text, U("Fertig."));
    EXPECT_EQ(Boxes.Shown[0].Kind, TMsgDlgType::mtInformation);
    const QStringList lines = LogLines(*dlg);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(QRegularExpression(U("^\\d\\d:\\d\\d:\\d\\d i: Start \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();

    const TDemoState mended = ReadDemoState(TenantDb);
    EXPECT_TRUE(IsMended(mended)) << "stock " << mended.Stock.value(1) << "/" << mended.Stock.value(3) << " orphans "
                                  << mended.Orphans << " index off " << mended.IndexInactive << " generator "
                                  << mended.Generator;
    // The copy is the database as it was before the repair.
    const TDemoState copy = ReadDemoState(TenantDb + U(".copy"));
    EXPECT_TRUE(HasDemoFaults(copy));
    EXPECT_FALSE(copy.Pending);
    const QString log = ReadLog(*dlg);
    EXPECT_TRUE(log.contains(U("DB=") + TenantDb));
    for (const QString& step :
         {U("Execute Script Lagerbestände aus den Lagerbewegungen neu berechnen"),
          U("Execute Script Verwaiste Lagerbewegungen entfernen"),
          U("Execute Script Index IDX_VORGANG_DATUM neu aufbauen"),
          U("Execute Script Generator GEN_VORGANG_ID hinter den höchsten Schlüssel setzen"), U("UpdatePending=F")})
        EXPECT_TRUE(log.contains(step)) << step.toStdString();
    SaveScreenshot(dlg.get(), U("TMainDlg"));

    // A second run: a further copy, and the conditions pass over what is sound now.
    Start(*dlg, {mrOk});
    EXPECT_EQ(Boxes.Shown.last().Text, U("Fertig."));
    EXPECT_TRUE(QFile::exists(Dir.File(U("Dokumente/Demo-Warenwirtschaft Demo/Demo.fdb-1.copy"))));
    EXPECT_TRUE(IsMended(ReadDemoState(TenantDb)));
    const QString log2 = ReadLog(*dlg);
    EXPECT_EQ(log2.count(U("Execute Script Lagerbestände")), 2);
    EXPECT_EQ(log2.count(U("Execute Script Verwaiste")), 1);

    // The file name stays for the next start of the program.
    dlg.reset();
    TMirkIni settings(SettingsIni);
    EXPECT_EQ(settings.ReadString(U("Settings"), U("Database"), QString()), TenantDb);
    auto again = Open();
    EXPECT_EQ(again->eDatabase->text(), TenantDb);
}

TEST_F(MainDlgTest, ClosingTheProductChooserEndsTheProgram)
{
    WhenModalShows<TChoseProgDlg>([](TChoseProgDlg& chooser) {
        chooser.lbProgID->setCurrentRow(0);
        QTest::mouseClick(chooser.Button2, Qt::LeftButton);
    });
    {
        TMainDlg dlg;
        dlg.show();
        EXPECT_TRUE(dlg.Terminated());
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.TenantMgr(), nullptr);
    }
    EXPECT_FALSE(QFile::exists(SettingsIni));
    EXPECT_TRUE(MainLoopEndsAtOnce());
}

// The tool's settings folder cannot be made: the error reaches the application's default
// error box, and the program goes on with its window prepared all the same: the caption,
// the file filter and the product's tenant list.
TEST_F(MainDlgTest, AnErrorOfTheFirstShowReachesTheDefaultErrorBoxAndThePreparationGoesOn)
{
    struct TCase {
        const char* Name;
        QString Blocker;       // a file where a folder of the settings file should be
        bool BlockConfigHome;  // XDG_CONFIG_HOME itself lies below that file
        QStringList Tenants;   // the tenant chooser's rows
    };
    const QString settingsFolder = ExcludeTrailingBackslashKeepRoot(ExtractFilePath(SettingsIni));
    const QList<TCase> cases = {
        {"Ordner des Produkts", settingsFolder, false, {U("Demo-Mandant")}},
        {"Ordner des Werkzeugs",
         ExcludeTrailingBackslashKeepRoot(ExtractFilePath(settingsFolder)),
         false,
         {U("Demo-Mandant")}},
        // The tenant list lies below the same folder and cannot be read either.
        {"XDG_CONFIG_HOME", Dir.File(U("Datei")), true, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(c.Blocker).removeRecursively();
        QDir().mkpath(ExtractFilePath(c.Blocker));
        {
            QFile file(c.Blocker);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("kein Ordner");
        }
        const QByteArray configHome = QFile::encodeName(c.Blocker + U("/config"));
        std::optional<TEnvironmentScope> environment;
        if (c.BlockConfigHome)
            environment.emplace(std::initializer_list<std::pair<const char*, const char*>>{
                {"XDG_CONFIG_HOME", configHome.constData()}});
        Boxes.Shown.clear();
        Boxes.DefaultAnswer = mrOk;
        auto dlg = Open();
        ASSERT_EQ(Boxes.Shown.size(), 1);
        EXPECT_EQ(Boxes.Shown[0].Kind, TMsgDlgType::mtError);
        EXPECT_TRUE(Boxes.Shown[0].Text.contains(c.BlockConfigHome ? QFile::decodeName(configHome) : c.Blocker))
            << Boxes.Shown[0].Text.toStdString();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_FALSE(dlg->Terminated());
        EXPECT_EQ(dlg->windowTitle(), U("Velmora Sorvik 1.0 für Demo-Warenwirtschaft"));
        EXPECT_EQ(dlg->OpenDlg.Filter, U("Demo-Warenwirtschaft-Dateien (*.fdb)|*.fdb"));
        QStringList rows;
        WhenModalShows<TChoseMandantDlg>([&](TChoseMandantDlg& chooser) {
            for (int i = 0; i < chooser.lvTentants->topLevelItemCount(); ++i)
                rows << chooser.lvTentants->topLevelItem(i)->text(0);
            if (!rows.isEmpty())
                SaveScreenshot(&chooser, U("TChoseMandantDlg-Startfehler"));
            chooser.reject();
        });
        QTest::mouseClick(dlg->btnChoseMandant, Qt::LeftButton);
        EXPECT_EQ(rows, c.Tenants);
        if (!c.Tenants.isEmpty())
            SaveScreenshot(dlg.get(), U("TMainDlg-Startfehler"));
        dlg.reset();
        QFile::remove(c.Blocker);
    }
}

// Start paints its line and shows the busy cursor while it works; a click that reaches
// Start while the run lets events through (whatever window is active) starts no second run.
TEST_F(MainDlgTest, AClickDuringARunStartsNoSecondRun)
{
    auto dlg = Open();
    dlg->eDatabase->setText(TenantDb);
    bool sawTheRun = false;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!QFile::exists(TenantDb + U(".copy")) || sawTheRun)
            return;
        sawTheRun = true;
        EXPECT_FALSE(dlg->btnStart->isEnabled());
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        EXPECT_EQ(LogLines(*dlg).size(), 1);
        SaveScreenshot(dlg.get(), U("TMainDlg-Lauf"));
        dlg->btnStartClick();  // as a click would, were the button enabled
        QTest::mouseClick(dlg->btnStart, Qt::LeftButton);
    });
    during.start(0);
    Start(*dlg, {mrOk, mrOk, mrOk});
    during.stop();
    EXPECT_TRUE(sawTheRun) << "the run let no event through";
    ASSERT_EQ(Boxes.Shown.size(), 1) << LogLines(*dlg).join(u'\n').toStdString();
    EXPECT_EQ(Boxes.Shown[0].Text, U("Fertig."));
    EXPECT_EQ(LogLines(*dlg).size(), 1);
    EXPECT_FALSE(QFile::exists(TenantDb + U("-1.copy")));
    EXPECT_TRUE(IsMended(ReadDemoState(TenantDb)));
    EXPECT_TRUE(dlg->btnStart->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The copy before the repair runs while the window goes on handling its events: a timer
// on the GUI thread fires while the copy is held back. Start stays disabled, and neither a
// click on it nor "Beenden", Escape or the close box does anything then; the run ends
// "Fertig." with one whole copy.
TEST_F(MainDlgTest, TheWindowHandlesEventsWhileTheCopyRuns)
{
    auto dlg = Open();
    dlg->eDatabase->setText(TenantDb);
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> copying{false};
    std::atomic<bool> heldBack{false};
    SetRepairCopyRunner([&](const QString& source, const QString& target, const std::function<bool()>&) {
        copying = true;
        // Let go by the timer below; a copy that blocks the GUI thread never is, and goes on
        // after a while, so the test fails instead of hanging.
        heldBack = released.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        ForceCopyFile(source, target, true);
    });
    const auto unset = qScopeGuard([] { SetRepairCopyRunner(nullptr); });
    bool sawTheCopy = false;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!copying || sawTheCopy)
            return;
        sawTheCopy = true;
        EXPECT_FALSE(QFile::exists(TenantDb + U(".copy")));
        EXPECT_FALSE(dlg->btnStart->isEnabled());
        EXPECT_FALSE(dlg->Button2->isEnabled());
        SaveScreenshot(dlg.get(), U("TMainDlg-Kopie"));
        dlg->btnStartClick();  // as a click would, were the button enabled
        QTest::mouseClick(dlg->btnStart, Qt::LeftButton);
        QTest::mouseClick(dlg->Button2, Qt::LeftButton);
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        EXPECT_FALSE(dlg->close());
        dlg->reject();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(LogLines(*dlg).size(), 1);
        release.set_value();
    });
    during.start(0);
    Start(*dlg, {mrOk});
    during.stop();
    EXPECT_TRUE(sawTheCopy) << "no event was handled during the copy";
    EXPECT_TRUE(heldBack);
    ASSERT_EQ(Boxes.Shown.size(), 1) << LogLines(*dlg).join(u'\n').toStdString();
    EXPECT_EQ(Boxes.Shown[0].Text, U("Fertig."));
    EXPECT_EQ(LogLines(*dlg).size(), 1);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->btnStart->isEnabled());
    EXPECT_TRUE(dlg->Button2->isEnabled());
    EXPECT_EQ(ReadAll(TenantDb + U(".copy")).size(), QFileInfo(TenantDb).size());
    EXPECT_TRUE(HasDemoFaults(ReadDemoState(TenantDb + U(".copy"))));
    EXPECT_FALSE(QFile::exists(TenantDb + U("-1.copy")));
    EXPECT_TRUE(IsMended(ReadDemoState(TenantDb)));
}

// While a run works nothing else in the window starts work or changes the file being
// repaired: the field, both choose buttons and the info link are disabled, and their
// handlers refuse what reaches them all the same (a queued click, a keyboard activation),
// so no dialog opens whose event loop would hold the run. The log pane stays usable, and
// everything works again after the run.
TEST_F(MainDlgTest, NothingElseInTheWindowWorksWhileTheCopyRuns)
{
    auto dlg = Open();
    // Nothing answers there, should the about box open.
    dlg->InfoDlg->SetContacDataURL(U("http://127.0.0.1:9/contact.ini"));
    dlg->eDatabase->setText(TenantDb);
    const QString other = Dir.Write(U("Andere.fdb"), "ein anderer Mandant");
    TScriptedFileDialogs files;
    files.Choose(other);
    TModalWatch modals;
    const QList<QPair<const char*, QWidget*>> others = {{"eDatabase", dlg->eDatabase},
                                                        {"btnChoseMandant", dlg->btnChoseMandant},
                                                        {"btnChoseFile", dlg->btnChoseFile},
                                                        {"LinkLabel1", dlg->LinkLabel1}};
    const bool ran = StartWithTheCopyHeldBack(*dlg,
                                              [&] {
                                                  for (const auto& [name, control] : others)
                                                      EXPECT_FALSE(control->isEnabled()) << name;
                                                  EXPECT_TRUE(dlg->mLog->isEnabled());
                                                  SaveScreenshot(dlg.get(), U("TMainDlg-Lauf-gesperrt"));
                                                  // As the user would try it: clicks, the keyboard, typing into the field.
                                                  QTest::mouseClick(dlg->btnChoseMandant, Qt::LeftButton);
                                                  QTest::mouseClick(dlg->btnChoseFile, Qt::LeftButton);
                                                  QTest::keyClick(dlg->btnChoseFile, Qt::Key_Space);
                                                  QTest::mouseClick(dlg->LinkLabel1, Qt::LeftButton, {},
                                                                    QPoint(12, dlg->LinkLabel1->height() / 2));
                                                  QTest::keyClicks(dlg->eDatabase, U("x"));
                                                  // As a click queued before the run, or a shortcut, reaches the handlers.
                                                  dlg->btnChoseMandantClick();
                                                  dlg->btnChoseFileClick();
                                                  dlg->LinkLabel1LinkClick();
                                                  dlg->LinkLabel1->OnLinkClick(dlg->LinkLabel1, U("Info über"), sltID);
                                                  EXPECT_EQ(modals.Shown, QStringList());
                                                  EXPECT_TRUE(files.Shown.isEmpty());
                                                  EXPECT_EQ(dlg->eDatabase->text(), TenantDb);
                                              },
                                              {mrOk});
    EXPECT_TRUE(ran) << "no event was handled during the copy";
    ASSERT_EQ(Boxes.Shown.size(), 1) << LogLines(*dlg).join(u'\n').toStdString();
    EXPECT_EQ(Boxes.Shown[0].Text, U("Fertig."));
    EXPECT_EQ(modals.Shown, QStringList());
    EXPECT_TRUE(files.Shown.isEmpty());
    EXPECT_EQ(dlg->eDatabase->text(), TenantDb);
    EXPECT_TRUE(IsMended(ReadDemoState(TenantDb)));
    for (const auto& [name, control] : others)
        EXPECT_TRUE(control->isEnabled()) << name;

    // After the run the buttons do their work again.
    QTest::mouseClick(dlg->btnChoseFile, Qt::LeftButton);
    EXPECT_EQ(files.Shown.size(), 1);
    EXPECT_EQ(dlg->eDatabase->text(), other);
}

// While the copy runs the run holds the engine's lock of the file: no program opens the
// database meanwhile, neither another connection of this process nor another program, each
// refused with the engine's error and the layer's words; the copy is the whole database as
// it was.
TEST_F(MainDlgTest, NoProgramOpensTheDatabaseWhileTheCopyRuns)
{
    auto dlg = Open();
    dlg->eDatabase->setText(TenantDb);
    const bool ran = StartWithTheCopyHeldBack(
        *dlg,
        [&] {
            TIBCConnection second;
            Connect(second, TenantDb);
            QString message;
            try {
                second.Connect();
            } catch (const EIBCError& e) {
                message = e.Message();
            }
            EXPECT_FALSE(second.Connected());
            EXPECT_TRUE(message.contains(U("already opened"))) << message.toStdString();
            EXPECT_TRUE(message.endsWith(U("\r\n") + HeldText(TenantDb))) << message.toStdString();
            second.Disconnect();

            QProcess child;
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QStringLiteral(REPAIR_RUN_CHILD), {U("open"), TenantDb});
            ASSERT_TRUE(child.waitForFinished(60000));
            const QString output = QString::fromUtf8(child.readAll());
            EXPECT_EQ(child.exitCode(), 1) << output.toStdString();
            EXPECT_TRUE(output.contains(U("ERROR "))) << output.toStdString();
            EXPECT_FALSE(output.contains(U("OPEN "))) << output.toStdString();
            EXPECT_TRUE(output.contains(U("Die Datenbank ist von einem anderen Programm geöffnet")))
                << output.toStdString();
        },
        {mrOk});
    EXPECT_TRUE(ran) << "no event was handled during the copy";
    ASSERT_EQ(Boxes.Shown.size(), 1) << LogLines(*dlg).join(u'\n').toStdString();
    EXPECT_EQ(Boxes.Shown[0].Text, U("Fertig."));
    EXPECT_EQ(ReadAll(TenantDb + U(".copy")).size(), QFileInfo(TenantDb).size());
    const TDemoState copy = ReadDemoState(TenantDb + U(".copy"));
    EXPECT_TRUE(HasDemoFaults(copy));
    EXPECT_FALSE(copy.Pending);
    EXPECT_TRUE(IsMended(ReadDemoState(TenantDb)));
}

// The single-instance guard knows the tool's main dialog as the program's main window: a
// name taken brings it to the front, and so does a second check for a held name.
TEST_F(MainDlgTest, TheSingleInstanceGuardFindsTheMainDialog)
{
    auto dlg = Open();
    QWidget other;
    other.setWindowTitle(U("Anderes Fenster"));
    const auto putAside = [&] {
        dlg->setWindowState(Qt::WindowMinimized);
        other.show();
        other.activateWindow();
        return QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }, 5000);
    };
    const auto raised = [&] {
        return QTest::qWaitFor(
            [&] { return !(dlg->windowState() & Qt::WindowMinimized) && QApplication::activeWindow() == dlg.get(); },
            5000);
    };
    const QString name = U("Sorvik-Test ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(putAside());
    ASSERT_TRUE(CheckSingleInstance(name, U("nichts"), false));
    EXPECT_TRUE(raised());
    ASSERT_TRUE(putAside());
    EXPECT_FALSE(CheckSingleInstance(name, U("demo-warenwirtschaft"), true));
    EXPECT_TRUE(raised());
    ReleaseSingleInstance();
}

// After the start-up code Qt's own texts read German: the log pane's context menu and the
// file dialog.
TEST_F(MainDlgTest, QtsOwnTextsAreGerman)
{
    PrepareApplication();
    auto dlg = Open();
    std::unique_ptr<QMenu> menu(dlg->mLog->createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text().section(u'\t', 0, 0);  // without the shortcut
    EXPECT_TRUE(texts.contains(U("&Kopieren"))) << texts.join(U("|")).toStdString();
    EXPECT_TRUE(texts.contains(U("Alles auswählen"))) << texts.join(U("|")).toStdString();
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), U("Suchen in:"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), U("Datei&name:"));
}

TEST_F(MainDlgTest, ProductChooser)
{
    // A further ini without a [Settings] section gives an empty item without ProgID.
    Dir.Write(U("Programm/Notizen.ini"), "[Andere]\r\nX=1\r\n");
    TChoseProgDlg chooser;
    ASSERT_EQ(chooser.lbProgID->count(), 2);
    QStringList texts;
    for (int i = 0; i < chooser.lbProgID->count(); ++i)
        texts << chooser.lbProgID->item(i)->text();
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QString(), ProgName}));
    chooser.show();
    SaveScreenshot(&chooser, U("TChoseProgDlg"));

    Boxes.Answer(mrOk);
    QTest::mouseClick(chooser.btnNext, Qt::LeftButton);
    ASSERT_EQ(Boxes.Shown.size(), 1);
    EXPECT_EQ(Boxes.Shown[0].Text, U("Bitte wählen Sie ein Programm aus oder schließen das Fenster."));
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_TRUE(chooser.ProgID().isEmpty());
}

TEST_F(MainDlgTest, TenantChooserPreselectsTheFileIgnoringCaseAndAsksForAChoice)
{
    TTenantMgr mgr;
    for (const auto& [name, file] :
         QList<QPair<QString, QString>>{{U("Eins"), U("/daten/eins.fdb")}, {U("Zwei"), U("/daten/Zwei.fdb")}}) {
        auto* t = new TTenant();
        t->SetName(name);
        t->SetLocalDBFile(file);
        mgr.Tenants().Add(t);
    }
    {
        TChoseMandantDlg chooser(mgr);
        chooser.SetDatabaseFile(U("/DATEN/ZWEI.FDB"));
        chooser.show();
        ASSERT_NE(chooser.lvTentants->currentItem(), nullptr);
        EXPECT_EQ(chooser.lvTentants->currentItem()->text(0), U("Zwei"));
        chooser.lvTentants->clearSelection();
        chooser.lvTentants->setCurrentItem(nullptr);
        Boxes.Answer(mrOk);
        QTest::mouseClick(chooser.btnOK, Qt::LeftButton);
        ASSERT_EQ(Boxes.Shown.size(), 1);
        EXPECT_EQ(Boxes.Shown[0].Text, U("Bitte wählen Sie einen Mandanten aus oder schließen das Fenster."));
        EXPECT_EQ(chooser.DatabaseFile(), U("/DATEN/ZWEI.FDB"));
    }
}

TEST_F(MainDlgTest, OpenDialogFillsTheFileField)
{
    auto dlg = Open();
    TScriptedFileDialogs files;
    files.Choose(TenantDb);
    dlg->eDatabase->setText(Dir.File(U("Dokumente")));
    QTest::mouseClick(dlg->btnChoseFile, Qt::LeftButton);
    EXPECT_EQ(dlg->eDatabase->text(), TenantDb);
    ASSERT_EQ(files.Shown.size(), 1);
}

TEST_F(MainDlgTest, InfoLinkOpensTheAboutBox)
{
    auto dlg = Open();
    // Nothing answers there, so the contact data stay the web-site line.
    dlg->InfoDlg->SetContacDataURL(U("http://127.0.0.1:9/contact.ini"));
    QString title;
    QString copyright;
    WhenModalShows<TInfoForm>([&](TInfoForm& about) {
        title = about.lProduktName->text();
        copyright = dlg->InfoDlg->CopyrightLine();
        SaveScreenshot(&about, U("TInfoForm"));
        about.reject();
    });
    ASSERT_NE(dlg->LinkLabel1->OnLinkClick, nullptr);
    dlg->LinkLabel1->OnLinkClick(dlg->LinkLabel1, U("Info über"), sltID);
    EXPECT_EQ(title, U("Velmora Sorvik"));
    EXPECT_TRUE(copyright.startsWith(U("Copyright © 2023 Velmora Software GmbH & Co. KG."))) << copyright.toStdString();
    EXPECT_EQ(dlg->LinkLabel1->Caption(), U("<a>Info über</a>"));
}

TEST_F(MainDlgTest, LogLineFormat)
{
    auto dlg = Open();
    dlg->Log(2, U("Etwas ging schief"));
    dlg->Log(0, U("Hinweis"));
    const QStringList lines = LogLines(*dlg);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(QRegularExpression(U("^\\d\\d:\\d\\d:\\d\\d E: Etwas ging schief$")).match(lines[0]).hasMatch());
    EXPECT_TRUE(QRegularExpression(U("^\\d\\d:\\d\\d:\\d\\d i: Hinweis$")).match(lines[1]).hasMatch());
}

// ---- The failures of a repair run, row by row, on real files --------------------------

class RepairFailureTest : public MainDlgTest {
protected:
    // Runs "Start" on File; returns the log lines after the start line.
    QStringList Run(const QString& file, const QList<int>& answers = {})
    {
        auto dlg = Open();
        dlg->eDatabase->setText(file);
        Start(*dlg, answers);
        QStringList lines = LogLines(*dlg);
        EXPECT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.value(0).contains(U(" i: Start ")));
        LastCaption = dlg->lDatabase->text();
        LastLog = ReadLog(*dlg);
        return lines.mid(1);
    }
    bool HasCopy(const QString& file) { return QFile::exists(file + U(".copy")); }
    // A refusal before the copy: its box, and the same text as an error line in the log pane
    // and in the updater's log file, with the database named there.
    void ExpectRefusalLogged(const QStringList& lines, const QString& file)
    {
        ASSERT_EQ(Boxes.Shown.size(), 1);
        EXPECT_EQ(Boxes.Shown[0].Kind, TMsgDlgType::mtError);
        const QString text = Boxes.Shown[0].Text;
        ASSERT_FALSE(text.isEmpty());
        ASSERT_EQ(lines.size(), 1) << lines.join(u'|').toStdString();
        // The pane shows a line break of the text as a plain one.
        EXPECT_TRUE(QString(lines[0]).remove(u'\r').endsWith(U(" E: ") + QString(text).remove(u'\r')))
            << lines[0].toStdString();
        EXPECT_TRUE(LastLog.contains(U("DB=") + file)) << LastLog.toStdString();
        EXPECT_TRUE(LastLog.contains(text)) << LastLog.toStdString();
    }
    QString LastCaption;
    QString LastLog;
};

TEST_F(RepairFailureTest, MissingFileOrEmptyField)
{
    for (const QString& file : {Dir.File(U("fehlt.fdb")), QString()}) {
        Boxes.Shown.clear();
        EXPECT_TRUE(Run(file, {mrOk}).isEmpty());
        ASSERT_EQ(Boxes.Shown.size(), 1);
        EXPECT_EQ(Boxes.Shown[0].Text,
                  U("Die unter \"Mandantendatei\" angegebene Datei \"") + file + U("\" existiert nicht."));
        EXPECT_EQ(Boxes.Shown[0].Kind, TMsgDlgType::mtError);
        EXPECT_FALSE(HasCopy(file));
    }
}

TEST_F(RepairFailureTest, DatabaseOfAnotherProduct)
{
    RunSql(TenantDb, U("update SET_DB set MagicNo = 'ANDERES';\ncommit;\n"));
    EXPECT_TRUE(Run(TenantDb, {mrOk}).isEmpty());
    ASSERT_EQ(Boxes.Shown.size(), 1);
    EXPECT_EQ(
        Boxes.Shown[0].Text,
        U("Die angegebene Datenbank ist keine Demo-Warenwirtschaft Datenbank und kann daher nicht geöffnet werden."));
    EXPECT_FALSE(HasCopy(TenantDb));
    EXPECT_TRUE(HasDemoFaults(ReadDemoState(TenantDb)));
}

TEST_F(RepairFailureTest, FileThatIsNoDatabase)
{
    const QString text = Dir.Write(U("notiz.fdb"), "Das ist keine Datenbank.\n");
    ExpectRefusalLogged(Run(text, {mrOk}), text);
    EXPECT_FALSE(HasCopy(text));
    EXPECT_EQ(ReadAll(text), QByteArray("Das ist keine Datenbank.\n"));
}

TEST_F(RepairFailureTest, DatabaseLockedByAnotherProgram)
{
    const QByteArray before = ReadAll(TenantDb);
    QStringList lines;
    {
        TOtherProgramLock lock(TenantDb);
        lines = Run(TenantDb, {mrOk});
    }
    ExpectRefusalLogged(lines, TenantDb);
    EXPECT_FALSE(HasCopy(TenantDb));
    EXPECT_EQ(ReadAll(TenantDb), before);
}

// Another attachment holds the database when the copy would start (here one of this
// process, the only kind the magic-number check lets through, writing in an open
// transaction): the copy could catch its writes half done, so the run is refused with the
// layer's words before any copy, and the database stays as it was.
TEST_F(RepairFailureTest, DatabaseHeldByAnotherAttachmentIsRefusedBeforeTheCopy)
{
    RunSql(TenantDb, U("create table Notiz (Text varchar(100));\ncommit;\n"));
    QStringList lines;
    {
        TIBCConnection holder;
        Connect(holder, TenantDb);
        holder.DefaultTransaction()->SetDefaultCloseAction(TTransactionAction::taRollback);
        holder.StartTransaction();
        TIBCScript write;
        write.SetConnection(&holder);
        write.SetSQL(U("insert into Notiz values ('halb geschrieben');"));
        write.Execute();
        lines = Run(TenantDb, {mrOk});
        holder.Rollback();
        holder.Disconnect();
    }
    ExpectRefusalLogged(lines, TenantDb);
    EXPECT_EQ(Boxes.Shown[0].Text, HeldText(TenantDb));
    EXPECT_EQ(QDir(ExtractFilePath(TenantDb)).entryList(QDir::Files | QDir::Hidden), QStringList{U("Demo.fdb")});
    const TDemoState state = ReadDemoState(TenantDb);
    EXPECT_TRUE(HasDemoFaults(state));
    EXPECT_FALSE(state.Pending);
}

TEST_F(RepairFailureTest, DatabaseLeftMarkedByAFailedRun)
{
    RunSql(TenantDb, U("update SET_DB set UpdatePending = true;\ncommit;\n"));
    const QStringList errors = Run(TenantDb);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(U(" E: Ein Zugriff auf die Datenbank ist nicht möglich.")))
        << errors[0].toStdString();
    EXPECT_TRUE(Boxes.Shown.isEmpty());
    EXPECT_TRUE(HasCopy(TenantDb));
    const TDemoState state = ReadDemoState(TenantDb);
    EXPECT_TRUE(HasDemoFaults(state));
    EXPECT_TRUE(state.Pending);
}

TEST_F(RepairFailureTest, MissingRepairScriptFile)
{
    QFile::remove(Dir.File(U("Programm/Data/SorvikDWW.sql")));
    const QStringList errors = Run(TenantDb);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(U(" E: "))) << errors[0].toStdString();
    EXPECT_TRUE(HasCopy(TenantDb));
    const TDemoState state = ReadDemoState(TenantDb);
    EXPECT_TRUE(HasDemoFaults(state));
    EXPECT_FALSE(state.Pending);
}

TEST_F(RepairFailureTest, FailingScriptLeavesTheMarkAndTheScriptsBeforeIt)
{
    const QByteArray sep(150, '=');
    LayOutProgramFolder(Dir.File(U("Programm")), sep +
                                                     "\r\nName=Bestand\r\n[SQL]\r\n"
                                                     "update Artikel set Bestand = 1 where ID = 1;\r\n" +
                                                     sep +
                                                     "\r\nName=Kaputt\r\n[SQL]\r\n"
                                                     "update Artikel set GibtEsNicht = 1;\r\n");
    auto dlg = Open();
    dlg->eDatabase->setText(TenantDb);
    Start(*dlg);
    const QStringList errors = LogLines(*dlg).mid(1);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(U(" E: Fehler im Script \"Kaputt\":\n\n"))) << errors[0].toStdString();
    SaveScreenshot(dlg.get(), U("TMainDlg-Fehler"));
    dlg.reset();
    EXPECT_TRUE(Boxes.Shown.isEmpty());
    EXPECT_TRUE(HasCopy(TenantDb));
    const TDemoState state = ReadDemoState(TenantDb);
    EXPECT_EQ(state.Stock.value(1), 1);
    EXPECT_TRUE(state.Pending);
    // The next run refuses the database until the copy is put back.
    const QStringList next = Run(TenantDb);
    ASSERT_EQ(next.size(), 1);
    EXPECT_TRUE(next[0].contains(U("Ein Zugriff auf die Datenbank ist nicht möglich.")));
    EXPECT_TRUE(QFile::exists(TenantDb + U("-1.copy")));
}

TEST_F(RepairFailureTest, TwoFilesInARowCheckTheirOwnMagicNumber)
{
    const QString other = Dir.File(U("andere.fdb"));
    MakeDemoTenant(other);
    RunSql(other, U("update SET_DB set MagicNo = 'ANDERES';\ncommit;\n"));
    auto dlg = Open();
    dlg->eDatabase->setText(TenantDb);
    Start(*dlg, {mrOk});
    dlg->eDatabase->setText(other);
    Start(*dlg, {mrOk});
    ASSERT_EQ(Boxes.Shown.size(), 2);
    EXPECT_EQ(Boxes.Shown[0].Text, U("Fertig."));
    EXPECT_TRUE(Boxes.Shown[1].Text.startsWith(U("Die angegebene Datenbank ist keine")));
    EXPECT_FALSE(HasCopy(other));
}

}  // namespace
