// The login dialog on a tenant manager with real tenants: what it shows, the refusals of
// the login, remembering the password, the user name list, deleting and duplicating
// tenants with and without their folder, and pictures of the dialog.

#include "tenants/Login.h"

#include "foundation/MirkIni.h"
#include "platform/ImageList.h"
#include "tenants/EditTenant.h"
#include "tenants/TenantDuplicate.h"
#include "tenants/TenantMgrSettings.h"
#include "tests/common/FakeDevEnv.h"
#include "tests/common/ModalDialogs.h"
#include "tests/common/Screenshots.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/tenants/TenantDbs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Fixture for the login dialog tests. Each test gets a fresh test folder, a tenant host built on
// it and scripted message boxes, and fills the manager's tenant list through Add before showing
// the dialog.
class LoginDlgTest : public ::testing::Test {
protected:
    // Any box not scripted by a test answers OK, so a refusal box cannot block the run. Tests that
    // put a question script their answer with Answer just before the action.
    void SetUp() override { Boxes.DefaultAnswer = mrOk; }
    // Some tests install editor and duplicate runners whose lambdas capture that test's locals by
    // reference. Clearing both hooks here means a later test never calls a lambda whose captures
    // are gone.
    void TearDown() override
    {
        SetTenantEditorRunner(nullptr);
        SetTenantDuplicateRunner(nullptr);
    }
    // Adds a local tenant to the manager's list and returns it, so the test can still change it
    // while it is listed. Without a file, the database is "<name>/db.fdb" in the test folder. The
    // image index defaults to 0.
    TTenant* Add(const QString& name, const QString& file = QString(), int image = 0)
    {
        // Example: Add("Firma") gives the file Dir.File("Firma/db.fdb"). The duplicate test passes
        // the same kind of path explicitly for "Firma1".
        TTenant* tenant = TTenantHost::Local(name, file.isEmpty() ? Dir.File(name + QStringLiteral("/db.fdb")) : file);
        tenant->SetImageIndex(image);
        tenant->SetOpenedBefore(true);
        Host.Mgr.Tenants().Add(tenant);
        return tenant;
    }
    // The dialog shown (not modal), as the manager shows it.
    std::unique_ptr<TLoginDlg> Show()
    {
        // The dialog is shown with show() rather than run modally. That way the test can set
        // widgets and trigger actions directly, and read result() afterwards.
        auto dlg = std::make_unique<TLoginDlg>();
        dlg->SetTenantMgr(&Host.Mgr);
        dlg->show();
        return dlg;
    }
    // Returns the column-0 captions of the top-level items in display order. Filtering through the
    // search field removes items, so an empty result means nothing matched.
    static QStringList Captions(const TLoginDlg& dlg)
    {
        QStringList captions;
        for (int i = 0; i < dlg.lvTenants->topLevelItemCount(); ++i)
            captions << dlg.lvTenants->topLevelItem(i)->text(0);
        return captions;
    }
    // Returns the selected tenant's name, or an empty string when nothing is selected (for example
    // after a filter that matches no tenant).
    static QString Selected(const TLoginDlg& dlg)
    {
        const TTenant* tenant = dlg.SelectedTenant();
        return tenant ? tenant->Name() : QString();
    }
    // Returns the texts of every box shown since Boxes.Shown was last cleared, in the order they
    // appeared.
    QStringList Texts() const
    {
        QStringList texts;
        for (const TMessageRequest& r : Boxes.Shown)
            texts << r.Text;
        return texts;
    }

    TTestDir Dir;
    // Declared after Dir because it is built from it; members are initialised in declaration
    // order, so swapping the two would hand the host an unbuilt folder.
    TTenantHost Host{Dir};
    TScriptedMessageBoxes Boxes;
};

