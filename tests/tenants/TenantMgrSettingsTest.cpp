/*
 * Exercises the settings dialog the way the login dialog uses it. Updater values are copied from
 * the tenant manager into the form, the form runs modally, and on OK its answers are written back
 * to the manager. SetUp sets the program path through the command line, so the program folder is a
 * fresh test folder; TearDown clears it again. The tests cover which controls enable each other,
 * how OK checks the update source folder only when the file-server option is chosen, and which
 * folders and files the buttons hand to the shell.
 */
#include "tenants/TenantMgrSettings.h"
#include "foundation/MirkPaths.h"
#include "platform/CommandLine.h"
#include "services/RegMaster.h"
#include "tenants/Tenant.h"
#include "tenants/TenantMgr.h"
#include "tests/common/ModalDialogs.h"
#include "tests/common/RecordingShell.h"
#include "tests/common/Screenshots.h"
#include "tests/common/ScriptedFileDialogs.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

class TenantMgrSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The first command-line parameter is read as the program's own path, so ProgDir becomes
        // the program folder that the update-folder checks compare against.
        ProgDir = Dir.File(QStringLiteral("Programme/Faktura"));
        QDir().mkpath(ProgDir);
        SetCommandLineParams({ProgDir + QStringLiteral("/VelmoraFaktura")});
        Reg.SetProductName(QStringLiteral("Faktura"));
        Reg.SetVendorID(QStringLiteral("Velmora"));
        Reg.SetProgID(QStringLiteral("SVK"));
        Mgr.SetRegDlg(&Reg);
        Mgr.SetProgID(QStringLiteral("SVK"));
        Mgr.SetProgName(QStringLiteral("Faktura"));
        Mgr.SetDbFileExt(QStringLiteral("fdb"));
        Tenant.SetName(QStringLiteral("Firma"));
        Tenant.SetLocalDBFile(Dir.File(QStringLiteral("Daten/Firma.fdb")));
    }
    // Command-line parameters are global, so they are cleared for the next test.
    void TearDown() override { SetCommandLineParams({}); }

    // What the login dialog does around the dialog: values in, exec, values out on OK.
    int RunSettings(TTenant* tenant, const std::function<void(TTenantMgrSettingsDlg&)>& drive)
    {
        TTenantMgrSettingsDlg dlg;
        // setChecked does not emit clicked, so the click handler is called by hand to enable or
        // disable the folder controls to match.
        dlg.rbUpdaterEnabled->setChecked(Mgr.UpdaterEnabled());
        dlg.rbUpdaterEnabledClick();
        dlg.eUpdaterSrcDir->setText(Mgr.UpdaterSrcDir());
        dlg.TenantMgr = &Mgr;
        dlg.Tenant = tenant;
        WhenModalShows<TTenantMgrSettingsDlg>(drive);
        const int result = dlg.exec();
        // Only an accepted dialog writes back; a Rejected result leaves Mgr as it was, and the
        // cancel case relies on that.
        if (result == QDialog::Accepted) {
            Mgr.SetUpdaterEnabled(dlg.UpdaterEnabled());
            Mgr.SetUpdaterSrcDir(dlg.UpdaterSrcDir());
        }
        return result;
    }
    static void Choose(QRadioButton* button)
    {
        // The click lands 6 pixels in from the left at mid-height, which lies on the radio button
        // whatever the width of its label.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    TTestDir Dir;
    QString ProgDir;
    TRegMasterDlg Reg;
    TTenantMgr Mgr;
    TTenant Tenant;
};

}  // namespace

