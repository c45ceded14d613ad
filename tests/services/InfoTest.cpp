#include "services/RegMaster.h"

#include "tests/common/TestFiles.h"
#include "tests/services/MakerSite.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {
class ContactData : public ::testing::Test {
protected:
    MakerSite Site;
    QByteArray Contact = "Street=Am Markt 3\r\nCity=12345 Velmstadt\r\nCountry=Deutschland\r\n"
                         "Phone=+49 30 1234\r\nFax=+49 30 1235\r\n";
    int Status = 200;

    void SetUp() override
    {
        Site.Server.Route("/contact.ini", [this](const TSeenRequest&) {
            return Status == 200 ? TReply::Text(Contact) : TReply::Error(Status, "Fehler");
        });
    }
    std::unique_ptr<TRegMasterDlg> NewRegMaster()
    {
        auto reg = MakerSite::NewRegMaster();
        EXPECT_EQ(reg->ContacDataURL(), Site.Server.Url(QStringLiteral("/contact.ini")));
        return reg;
    }
    int Fetches() const
    {
        int n = 0;
        for (const QByteArray& path : Site.Paths())
            n += path == "GET /contact.ini";
        return n;
    }
};
}  // namespace

TEST_F(ContactData, FetchedOncePerRun)
{
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    auto reg = NewRegMaster();
    reg->LoadContactOnline();
    EXPECT_TRUE(reg->LoadContactOnlineDone());
    EXPECT_EQ(reg->Adresse(), (QStringList{"Am Markt 3", "12345 Velmstadt", "Deutschland"}));
    EXPECT_EQ(reg->TelFax(), (QStringList{"Tel: +49 30 1234", "Fax: +49 30 1235"}));
    reg->LoadContactOnline();
    EXPECT_EQ(Fetches(), 1);
}

TEST_F(ContactData, OddFiles)
{
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        QByteArray Body;
        QStringList Adresse;
        QStringList TelFax;
    };
    const Case cases[] = {
        {"Street=Nur die Straße\n", {U("Nur die Straße"), "", ""}, {"Tel: ", "Fax: "}},
        {"street=a=b\nCITY=Ort\nStreet=zweite\nCountry\nPhone=1", {"a=b", "Ort", ""}, {"Tel: 1", "Fax: "}},
        {"", {"", "", ""}, {"Tel: ", "Fax: "}},
        {QByteArray("\0\xff\xfe\x01garbage\r", 13), {"", "", ""}, {"Tel: ", "Fax: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Body.toStdString());
        Contact = c.Body;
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
        LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
        auto reg = NewRegMaster();
        reg->LoadContactOnline();
        EXPECT_EQ(reg->TelFax().value(0), QStringLiteral("Phone: +49 30 1234"));
    }
    auto reg = NewRegMaster();
    reg->SetTelFax({QStringLiteral("Tel: 0800")});
    reg->LoadContactOnline();
    EXPECT_EQ(reg->TelFax(), QStringList{QStringLiteral("Tel: 0800")});
}

TEST_F(ContactData, FailureTriesAgainNextTime)
{
    for (const int status : {404, 500}) {
        Status = status;
        auto reg = NewRegMaster();
        reg->LoadContactOnline();
        EXPECT_FALSE(reg->LoadContactOnlineDone());
        EXPECT_EQ(reg->Adresse(), QStringList{QStringLiteral("Unsere Anschrift finden Sie auf unserer Internetseite:")});
        EXPECT_TRUE(reg->TelFax().isEmpty());
        Status = 200;
        reg->LoadContactOnline();
        EXPECT_TRUE(reg->LoadContactOnlineDone());
        EXPECT_EQ(reg->Adresse().value(0), QStringLiteral("Am Markt 3"));
    }
    // Without an address nothing is fetched.
    auto reg = NewRegMaster();
    reg->SetContacDataURL(QString());
    reg->LoadContactOnline();
    EXPECT_FALSE(reg->LoadContactOnlineDone());
    EXPECT_EQ(Fetches(), 4);
}

TEST_F(ContactData, AnHttpsAddressNeedsATlsLayerItDoesNotHave)
{
    auto reg = NewRegMaster();
    reg->SetContacDataURL(Site.Https("/contact.ini"));
    reg->LoadContactOnline();
    EXPECT_FALSE(reg->LoadContactOnlineDone());
    EXPECT_EQ(reg->Adresse(), QStringList{QStringLiteral("Unsere Anschrift finden Sie auf unserer Internetseite:")});
    EXPECT_EQ(Fetches(), 0);
}