// The last tenant name "firma" matches "Firma" although the case differs. The user name comes from
// the tenant, and the info label appears only once another name is typed.
TEST_F(LoginDlgTest, TheLastTenantIsSelectedIgnoringCaseElseTheAlphabeticallyFirst)
{
    TTenant* firma = Add(QStringLiteral("Firma"));
    firma->SetUsername(QStringLiteral("Chef"));
    Add(QStringLiteral("Zimmerei"));
    Add(QStringLiteral("Bäckerei"));
    Host.Mgr.SetLastTenantName(QStringLiteral("firma"));
    Host.Mgr.SetAutoLogin(true);
    Host.Mgr.UsersMRU() = QStringList{QStringLiteral("Chef"), QStringLiteral("Lager")};
    auto dlg = Show();
    // The list is sorted by name whatever the order of Add, so "Bäckerei" comes first here.
    EXPECT_EQ(Captions(*dlg), (QStringList{U("Bäckerei"), U("Firma"), U("Zimmerei")}));
    EXPECT_EQ(Selected(*dlg), U("Firma"));
    EXPECT_EQ(dlg->cbUsername->currentText(), U("Chef"));
    EXPECT_EQ(dlg->cbUsername->count(), 2);
    EXPECT_TRUE(dlg->cbAutoLogin->isChecked());
    EXPECT_EQ(dlg->lProg->text(), Host.Reg.AppAndVer());
    EXPECT_TRUE(dlg->acOpenDir->isEnabled());
    EXPECT_FALSE(dlg->lUserInfo->isVisible());
    // With the tenant's own user "Chef" the info label is hidden. Typing "Lager", another name
    // from the list, shows it.
    dlg->cbUsername->setEditText(QStringLiteral("Lager"));
    EXPECT_TRUE(dlg->lUserInfo->isVisible());
    dlg->reject();

    // A last name that matches no tenant falls back to the first entry of the sorted list.
    Host.Mgr.SetLastTenantName(QStringLiteral("Gibt es nicht"));
    dlg = Show();
    EXPECT_EQ(Selected(*dlg), U("Bäckerei"));
    // The filter matches part of the name and ignores case. "MER" finds the "mer" inside
    // "Zimmerei" and in neither other name.
    dlg->eTenantSearch->setText(QStringLiteral("MER"));
    EXPECT_EQ(Captions(*dlg), QStringList{U("Zimmerei")});
    // With no tenant left after filtering, editing the tenant and choosing a user are both
    // disabled.
    dlg->eTenantSearch->setText(QStringLiteral("xyz"));
    EXPECT_TRUE(Captions(*dlg).isEmpty());
    EXPECT_FALSE(dlg->acEditTenant->isEnabled());
    EXPECT_FALSE(dlg->cbUsername->isEnabled());
}