TEST_F(TenantMgrSettingsTest, TenantButtonAndOptionControls)
{
    RunSettings(nullptr, [](TTenantMgrSettingsDlg& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Einstellungen"));
        // Without a tenant, the per-tenant folder button is disabled and names no tenant. The
        // updater starts off, so RadioButton1 is chosen and every folder control is disabled.
        EXPECT_FALSE(form.btnOpenSettingsDirActTenant->isEnabled());
        EXPECT_EQ(form.btnOpenSettingsDirActTenant->text(), QStringLiteral("(kein Mandant ausgewählt)"));
        EXPECT_TRUE(form.RadioButton1->isChecked());
        EXPECT_FALSE(form.eUpdaterSrcDir->isEnabled());
        EXPECT_FALSE(form.btnUpdaterSrcDir->isEnabled());
        EXPECT_FALSE(form.lUpdaterSrcDirHint->isEnabled());
        EXPECT_FALSE(form.btnOpenUpdaterSrcDir->isEnabled());
        // Choosing the file-server option enables the field, the browse button and the hint; the
        // open button is checked only after text has been typed.
        Choose(form.rbUpdaterEnabled);
        EXPECT_TRUE(form.eUpdaterSrcDir->isEnabled());
        EXPECT_TRUE(form.btnUpdaterSrcDir->isEnabled());
        EXPECT_TRUE(form.lUpdaterSrcDirHint->isEnabled());
        QTest::keyClicks(form.eUpdaterSrcDir, QStringLiteral("/srv"));
        EXPECT_TRUE(form.btnOpenUpdaterSrcDir->isEnabled());
    });
    RunSettings(&Tenant, [](TTenantMgrSettingsDlg& form) {
        EXPECT_TRUE(form.btnOpenSettingsDirActTenant->isEnabled());
        // With a tenant, the button carries the tenant's quoted name.
        EXPECT_EQ(form.btnOpenSettingsDirActTenant->text(), QStringLiteral("Mandant \"Firma\""));
        SaveScreenshot(&form, QStringLiteral("TenantMgrSettings"));
    });
}

TEST_F(TenantMgrSettingsTest, AnswersReadBackByTheCaller)
{
    TScriptedMessageBoxes boxes;
    // The path of a folder that is never created.
    const QString missing = Dir.File(QStringLiteral("gibt es nicht"));
    // At the maker: any folder text is handed back, unchecked.
    EXPECT_EQ(RunSettings(nullptr,
                          [&](TTenantMgrSettingsDlg& form) {
                              form.eUpdaterSrcDir->setText(missing);
                              QTest::mouseClick(form.btnOK, Qt::LeftButton);
                          }),
              QDialog::Accepted);
    // The updater stays off, yet the missing path was stored without any check.
    EXPECT_FALSE(Mgr.UpdaterEnabled());
    EXPECT_EQ(Mgr.UpdaterSrcDir(), missing);

    // The file server: refused while the folder is missing or the program folder.
    const QString source = Dir.File(QStringLiteral("Server/Update"));
    QDir().mkpath(source);
    // Two OK answers are queued, one for each refusal below.
    boxes.Answer(mrOk).Answer(mrOk);
    EXPECT_EQ(RunSettings(nullptr,
                          [&](TTenantMgrSettingsDlg& form) {
                              // The field still holds the missing path written back by the
                              // previous run. The first OK is therefore refused with the "does not
                              // exist" box, and the dialog stays open.
                              Choose(form.rbUpdaterEnabled);
                              QTest::mouseClick(form.btnOK, Qt::LeftButton);
                              EXPECT_TRUE(form.isVisible());
                              // The second refusal is for the program folder itself; the rejected
                              // text stays in the field so it can be corrected.
                              form.eUpdaterSrcDir->setText(ProgDir);
                              QTest::mouseClick(form.btnOK, Qt::LeftButton);
                              EXPECT_TRUE(form.isVisible());
                              EXPECT_EQ(form.eUpdaterSrcDir->text(), ProgDir);
                              form.eUpdaterSrcDir->setText(source);
                              QTest::mouseClick(form.btnOK, Qt::LeftButton);
                          }),
              QDialog::Accepted);
    // Exactly two boxes, in the order of the refusals.
    ASSERT_EQ(boxes.Shown.size(), 2);
    EXPECT_TRUE(boxes.Shown[0].Text.startsWith(U("Der Update-Quellordner \"%1\" existiert nicht.").arg(missing)));
    EXPECT_TRUE(boxes.Shown[1].Text.contains(U("darf nicht mit dem Programmordner übereinstimmen")));
    // The third OK, with an existing folder that is not the program folder, is accepted, and both
    // values reach the manager.
    EXPECT_TRUE(Mgr.UpdaterEnabled());
    EXPECT_EQ(Mgr.UpdaterSrcDir(), source);

    // Cancel hands nothing back.
    EXPECT_EQ(RunSettings(nullptr,
                          [](TTenantMgrSettingsDlg& form) {
                              Choose(form.RadioButton1);
                              QTest::mouseClick(form.Button1, Qt::LeftButton);
                          }),
              QDialog::Rejected);
    // Still true: the cancelled run wrote nothing back, even though RadioButton1 had been chosen.
    EXPECT_TRUE(Mgr.UpdaterEnabled());
}

