/*
 * Checks how vendor web addresses are built: MakerWebHost takes a WebHost value from the registry
 * or falls back to DefaultMakerWebHost, and MakerWebURL joins that host with a path under https,
 * or under http when asked. The last test points the setting at a local TLS server and checks that
 * requests built from these addresses reach it with the expected method, path and transport.
 */
#include "services/MirkWebServer.h"

#include "foundation/MirkHttp.h"
#include "platform/HttpClient.h"
#include "platform/Registry.h"
#include "tests/common/LocalHttpServer.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

namespace {
// A null value deletes WebHost, while any other value, even an empty string, is written, so the
// last table case stores empty values instead of removing them; the ASSERT leaves only this
// helper, not the calling test.
void SetHostSetting(HKEY root, const QString& value)
{
    TRegistry reg;
    reg.SetRootKey(root);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Velmora"), true));
    if (value.isNull())
        reg.DeleteValue(QStringLiteral("WebHost"));
    else
        reg.WriteString(QStringLiteral("WebHost"), value);
}

class MirkWebServerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Both roots and the CA file are reset after every test so that a host or test CA set here
        // cannot redirect the next test's addresses.
        SetHostSetting(HKEY_LOCAL_MACHINE, QString());
        SetHostSetting(HKEY_CURRENT_USER, QString());
        SetDefaultHttpCAFile({});
    }
};

TEST_F(MirkWebServerTest, AddressesOnTheDefaultHost)
{
    EXPECT_EQ(MakerWebHost(), DefaultMakerWebHost());
    // Passing false gives an http address; the default, as the next two checks show, is https.
    EXPECT_EQ(MakerWebURL(QString::fromLatin1(MakerWeb::ContactData), false),
              QStringLiteral("http://www.velmora.example/contact.ini"));
    EXPECT_EQ(MakerWebURL(QString::fromLatin1(MakerWeb::RemoteSupportOrder) + QStringLiteral("SVK")),
              QStringLiteral("https://www.velmora.example/auftrag.php?typ=fernwartung&prog=SVK"));
    EXPECT_EQ(MakerWebURL(MakerPriceListPath(QStringLiteral("SvK"))),
              QStringLiteral("https://www.velmora.example/svkver"));
}

TEST_F(MirkWebServerTest, TheHostIsASetting)
{
    // The machine root wins over the user root and blanks are trimmed. A value that is more than a
    // host with an optional numeric port is ignored, so reading falls to the user value or to the
    // default, as the user:pw@ case shows.
    const struct {
        QString Machine, User;
        QString Expected;
    } cases[] = {
        {{}, QStringLiteral("127.0.0.1:8443"), QStringLiteral("127.0.0.1:8443")},
        {QStringLiteral("updates.firma.example"), QStringLiteral("127.0.0.1:8443"),
         QStringLiteral("updates.firma.example")},  // the machine's setting first
        {QStringLiteral(" web.example "), {}, QStringLiteral("web.example")},
        // Anything but a host and a port is no host setting.
        {QStringLiteral("evil.example/x?"), {}, DefaultMakerWebHost()},
        {QStringLiteral("user:pw@evil.example"), QStringLiteral("ok.example"), QStringLiteral("ok.example")},
        {QStringLiteral("two words"), {}, DefaultMakerWebHost()},
        {QStringLiteral("host:port"), {}, DefaultMakerWebHost()},
        {QString(""), QString(""), DefaultMakerWebHost()},
    };
    for (const auto& c : cases) {
        SetHostSetting(HKEY_LOCAL_MACHINE, c.Machine);
        SetHostSetting(HKEY_CURRENT_USER, c.User);
        EXPECT_EQ(MakerWebHost(), c.Expected) << qPrintable(c.Machine) << " / " << qPrintable(c.User);
        EXPECT_EQ(MakerWebURL(QStringLiteral("/tv")), QStringLiteral("https://") + c.Expected + QStringLiteral("/tv"));
    }
}

// The addresses reach a server that the setting names, over HTTP and HTTPS alike.
TEST_F(MirkWebServerTest, AddressesReachTheConfiguredServer)
{
    const TTestCertificates& certs = TTestCertificates::Get();
    TLocalHttpServer server(certs.ServerCert, certs.ServerKey);
    server.Route(MakerWeb::ContactData, [](const TSeenRequest&) { return TReply::Text("Street=Hauptstr. 1\r\n"); });
    server.Route(MakerWeb::VersionList, [](const TSeenRequest&) { return TReply::Text("SVK:1.2|1.0\r\nMSG\r\n"); });
    server.Route(MakerWeb::RemoteSupportProgram,
                 [](const TSeenRequest&) { return TReply::Text(QByteArray(4321, 't')); });
    server.Route("/auftrag.php", [](const TSeenRequest&) { return TReply::Text("ok"); });
    SetHostSetting(HKEY_CURRENT_USER, server.Host());
    // The test CA file lets the client accept the local server's certificate, and the host setting
    // makes every address below point at this server.
    SetDefaultHttpCAFile(certs.CAFile);

    THttpClient http;
    http.HandleRedirects = true;
    PrepareSSLHandler(http);
    EXPECT_EQ(http.Get(MakerWebURL(QString::fromLatin1(MakerWeb::ContactData), false)),
              QStringLiteral("Street=Hauptstr. 1\r\n"));
    EXPECT_EQ(http.Get(MakerWebURL(QString::fromLatin1(MakerWeb::VersionList))),
              QStringLiteral("SVK:1.2|1.0\r\nMSG\r\n"));
    http.Head(MakerWebURL(QString::fromLatin1(MakerWeb::RemoteSupportProgram)));
    EXPECT_EQ(http.Response().ContentLength, 4321);
    http.Post(MakerWebURL(QString::fromLatin1(MakerWeb::RemoteSupportOrder) + QStringLiteral("SVK")),
              QStringLiteral("ver=1.0\r\n"));

    // The server logs requests in arrival order; only the first is plain HTTP because its address
    // was built with false.
    const QList<TSeenRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 4);
    const struct {
        QByteArray Method, Target;
        bool Tls;
    } expected[] = {
        {"GET", "/contact.ini", false},
        {"GET", "/updates.txt", true},
        {"HEAD", "/tv", true},
        {"POST", "/auftrag.php?typ=fernwartung&prog=SVK", true},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].Method, expected[i].Method);
        EXPECT_EQ(seen[i].Target, expected[i].Target);
        EXPECT_EQ(seen[i].Tls, expected[i].Tls) << expected[i].Target.constData();
    }
}
}  // namespace
