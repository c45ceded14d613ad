/*
 * Tests TEditTenantDlg, a step-by-step tenant editor. A new tenant goes through a name page and a
 * database page; an existing tenant gets a third page for the program user. Each Next checks the
 * current page, and the final one writes to the tenant. The tests cover every refusal with its
 * message, focus and page, the server-settings import and export through the clipboard and files,
 * the link and folder buttons, and a real connection to a Firebird test server. The fixture sets
 * up a manager holding two tenants so the duplicate-name check has something to compare; Prepare
 * must wire each dialog before RunEditor runs it modally.
 */
#include "tenants/EditTenant.h"
#include "foundation/MirkControls.h"
#include "foundation/MirkCrypt.h"
#include "platform/CommandLine.h"
#include "platform/IBCConnection.h"
#include "platform/ImageList.h"
#include "services/MirkLinkLabel.h"
#include "services/MirkWebServer.h"
#include "services/RegMaster.h"
#include "tenants/Tenant.h"
#include "tenants/TenantMgr.h"
#include "tests/common/FirebirdTest.h"
#include "tests/common/ModalDialogs.h"
#include "tests/common/RecordingShell.h"
#include "tests/common/Screenshots.h"
#include "tests/common/ScriptedFileDialogs.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

namespace {

class EditTenantTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program ID, name and version feed into link addresses, default file names and the
        // file extension the database fields require.
        Mgr.SetProgID(QStringLiteral("SVK"));
        Mgr.SetProgName(QStringLiteral("Velmora Faktura"));
        Mgr.SetProgVer(QStringLiteral("5.2 R&D"));
        Mgr.SetDbFileExt(QStringLiteral("fdb"));
        Reg.SetProductName(QStringLiteral("Faktura"));
        Reg.SetProductPrefix(QStringLiteral("Velmora"));
        Reg.SetVersion(QStringLiteral("5.2"));
        Mgr.SetRegDlg(&Reg);
        // Builds 31 pictures with distinct hues (i * 11); the count matters for the test where
        // image index 40 is brought down to 30.
        for (int i = 0; i < 31; ++i) {
            QImage picture(32, 32, QImage::Format_ARGB32);
            picture.fill(QColor::fromHsv(i * 11, 160, 220));
            Images.Add(picture);
        }
        // A second tenant, so that a name equal to it in any letter case counts as a duplicate.
        auto* other = new TTenant;
        other->SetName(QStringLiteral("Verein"));
        Mgr.Tenants().Add(other);
        // The edited tenant is an entry of the manager's list, as in the login dialog.
        T = new TTenant;
        T->SetName(QStringLiteral("Firma"));
        T->SetLocalDBFile(Dir.File(QStringLiteral("Firma.fdb")));
        T->SetServerPort(3050);
        T->SetUsername(QStringLiteral("Chefin"));
        T->SetPassword(QStringLiteral("pw"));
        Mgr.Tenants().Add(T);
    }

    // Every dialog needs the tenant, the manager and the image list before exec; isNew decides
    // between two and three steps.
    void Prepare(TEditTenantDlg& dlg, TTenant& tenant, bool isNew)
    {
        dlg.Tenant = &tenant;
        dlg.TenantMgr = &Mgr;
        dlg.ImageList = &Images;
        dlg.TenantIsNew = isNew;
    }

    // The driver must be registered before exec, since exec blocks until the editor closes.
    int RunEditor(TEditTenantDlg& dlg, const std::function<void(TEditTenantDlg&)>& drive)
    {
        WhenModalShows<TEditTenantDlg>(drive);
        return dlg.exec();
    }

    static void Next(TEditTenantDlg& dlg) { QTest::mouseClick(dlg.btnNext, Qt::LeftButton); }
    // Gives the field focus and selects all, so the typed text replaces the old value; typing an
    // empty string changes nothing, so that case is cleared explicitly.
    static void SetText(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        if (text.isEmpty())
            edit->clear();
    }
    static void ChooseServer(TEditTenantDlg& dlg)
    {
        // Clicks 6 px from the left edge, halfway down the radio button.
        QTest::mouseClick(dlg.rbUseServer, Qt::LeftButton, {}, QPoint(6, dlg.rbUseServer->height() / 2));
    }

    TTestDir Dir;
    TTenantMgr Mgr;
    TRegMasterDlg Reg;
    // The image list holds 32×32 pictures, the same size as those added in SetUp.
    TImageList Images{32, 32};
    TTenant* T = nullptr;
};

}  // namespace