TEST_F(TenantMgrSettingsTest, FileServerNeedsAWritableProgramFolder)
{
    TScriptedMessageBoxes boxes;
    boxes.Answer(mrOk);
    const QString gone = Dir.File(QStringLiteral("entfernt/Faktura"));
    // The program path now lies in a folder that does not exist. The installation-folder
    // writability check therefore fails even though the source folder is valid.
    SetCommandLineParams({gone + QStringLiteral("/VelmoraFaktura")});
    const QString source = Dir.File(QStringLiteral("Server/Update"));
    QDir().mkpath(source);
    RunSettings(nullptr, [&](TTenantMgrSettingsDlg& form) {
        Choose(form.rbUpdaterEnabled);
        form.eUpdaterSrcDir->setText(source);
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
        // The refusal keeps the dialog open and shows one box.
        EXPECT_TRUE(form.isVisible());
    });
    ASSERT_EQ(boxes.Shown.size(), 1);
    // The message quotes the program folder with a trailing slash.
    EXPECT_EQ(boxes.Shown[0].Text,
              U("Wenn die Option \"Beim Programmstart Updates suchen | Auf meinem File-Server im Update-Quellordner:\" "
                "gewählt ist, müssen auf den Installationsordner dieses Programms Schreibrechte bestehen. Für den "
                "Ordner \"%1/\" besitzen Sie jedoch keine Schreibrechte. Richten Sie diese Schreibrechte ein.")
                  .arg(gone));
}

TEST_F(TenantMgrSettingsTest, ButtonsOpenFoldersAndTheLog)
{
    TScriptedMessageBoxes boxes;
    // TRecordingShell collects the URLs handed to it in Opened, and the scripted file dialog
    // returns picked when the browse button asks.
    TRecordingShell shell;
    TScriptedFileDialogs files;
    const QString picked = Dir.File(QStringLiteral("Server/Neu"));
    QDir().mkpath(picked);
    files.Choose(picked);
    const QString log = Mgr.GetDBUpdateLogFileName();
    // An empty log file is created so that there is one to open.
    QFile(log).open(QIODevice::WriteOnly);
    TSettingsDirType dirType = sdDBDir;
    // GetLocalIni fills dirType as an out-parameter; its value is not checked here.
    const QString tenantIni = Mgr.GetLocalIni(&Tenant, false, dirType);
    const QString allIni = Mgr.GetLocalIni(nullptr, true, dirType);
    // The folders of both settings files are created, so each one exists when its button opens it.
    QDir().mkpath(ExtractFilePath(tenantIni));
    QDir().mkpath(ExtractFilePath(allIni));
    RunSettings(&Tenant, [&](TTenantMgrSettingsDlg& form) {
        Choose(form.rbUpdaterEnabled);
        QTest::mouseClick(form.btnUpdaterSrcDir, Qt::LeftButton);
        EXPECT_EQ(form.eUpdaterSrcDir->text(), picked);
        QTest::mouseClick(form.btnOpenUpdaterSrcDir, Qt::LeftButton);
        QTest::mouseClick(form.btnOpenSettingsDirActTenant, Qt::LeftButton);
        QTest::mouseClick(form.btnOpenSettingsDirAll, Qt::LeftButton);
        // Button3 and Button2 are clicked last; the expected list below maps them to the private
        // app-data folder and the log file.
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QTest::mouseClick(form.Button2, Qt::LeftButton);
    });
    EXPECT_TRUE(boxes.Shown.isEmpty());
    QStringList opened;
    // cleanPath drops trailing slashes, so the folder URLs compare equal to the expected paths;
    // the order of Opened must follow the click order.
    for (const QUrl& url : shell.Opened)
        opened << QDir::cleanPath(url.toLocalFile());
    EXPECT_EQ(opened, (QStringList{picked, QDir::cleanPath(ExtractFilePath(tenantIni)),
                                   QDir::cleanPath(ExtractFilePath(allIni)),
                                   QDir::cleanPath(Reg.GetPrivateAppDataDir(QString())), QDir::cleanPath(log)}));
}
