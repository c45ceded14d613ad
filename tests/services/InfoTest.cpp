/*
 * Tests how the component loads the maker's contact data and how it shows the about box.
 * ContactData serves contact.ini from a local plain HTTP server, with the body and status a test
 * sets before loading, and counts the GETs to show when a fetch is skipped or repeated. The parsed
 * file fills Adresse and TelFax; when loading fails, Adresse holds a single fallback line.
 * AboutBox builds on this fixture, so the about box's address comes from the same route, and
 * checks texts, layout arithmetic, links, required identity fields, copying of application
 * information, and how the vendor logo is drawn.
 */
#include "services/Info.h"
#include "services/Fernwartung.h"
#include "services/MirkLabel.h"
#include "services/RegMaster.h"

#include "platform/Exceptions.h"
#include "tests/common/RecordingShell.h"
#include "tests/common/Screenshots.h"
#include "tests/common/TestFiles.h"
#include "tests/services/MakerSite.h"

#include <QClipboard>
#include <QFontInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
class ContactData : public ::testing::Test {
protected:
    MakerSite Site;
    // Key=value lines with CRLF endings; Street, City and Country become the address lines, and
    // Phone and Fax the phone lines.
    QByteArray Contact = "Street=Am Markt 3\r\nCity=12345 Velmstadt\r\nCountry=Deutschland\r\n"
                         "Phone=+49 30 1234\r\nFax=+49 30 1235\r\n";
    // Any status other than 200 answers with that error instead of the body.
    int Status = 200;

    void SetUp() override
    {
        Site.Server.Route("/contact.ini", [this](const TSeenRequest&) {
            // Reads Contact and Status at request time, so a test may change them between loads.
            return Status == 200 ? TReply::Text(Contact) : TReply::Error(Status, "Fehler");
        });
    }
    std::unique_ptr<TRegMasterDlg> NewRegMaster()
    {
        auto reg = MakerSite::NewRegMaster();
        // Every component built here must point at the local server's plain HTTP contact.ini, or
        // the fetch counts would say nothing.
        EXPECT_EQ(reg->ContacDataURL(), Site.Server.Url(QStringLiteral("/contact.ini")));
        return reg;
    }
    int Fetches() const
    {
        int n = 0;
        // Only GETs of contact.ini count; other requests in the same test are ignored.
        for (const QByteArray& path : Site.Paths())
            n += path == "GET /contact.ini";
        return n;
    }
};
}  // namespace

TEST_F(ContactData, FetchedOncePerRun)
{
    // In German the phone label is "Tel:".
    TLocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    auto reg = NewRegMaster();
    reg->LoadContactOnline();
    EXPECT_TRUE(reg->LoadContactOnlineDone());
    EXPECT_EQ(reg->Adresse(), (QStringList{"Am Markt 3", "12345 Velmstadt", "Deutschland"}));
    EXPECT_EQ(reg->TelFax(), (QStringList{"Tel: +49 30 1234", "Fax: +49 30 1235"}));
    // Once a load has succeeded, later calls do not fetch again, so the count stays at one.
    reg->LoadContactOnline();
    EXPECT_EQ(Fetches(), 1);
}

