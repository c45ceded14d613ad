#include "foundation/MirkHttp.h"

#include "foundation/MirkShell.h"
#include "platform/HttpClient.h"
#include "tests/common/LocalHttpServer.h"
#include "tests/common/ProxyEnvironment.h"
#include "tests/common/RecordingShell.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

namespace {
const QString CRLF = QStringLiteral("\r\n");

TEST(MirkHttp, ProxyFromList)
{
    const struct {
        const char* List;
        const char* Protocol;
        const char* Host;
        int Port;
    } cases[] = {
        {"http=hostA:80;https=hostB:443;ftp=hostC:21", "https", "hostB", 443},
        {"http=hostA:80;https=hostB:443;ftp=hostC:21", "http", "hostA", 80},
        {"http=hostA:80;https=hostB:443;ftp=hostC:21", "ftp", "hostC", 21},
        {"HTTPS=hostB:443", "https", "HTTPS=hostB", 443},  // the protocol's case must match
        {"proxyhost:8080", "https", "proxyhost", 8080},
        {"proxyhost:8080", "http", "proxyhost", 8080},
        {"proxyhost", "https", "", 0},
        {"proxyhost:abc", "https", "proxyhost", 0},
        {"http=hostA:80;https=", "https", "", 0},  // the protocol goes direct
        {"", "https", "", 0},
    };
    for (const auto& c : cases) {
        QString host = QStringLiteral("old");
        int port = -1;
        GetProxyFromList(QString::fromLatin1(c.List), QString::fromLatin1(c.Protocol), host, port);
        EXPECT_EQ(host, QString::fromLatin1(c.Host)) << c.List << " " << c.Protocol;
        EXPECT_EQ(port, c.Port) << c.List << " " << c.Protocol;
    }
}

TEST(MirkHttp, SystemProxyFromTheEnvironment)
{
    const struct {
        QList<std::pair<const char*, const char*>> Env;
        const char* List;
        const char* HttpsHost;
        int HttpsPort;
    } cases[] = {
        {{}, "", "", 0},
        {{{"http_proxy", "http://proxy.lan:3128"}, {"https_proxy", "http://proxy.lan:3128/"}},
         "proxy.lan:3128",
         "proxy.lan",
         3128},
        {{{"http_proxy", "http://a.lan:80"}, {"https_proxy", "http://anna:geheim@b.lan:8443"}},
         "http=a.lan:80;https=b.lan:8443",
         "b.lan",
         8443},
        {{{"http_proxy", "a.lan:8080"}}, "http=a.lan:8080;https=", "", 0},
        {{{"HTTPS_PROXY", "http://b.lan:3128"}}, "http=;https=b.lan:3128", "b.lan", 3128},
        {{{"https_proxy", "http://b.lan"}, {"http_proxy", "http://b.lan"}}, "b.lan:1080", "b.lan", 1080},
        {{{"https_proxy", "http://b.lan:3128"}, {"no_proxy", "*"}}, "", "", 0},
        {{{"https_proxy", "http://b.lan:3128"}, {"http_proxy", "http://b.lan:3128"}, {"no_proxy", "localhost"}},
         "b.lan:3128",
         "b.lan",
         3128},
    };
    for (const auto& c : cases) {
        TProxyEnvironment env(c.Env);
        EXPECT_EQ(GetSystemProxyList(), QString::fromLatin1(c.List));
        QString host;
        int port = -1;
        GetSystemProxy(QStringLiteral("https"), host, port);
        EXPECT_EQ(host, QString::fromLatin1(c.HttpsHost)) << c.List;
        EXPECT_EQ(port, c.HttpsPort) << c.List;
    }
}

TEST(MirkHttp, HttpErrorTextTable)
{
    THttpClient withProxy;
    withProxy.ProxyParams.ProxyServer = QStringLiteral("proxyhost");
    withProxy.ProxyParams.ProxyPort = 8080;
    THttpClient direct;
    const QString question = QStringLiteral("Ist Ihre Proxy-Server-Einstellung proxyhost:8080 korrekt? ");
    const QString ownHint =
        QStringLiteral("Die Proxy-Einstellungen finden Sie unter \"Einstellungen | Proxy-Einstellungen\".");
    const struct {
        const char* What;
        const THttpClient* Client;
        std::exception_ptr Error;
        QString Hint;
        bool Result;
        QString Text;
    } cases[] = {
        {"proxy, message with line break",
         &withProxy,
         std::make_exception_ptr(EHttpError(QStringLiteral("Verbindung abgelehnt\r\n"))),
         {},
         false,
         QStringLiteral("Verbindung abgelehnt.") + CRLF + CRLF + question + DefaultProxyHint()},
        {"proxy, own hint", &withProxy, std::make_exception_ptr(EHttpError(QStringLiteral("HTTP/1.1 404 Not Found"))),
         ownHint, false, QStringLiteral("HTTP/1.1 404 Not Found.") + CRLF + CRLF + question + ownHint},
        {"proxy without port",
         &withProxy,
         std::make_exception_ptr(EHttpPortRequired(QStringLiteral("kein Port"))),
         {},
         true,
         QStringLiteral("Es ist der Proxy-Server proxyhost angegeben. Der Port fehlt jedoch. Entfernen Sie den "
                        "Proxy-Server oder geben einen Port an. ") +
             DefaultProxyHint()},
        {"proxy, empty message",
         &withProxy,
         std::make_exception_ptr(EHttpError(QString())),
         {},
         false,
         question + DefaultProxyHint()},
        {"no proxy",
         &direct,
         std::make_exception_ptr(EHttpError(QStringLiteral("Zeitüberschreitung."))),
         {},
         false,
         QStringLiteral("Zeitüberschreitung.")},
        {"no client",
         nullptr,
         std::make_exception_ptr(std::runtime_error("plain failure\r\n")),
         {},
         false,
         QStringLiteral("plain failure.")},
    };
    for (const auto& c : cases) {
        try {
            std::rethrow_exception(c.Error);
        } catch (const std::exception& e) {
            QString text = QStringLiteral("old");
            EXPECT_EQ(HttpErrorText(c.Client, e, text, c.Hint), c.Result) << c.What;
            EXPECT_EQ(text, c.Text) << c.What;
        }
    }
}

TEST(MirkHttp, HttpErrorTextOfRealFailures)
{
    const TTestCertificates& certs = TTestCertificates::Get();
    TLocalHttpServer server(certs.ServerCert, certs.ServerKey);
    THttpClient http;
    http.CAFile = certs.CAFile;

    // The TLS preset is what makes HTTPS possible at all.
    EXPECT_THROW(http.Get(server.Url("/updates.txt", true)), EHttpError);
    PrepareSSLHandler(http);
    try {
        http.Get(server.Url("/updates.txt", true));
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        QString text;
        EXPECT_FALSE(HttpErrorText(&http, e, text));
        EXPECT_EQ(text, QStringLiteral("HTTP/1.1 404 Not Found."));
    }
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_TRUE(server.Requests()[0].Tls);

    http.ProxyParams.ProxyServer = QStringLiteral("127.0.0.1");
    try {
        http.Get(server.Url("/updates.txt", true));
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        QString text;
        EXPECT_TRUE(HttpErrorText(&http, e, text));
        EXPECT_TRUE(text.startsWith(QStringLiteral("Es ist der Proxy-Server 127.0.0.1 angegeben.")))
            << qPrintable(text);
    }
}

TEST(MirkHttp, OpenURLEncoded)
{
    {
        TRecordingShell shell;
        TScriptedMessageBoxes boxes;
        OpenURLEncoded(QStringLiteral("https://www.velmora.example/suche?q="), QStringLiteral("Größe 100% a&b"));
        ASSERT_EQ(shell.Opened.size(), 1);
        EXPECT_EQ(shell.Opened[0].toString(QUrl::FullyEncoded),
                  QStringLiteral("https://www.velmora.example/suche?q=Gr%C3%B6%C3%9Fe+100%25+a&b"));
        EXPECT_TRUE(boxes.Shown.isEmpty());
    }
    {
        TRecordingShell shell;
        shell.Accept = [](const QUrl&) { return false; };
        TScriptedMessageBoxes boxes;
        boxes.Answer(mrOk);
        OpenURLEncoded(QStringLiteral("https://www.velmora.example/suche?q="), QStringLiteral("a b"));
        ASSERT_EQ(boxes.Shown.size(), 1);
        EXPECT_EQ(boxes.Shown[0].Text, AddressErrorText(QStringLiteral("https://www.velmora.example/suche?q=a+b")));
    }
}
TEST(MirkHttp, OpenURLEncodedOpensAddressesOnly)
{
    // Programs by name, by path or by a relative path, and plain files: none is started
    // or handed to the desktop as a file.
    const TTestDir dir;
    const QString doc = dir.Write("doc.txt", "text");
    for (const QString& text : {QStringLiteral("id"), QStringLiteral("/usr/bin/id"), QStringLiteral("../../usr/bin/id"),
                                QStringLiteral("sh"), doc}) {
        TRecordingShell shell;
        TScriptedMessageBoxes boxes;
        boxes.Answer(mrOk);
        OpenURLEncoded(QString(), text);
        EXPECT_TRUE(shell.Started.isEmpty()) << qPrintable(text);
        for (const QUrl& url : shell.Opened)
            EXPECT_TRUE(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
                << qPrintable(url.toString());
    }
}
}  // namespace