// Each refused login leaves the dialog shown and enabled, and the manager closed. Focus returns to
// the field that the box names.
TEST_F(LoginDlgTest, TheLoginRefusesWhatCannotBeAUserLogin)
{
    {
        auto dlg = Show();
        // The timer is stopped first, so the expected texts hold exactly the one box that the
        // login raises with an empty tenant list.
        dlg->TimerNoTenants->stop();
        dlg->acLogin->trigger();
        EXPECT_EQ(Texts(), QStringList{U("Es ist kein Mandant vorhanden. Fügen Sie einen über \"Mandanten-Menü\" mit "
                                         "\"Mandant hinzufügen...\" oder \"Datenrücksicherung...\" hinzu.")});
    }
    TTenant* server = Add(QStringLiteral("Server"));
    server->SetUseServer(true);
    server->SetServerIP(QStringLiteral("127.0.0.1"));
    Add(QStringLiteral("Lokal"));
    // The cases, in order: an empty user name on a server tenant; the standard database user name;
    // and the built-in administrator password given as a user password. Only the last one puts the
    // focus on the password field.
    const struct {
        const char* tenant;
        const char* user;
        const char* password;
        const char* message;
        bool focusOnPassword;  // else on the user name
    } cases[] = {
        {"Server", "", "", "Bitte füllen Sie das Feld \"Benutzername\" aus.", false},
        {"Lokal", "sysdba", "",
         "Der unter \"Benutzername\" angegebene Name ist der Standard-Datenbankbenutzername. Dieser ist hier als "
         "Benutzername unzulässig.",
         false},
        {"Lokal", "Chef", "PLUMBWICK", "Das unter \"Passwort\" angegebene Passwort ist kein Benutzer-Passwort.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        Host.Mgr.SetLastTenantName(U(c.tenant));
        auto dlg = Show();
        dlg->cbUsername->setEditText(U(c.user));
        dlg->ePassword->setText(U(c.password));
        // Cleared just before the login, so any box raised while the dialog was built does not
        // count toward this case.
        Boxes.Shown.clear();
        dlg->acLogin->trigger();
        EXPECT_EQ(Texts(), QStringList{U(c.message)});
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_TRUE(dlg->isEnabled());
        EXPECT_FALSE(Host.Mgr.IsOpen());
        // The field named in the box has the focus again.
        QWidget* expected = c.focusOnPassword ? static_cast<QWidget*>(dlg->ePassword) : dlg->cbUsername;
        QWidget* focused = dlg->focusWidget();
        // A child of the expected widget also counts: the focus of an editable combo box rests on
        // its inner line edit.
        EXPECT_TRUE(focused == expected || (focused && expected->isAncestorOf(focused)))
            << (focused ? focused->metaObject()->className() : "none");
    }
}

// The hint names the built-in administrator password only; an administrator password of
// the installation's own is answered as any wrong password is, so the dialog never tells it.
TEST_F(LoginDlgTest, AConfiguredAdministratorPasswordIsAnsweredLikeAnyWrongPassword)
{
    TTenant* firma = Add(QStringLiteral("Firma"));
    MakeTenantDb(firma->LocalDBFile());
    Host.Mgr.SetLastTenantName(QStringLiteral("Firma"));
    // Reset before the assertions below run. A failing ASSERT returns from the test, so the
    // configured password could otherwise remain set for later tests.
    SetDbAdminPassword(QStringLiteral("Verwaltung7"));
    // Runs one login as "Chef" with the given password and returns the box texts. Every attempt
    // must leave the dialog not accepted and the tenant closed.
    auto answer = [&](const QString& password) {
        auto dlg = Show();
        dlg->cbUsername->setEditText(QStringLiteral("Chef"));
        dlg->ePassword->setText(password);
        Boxes.Shown.clear();
        dlg->acLogin->trigger();
        EXPECT_NE(dlg->result(), QDialog::Accepted);
        EXPECT_FALSE(Host.Mgr.IsOpen());
        return Texts();
    };
    const QStringList wrong = answer(QStringLiteral("falsch"));
    // Differs from the configured password only in case. The test requires nothing except that its
    // answer equals that of a plainly wrong password.
    const QStringList configured = answer(QStringLiteral("verwaltung7"));
    const QStringList builtIn = answer(QStringLiteral("Plumbwick"));
    SetDbAdminPassword(QString());
    ASSERT_FALSE(wrong.isEmpty());
    EXPECT_EQ(configured, wrong);
    EXPECT_EQ(builtIn, QStringList{U("Das unter \"Passwort\" angegebene Passwort ist kein Benutzer-Passwort.")});
}

// Outside developer mode the search field is hidden: a letter jumps within the whole list
// (type-ahead) instead of filtering it through the hidden field. The list is sorted by
// name ignoring case, as the backup and restore lists are.
TEST_F(LoginDlgTest, LettersJumpWithinTheWholeListSortedIgnoringCase)
{
    // Mixed upper and lower case initials show that the sort ignores case: "apfelhof" comes before
    // "Baumschule", and "chemie" before "Chor".
    for (const char* name : {"Zimmerei", "apfelhof", "Baumschule", "chemie", "Chor"})
        Add(U(name));
    auto dlg = Show();
    ASSERT_TRUE(dlg->eTenantSearch->isHidden());
    const QStringList all{U("apfelhof"), U("Baumschule"), U("chemie"), U("Chor"), U("Zimmerei")};
    EXPECT_EQ(Captions(*dlg), all);
    EXPECT_EQ(Selected(*dlg), U("apfelhof"));

    dlg->lvTenants->setFocus();
    // Z selects "Zimmerei" without filtering: the captions stay complete and the hidden search
    // field stays empty.
    QTest::keyClick(dlg->lvTenants, Qt::Key_Z);
    EXPECT_EQ(Selected(*dlg), U("Zimmerei"));
    EXPECT_EQ(Captions(*dlg), all);
    EXPECT_TRUE(dlg->eTenantSearch->text().isEmpty());
    EXPECT_TRUE(dlg->acEditTenant->isEnabled());
    dlg->reject();

    dlg = Show();
    dlg->lvTenants->setFocus();
    // Both letters are typed without delay, so type-ahead treats them as one prefix "ch" and
    // selects "chemie". The following "o" extends the prefix to "cho", which selects "Chor".
    QTest::keyClicks(dlg->lvTenants, QStringLiteral("ch"));
    EXPECT_EQ(Selected(*dlg), U("chemie"));
    QTest::keyClick(dlg->lvTenants, Qt::Key_O);
    EXPECT_EQ(Selected(*dlg), U("Chor"));
    EXPECT_EQ(Captions(*dlg), all);
    SaveScreenshot(dlg.get(), QStringLiteral("LoginDlg-Tippen"));
}

// In developer mode the search field is shown: a letter on the list starts a search there.
TEST_F(LoginDlgTest, InDeveloperModeALetterStartsTheSearch)
{
    for (const char* name : {"Zimmerei", "apfelhof", "Baumschule"})
        Add(U(name));
    // Developer mode holds while this object lives. It is created before Show, and the search
    // field is then visible.
    TFakeDevEnv dev;
    auto dlg = Show();
    ASSERT_FALSE(dlg->eTenantSearch->isHidden());
    dlg->lvTenants->setFocus();
    QTest::keyClick(dlg->lvTenants, Qt::Key_Z);
    // The letter typed on the list lands in the search field, and the filter leaves only
    // "Zimmerei".
    EXPECT_EQ(dlg->eTenantSearch->text(), U("Z"));
    EXPECT_EQ(Captions(*dlg), QStringList{U("Zimmerei")});
}

// The password is stored only when the login uses the tenant's own user name. A stored password
// counts as a change to the tenant list, and each login puts its user name at the front of the MRU
// list.
TEST_F(LoginDlgTest, ASuccessfulLoginRemembersThePasswordOnlyForTheTenantsOwnUser)
{
    TTenant* firma = Add(QStringLiteral("Firma"));
    MakeTenantDb(firma->LocalDBFile());
    firma->SetUsername(QStringLiteral("Chef"));
    Host.Mgr.SetLastTenantName(QStringLiteral("Firma"));
    Host.Mgr.SetAutoLogin(true);

    auto dlg = Show();
    // Another user than the tenant's "Chef": the login succeeds, but nothing is stored and the
    // tenant list stays unchanged.
    dlg->cbUsername->setEditText(QStringLiteral("Standardbenutzer"));
    dlg->acLogin->trigger();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(Host.Mgr.IsOpen());
    EXPECT_TRUE(firma->Password().isEmpty());
    EXPECT_FALSE(Host.Mgr.Tenants().Changed());
    EXPECT_EQ(Host.Mgr.UsersMRU(), QStringList{U("Standardbenutzer")});
    // Closed between logins so the next dialog can open the tenant again.
    Host.Mgr.CloseTenant(false);

    dlg = Show();
    // The user name is left as the dialog fills it, which is the tenant's "Chef". So this login
    // stores "geheim" and moves "Chef" in front of "Standardbenutzer".
    dlg->ePassword->setText(QStringLiteral("geheim"));
    dlg->acLogin->trigger();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(firma->Password(), U("geheim"));
    EXPECT_TRUE(Host.Mgr.Tenants().Changed());
    EXPECT_EQ(Host.Mgr.UsersMRU(), (QStringList{U("Chef"), U("Standardbenutzer")}));
    Host.Mgr.CloseTenant(false);

    // Unchecking "Eingeloggt bleiben" offers to forget the stored password.
    dlg = Show();
    // The stored password is filled in when the dialog is shown.
    EXPECT_EQ(dlg->ePassword->text(), U("geheim"));
    Boxes.Answer(mrYes);
    // Unchecking asks whether to forget the password; the scripted Yes clears it at once. Closing
    // with Button2 then rejects the dialog and still turns auto login off.
    dlg->cbAutoLogin->click();
    EXPECT_TRUE(firma->Password().isEmpty());
    dlg->Button2->click();
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_FALSE(Host.Mgr.AutoLogin());
}

// Even closing with Button2 records the typed name. "Neu" goes to the front of the eight names,
// and the last one, "Name8", drops out.
TEST_F(LoginDlgTest, TheUserNameListKeepsEightNames)
{
    Add(QStringLiteral("Firma"));
    for (int i = 1; i <= 8; ++i)
        Host.Mgr.UsersMRU() << QStringLiteral("Name%1").arg(i);
    auto dlg = Show();
    dlg->cbUsername->setEditText(QStringLiteral("Neu"));
    dlg->Button2->click();
    const QStringList expected{U("Neu"),   U("Name1"), U("Name2"), U("Name3"),
                               U("Name4"), U("Name5"), U("Name6"), U("Name7")};
    EXPECT_EQ(Host.Mgr.UsersMRU(), expected);

    dlg = Show();
    dlg->cbUsername->setEditText(QStringLiteral("Name3"));
    Boxes.Answer(mrYes);
    // Deleting the current name after the scripted Yes leaves seven entries and an empty name
    // field.
    dlg->menDelUsername->trigger();
    EXPECT_EQ(dlg->cbUsername->count(), 7);
    EXPECT_TRUE(dlg->cbUsername->currentText().isEmpty());
}

// The first delete, answered No, keeps both tenants. The second, answered Yes, removes "Firma"
// from the dialog and from the list and marks the list changed. The database file keeps its
// content.
TEST_F(LoginDlgTest, DeletingATenantKeepsItsFiles)
{
    TTenant* firma = Add(QStringLiteral("Firma"));
    Dir.Write(QStringLiteral("Firma/db.fdb"), "daten");
    Add(QStringLiteral("Lager"));
    Host.Mgr.SetLastTenantName(QStringLiteral("Firma"));
    auto dlg = Show();
    Boxes.Answer(mrNo);
    dlg->acDeleteTenant->trigger();
    EXPECT_EQ(Host.Mgr.Tenants().Count(), 2);
    Boxes.Answer(mrYes);
    dlg->acDeleteTenant->trigger();
    EXPECT_EQ(Texts(), (QStringList{U("Manant \"Firma\" löschen?"), U("Manant \"Firma\" löschen?")}));
    EXPECT_EQ(Captions(*dlg), QStringList{U("Lager")});
    EXPECT_EQ(Host.Mgr.Tenants().IndexOfName(QStringLiteral("Firma")), -1);
    EXPECT_TRUE(Host.Mgr.Tenants().Changed());
    EXPECT_EQ(ReadAll(Dir.File(QStringLiteral("Firma/db.fdb"))), QByteArray("daten"));
    (void)firma;
}

// The duplicate question and the tenant editor are replaced by runners. The question answers with
// copyDB; the editor records the proposed name and the server reason, and points the new tenant at
// target when one is set.
TEST_F(LoginDlgTest, DuplicatingProposesAFreeNameAndCopiesTheFolderOnlyToAnotherFile)
{
    TTenant* firma = Add(QStringLiteral("Firma"));
    MakeTenantDb(firma->LocalDBFile());
    Dir.Write(QStringLiteral("Firma/SettingsPrivate.ini"), "[x]\r\n");
    Add(QStringLiteral("Firma1"), Dir.File(QStringLiteral("Firma1/db.fdb")));
    Host.Mgr.SetLastTenantName(QStringLiteral("Firma"));
    bool copyDB = false;
    // This runner stands in for the duplicate question. It checks that the tenant is not a server
    // tenant and reports whether the folder is to be copied.
    SetTenantDuplicateRunner([&copyDB](bool useServer, bool& copy) {
        EXPECT_FALSE(useServer);
        copy = copyDB;
        return true;
    });
    QString proposed;
    QString reason;
    QString target;
    // The editor runner records the proposed name and the message it gets about the server option.
    // It sets the database file only when target is set.
    SetTenantEditorRunner(
        [&](TTenantMgr&, TTenant& tenant, bool isNew, const QString& serverDisabledMsg, const TImageList& images) {
            EXPECT_TRUE(isNew);
            EXPECT_EQ(images.Count(), 31);
            proposed = tenant.Name();
            reason = serverDisabledMsg;
            if (!target.isEmpty())
                tenant.SetLocalDBFile(target);
            return true;
        });
    auto dlg = Show();

    // A second entry for the same database.
    dlg->acDuplicateTenant->trigger();
    EXPECT_EQ(proposed, U("Firma2"));
    EXPECT_TRUE(reason.isEmpty());
    EXPECT_EQ(Selected(*dlg), U("Firma2"));
    EXPECT_EQ(Host.Mgr.Tenants().Items(2)->LocalDBFile(), firma->LocalDBFile());

    // With the folder, onto the same file: refused, nothing copied.
    dlg->FillTenantList(firma);
    copyDB = true;
    target = firma->LocalDBFile();
    dlg->acDuplicateTenant->trigger();
    // "Firma3" is proposed because "Firma2" is now taken. Copying the folder brings a message that
    // disables the server option. A target equal to the source is refused, and the count stays at
    // three.
    EXPECT_EQ(proposed, U("Firma3"));
    EXPECT_TRUE(reason.startsWith(U("Sie haben ausgewählt, dass beim Duplizieren")));
    EXPECT_EQ(Texts(), QStringList{U("Der Mandant konnte nicht dupliziert werden. Die Quell- und Zieldatenbankdatei "
                                     "\"%1\" sind gleich. Geben Sie eine abweichende Zieldatei an.")
                                       .arg(target)});
    EXPECT_EQ(Host.Mgr.Tenants().Count(), 3);

    // With the folder and a data-transfer script that fails: no tenant, no copy.
    Boxes.Shown.clear();
    target = Dir.File(QStringLiteral("Kopie/Kopie.fdb"));
    // The hook supplies a script to run on the new database. Its second statement names a table
    // that does not exist, so the duplicate fails with one box and leaves neither a tenant nor a
    // "Kopie" folder.
    Host.Mgr.OnBeforeDuplicate = [](TTenantMgr*, bool&, QString& script) {
        script = QStringLiteral("insert into LOGBUCH values (1); insert into GIBTSNICHT values (2);");
    };
    dlg->acDuplicateTenant->trigger();
    ASSERT_EQ(Boxes.Shown.size(), 1);
    EXPECT_TRUE(Boxes.Shown[0].Text.startsWith(U("Fehler bei der Datenübernahme in den neuen Mandanten:\r\n\r\n")));
    EXPECT_EQ(Host.Mgr.Tenants().Count(), 3);
    EXPECT_FALSE(QFile::exists(Dir.File(QStringLiteral("Kopie"))));

    // With the folder and a script that works.
    Host.Mgr.OnBeforeDuplicate = [](TTenantMgr*, bool&, QString& script) {
        script = QStringLiteral("insert into LOGBUCH values (7);");
    };
    // The name "Firma3" is proposed again because the failed attempts added nothing. The database
    // is copied to the chosen target file while the rest of the folder comes along, and the
    // script's row appears only in the copy.
    dlg->acDuplicateTenant->trigger();
    ASSERT_EQ(Host.Mgr.Tenants().Count(), 4);
    const TTenant* copy = Host.Mgr.Tenants().Items(3);
    EXPECT_EQ(copy->Name(), U("Firma3"));
    EXPECT_EQ(copy->LocalDBFile(), target);
    EXPECT_FALSE(QFile::exists(Dir.File(QStringLiteral("Kopie/db.fdb"))));
    EXPECT_TRUE(QFile::exists(Dir.File(QStringLiteral("Kopie/SettingsPrivate.ini"))));
    EXPECT_EQ(DbValue(target, QStringLiteral("select NR from LOGBUCH")), U("7"));
    EXPECT_TRUE(DbValue(firma->LocalDBFile(), QStringLiteral("select NR from LOGBUCH")).isEmpty());
    // Cleared so the hook does not outlive this test's manager setup.
    Host.Mgr.OnBeforeDuplicate = nullptr;
}

TEST_F(LoginDlgTest, TheTenantMenuOpensTheRealDialogs)
{
    TTenant* firma = Add(QStringLiteral("Firma"), QString(), 3);
    firma->SetUseServer(true);
    Host.Mgr.SetLastTenantName(QStringLiteral("Firma"));
    auto dlg = Show();

    // Runs when the tenant editor opens modally. A new tenant gets port 3050 and image 0 even
    // though the selected tenant has image 3; rejecting it adds nothing.
    WhenModalShows<TEditTenantDlg>([](TEditTenantDlg& editor) {
        EXPECT_TRUE(editor.TenantIsNew);
        EXPECT_TRUE(editor.EnableUseServer);
        EXPECT_EQ(editor.Tenant->ServerPort(), 3050);
        EXPECT_EQ(editor.Tenant->ImageIndex(), 0);
        editor.reject();
    });
    dlg->acAddTenant->trigger();
    EXPECT_EQ(Host.Mgr.Tenants().Count(), 1);

    // A server tenant can only get a second entry.
    WhenModalShows<TTenantDuplicateDlg>([](TTenantDuplicateDlg& question) {
        EXPECT_TRUE(question.UseServer);
        question.reject();
    });
    dlg->acDuplicateTenant->trigger();
    EXPECT_EQ(Host.Mgr.Tenants().Count(), 1);

    // Created beforehand so the settings dialog gets a folder that exists.
    const QString srcDir = Dir.File(QStringLiteral("Updates"));
    QDir().mkpath(srcDir);
    WhenModalShows<TTenantMgrSettingsDlg>([&](TTenantMgrSettingsDlg& settings) {
        EXPECT_EQ(settings.Tenant, firma);
        EXPECT_FALSE(settings.rbUpdaterEnabled->isChecked());
        settings.rbUpdaterEnabled->setChecked(true);
        // Called by hand because setChecked emits no clicked signal, so the slot would not run
        // otherwise.
        settings.rbUpdaterEnabledClick();
        settings.eUpdaterSrcDir->setText(srcDir);
        settings.accept();
    });
    dlg->acSettings->trigger();
    EXPECT_TRUE(Host.Mgr.UpdaterEnabled());
    EXPECT_EQ(Host.Mgr.UpdaterSrcDir(), srcDir);
}

TEST_F(LoginDlgTest, PicturesOfTheDialogAndItsTenantMenu)
{
    Add(QStringLiteral("Musterfirma GmbH"), QString(), 0);
    Add(QStringLiteral("Schreinerei Holzmann"), QString(), 28);
    Add(QStringLiteral("Filiale Nord"), QString(), 2);
    Add(QStringLiteral("Demo-Mandant"), QString(), 8);
    TTenant* lager = Add(QStringLiteral("Lager & Versand"), QString(), 4);
    lager->SetUsername(QStringLiteral("Chef"));
    Host.Mgr.SetLastTenantName(QStringLiteral("Lager & Versand"));
    Host.Mgr.UsersMRU() = QStringList{QStringLiteral("Chef")};
    auto dlg = Show();
    dlg->cbUsername->setEditText(QStringLiteral("Verkauf"));
    // Lets pending events run, so the label and layout match the typed name before the picture is
    // taken.
    QApplication::processEvents();
    SaveScreenshot(dlg.get(), QStringLiteral("LoginDlg"));

    // The menu drawn into a picture of the dialog at the place it pops up.
    dlg->cbUsername->setEditText(QStringLiteral("Chef"));
    QApplication::processEvents();
    QImage picture = dlg->grab().toImage();
    // The menu is never popped up. Polishing and sizing it gives it its real size before it is
    // grabbed on its own.
    dlg->popTenants->ensurePolished();
    dlg->popTenants->adjustSize();
    const QPixmap menu = dlg->popTenants->grab();
    QPainter painter(&picture);
    // The menu is painted one pixel below the bottom left of the menu button, where it drops down.
    painter.drawPixmap(dlg->btnMenu->geometry().bottomLeft() + QPoint(0, 1), menu);
    painter.end();
    // The composed image is placed on a label inside a plain widget, because the screenshot helper
    // takes a widget.
    QWidget holder;
    holder.setFixedSize(picture.size());
    QLabel* label = new QLabel(&holder);
    label->setPixmap(QPixmap::fromImage(picture));
    label->resize(picture.size());
    SaveScreenshot(&holder, QStringLiteral("LoginDlg-Mandantenmenue"));

    // Every tenant picture.
    QImage sheet(31 * 28, 28, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (int i = 0; i < TenantImages().Count(); ++i)
        TenantImages().Draw(p, i * 28 + 2, 2, i);
    p.end();
    QLabel sheetLabel;
    sheetLabel.setPixmap(QPixmap::fromImage(sheet));
    sheetLabel.resize(sheet.size());
    SaveScreenshot(&sheetLabel, QStringLiteral("LoginDlg-Mandantenbilder"));
    EXPECT_EQ(TenantImages().Count(), 31);
}

}  // namespace