TEST_F(EditTenantTest, NewTenantTakesTwoStepsAndSavesOnTheSecond)
{
    TScriptedMessageBoxes boxes;
    TTenant tenant;
    tenant.SetServerPort(3050);
    TEditTenantDlg dlg;
    Prepare(dlg, tenant, true);
    const int result = RunEditor(dlg, [&](TEditTenantDlg& form) {
        // A new tenant has no user page, so there are two steps.
        EXPECT_EQ(form.Steps, 2);
        EXPECT_EQ(form.lStep->text(), QStringLiteral("Schritt 1/2: Mandant"));
        EXPECT_EQ(form.focusWidget(), form.eName);
        EXPECT_FALSE(form.btnPrev->isEnabled());
        EXPECT_EQ(form.btnNext->text(), QStringLiteral("Weiter >"));
        // The spaces around the name are typed on purpose; the saved name is trimmed, while
        // InfoMsg keeps its spaces.
        QTest::keyClicks(form.eName, QStringLiteral("  Neue Firma  "));
        QTest::keyClicks(form.eInfoMsg, QStringLiteral(" Filiale Nord "));
        form.cbImageIndex->setCurrentIndex(4);
        SaveScreenshot(&form, QStringLiteral("EditTenant-Name"));
        Next(form);
        EXPECT_EQ(form.pcMain->currentWidget(), form.tsDB);
        EXPECT_EQ(form.lStep->text(), QStringLiteral("Schritt 2/2: Datenbank"));
        EXPECT_EQ(form.btnNext->text(), QStringLiteral("OK"));
        // The proposed database file comes from the name as typed, spaces included, at the moment
        // of stepping to the database page.
        EXPECT_EQ(form.eLocalDBFile->text(), Mgr.GetDefLocalDBFileName(QStringLiteral("  Neue Firma  ")));
        SaveScreenshot(&form, QStringLiteral("EditTenant-Local"));
        SetText(form.eLocalDBFile, Dir.File(QStringLiteral("Neu/Neue Firma.FDB")));
        // On the last page, Next acts as OK and saves.
        Next(form);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(boxes.Shown.isEmpty());
    EXPECT_EQ(tenant.Name(), QStringLiteral("Neue Firma"));
    EXPECT_EQ(tenant.InfoMsg(), QStringLiteral(" Filiale Nord "));
    EXPECT_EQ(tenant.ImageIndex(), 4);
    EXPECT_FALSE(tenant.UseServer());
    EXPECT_EQ(tenant.LocalDBFile(), Dir.File(QStringLiteral("Neu/Neue Firma.FDB")));
    // A new tenant gets the default user name, not the fixture tenant's "Chefin".
    EXPECT_EQ(tenant.Username(), QStringLiteral("Standardbenutzer"));
    // The port the tenant brought in is kept, since the local option never touches it.
    EXPECT_EQ(tenant.ServerPort(), 3050);
}

TEST_F(EditTenantTest, ExistingTenantSavesOnTheUserPageAndCancelChangesNothing)
{
    TScriptedMessageBoxes boxes;
    Mgr.SetProgSettingsText(QStringLiteral("Die Einstellungen liegen im Programmordner."));
    {
        TEditTenantDlg dlg;
        Prepare(dlg, *T, false);
        const int result = RunEditor(dlg, [&](TEditTenantDlg& form) {
            // An existing tenant gets the extra user page, so there are three steps.
            EXPECT_EQ(form.Steps, 3);
            // For an existing tenant the focus starts on the Next button, not on the name.
            EXPECT_EQ(form.focusWidget(), form.btnNext);
            // Its own name in other letters is no duplicate.
            SetText(form.eName, QStringLiteral("FIRMA"));
            Next(form);
            Next(form);
            EXPECT_EQ(form.lStep->text(), QStringLiteral("Schritt 3/3: Programm-Benutzer"));
            EXPECT_EQ(form.btnNext->text(), QStringLiteral("OK"));
            EXPECT_TRUE(form.lProgSettings->isVisible());
            EXPECT_EQ(form.eUsername->text(), QStringLiteral("Chefin"));
            SaveScreenshot(&form, QStringLiteral("EditTenant-User"));
            // This button puts the default user name in place of "Chefin".
            QTest::mouseClick(form.btnDefUserName, Qt::LeftButton);
            SetText(form.ePassword, QStringLiteral("neu"));
            Next(form);
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(T->Name(), QStringLiteral("FIRMA"));
        EXPECT_EQ(T->Username(), QStringLiteral("Standardbenutzer"));
        EXPECT_EQ(T->Password(), QStringLiteral("neu"));
    }
    // A copy taken before the cancelled session, to compare against afterwards.
    TTenant before;
    before.Assign(T);
    TEditTenantDlg dlg;
    Prepare(dlg, *T, false);
    const int result = RunEditor(dlg, [&](TEditTenantDlg& form) {
        SetText(form.eName, QStringLiteral("Anders"));
        Next(form);
        // Switching to the server option and typing a host must also be thrown away by Cancel.
        ChooseServer(form);
        SetText(form.eServerIP, QStringLiteral("server"));
        QTest::mouseClick(form.btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(T->Name(), before.Name());
    // The cancelled server choice is not saved, and the server host stays empty.
    EXPECT_FALSE(T->UseServer());
    EXPECT_TRUE(T->ServerIP().isEmpty());
}

TEST_F(EditTenantTest, PictureBeyondTheListBecomesTheLastOne)
{
    // Index 40 is past the 31 pictures in the list.
    T->SetImageIndex(40);
    TEditTenantDlg dlg;
    Prepare(dlg, *T, false);
    RunEditor(dlg, [](TEditTenantDlg& form) {
        EXPECT_EQ(form.cbImageIndex->count(), 31);
        // The combo box clamps the index to the last entry, 30.
        EXPECT_EQ(form.cbImageIndex->currentIndex(), 30);
        QTest::mouseClick(form.btnCancel, Qt::LeftButton);
    });
    // Although the session was cancelled, the tenant now holds 30, so the clamped index reaches
    // the tenant even without OK.
    EXPECT_EQ(T->ImageIndex(), 30);
}

// Every refused entry: its message, the focus on the field, the page kept.
TEST_F(EditTenantTest, EachInputCheckNamesTheFieldAndFocusesIt)
{
    const QString fdb = Dir.File(QStringLiteral("Daten/Firma.fdb"));
    struct TCase {
        QString Name;
        bool Server;
        QString File;  // local file, or server file
        QString Host;
        QString Message;
        // A pointer to a member that names which field must hold the focus after the refusal.
        QLineEdit* TEditTenantDlg::*Focus;
    };
    const QString serverFileCaption =
        U("Datenbank-Ordner und Dateiname mit Endung .fdb (aus *lokaler* Sicht des Servers)");
    // Ten refusals: a blank name, a duplicate name in other letters, a blank file, a folder with
    // no file name, the wrong extension, a colon in the local path, a blank host, a host with a
    // port and path, a blank server file, and a server file with the wrong extension.
    const QList<TCase> cases = {
        {QStringLiteral("   "), false, fdb, QString(), U("Bitte füllen Sie das Feld \"Name\" aus."),
         &TEditTenantDlg::eName},
        {QStringLiteral("verein"), false, fdb, QString(),
         U("Es gibt bereits einen Mandanten mit dem Namen \"verein\". Jeder Name darf nur ein mal existieren."),
         &TEditTenantDlg::eName},
        {QStringLiteral("Firma"), false, QStringLiteral("  "), QString(),
         U("Bitte füllen Sie das Feld \"Datenbank-Ordner und Dateiname\" aus."), &TEditTenantDlg::eLocalDBFile},
        {QStringLiteral("Firma"), false, Dir.File(QStringLiteral("Daten/")), QString(),
         U("Die Eingabe \"%1\" im Feld \"Datenbank-Ordner und Dateiname\" muss einen Dateinamen enthalten.")
             .arg(Dir.File(QStringLiteral("Daten/"))),
         &TEditTenantDlg::eLocalDBFile},
        {QStringLiteral("Firma"), false, Dir.File(QStringLiteral("Firma.gdb")), QString(),
         U("Die Datei \"%1\" im Feld \"Datenbank-Ordner und Dateiname\" muss mit .fdb enden.")
             .arg(Dir.File(QStringLiteral("Firma.gdb"))),
         &TEditTenantDlg::eLocalDBFile},
        {QStringLiteral("Firma"), false, QStringLiteral("db:/srv/Firma.fdb"), QString(),
         U("Die Datei \"db:/srv/Firma.fdb\" im Feld \"Datenbank-Ordner und Dateiname\" darf keinen Doppelpunkt "
           "enthalten."),
         &TEditTenantDlg::eLocalDBFile},
        {QStringLiteral("Firma"), true, QStringLiteral("/srv/Firma.fdb"), QStringLiteral(" "),
         U("Bitte füllen Sie das Feld \"Server-IP-Adresse oder Hostname\" aus."), &TEditTenantDlg::eServerIP},
        {QStringLiteral("Firma"), true, QStringLiteral("/srv/Firma.fdb"), QStringLiteral("db/3051:/etc/passwd"),
         U("Die Eingabe \"db/3051:/etc/passwd\" im Feld \"Server-IP-Adresse oder Hostname\" ist kein gültiger "
           "Hostname und keine gültige IP-Adresse."),
         &TEditTenantDlg::eServerIP},
        {QStringLiteral("Firma"), true, QStringLiteral(" "), QStringLiteral("db.example"),
         U("Bitte füllen Sie das Feld \"%1\" aus.").arg(serverFileCaption), &TEditTenantDlg::eServerDBFile},
        {QStringLiteral("Firma"), true, QStringLiteral("/srv/Firma.gdb"), QStringLiteral("db.example"),
         U("Bitte geben Sie im Feld \"%1\" einen Dateinamen mit der Dateiendung \".fdb\" an.").arg(serverFileCaption),
         &TEditTenantDlg::eServerDBFile},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message.toStdString());
        TScriptedMessageBoxes boxes;
        // Answers the single error box so the modal loop goes on.
        boxes.Answer(mrOk);
        TEditTenantDlg dlg;
        Prepare(dlg, *T, false);
        RunEditor(dlg, [&](TEditTenantDlg& form) {
            SetText(form.eName, c.Name);
            Next(form);
            // Name errors are raised by the first Next; all other cases first reach the database
            // page and fill it there.
            const bool namePage = c.Focus == &TEditTenantDlg::eName;
            if (!namePage) {
                ASSERT_EQ(form.pcMain->currentWidget(), form.tsDB);
                if (c.Server) {
                    ChooseServer(form);
                    SetText(form.eServerIP, c.Host);
                    SetText(form.eServerDBFile, c.File);
                } else {
                    SetText(form.eLocalDBFile, c.File);
                }
                // Moves focus away from the field, so the later focus check shows that the dialog
                // itself put the focus back on the faulty field.
                form.btnNext->setFocus();
                Next(form);
            }
            ASSERT_EQ(boxes.Shown.size(), 1);
            EXPECT_EQ(boxes.Shown[0].Text, c.Message);
            EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtError);
            EXPECT_EQ(form.focusWidget(), form.*c.Focus);
            // A name error keeps the first page; every other error keeps the database page.
            EXPECT_EQ(form.pcMain->currentWidget(), namePage ? form.cxTabSheet1 : form.tsDB);
            EXPECT_TRUE(form.isVisible());
        });
        // No refusal may change the stored tenant's name.
        EXPECT_EQ(T->Name(), QStringLiteral("Firma"));
    }
}

TEST_F(EditTenantTest, TemplateDatabasesAndNetworkDrives)
{
    // A template database is accepted whatever the extension; a network path asks first.
    TScriptedMessageBoxes boxes;
    // The first warning is answered No, which keeps the form open; the second is answered Yes,
    // which lets the save through.
    boxes.Answer(mrNo).Answer(mrYes);
    TEditTenantDlg dlg;
    Prepare(dlg, *T, true);
    const QString unc = QStringLiteral("\\\\nas\\daten\\Firma.fdb");
    const int result = RunEditor(dlg, [&](TEditTenantDlg& form) {
        Next(form);
        // A template file named after the program ID is accepted even though it does not end in
        // .fdb.
        SetText(form.eLocalDBFile, Dir.File(QStringLiteral("SVKEmpty.dat")));
        // Going back and then forward checks the page again, and still no box may appear.
        form.btnPrev->click();
        Next(form);
        EXPECT_TRUE(boxes.Shown.isEmpty());
        // A network (UNC) path triggers the data-loss warning instead of an error.
        SetText(form.eLocalDBFile, unc);
        Next(form);
        ASSERT_EQ(boxes.Shown.size(), 1);
        EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtWarning);
        EXPECT_TRUE(boxes.Shown[0].Text.startsWith(U("ACHTUNG !\r\n\r\nMöglicher Datenverlust")));
        EXPECT_TRUE(boxes.Shown[0].Text.contains(
            U("die Option \"Die Software wird von mehreren Benutzern auf verschiedenen Geräten genutzt\" wählen")));
        EXPECT_TRUE(form.isVisible());
        // The second Next asks again; the Yes answer then accepts the form.
        Next(form);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // Two warnings in all: one per Next on the network path.
    EXPECT_EQ(boxes.Shown.size(), 2);
    EXPECT_EQ(T->LocalDBFile(), unc);
}

TEST_F(EditTenantTest, ServerOptionRefusedWithItsReason)
{
    TScriptedMessageBoxes boxes;
    boxes.Answer(mrOk);
    TEditTenantDlg dlg;
    Prepare(dlg, *T, false);
    // The server option is disabled, and its reason is added to the refusal text.
    dlg.EnableUseServer = false;
    dlg.ServerDisabledMsg = QStringLiteral("Grund.");
    RunEditor(dlg, [&](TEditTenantDlg& form) {
        Next(form);
        // Choosing the server option shows the refusal and puts the selection back on the local
        // file, with the matching page and fields enabled.
        ChooseServer(form);
        EXPECT_TRUE(form.rbUseLocalFile->isChecked());
        EXPECT_EQ(form.pcDB->currentWidget(), form.tsDBLocal);
        EXPECT_TRUE(form.eLocalDBFile->isEnabled());
        EXPECT_FALSE(form.eServerIP->isEnabled());
    });
    ASSERT_EQ(boxes.Shown.size(), 1);
    // The fixed message and the reason are joined by a blank line.
    EXPECT_EQ(boxes.Shown[0].Text, U("Diese Option ist nicht verfügbar.\r\n\r\nGrund."));
}

TEST_F(EditTenantTest, ServerSettingsRoundTripThroughClipboardAndFile)
{
    TScriptedMessageBoxes boxes;
    TScriptedFileDialogs files;
    // An existing file: its other sections stay, a clear password of another writer goes.
    const QString exported =
        Dir.Write(QStringLiteral("Firma_X Server-Einstellungen.vtconf"),
                  "[Andere]\r\nSchluessel=bleibt\r\n[VelmoraTenantSettings]\r\nDBPassword=alt\r\n");
    // The file dialog returns the same file twice: first for saving, then for opening.
    files.Choose(exported).Choose(exported);
    TEditTenantDlg dlg;
    Prepare(dlg, *T, false);
    RunEditor(dlg, [&](TEditTenantDlg& form) {
        // The slash in the name becomes an underscore in the proposed file name, as "Firma_X" in
        // the check below.
        SetText(form.eName, QStringLiteral("Firma/X"));
        Next(form);
        ChooseServer(form);
        SetText(form.eServerIP, QStringLiteral("db.example"));
        UD_SetPosition(form.udServerPort, 3050);
        SetText(form.eServerDBFile, QStringLiteral("/srv/firebird/Firma.fdb"));
        SetText(form.eDBUserName, QStringLiteral("FAKTURA"));
        SetText(form.eDBPassword, QStringLiteral("Geh=eim;1"));
        SaveScreenshot(&form, QStringLiteral("EditTenant-Server"));

        // Clipboard: the five keys, the password enciphered under a key of its own.
        form.popImExport->actions()[0]->trigger();
        const QString text = QApplication::clipboard()->text();
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        // At least six lines: the section header, four keys, then the enciphered password.
        ASSERT_GE(lines.size(), 6);
        EXPECT_EQ(
            lines.mid(0, 5),
            (QStringList{QStringLiteral("[VelmoraTenantSettings]"), QStringLiteral("ServerIP=db.example"),
                         QStringLiteral("ServerPort=3050"), QStringLiteral("ServerDBFile=/srv/firebird/Firma.fdb"),
                         QStringLiteral("DBUserName=FAKTURA")}));
        EXPECT_TRUE(lines[5].startsWith(QStringLiteral("DBPasswordEnc=")));
        EXPECT_FALSE(text.contains(QStringLiteral("Geh=eim")));
        EXPECT_FALSE(text.contains(QStringLiteral("DBPassword=")));

        // File: the default name, the other sections kept.
        form.popImExport->actions()[3]->trigger();
        ASSERT_EQ(files.Shown.size(), 1);
        EXPECT_TRUE(files.Shown[0].Save);
        EXPECT_EQ(files.Shown[0].FileName, QStringLiteral("Firma_X Server-Einstellungen"));
        // It holds the enciphered password: the owner's alone, though it was open to others.
        EXPECT_EQ(QFileInfo(exported).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup),
                  QFileDevice::Permissions());
        EXPECT_TRUE(QFileInfo(exported).permissions() & QFile::ReadOwner);

        for (QLineEdit* edit : {form.eServerIP, form.eServerDBFile, form.eDBUserName, form.eDBPassword})
            edit->clear();
        // The port is set to 1 so the paste below must be what brings back 3050.
        UD_SetPosition(form.udServerPort, 1);
        // Action 1 reads the settings back from the clipboard, deciphering the password.
        form.popImExport->actions()[1]->trigger();
        EXPECT_EQ(form.eServerIP->text(), QStringLiteral("db.example"));
        EXPECT_EQ(form.udServerPort->value(), 3050);
        EXPECT_EQ(form.eServerDBFile->text(), QStringLiteral("/srv/firebird/Firma.fdb"));
        EXPECT_EQ(form.eDBUserName->text(), QStringLiteral("FAKTURA"));
        EXPECT_EQ(form.eDBPassword->text(), QStringLiteral("Geh=eim;1"));

        for (QLineEdit* edit : {form.eServerIP, form.eServerDBFile, form.eDBUserName, form.eDBPassword})
            edit->clear();
        // Action 4 loads the same settings from the saved file.
        form.popImExport->actions()[4]->trigger();
        EXPECT_EQ(form.eServerIP->text(), QStringLiteral("db.example"));
        EXPECT_EQ(form.eDBPassword->text(), QStringLiteral("Geh=eim;1"));
        // These two Next clicks go from the database page to the user page and then OK it, so the
        // tenant is saved.
        Next(form);
        Next(form);
    });
    EXPECT_TRUE(boxes.Shown.isEmpty());
    // Both file dialogs use the vtconf extension.
    EXPECT_EQ(dlg.OpenDlgServer.DefaultExt, QStringLiteral("vtconf"));
    EXPECT_EQ(dlg.SaveDlgServer.DefaultExt, QStringLiteral("vtconf"));
    const QString file = QString::fromLatin1(ReadAll(exported));
    // The existing file's other section and key survive the save.
    EXPECT_TRUE(file.contains(QStringLiteral("[Andere]\r\nSchluessel=bleibt\r\n")));
    EXPECT_TRUE(file.contains(QStringLiteral("ServerIP=db.example\r\n")));
    EXPECT_FALSE(file.contains(QStringLiteral("Geh=eim")));
    // The earlier clear DBPassword key is gone from the file.
    EXPECT_FALSE(file.contains(QStringLiteral("DBPassword=")));
    EXPECT_TRUE(T->UseServer());
    EXPECT_EQ(T->ServerIP(), QStringLiteral("db.example"));
    EXPECT_EQ(T->DBPassword(), QStringLiteral("Geh=eim;1"));
}

// An imported text is outside input: missing keys take their defaults, a malformed server
// name or password is refused as a whole, a port is only brought into range. A clear
// DBPassword, as other programs write it, is the password; the enciphered one of this
// program's own exports comes first.
TEST_F(EditTenantTest, ImportRefusesMalformedSettingsAndChangesNothing)
{
    // A password enciphered under the same key the exports use.
    const QString cipher = EncryptText(QStringLiteral("pw"), TenantCryptKeys().DBPassword);
    struct TCase {
        QString Text;
        QString Message;  // empty: accepted
        int Port;
        QString Password = {};  // accepted: the password taken
    };
    // Case by case: section and key names ignore case, unknown keys are skipped and LF line ends
    // work; a lone port keeps the other values at their defaults (an empty password); a clear
    // password is taken; a non-empty enciphered password wins over a clear one in either order; an
    // empty enciphered one yields an empty password even when a clear one follows; a missing
    // section is refused; an unreadable port gives 3050 and one too large gives 65535; a bad host
    // or an undecipherable password is refused, with the password shown masked.
    const QList<TCase> cases = {
        {QStringLiteral("[velmoratenantsettings]\nserverip=10.0.0.7\nUnbekannt=1\nDBPasswordEnc=") + cipher, QString(),
         3050, QStringLiteral("pw")},
        {QStringLiteral("[VelmoraTenantSettings]\r\nServerPort=3051\r\n"), QString(), 3051, QString()},
        {QStringLiteral("[VelmoraTenantSettings]\r\nServerIP=10.0.0.7\r\nServerPort=3050\r\nServerDBFile=/srv/"
                        "f.fdb\r\nDBUserName=SYSDBA\r\nDBPassword=Klar text=1\r\n"),
         QString(), 3050, QStringLiteral("Klar text=1")},
        {QStringLiteral("[VelmoraTenantSettings]\r\nDBPassword=klar\r\nDBPasswordEnc=") + cipher, QString(), 3050,
         QStringLiteral("pw")},
        {QStringLiteral("[VelmoraTenantSettings]\r\nDBPasswordEnc=\r\nDBPassword=klar\r\n"), QString(), 3050,
         QString()},
        {QStringLiteral("[Anderes]\r\nServerIP=x\r\n"), U("Keine Mandanten-Server-Einstellungen gefunden."), 0},
        {QStringLiteral("ServerIP=x"), U("Keine Mandanten-Server-Einstellungen gefunden."), 0},
        {QStringLiteral("[VelmoraTenantSettings]\r\nServerIP=neu\r\nServerPort=30x0\r\n"), QString(), 3050},
        {QStringLiteral("[VelmoraTenantSettings]\r\nServerPort=70000\r\n"), QString(), 65535},
        {QStringLiteral("[VelmoraTenantSettings]\r\nServerIP=host:1/x\r\n"),
         U("Die Mandanten-Server-Einstellungen enthalten für \"ServerIP\" den ungültigen Wert \"host:1/x\". Es wurde "
           "nichts übernommen."),
         0},
        {QStringLiteral("[VelmoraTenantSettings]\r\nServerIP=neu\r\nDBPasswordEnc=klartext\r\n"),
         U("Die Mandanten-Server-Einstellungen enthalten für \"DBPasswordEnc\" den ungültigen Wert \"***\". Es "
           "wurde nichts übernommen."),
         0},
    };
    TEditTenantDlg dlg;
    Prepare(dlg, *T, false);
    RunEditor(dlg, [&](TEditTenantDlg& form) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Text.toStdString());
            TScriptedMessageBoxes boxes;
            boxes.DefaultAnswer = mrOk;
            // Each case starts from known values, so "nothing changed" can be told apart from
            // "changed".
            form.eServerIP->setText(QStringLiteral("alt"));
            form.eDBPassword->setText(QStringLiteral("altpw"));
            UD_SetPosition(form.udServerPort, 1234);
            // Imports text directly, without going through the clipboard or a file.
            const bool ok = form.ImportServerSettingsText(c.Text);
            EXPECT_EQ(ok, c.Message.isEmpty());
            if (c.Message.isEmpty()) {
                EXPECT_TRUE(boxes.Shown.isEmpty());
                EXPECT_EQ(form.udServerPort->value(), c.Port);
                EXPECT_EQ(form.eDBPassword->text(), c.Password);
            } else {
                ASSERT_EQ(boxes.Shown.size(), 1);
                EXPECT_EQ(boxes.Shown[0].Text, c.Message);
                EXPECT_EQ(form.eServerIP->text(), QStringLiteral("alt"));
                EXPECT_EQ(form.eDBPassword->text(), QStringLiteral("altpw"));
                EXPECT_EQ(form.udServerPort->value(), 1234);
            }
        }
        // No import, accepted or refused, switches the editor to the server option.
        EXPECT_FALSE(form.rbUseServer->isChecked());
    });
}

// The port of an imported file is a number like any other: read with 3050 for a missing
// or unreadable value and brought into the control's range; the file's other values are
// taken all the same.
TEST_F(EditTenantTest, ImportClampsThePortAndTakesTheOtherValues)
{
    // The port is brought into 0 to 65535: 70000 gives 65535 and -5 gives 0, while text and an
    // empty value give 3050.
    const QList<QPair<QString, int>> cases = {
        {QStringLiteral("ServerPort=70000"), 65535}, {QStringLiteral("ServerPort=-5"), 0},
        {QStringLiteral("ServerPort=abc"), 3050},    {QStringLiteral("ServerPort="), 3050},
        {QStringLiteral("ServerPort=65535"), 65535}, {QStringLiteral("ServerPort=0"), 0},
        {QStringLiteral("ServerPort=3051"), 3051},
    };
    TEditTenantDlg dlg;
    Prepare(dlg, *T, false);
    RunEditor(dlg, [&](TEditTenantDlg& form) {
        for (const auto& [portLine, port] : cases) {
            SCOPED_TRACE(portLine.toStdString());
            TScriptedMessageBoxes boxes;
            boxes.DefaultAnswer = mrOk;
            form.eServerIP->setText(QStringLiteral("alt"));
            form.eServerDBFile->setText(QStringLiteral("alt.fdb"));
            form.eDBUserName->setText(QStringLiteral("ALT"));
            form.eDBPassword->setText(QStringLiteral("altpw"));
            UD_SetPosition(form.udServerPort, 1234);
            // Writes the file as Latin-1 bytes with CRLF line ends, putting the port line between
            // the host and the file.
            const QString file =
                Dir.Write(QStringLiteral("Import.vtconf"),
                          (QStringLiteral("[VelmoraTenantSettings]\r\nServerIP=db.example\r\n") + portLine +
                           QStringLiteral("\r\nServerDBFile=/srv/firebird/Firma.fdb\r\nDBUserName=FAKTURA\r\n"
                                          "DBPassword=geheim\r\n"))
                              .toLatin1());
            // Even when the port is out of range or unreadable, the import succeeds and takes all
            // the other values.
            EXPECT_TRUE(form.ImportServerSettings(file));
            EXPECT_TRUE(boxes.Shown.isEmpty());
            EXPECT_EQ(form.udServerPort->value(), port);
            EXPECT_EQ(form.eServerIP->text(), QStringLiteral("db.example"));
            EXPECT_EQ(form.eServerDBFile->text(), QStringLiteral("/srv/firebird/Firma.fdb"));
            EXPECT_EQ(form.eDBUserName->text(), QStringLiteral("FAKTURA"));
            EXPECT_EQ(form.eDBPassword->text(), QStringLiteral("geheim"));
        }
    });
}

TEST_F(EditTenantTest, LinksButtonsAndFolders)
{
    TScriptedMessageBoxes boxes;
    TRecordingShell shell;
    // Two boxes are expected: the first, answered Yes, comes before the folder check, and the
    // second is the missing-folder notice.
    boxes.Answer(mrYes).Answer(mrOk);
    TEditTenantDlg dlg;
    Prepare(dlg, *T, false);
    RunEditor(dlg, [&](TEditTenantDlg& form) {
        Next(form);
        emit form.MirkLinkLabel1->linkActivated(QStringLiteral("x"));
        emit form.MirkLinkLabel2->linkActivated(QStringLiteral("x"));
        ASSERT_EQ(shell.Opened.size(), 2);
        // The version is percent-encoded in the address: "5.2 R&D" becomes "5.2%20R%26D", next to
        // the lower-case program ID.
        EXPECT_EQ(shell.Opened[0].toString(QUrl::FullyEncoded),
                  MakerWebURL(QStringLiteral("/netzwerk?prog=svk&ver=5.2%20R%26D")));
        EXPECT_EQ(shell.Opened[1].toString(), MakerWebURL(QStringLiteral("/svkver")));
        // The folder of the file field: missing, then there.
        SetText(form.eLocalDBFile, Dir.File(QStringLiteral("Fehlt/Firma.fdb")));
        // The folder "Fehlt" does not exist, so a notice is shown instead of opening it.
        QTest::mouseClick(form.btnOpenLocalDBFileFolder, Qt::LeftButton);
        ASSERT_EQ(boxes.Shown.size(), 2);
        EXPECT_TRUE(boxes.Shown[1].Text.startsWith(
            U("Der Ordner \"%1/\" existiert nicht").arg(Dir.File(QStringLiteral("Fehlt")))));
        SetText(form.eLocalDBFile, Dir.File(QStringLiteral("Firma.fdb")));
        QTest::mouseClick(form.btnOpenLocalDBFileFolder, Qt::LeftButton);
        ASSERT_EQ(shell.Opened.size(), 3);
        // For an existing folder, the shell opens its local path with a trailing slash.
        EXPECT_EQ(shell.Opened[2].toLocalFile(), Dir.Path() + u'/');
        SetText(form.eName, QStringLiteral("Beispiel"));
        // Button3 puts back the default database file for the name now in the field.
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        EXPECT_EQ(form.eLocalDBFile->text(), Mgr.GetDefLocalDBFileName(QStringLiteral("Beispiel")));
        ChooseServer(form);
        UD_SetPosition(form.udServerPort, 1);
        // This button resets the port to the default 3050 after it was set to 1.
        QTest::mouseClick(form.betServerPortDef, Qt::LeftButton);
        EXPECT_EQ(form.udServerPort->value(), 3050);
    });
}

// The server tenant the editor saves reaches a real Firebird server.
TEST_F(EditTenantTest, SavedServerTenantConnectsToTheServer)
{
    // Starts a real Firebird server for this test and stops here with its error if that fails.
    TFbTestServer server;
    ASSERT_TRUE(server.Started()) << server.Error().toStdString();
    const QString file = server.DataDir() + QStringLiteral("/Firma.fdb");
    {
        TIBCConnection db;
        db.SetServer(QStringLiteral("127.0.0.1"));
        db.SetPort(QString::number(server.Port()));
        db.SetDatabase(file);
        db.SetUsername(QStringLiteral("SYSDBA"));
        db.SetPassword(server.Password());
        // Creates the empty database file on the server that the saved tenant must reach.
        db.CreateDatabase();
    }
    TScriptedMessageBoxes boxes;
    TEditTenantDlg dlg;
    Prepare(dlg, *T, false);
    ASSERT_EQ(RunEditor(dlg,
                        [&](TEditTenantDlg& form) {
                            Next(form);
                            ChooseServer(form);
                            // The host is typed with spaces around it; the connection below uses
                            // the saved value as it is.
                            SetText(form.eServerIP, QStringLiteral(" 127.0.0.1 "));
                            UD_SetPosition(form.udServerPort, server.Port());
                            SetText(form.eServerDBFile, file);
                            SetText(form.eDBUserName, QStringLiteral("SYSDBA"));
                            SetText(form.eDBPassword, server.Password());
                            // The first Next goes to the user page; the second acts as OK and
                            // saves.
                            Next(form);
                            Next(form);
                        }),
              QDialog::Accepted);
    ASSERT_TRUE(T->UseServer());
    TIBCConnection db;
    db.SetServer(T->ServerIP());
    db.SetPort(QString::number(T->ServerPort()));
    db.SetDatabase(T->ServerDBFile());
    db.SetUsername(T->DBUserName());
    db.SetPassword(T->DBPassword());
    // Connects with nothing but the values the editor saved on the tenant.
    db.Connect();
    EXPECT_TRUE(db.Connected());
    // A query on the one-row system table shows that the connection can actually run statements.
    EXPECT_EQ(QueryColumn(db, QStringLiteral("select 'ok' from rdb$database")), QStringList{QStringLiteral("ok")});
}
