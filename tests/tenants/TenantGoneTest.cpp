/*
 * Checks the dialog that appears when a tenant's database file has gone missing. Its texts must
 * name the tenant, the file and the file's folder, and its two help buttons must open further
 * modal forms without closing it. The fixture links a registration object to a tenant manager and
 * points the dialog at that manager and at one local tenant, all before any exec. Each test runs
 * the dialog through RunDlg, whose lambda acts on the shown form; one test closes it through
 * Button2, and the others check that it stays visible.
 */
#include "tenants/TenantGone.h"
#include "services/Fernwartung.h"
#include "services/Info.h"
#include "services/RegMaster.h"
#include "tenants/DlgButtonPanel.h"
#include "tenants/Tenant.h"
#include "tenants/TenantMgr.h"
#include "tests/common/ModalDialogs.h"
#include "tests/common/Screenshots.h"
#include "tests/common/ScriptedMessageBoxes.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

class TenantGoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The product data set on Reg supply the window title (AppAndVerFull) and the product name
        // quoted in the texts; the manager reaches them through SetRegDlg.
        Reg.SetProductName(QStringLiteral("Faktura"));
        Reg.SetProductPrefix(QStringLiteral("Velmora"));
        Reg.SetVersion(QStringLiteral("5.2"));
        Reg.SetProgID(QStringLiteral("SVK"));
        Reg.SetVendorID(QStringLiteral("Velmora"));
        Reg.SetRegMainKey(QStringLiteral("Software\\Velmora\\Faktura"));
        Mgr.SetRegDlg(&Reg);
        Tenant.SetName(QStringLiteral("Firma"));
        Tenant.SetLocalDBFile(QStringLiteral("/home/anna/Daten/Firma.fdb"));
        Dlg.TenantMgr = &Mgr;
        Dlg.Tenant = &Tenant;
    }
    int RunDlg(const std::function<void(TTenantGoneDlg&)>& drive)
    {
        // The callback is armed before exec, because exec only returns once the lambda has closed
        // the dialog.
        WhenModalShows<TTenantGoneDlg>(drive);
        return Dlg.exec();
    }

    TRegMasterDlg Reg;
    TTenantMgr Mgr;
    TTenant Tenant;
    // Members are destroyed in reverse order, so Dlg, which holds raw pointers to Mgr and Tenant,
    // is destroyed before them.
    TTenantGoneDlg Dlg;
};

}  // namespace

TEST_F(TenantGoneTest, NamesTheTenantTheFileAndItsFolder)
{
    RunDlg([this](TTenantGoneDlg& form) {
        EXPECT_EQ(form.windowTitle(), Reg.AppAndVerFull());
        EXPECT_EQ(form.lOpenTenant->text(),
                  U("Sie möchten gerade den Mandanten \"Firma\" öffnen. Dieser war bisher in der Datei "
                    "\"/home/anna/Daten/Firma.fdb\" gespeichert. Diese Datei enthält alle Ihre Daten und "
                    "Einstellungen."));
        EXPECT_EQ(form.lWasntMe->text(), U("Velmora Faktura besitzt KEINE Funktion, die diese Datei löschen oder "
                                           "verschieben könnte. Es bleiben diese Ursachen übrig:"));
        // Only the end of this text is compared. The folder is the file's path without its name,
        // and it keeps its trailing slash.
        EXPECT_TRUE(form.lHelpYourself->text().endsWith(
            U("nach der Datei \"Firma.fdb\". Wenn eine Kopie in einem anderen Ordner gefunden wird KOPIEREN sie diese "
              "nach \"/home/anna/Daten/\".")));
        // Everything fits: the last text ends above the bottom strip.
        EXPECT_EQ(form.width(), 636);
        // The last text's bottom must not reach into the bottom strip that holds the buttons.
        EXPECT_LE(form.lBackupRestore->geometry().bottom(), form.pBottom->geometry().top());
        // Support is the default button, so pressing Enter asks for support instead of closing.
        EXPECT_TRUE(form.btnSupport->isDefault());
        SaveScreenshot(&form, QStringLiteral("TenantGone"));
        QTest::mouseClick(form.Button2, Qt::LeftButton);
    });
}

TEST_F(TenantGoneTest, SupportShowsTheMakersContactDataAndStaysOpen)
{
    // Two rounds, each restoring the comment first, because a press rewrites Reg.Comment in place;
    // round 1 also presses a second time.
    for (int round = 0; round < 2; ++round) {
        Reg.SetComment(QStringLiteral("Beratung und Support: Mo-Fr 8:00 - 17:00"));
        RunDlg([this, round](TTenantGoneDlg& form) {
            bool aboutShown = false;
            // The info form opens modally from the click, so its callback is armed before the
            // click; the flag proves that the form appeared.
            WhenModalShows<TInfoForm>([&](TInfoForm&) { aboutShown = true; });
            QTest::mouseClick(form.btnSupport, Qt::LeftButton);
            EXPECT_TRUE(aboutShown);
            // A press shortens the comment: " und Support:" becomes ".", and the colons in the
            // times become dots, so "Beratung und Support: Mo-Fr 8:00 - 17:00" turns into
            // "Beratung. Mo-Fr 8.00 - 17.00".
            EXPECT_EQ(Reg.Comment(), QStringLiteral("Beratung. Mo-Fr 8.00 - 17.00"));
            if (round == 1) {
                // A second press removes nothing more.
                WhenModalShows<TInfoForm>([](TInfoForm&) {});
                QTest::mouseClick(form.btnSupport, Qt::LeftButton);
                EXPECT_EQ(Reg.Comment(), QStringLiteral("Beratung. Mo-Fr 8.00 - 17.00"));
            }
            // The support button leaves the dialog open, and the maker name on Reg is still set.
            EXPECT_TRUE(form.isVisible());
            EXPECT_FALSE(Reg.Firma().isEmpty());
        });
    }
}

TEST_F(TenantGoneTest, RemoteSupportOpensTheRequestAndStaysOpen)
{
    RunDlg([](TTenantGoneDlg& form) {
        bool requestShown = false;
        WhenModalShows<TFernwartungDlg>([&](TFernwartungDlg&) { requestShown = true; });
        // Button1 opens the remote-support request form modally, and the dialog stays open
        // afterwards.
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        EXPECT_TRUE(requestShown);
        EXPECT_TRUE(form.isVisible());
    });
}