TEST_F(ContactData, OddFiles)
{
    TLocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        QByteArray Body;
        QStringList Adresse;
        QStringList TelFax;
    };
    // Each case gives a body with the expected address and phone lines; missing keys give empty
    // lines and bare labels. The second case shows that keys match regardless of case, that a
    // value is split at the first '=' only, that a repeated key does not replace the first, that a
    // line without '=' gives nothing, and that LF endings and a last line without an ending are
    // still read.
    const Case cases[] = {
        {"Street=Nur die Straße\n", {U("Nur die Straße"), "", ""}, {"Tel: ", "Fax: "}},
        {"street=a=b\nCITY=Ort\nStreet=zweite\nCountry\nPhone=1", {"a=b", "Ort", ""}, {"Tel: 1", "Fax: "}},
        {"", {"", "", ""}, {"Tel: ", "Fax: "}},
        {QByteArray("\0\xff\xfe\x01garbage\r", 13), {"", "", ""}, {"Tel: ", "Fax: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Body.toStdString());
        // The empty body still counts as loaded. The binary body is built with an explicit length
        // of 13 (the 12 written bytes plus the literal's terminating zero), because building it
        // from a char pointer would stop at the first zero byte; such content yields only empty
        // fields.
        Contact = c.Body;
        // A fresh component for each case, since a successful load stops any further fetch.
        auto reg = NewRegMaster();
        reg->LoadContactOnline();
        EXPECT_TRUE(reg->LoadContactOnlineDone());
        EXPECT_EQ(reg->Adresse(), c.Adresse);
        EXPECT_EQ(reg->TelFax(), c.TelFax);
    }
}

TEST_F(ContactData, PhoneLabelFollowsTheLanguageAndAGivenTelFaxStays)
{
    {
        // The scope restores the locale at its closing brace, so the later component runs in the
        // default locale.
        TLocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
        auto reg = NewRegMaster();
        reg->LoadContactOnline();
        // value(0) gives an empty string rather than failing if the list were empty.
        EXPECT_EQ(reg->TelFax().value(0), QStringLiteral("Phone: +49 30 1234"));
    }
    auto reg = NewRegMaster();
    // A TelFax set before loading is kept as it is; the fetched Phone and Fax neither replace nor
    // extend it.
    reg->SetTelFax({QStringLiteral("Tel: 0800")});
    reg->LoadContactOnline();
    EXPECT_EQ(reg->TelFax(), QStringList{QStringLiteral("Tel: 0800")});
}

TEST_F(ContactData, FailureTriesAgainNextTime)
{
    // The same component tries again after a failure: 404 and 500 each give one failed and then
    // one successful fetch.
    for (const int status : {404, 500}) {
        Status = status;
        auto reg = NewRegMaster();
        reg->LoadContactOnline();
        EXPECT_FALSE(reg->LoadContactOnlineDone());
        // Until a load succeeds, the address is the single fallback line and there are no phone
        // lines.
        EXPECT_EQ(reg->Adresse(),
                  QStringList{QStringLiteral("Unsere Anschrift finden Sie auf unserer Internetseite:")});
        EXPECT_TRUE(reg->TelFax().isEmpty());
        Status = 200;
        reg->LoadContactOnline();
        EXPECT_TRUE(reg->LoadContactOnlineDone());
        EXPECT_EQ(reg->Adresse().value(0), QStringLiteral("Am Markt 3"));
    }
    // Without an address nothing is fetched.
    auto reg = NewRegMaster();
    // With an empty URL the load fails without a request, so the count stays at the four fetches
    // of the loop.
    reg->SetContacDataURL(QString());
    reg->LoadContactOnline();
    EXPECT_FALSE(reg->LoadContactOnlineDone());
    EXPECT_EQ(Fetches(), 4);
}

TEST_F(ContactData, ASlowServerIsGivenUp)
{
    // A one-second read time-out against a three-second stall.
    ShortReadTimeout shortTimeout;
    Site.Server.Route("/contact.ini", [](const TSeenRequest&) { return SlowReply("Street=x\r\n"); });
    auto reg = NewRegMaster();
    reg->LoadContactOnline();
    EXPECT_FALSE(reg->LoadContactOnlineDone());
    EXPECT_EQ(reg->Adresse(), QStringList{QStringLiteral("Unsere Anschrift finden Sie auf unserer Internetseite:")});
}

TEST_F(ContactData, AnHttpsAddressNeedsATlsLayerItDoesNotHave)
{
    auto reg = NewRegMaster();
    // The same server over HTTPS: the load fails, and no GET of contact.ini is recorded by the
    // server.
    reg->SetContacDataURL(Site.Https("/contact.ini"));
    reg->LoadContactOnline();
    EXPECT_FALSE(reg->LoadContactOnlineDone());
    EXPECT_EQ(reg->Adresse(), QStringList{QStringLiteral("Unsere Anschrift finden Sie auf unserer Internetseite:")});
    EXPECT_EQ(Fetches(), 0);
}

// ---- The about box ------------------------------------------------------------------------------

namespace {
// Inherits the contact route and its Status, so setting Status to 404 gives the about box the
// fallback address.
class AboutBox : public ContactData {
protected:
    // Records the URLs the about box asks to open; tests read them from Shell.Opened.
    TRecordingShell Shell;

    // Shows the about box of Reg and hands the form to Drive.
    static void Show(TRegMasterDlg& reg, const std::function<void(TInfoForm&)>& drive)
    {
        // Same pattern as the remote-support tests: ShowAboutDlg blocks in the modal loop while
        // drive runs.
        WithModal([&] { reg.ShowAboutDlg(); },
                  [&](QDialog* dlg) {
                      auto* form = qobject_cast<TInfoForm*>(dlg);
                      ASSERT_NE(form, nullptr);
                      drive(*form);
                  });
    }
    // Every visible child lies inside the form and no two visible buttons overlap.
    static void ExpectTidy(TInfoForm& form)
    {
        for (QWidget* w : form.findChildren<QWidget*>()) {
            // Only visible widgets must fit, and a widget without a parent widget has nothing to
            // be mapped against.
            if (!w->isVisible() || w->parentWidget() == nullptr)
                continue;
            // mapTo turns the widget's origin into form coordinates, so nested widgets are checked
            // against the form's own rectangle.
            const QRect r(w->mapTo(&form, QPoint()), w->size());
            // On failure the message names the widget's class and, for a label, its text.
            EXPECT_TRUE(form.rect().contains(r))
                << w->metaObject()->className() << " "
                << (qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text().toStdString() : "");
        }
        // Each ordered pair is compared, so any overlap is reported twice.
        const QList<QPushButton*> buttons{form.btnContact, form.btnRemoteSupport, form.btnOK};
        for (QPushButton* a : buttons) {
            for (QPushButton* b : buttons) {
                if (a != b && a->isVisible() && b->isVisible()) {
                    EXPECT_FALSE(a->geometry().intersects(b->geometry()));
                }
            }
        }
    }
};
}  // namespace

TEST_F(AboutBox, ShowsWhoMadeTheProgram)
{
    TLocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    auto reg = NewRegMaster();
    reg->SetComment(QStringLiteral("Reparatur der Mandanten-Datenbanken."));
    reg->SetContactURL(QStringLiteral("https://www.velmora.example/kontakt.htm"));
    reg->SetHomepage(QStringLiteral("www.velmora.example"));
    bool remoteSupport = false;
    Show(*reg, [&](TInfoForm& form) {
        EXPECT_EQ(form.windowTitle(), U("Info über..."));
        EXPECT_EQ(form.lProduktName->text(), QStringLiteral("Velmora Sorvik"));
        EXPECT_EQ(form.lVersion->text(), QStringLiteral("Version 1.0"));
        EXPECT_EQ(form.lTextTop->text(),
                  U("Copyright © 2023 Velmora Software GmbH & Co. KG. Alle Rechte vorbehalten.\n\n"
                    "Reparatur der Mandanten-Datenbanken."));
        EXPECT_EQ(form.lFirma->text(), QStringLiteral("Velmora Software GmbH & Co. KG"));
        // Each address line ends with a newline, the last one included.
        EXPECT_EQ(form.lAnschrift->text(), QStringLiteral("Am Markt 3\n12345 Velmstadt\nDeutschland\n"));
        EXPECT_EQ(form.lHomepage->text(), reg->Homepage());
        EXPECT_EQ(form.lTextBottom->text(), MakerImprint());
        EXPECT_TRUE(form.btnContact->isVisible());
        EXPECT_TRUE(form.btnRemoteSupport->isVisible());
        EXPECT_TRUE(form.btnOK->isDefault());
        // The layout: the buttons right-aligned under the imprint, the form closing below them.
        EXPECT_EQ(form.btnOK->y(), form.lTextBottom->y() + form.lTextBottom->height() + 32);
        // Worked layout: OK sits 32 pixels below the imprint, the form ends 13 pixels below OK,
        // the width adds pLeft, OK's right edge and a 32-pixel margin, and the buttons sit 8
        // pixels apart from right to left as OK, remote support, contact.
        EXPECT_EQ(form.height(), form.btnOK->y() + form.btnOK->height() + 13);
        EXPECT_EQ(form.width(), form.pLeft->width() + form.btnOK->x() + form.btnOK->width() + 32);
        EXPECT_EQ(form.btnRemoteSupport->x() + form.btnRemoteSupport->width() + 8, form.btnOK->x());
        EXPECT_EQ(form.btnContact->x() + form.btnContact->width() + 8, form.btnRemoteSupport->x());
        EXPECT_EQ(form.lHomepage->y(), form.pHinten->y() + form.pHinten->height());
        ExpectTidy(form);
        SaveScreenshot(&form, QStringLiteral("InfoForm"));

        QTest::mouseClick(form.btnContact, Qt::LeftButton);
        QTest::mouseClick(form.lHomepage, Qt::LeftButton);
        // The remote-support button opens the order dialog modally on top of the about box; the
        // nested WithModal only checks its type and closes it.
        WithModal([&] { QTest::mouseClick(form.btnRemoteSupport, Qt::LeftButton); },
                  [&](QDialog* remote) { remoteSupport = qobject_cast<TFernwartungDlg*>(remote) != nullptr; });
    });
    EXPECT_TRUE(remoteSupport);
    ASSERT_EQ(Shell.Opened.size(), 2);
    EXPECT_EQ(Shell.Opened[0], QUrl(QStringLiteral("https://www.velmora.example/kontakt.htm")));
    EXPECT_EQ(Shell.Opened[1], QUrl(QStringLiteral("http://www.velmora.example")));
}

TEST_F(AboutBox, OtherIdentities)
{
    TLocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    // The contact file fails, so the address shows the fallback line.
    Status = 404;
    auto reg = NewRegMaster();
    reg->SetEdition(QStringLiteral("Profi"));
    reg->SetCopyrightBy(QString());
    reg->SetComment(QStringLiteral("Erster Absatz"));
    reg->SetComment2(QStringLiteral("Zweiter Absatz"));
    reg->SetFirma2(QStringLiteral("Abteilung Service"));
    // An empty remote-support URL hides that button; the contact button is hidden as well here,
    // where no ContactURL is set.
    reg->SetRemoteSupportURL(QString());
    reg->SetCaption(QStringLiteral("Über Sorvik"));
    reg->SetProductName(QStringLiteral("Sorvik Datenbank-Reparaturwerkzeug"));
    Show(*reg, [&](TInfoForm& form) {
        EXPECT_EQ(form.windowTitle(), U("Über Sorvik"));
        // The edition goes in front of "Version".
        EXPECT_EQ(form.lVersion->text(), QStringLiteral("Profi Version 1.0"));
        EXPECT_EQ(form.lTextTop->text(), QStringLiteral("Erster Absatz\n\nZweiter Absatz"));
        EXPECT_EQ(form.lFirma->text(), QStringLiteral("Velmora Software GmbH & Co. KG\nAbteilung Service"));
        EXPECT_EQ(form.lAnschrift->text(), QStringLiteral("Unsere Anschrift finden Sie auf unserer Internetseite:\n"));
        // The long product name is shrunk to fit 251 pixels, which takes a font below 21 pixels.
        EXPECT_LE(form.lProduktName->width(), 251);
        EXPECT_LT(QFontInfo(form.lProduktName->font()).pixelSize(), 21);
        EXPECT_FALSE(form.btnContact->isVisible());
        EXPECT_FALSE(form.btnRemoteSupport->isVisible());
        EXPECT_TRUE(form.btnOK->isVisible());
        ExpectTidy(form);
        SaveScreenshot(&form, QStringLiteral("InfoForm_Other"));
    });
    reg->SetCopyrightBy(QStringLiteral("Velmora"));
    EXPECT_EQ(reg->CopyrightLine(), U("Copyright © 2023 Velmora. All rights reserved."));
}

TEST_F(AboutBox, ANameTooLongForAnyFontStillEnds)
{
    TInfoForm form;
    // 300 capital Ws do not fit 251 pixels at any font size.
    form.lProduktName->setText(QString(300, u'W'));
    form.FitProductName(251);
    // The shrinking stops at 6 points instead of going on or failing.
    EXPECT_EQ(form.lProduktName->font().pointSize(), 6);
}

TEST_F(AboutBox, IdentityIsRequired)
{
    struct Case {
        const char* Field;
        const char* Message;
    };
    // Each case empties one identity field of an otherwise complete component; the message differs
    // per field, punctuation included.
    const Case cases[] = {
        {"RegMainKey", "RegMainKey darf nicht leer sein"},
        {"ProgID", "ProgID darf nicht leer sein!"},
        {"VendorID", "Vendor needed!"},
    };
    for (const Case& c : cases) {
        auto reg = NewRegMaster();
        const QString field = QLatin1String(c.Field);
        if (field == QLatin1String("RegMainKey"))
            reg->SetRegMainKey(QString());
        else if (field == QLatin1String("ProgID"))
            reg->SetProgID(QString());
        else
            reg->SetVendorID(QString());
        // MessageOf runs the call and returns the text of the EAssertionFailed it throws.
        EXPECT_EQ(MessageOf<EAssertionFailed>([&] { reg->ShowAboutDlg(); }), QLatin1String(c.Message));
    }
    // The checks stop the about box before any contact fetch: no GET in all three cases.
    EXPECT_EQ(Fetches(), 0);
}

TEST_F(AboutBox, CopiesTheApplicationInformation)
{
    auto reg = NewRegMaster();
    TInfoForm form;
    // The form asks for its text through OnGetAppInfo; here the request goes to the component's
    // handler.
    form.OnGetAppInfo = [&](QObject* sender, QString& text) { reg->InfoFormGetAppInfo(sender, text); };
    QApplication::clipboard()->setText(QStringLiteral("vorher"));
    // Answering No leaves the clipboard untouched; answering Yes replaces it.
    Site.Boxes.Answer(mrNo);
    form.btnSysInfoClick();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("vorher"));
    Site.Boxes.Answer(mrYes);
    form.btnSysInfoClick();
    ASSERT_EQ(Site.Boxes.Shown.size(), 2);
    EXPECT_EQ(Site.Boxes.Shown[0].Kind, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(Site.Boxes.Shown[0].Buttons, mbYes | mbNo);
    // The confirmation shows the information, followed by the question after an empty line.
    EXPECT_TRUE(Site.Boxes.Shown[0].Text.endsWith(QStringLiteral("\r\n\r\nInfos jetzt kopieren?")));
    const QString text = QApplication::clipboard()->text();
    // Lines joined by CRLF start with App (prefix and product name), Ver and Dir; an OS line
    // follows later.
    EXPECT_TRUE(text.startsWith(QStringLiteral("App=Velmora Sorvik\r\nVer=1.0\r\nDir="))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nOS=")));
}

// The vendor's logo fills its place keeping its proportions; drawn transparently (the
// default) the colour of its bottom-left pixel lets the white box behind it show through,
// otherwise the picture is drawn whole.
TEST_F(AboutBox, VendorLogoIsDrawnTransparentlyUnlessSwitchedOff)
{
    const QColor backdrop(120, 130, 140);
    // A 40×20 logo in the backdrop colour with a red block at x 10 to 29 and y 5 to 14; its
    // bottom-left pixel has the backdrop colour.
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(backdrop);
    for (int y = 5; y < 15; ++y)
        for (int x = 10; x < 30; ++x)
            logo.setPixelColor(x, y, QColor(200, 20, 30));
    // The same logo is drawn once transparently and once opaque, each time by a fresh component.
    for (const bool transparent : {true, false}) {
        SCOPED_TRACE(transparent);
        auto reg = NewRegMaster();
        reg->SetVendorLogo(logo);
        reg->SetVendorLogoTransparent(transparent);
        Show(*reg, [&](TInfoForm& form) {
            const QImage shown = form.iVendorLogo->pixmap().toImage();
            ASSERT_FALSE(shown.isNull());
            // Scaled three times to 120×60; the centre (60, 30) maps to logo pixel (20, 10),
            // inside the red block.
            EXPECT_EQ(shown.size(), QSize(120, 60));
            EXPECT_EQ(shown.pixelColor(60, 30), QColor(200, 20, 30));
            if (transparent) {
                // (3, 3) maps to logo pixel (1, 1), which has the backdrop colour and becomes
                // fully transparent.
                EXPECT_EQ(shown.pixelColor(3, 3).alpha(), 0);
                // What the user sees there is the white box behind the logo.
                const QImage screen = form.grab().toImage();
                const QPoint corner = form.iVendorLogo->mapTo(&form, QPoint(34 + 3, 3));
                // The grabbed form shows white at that spot.
                EXPECT_EQ(screen.pixelColor(corner), QColor(Qt::white));
                SaveScreenshot(&form, QStringLiteral("InfoForm_Logo"));
            } else {
                // Drawn opaque, the same pixel keeps the backdrop colour.
                EXPECT_EQ(shown.pixelColor(3, 3), backdrop);
            }
        });
    }
}
