/*
 * Runs THttpClient against a TLocalHttpServer on the loopback address. Each test checks what the
 * client returns, which exceptions it raises and what the server, or a TLocalHttpProxy, recorded.
 * The fixtures own a server, a temporary folder and a client. Each test registers routes that
 * build a TReply, calls Get, Head or Post, then inspects Response() and the server's list of
 * TSeenRequest. Downloads into a file must replace the target only after a complete, successful
 * transfer and leave no other file behind. Text answers are held to size and time bounds, HTTPS to
 * certificate and redirect rules, and proxy settings to authentication and control-character
 * checks.
 */
#include "platform/HttpClient.h"

#include "platform/OsError.h"
#include "tests/common/LocalHttpServer.h"
#include "tests/common/ProxyEnvironment.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {
// Hidden files are listed too, so a temporary file left over from a download would show up in the
// comparisons.
QStringList FolderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Each test gets a fresh server, an empty folder and a client with default settings.
class HttpClientTest : public ::testing::Test {
protected:
    TLocalHttpServer Server;
    TTestDir Dir;
    THttpClient Http;
};

TEST_F(HttpClientTest, GetTextAndResponse)
{
    // The body holds CR LF and non-ASCII letters, so the test checks that the text comes back
    // unchanged rather than normalised.
    Server.Route("/hello", [](const TSeenRequest&) { return TReply::Text("Grüße\r\nZeile 2"); });
    EXPECT_EQ(Http.Get(Server.Url("/hello")), QStringLiteral("Grüße\r\nZeile 2"));
    EXPECT_EQ(Http.Response().ResponseCode, 200);
    EXPECT_EQ(Http.Response().ResponseText, QStringLiteral("HTTP/1.1 200 OK"));
    // ContentLength counts UTF-8 bytes, not characters: ü and ß take two bytes each.
    EXPECT_EQ(Http.Response().ContentLength, QByteArray("Grüße\r\nZeile 2").size());
    EXPECT_EQ(Http.Response().URL, Server.Url("/hello"));
    ASSERT_EQ(Server.Requests().size(), 1);
    EXPECT_EQ(Server.Requests()[0].Method, "GET");
    // A plain http URL must not arrive over TLS.
    EXPECT_FALSE(Server.Requests()[0].Tls);
}

TEST_F(HttpClientTest, TextDecodingFollowsTheCharacterSet)
{
    const struct {
        QByteArray Body, ContentType;
        QString Expected;
    } cases[] = {
        {"\xC3\xA4\xC3\xB6", "text/plain; charset=utf-8", QStringLiteral("äö")},
        {"\xE4\x80", "text/plain; charset=ISO-8859-1", QStringLiteral("ä€")},
        {"\xE4\x80", "text/plain; charset=\"windows-1252\"", QStringLiteral("ä€")},
        {"\xC3\xA4", "text/plain", QStringLiteral("ä")},                     // valid UTF-8 without a character set
        {"\xE4rger", "text/plain", QStringLiteral("ärger")},                 // not UTF-8: the ANSI code page
        {"\xEF\xBB\xBFStreet=A", "text/plain", QStringLiteral("Street=A")},  // the byte-order mark goes
    };
    for (const auto& c : cases) {
        // The route captures the case by reference. That is fine because it is only called during
        // the Get on the next line, while c is alive.
        Server.Route("/t", [&c](const TSeenRequest&) { return TReply::Text(c.Body, c.ContentType); });
        EXPECT_EQ(Http.Get(Server.Url("/t")), c.Expected) << c.ContentType.constData();
    }
}

TEST_F(HttpClientTest, GetIntoFileReplacesTheTargetOnlyWhenComplete)
{
    const QByteArray body(200000, 'x');
    Server.Route("/file.bin", [&](const TSeenRequest&) { return TReply::Text(body, "application/octet-stream"); });
    // The target already exists with other content, so the download must overwrite it rather than
    // append to it.
    const QString target = Dir.Write("download.tmp", "old");
    Http.Get(Server.Url("/file.bin"), target);
    EXPECT_EQ(ReadAll(target), body);
    // Only the target may remain in the folder, so any temporary file used during the transfer
    // must be gone.
    EXPECT_EQ(FolderEntries(Dir.Path()), QStringList{"download.tmp"});
}

TEST_F(HttpClientTest, CutOffDownloadLeavesTheTargetAlone)
{
    Server.Route("/cut", [](const TSeenRequest&) {
        TReply reply = TReply::Text(QByteArray(500, 'c'), "application/octet-stream");
        // With SendLength off, the appended header announces 1000 bytes while only 500 are sent,
        // so the transfer ends short.
        reply.SendLength = false;
        reply.Headers.append({QByteArray("Content-Length"), QByteArray("1000")});
        return reply;
    });
    const QString target = Dir.Write("program.exe", "old program");
    try {
        Http.Get(Server.Url("/cut"), target);
        ADD_FAILURE() << "no error";
    } catch (const EHttpProtocolError&) {
        ADD_FAILURE() << "status error";
    } catch (const EHttpError& e) {
        // A short body must surface as libcurl's partial-file code, not as an HTTP status error.
        EXPECT_EQ(e.CurlCode(), CURLE_PARTIAL_FILE);
    }
    // The old file survives untouched and no partial or temporary copy is left next to it.
    EXPECT_EQ(ReadAll(target), "old program");
    EXPECT_EQ(FolderEntries(Dir.Path()), QStringList{"program.exe"});
}

TEST_F(HttpClientTest, ErrorStatusNeverReachesTheFile)
{
    Server.Route("/gone", [](const TSeenRequest&) { return TReply::Error(404, "Not Found", "<html>weg</html>"); });
    Server.Route("/broken", [](const TSeenRequest&) { return TReply::Error(500, "Internal Server Error", "kaputt"); });
    const QString existing = Dir.Write("existing.exe", "old program");
    // File only builds a path; new.exe does not exist, so a failed download must not create it.
    const QString missing = Dir.File("new.exe");
    const struct {
        const char* Path;
        QString Target;
        int Code;
        const char* Text;
    } cases[] = {
        {"/gone", existing, 404, "HTTP/1.1 404 Not Found"},
        {"/gone", missing, 404, "HTTP/1.1 404 Not Found"},
        {"/broken", existing, 500, "HTTP/1.1 500 Internal Server Error"},
        {"/nothing-here", missing, 404, "HTTP/1.1 404 Not Found"},
    };
    for (const auto& c : cases) {
        try {
            Http.Get(Server.Url(c.Path), c.Target);
            ADD_FAILURE() << c.Path << " gave no error";
        } catch (const EHttpProtocolError& e) {
            EXPECT_EQ(e.ErrorCode(), c.Code);
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.Text));
        }
        // Response() is filled even though Get threw, so callers can read the status after the
        // exception.
        EXPECT_EQ(Http.Response().ResponseCode, c.Code);
    }
    EXPECT_EQ(ReadAll(existing), "old program");
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(FolderEntries(Dir.Path()), QStringList{"existing.exe"});

    // Without a target file, the error body is kept in ErrorMessage while Message holds the status
    // line.
    try {
        Http.Get(Server.Url("/gone"));
        ADD_FAILURE() << "no error";
    } catch (const EHttpProtocolError& e) {
        EXPECT_EQ(e.ErrorCode(), 404);
        EXPECT_EQ(e.ErrorMessage(), QStringLiteral("<html>weg</html>"));
    }
}

TEST_F(HttpClientTest, RedirectsAreFollowedAndTheFinalAddressIsKnown)
{
    Server.Route("/cgi-bin/load.cgi",
                 [&](const TSeenRequest&) { return TReply::Redirect(302, Server.Url("/step").toUtf8()); });
    Server.Route("/step", [](const TSeenRequest&) { return TReply::Redirect(307, "/files/svk-setup.exe"); });
    Server.Route("/files/svk-setup.exe", [](const TSeenRequest&) { return TReply::Text("MZ program"); });

    Http.HandleRedirects = true;
    const QString target = Dir.File("svk1.tmp");
    Http.Get(Server.Url("/cgi-bin/load.cgi?svk.exe"), target);
    EXPECT_EQ(ReadAll(target), "MZ program");
    // After following redirects, URL is the final address, not the one requested.
    EXPECT_EQ(Http.Response().URL, Server.Url("/files/svk-setup.exe"));
    EXPECT_EQ(Http.Response().ResponseCode, 200);

    Http.HandleRedirects = false;
    // With redirects off, a 307 is not an error: its body comes back as text and URL stays at the
    // requested address.
    EXPECT_EQ(Http.Get(Server.Url("/step")), QStringLiteral("moved"));
    EXPECT_EQ(Http.Response().ResponseCode, 307);
    EXPECT_EQ(Http.Response().URL, Server.Url("/step"));
}

TEST_F(HttpClientTest, EndlessRedirectsEndWithAnError)
{
    Server.Route("/loop", [](const TSeenRequest&) { return TReply::Redirect(302, "/loop"); });
    Http.HandleRedirects = true;
    // With at most three redirects, the first request plus three followed ones make four requests
    // before libcurl gives up.
    Http.RedirectMaximum = 3;
    try {
        Http.Get(Server.Url("/loop"));
        ADD_FAILURE() << "no error";
    } catch (const EHttpError& e) {
        EXPECT_EQ(e.CurlCode(), CURLE_TOO_MANY_REDIRECTS);
    }
    EXPECT_EQ(Server.Requests().size(), 4);
}

TEST_F(HttpClientTest, HeadGivesTheAnnouncedLength)
{
    Server.Route("/tv",
                 [](const TSeenRequest&) { return TReply::Text(QByteArray(12345, 'p'), "application/x-msdownload"); });
    Server.Route("/unknown", [](const TSeenRequest&) {
        TReply reply = TReply::Text("abc");
        reply.SendLength = false;
        return reply;
    });
    int events = 0;
    Http.OnWorkBegin = [&](qint64) { ++events; };
    // HEAD reads the length from the header without taking a body, so no work-begin event fires.
    Http.Head(Server.Url("/tv"));
    EXPECT_EQ(Http.Response().ContentLength, 12345);
    EXPECT_EQ(Http.Response().ContentType, QStringLiteral("application/x-msdownload"));
    Http.Head(Server.Url("/unknown"));
    // Without an announced length, ContentLength is -1.
    EXPECT_EQ(Http.Response().ContentLength, -1);
    EXPECT_EQ(events, 0);
    // Requests()[0] is the first HEAD, to /tv.
    EXPECT_EQ(Server.Requests()[0].Method, "HEAD");
    EXPECT_THROW(Http.Head(Server.Url("/missing")), EHttpProtocolError);
}

TEST_F(HttpClientTest, PostSendsTheTextAsUtf8)
{
    Server.Route("/auftrag.php", [](const TSeenRequest&) { return TReply::Text("danke"); });
    const QString request = QStringLiteral("ver=1.0\r\nagb=Ich akzeptiere\r\n\r\naddr.ort=Köln\r\n");
    // Turning redirects on must not change a POST that gets a direct answer.
    Http.HandleRedirects = true;
    EXPECT_EQ(Http.Post(Server.Url("/auftrag.php?typ=fernwartung&prog=SVK"), request), QStringLiteral("danke"));
    ASSERT_EQ(Server.Requests().size(), 1);
    const TSeenRequest seen = Server.Requests()[0];
    EXPECT_EQ(seen.Method, "POST");
    EXPECT_EQ(seen.Target, "/auftrag.php?typ=fernwartung&prog=SVK");
    // CR LF, the blank line and ö are sent byte for byte as UTF-8.
    EXPECT_EQ(seen.Body, request.toUtf8());
    EXPECT_EQ(seen.Header("Content-Type"), "text/plain; charset=utf-8");
}

TEST_F(HttpClientTest, WorkEventsReportTheDownload)
{
    const QByteArray body(300000, 'z');
    Server.Route("/big", [&](const TSeenRequest&) { return TReply::Text(body, "application/octet-stream"); });
    Server.Route("/nolength", [&](const TSeenRequest&) {
        TReply reply = TReply::Text(body);
        reply.SendLength = false;
        return reply;
    });
    QList<qint64> begins, works;
    Http.OnWorkBegin = [&](qint64 max) { begins.append(max); };
    Http.OnWork = [&](qint64 count) { works.append(count); };

    Http.Get(Server.Url("/big"), Dir.File("big.bin"));
    // OnWorkBegin fires once, with the announced length as its maximum.
    EXPECT_EQ(begins, QList<qint64>{body.size()});
    ASSERT_FALSE(works.isEmpty());
    EXPECT_EQ(works.last(), body.size());
    // OnWork reports a running total, so the counts never fall and the last one equals the body
    // size.
    EXPECT_TRUE(std::is_sorted(works.begin(), works.end()));

    begins.clear();
    works.clear();
    EXPECT_EQ(Http.Get(Server.Url("/nolength")).size(), body.size());
    // Without an announced length, the maximum reported to OnWorkBegin is 0.
    EXPECT_EQ(begins, QList<qint64>{0});
    EXPECT_EQ(works.last(), body.size());

    begins.clear();
    works.clear();
    EXPECT_THROW(Http.Get(Server.Url("/missing")), EHttpProtocolError);
    // An error status raises before any work event, so progress is only reported for successful
    // answers.
    EXPECT_TRUE(begins.isEmpty());
    EXPECT_TRUE(works.isEmpty());
}

TEST_F(HttpClientTest, AnExceptionInAWorkEventEndsTheTransfer)
{
    Server.Route("/big", [](const TSeenRequest&) { return TReply::Text(QByteArray(300000, 'z')); });
    // The exception leaves Get with its own type rather than being wrapped in an HTTP error.
    Http.OnWork = [](qint64) { throw EAssertionFailed(QStringLiteral("abgebrochen")); };
    const QString target = Dir.Write("keep.bin", "old");
    EXPECT_THROW(Http.Get(Server.Url("/big"), target), EAssertionFailed);
    // The transfer stops without touching the existing target or leaving a temporary file.
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(FolderEntries(Dir.Path()), QStringList{"keep.bin"});
}

TEST_F(HttpClientTest, FailuresWithoutAnswer)
{
    quint16 closedPort = 0;
    {
        // A server is started and destroyed only to obtain a port on which nothing listens
        // afterwards.
        TLocalHttpServer gone;
        closedPort = gone.Port();
    }
    Server.Route("/slow", [](const TSeenRequest&) {
        TReply reply = TReply::Text("late");
        reply.StallMs = 8000;
        return reply;
    });
    // A one-second read time-out against an eight-second stall forces the time-out case.
    Http.ReadTimeout = 1000;
    const struct {
        QString Url;
        int Code;
        const char* Start;
    } cases[] = {
        {QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort), CURLE_COULDNT_CONNECT,
         "Keine Verbindung zum Server 127.0.0.1:"},
        {Server.Url("/slow"), CURLE_OPERATION_TIMEDOUT, "Zeitüberschreitung bei der Verbindung mit 127.0.0.1:"},
        {QStringLiteral("ftp://127.0.0.1/x"), CURLE_UNSUPPORTED_PROTOCOL, "Das Protokoll der Adresse ftp://"},
    };
    for (const auto& c : cases) {
        try {
            Http.Get(c.Url);
            ADD_FAILURE() << qPrintable(c.Url);
        } catch (const EHttpProtocolError&) {
            ADD_FAILURE() << "status error for " << qPrintable(c.Url);
        } catch (const EHttpError& e) {
            EXPECT_EQ(e.CurlCode(), c.Code) << qPrintable(e.Message());
            // Only the start of each message is compared, because the port and the rest of the
            // text vary.
            EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(c.Start))) << qPrintable(e.Message());
        }
    }
}

// ---- Bounded text answers ---------------------------------------------------------------

// A body of Pieces pieces of Size bytes each after the reply's own body; Sent counts them.
TReply Streaming(int pieces, int size, int intervalMs, std::shared_ptr<std::atomic<int>> sent)
{
    // The text body is empty, so the streamed pieces make up the whole body.
    TReply reply = TReply::Text({});
    reply.SendLength = false;
    reply.StreamIntervalMs = intervalMs;
    // For indexes 0 to pieces-1 it gives size bytes of 'x' and counts one in sent; from pieces on
    // it gives an empty array. The shared_ptr keeps the counter alive in every copy of the lambda.
    reply.Stream = [pieces, size, sent](int index) {
        if (index >= pieces)
            return QByteArray();
        ++*sent;
        return QByteArray(size, 'x');
    };
    return reply;
}

TEST_F(HttpClientTest, TextAnswersAreBounded)
{
    // Exactly the bound arrives; one byte more is refused, announced or not.
    Http.MaxTextSize = 1000;
    Server.Route("/fits", [](const TSeenRequest&) { return TReply::Text(QByteArray(1000, 'a')); });
    Server.Route("/over", [](const TSeenRequest&) { return TReply::Text(QByteArray(1001, 'a')); });
    Server.Route("/over-unannounced", [](const TSeenRequest&) {
        TReply reply = TReply::Text(QByteArray(1001, 'a'));
        reply.SendLength = false;
        return reply;
    });
    EXPECT_EQ(Http.Get(Server.Url("/fits")).size(), 1000);
    // POST answers are held to the same bound as GET answers.
    EXPECT_EQ(Http.Post(Server.Url("/fits"), QStringLiteral("x")).size(), 1000);
    for (const char* path : {"/over", "/over-unannounced"}) {
        // The message names the URL and the bound, 1000, whether or not the length was announced.
        const QString message = MessageOf<EHttpAnswerTooLarge>([&] { Http.Get(Server.Url(path)); });
        EXPECT_EQ(message,
                  QStringLiteral("Die Antwort von %1 ist zu groß (mehr als 1000 Bytes).").arg(Server.Url(path)));
        EXPECT_THROW(Http.Post(Server.Url(path), QStringLiteral("x")), EHttpAnswerTooLarge);
    }

    // A download into a file is not bounded.
    const QString target = Dir.File("big.bin");
    // The same 1001-byte answer that was refused as text is written in full to a file.
    Http.Get(Server.Url("/over"), target);
    EXPECT_EQ(ReadAll(target).size(), 1001);
}

TEST_F(HttpClientTest, HugeOrEndlessTextAnswersStopEarly)
{
    // 64 MB that never announce their length, and an announced 1 GB: the default bound
    // ends both after a few megabytes.
    auto sent = std::make_shared<std::atomic<int>>(0);
    // 1024 pieces of 64 KiB make 64 MiB, far above the default bound.
    Server.Route("/endless", [sent](const TSeenRequest&) { return Streaming(1024, 64 * 1024, 0, sent); });
    auto announcedSent = std::make_shared<std::atomic<int>>(0);
    Server.Route("/announced", [announcedSent](const TSeenRequest&) {
        TReply reply = Streaming(1024, 64 * 1024, 0, announcedSent);
        reply.Headers.append({QByteArray("Content-Length"), QByteArray("1073741824")});
        return reply;
    });
    qint64 seen = 0;
    Http.OnWork = [&](qint64 count) { seen = count; };
    EXPECT_THROW(Http.Get(Server.Url("/endless")), EHttpAnswerTooLarge);
    // OnWork never reports more than the bound, so reading stops at the bound rather than after
    // the whole stream.
    EXPECT_LE(seen, Http.MaxTextSize);
    EXPECT_GE(Http.MaxTextSize, 1024 * 1024);
    EXPECT_LE(Http.MaxTextSize, 16 * 1024 * 1024);

    seen = 0;
    const QString message = MessageOf<EHttpAnswerTooLarge>([&] { Http.Get(Server.Url("/announced")); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Die Antwort von %1 ist zu groß").arg(Server.Url("/announced"))))
        << qPrintable(message);
    // The announced 1073741824 bytes exceed the bound on the header alone.
    EXPECT_EQ(seen, 0);  // refused before any of the body was taken

    // A HEAD only learns the length, however large.
    Http.Head(Server.Url("/announced"));
    EXPECT_EQ(Http.Response().ContentLength, 1073741824);
}

TEST_F(HttpClientTest, TextRequestsHaveAnOverallTimeLimit)
{
    // A byte every 100 ms never trips the read time-out, but takes 30 s in all.
    auto sent = std::make_shared<std::atomic<int>>(0);
    // 300 one-byte pieces at 100 ms intervals take about 30 s in all.
    Server.Route("/trickle", [sent](const TSeenRequest&) { return Streaming(300, 1, 100, sent); });
    Http.TextTimeout = 1500;
    QElapsedTimer timer;
    timer.start();
    try {
        Http.Get(Server.Url("/trickle"));
        ADD_FAILURE() << "no time-out";
    } catch (const EHttpError& e) {
        // The 1500 ms limit appears as "1,5 Sekunden", with a German decimal comma.
        EXPECT_EQ(e.Message(), QStringLiteral("Die Antwort von %1 ist nicht innerhalb von 1,5 Sekunden "
                                              "vollständig angekommen.")
                                   .arg(Server.Url("/trickle")));
        EXPECT_EQ(e.CurlCode(), CURLE_OPERATION_TIMEDOUT);
    }
    // 20 s is a loose ceiling that still proves the transfer did not run the full 30 s.
    EXPECT_LT(timer.elapsed(), 20000);

    // Downloads into files take as long as they need.
    auto fileSent = std::make_shared<std::atomic<int>>(0);
    // Ten bytes at 200 ms take about 2 s, four times the 500 ms text limit, yet the file download
    // completes.
    Server.Route("/slow-file", [fileSent](const TSeenRequest&) { return Streaming(10, 1, 200, fileSent); });
    Http.TextTimeout = 500;
    const QString target = Dir.File("slow.bin");
    Http.Get(Server.Url("/slow-file"), target);
    EXPECT_EQ(ReadAll(target), QByteArray(10, 'x'));
}

// ---- TLS ------------------------------------------------------------------------------

class HttpsTest : public ::testing::Test {
protected:
    // Certs is declared before Server, so it is initialised first; Server's initialiser needs its
    // certificate and key.
    const TTestCertificates& Certs = TTestCertificates::Get();
    TLocalHttpServer Server{Certs.ServerCert, Certs.ServerKey};
    THttpClient Http;

    void SetUp() override
    {
        Server.Route("/updates.txt", [](const TSeenRequest&) { return TReply::Text("SVK:1.2|1.0\r\n"); });
        Http.TlsEnabled = true;
        // The client trusts only the test authority, so the server's test certificate verifies.
        Http.CAFile = Certs.CAFile;
    }
};

TEST_F(HttpsTest, VerifiedServerAnswers)
{
    // Url with true gives the https address of the same server.
    EXPECT_EQ(Http.Get(Server.Url("/updates.txt", true)), QStringLiteral("SVK:1.2|1.0\r\n"));
    ASSERT_EQ(Server.Requests().size(), 1);
    EXPECT_TRUE(Server.Requests()[0].Tls);

    // The process-wide authorities serve clients that name none of their own.
    THttpClient other;
    other.TlsEnabled = true;
    // other names no CAFile, so it relies on the process-wide default. The default is reset to
    // empty afterwards so later tests do not inherit it.
    SetDefaultHttpCAFile(Certs.CAFile);
    EXPECT_EQ(other.Get(Server.Url("/updates.txt", true)), QStringLiteral("SVK:1.2|1.0\r\n"));
    SetDefaultHttpCAFile({});
}

TEST_F(HttpsTest, UntrustedOrMisnamedServersAreRefused)
{
    TLocalHttpServer misnamed(Certs.WrongNameCert, Certs.WrongNameKey);
    misnamed.Route("/updates.txt", [](const TSeenRequest&) { return TReply::Text("forged"); });
    const struct {
        const char* What;
        QString Url;
        QString CAFile;
    } cases[] = {
        {"unknown authority", Server.Url("/updates.txt", true), Certs.OtherCAFile},
        {"wrong host name", misnamed.Url("/updates.txt", true), Certs.CAFile},
        {"system authorities only", Server.Url("/updates.txt", true), QString()},
    };
    for (const auto& c : cases) {
        Http.CAFile = c.CAFile;
        try {
            Http.Get(c.Url);
            ADD_FAILURE() << c.What << " was accepted";
        } catch (const EHttpError& e) {
            // Without a system bundle at all libcurl names the missing file instead.
            EXPECT_TRUE(e.CurlCode() == CURLE_PEER_FAILED_VERIFICATION || e.CurlCode() == CURLE_SSL_CACERT_BADFILE)
                << c.What << ": " << qPrintable(e.Message());
            // Each refusal is explained in terms of the server's certificate and names the
            // server's address.
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Das Zertifikat des Servers 127.0.0.1:")))
                << qPrintable(e.Message());
        }
    }
    // Verification fails during the handshake, so no HTTP request reaches either server.
    EXPECT_TRUE(Server.Requests().isEmpty());
    EXPECT_TRUE(misnamed.Requests().isEmpty());
}

TEST_F(HttpsTest, WithoutTlsLayerHttpsIsRefused)
{
    Http.TlsEnabled = false;
    try {
        Http.Get(Server.Url("/updates.txt", true));
        ADD_FAILURE() << "no error";
    } catch (const EHttpError& e) {
        // With TLS off, an https address is treated as an unsupported protocol before anything is
        // sent.
        EXPECT_EQ(e.CurlCode(), CURLE_UNSUPPORTED_PROTOCOL);
    }
    EXPECT_TRUE(Server.Requests().isEmpty());
}

TEST_F(HttpsTest, RedirectFromHttpsToHttpIsRefused)
{
    Server.Route("/tv",
                 [&](const TSeenRequest&) { return TReply::Redirect(302, Server.Url("/updates.txt").toUtf8()); });
    Server.Route("/secure",
                 [&](const TSeenRequest&) { return TReply::Redirect(302, Server.Url("/updates.txt", true).toUtf8()); });
    Http.HandleRedirects = true;
    try {
        Http.Get(Server.Url("/tv", true));
        ADD_FAILURE() << "no error";
    } catch (const EHttpError& e) {
        // The message names both the secure origin and the plain target.
        EXPECT_EQ(e.Message(), QStringLiteral("Die Weiterleitung von %1 nach %2 ist nicht erlaubt.")
                                   .arg(Server.Url("/tv", true), Server.Url("/updates.txt")));
    }
    // Only the first request arrived, over TLS; the redirect to plain http was never followed.
    ASSERT_EQ(Server.Requests().size(), 1);
    EXPECT_TRUE(Server.Requests()[0].Tls);

    EXPECT_EQ(Http.Get(Server.Url("/secure", true)), QStringLiteral("SVK:1.2|1.0\r\n"));
    // A redirect from http to https is followed.
    EXPECT_EQ(Http.Get(Server.Url("/secure")), QStringLiteral("SVK:1.2|1.0\r\n"));  // upgrading is fine
}

// ---- Proxy ----------------------------------------------------------------------------

class HttpProxyTest : public HttpsTest {
protected:
    // The proxy accepts only this user and password. The password contains a colon, which Basic
    // authentication must carry without splitting it.
    TLocalHttpProxy Proxy{"anna", "s3cr3t:x"};
    // This is the exact header value expected from Basic authentication of user and password
    // joined by a colon.
    const QByteArray Credentials = "Basic " + QByteArray("anna:s3cr3t:x").toBase64();

    // Points the client at the local proxy with the given credentials; basic selects Basic
    // authentication up front.
    void UseProxy(const QString& user, const QString& password, bool basic)
    {
        Http.ProxyParams.ProxyServer = QStringLiteral("127.0.0.1");
        Http.ProxyParams.ProxyPort = Proxy.Port();
        Http.ProxyParams.ProxyUsername = user;
        Http.ProxyParams.ProxyPassword = password;
        Http.ProxyParams.BasicAuthentication = basic;
    }
};

TEST_F(HttpProxyTest, BasicAuthenticationReachesTheProxy)
{
    UseProxy(QStringLiteral("anna"), QStringLiteral("s3cr3t:x"), true);
    for (const bool https : {false, true}) {
        EXPECT_EQ(Http.Get(Server.Url("/updates.txt", https)), QStringLiteral("SVK:1.2|1.0\r\n"));
        const TSeenRequest seen = Proxy.Requests().last();
        // Plain http goes through the proxy as a GET with the absolute URL as target. https opens
        // a CONNECT tunnel to host and port instead.
        EXPECT_EQ(seen.Method, https ? "CONNECT" : "GET");
        EXPECT_EQ(seen.Target, https ? Server.Host().toUtf8() : Server.Url("/updates.txt").toUtf8());
        EXPECT_EQ(seen.Header("Proxy-Authorization"), Credentials);
        EXPECT_EQ(Server.Requests().last().Tls, https);
        // The proxy credentials never reach the target server.
        EXPECT_TRUE(Server.Requests().last().Header("Proxy-Authorization").isEmpty());
    }
    // Each Get costs exactly one proxy request, because Basic credentials are sent up front.
    EXPECT_EQ(Proxy.Requests().size(), 2);
}

TEST_F(HttpProxyTest, CredentialsWithoutBasicByDefaultAnswerTheChallenge)
{
    UseProxy(QStringLiteral("anna"), QStringLiteral("s3cr3t:x"), false);
    EXPECT_EQ(Http.Get(Server.Url("/updates.txt")), QStringLiteral("SVK:1.2|1.0\r\n"));
    const QList<TSeenRequest> seen = Proxy.Requests();
    ASSERT_EQ(seen.size(), 2);
    // Without Basic up front, the first request carries no credentials. The proxy's challenge is
    // then answered with Basic.
    EXPECT_TRUE(seen[0].Header("Proxy-Authorization").isEmpty());
    EXPECT_EQ(seen[1].Header("Proxy-Authorization"), Credentials);
}

TEST_F(HttpProxyTest, RefusedCredentialsAreAnError)
{
    UseProxy(QStringLiteral("anna"), QStringLiteral("wrong"), true);
    for (const bool https : {false, true}) {
        try {
            Http.Get(Server.Url("/updates.txt", https));
            ADD_FAILURE() << "no error";
        } catch (const EHttpProtocolError& e) {
            // A refused proxy login surfaces as status 407 for both plain and tunnelled requests.
            EXPECT_EQ(e.ErrorCode(), 407) << qPrintable(e.Message());
        }
    }
    EXPECT_TRUE(Server.Requests().isEmpty());
}

TEST_F(HttpProxyTest, ControlCharactersInProxyCredentialsAreRefusedBeforeSending)
{
    // A CR LF would end the header line; a proxy asking for Digest gets the name unescaped.
    const struct {
        QString User, Password;
        const char* Field;
    } cases[] = {
        {QStringLiteral("anna\r\nX-Injected: 1"), QStringLiteral("s3cr3t:x"), "Der Benutzername"},
        {QStringLiteral("anna\n"), QStringLiteral("s3cr3t:x"), "Der Benutzername"},
        {QStringLiteral("an\tna"), QStringLiteral("s3cr3t:x"), "Der Benutzername"},
        {QStringLiteral("anna"), QStringLiteral("s3cr3t\r\n"), "Das Passwort"},
        {QStringLiteral("anna"),
         QStringLiteral("s3\x7f"
                        "cr3t"),
         "Das Passwort"},
        {QStringLiteral("anna"), QString::fromUtf8("s3cr3t\xc2\x85"), "Das Passwort"},
    };
    // Both authentication modes must refuse the same values.
    for (const bool basic : {false, true}) {
        for (const auto& c : cases) {
            UseProxy(c.User, c.Password, basic);
            const QString message = MessageOf<EHttpError>([&] { Http.Get(Server.Url("/updates.txt")); });
            EXPECT_EQ(message, QStringLiteral("%1 für den Proxy-Server enthält Steuerzeichen (etwa einen "
                                              "Zeilenumbruch). Bitte korrigieren Sie die Proxy-Einstellungen.")
                                   .arg(QString::fromLatin1(c.Field)));
        }
    }
    // The check runs before any connection, so neither the proxy nor the server sees a request.
    EXPECT_TRUE(Proxy.Requests().isEmpty());
    EXPECT_TRUE(Server.Requests().isEmpty());
}

TEST_F(HttpProxyTest, ProxyWithoutPortIsRefusedBeforeSending)
{
    UseProxy({}, {}, false);
    // A proxy host with port 0 is refused before any connection is made.
    Http.ProxyParams.ProxyPort = 0;
    EXPECT_THROW(Http.Get(Server.Url("/updates.txt")), EHttpPortRequired);
    EXPECT_TRUE(Proxy.Requests().isEmpty());
    EXPECT_TRUE(Server.Requests().isEmpty());
}

// The environment is changed before any server thread starts and restored after all
// have ended.
TEST(HttpProxyEnvironment, TheEnvironmentsProxyIsNotUsed)
{
    const TTestCertificates& certs = TTestCertificates::Get();
    // Nothing listens on port 9.
    const TProxyEnvironment env(
        {{"http_proxy", "http://127.0.0.1:9"}, {"https_proxy", "http://127.0.0.1:9"}, {"no_proxy", "127.0.0.1"}});
    {
        // The server and proxy live in this block so that they end before env restores the
        // environment.
        TLocalHttpServer server{certs.ServerCert, certs.ServerKey};
        TLocalHttpProxy proxy{"anna", "s3cr3t:x"};
        server.Route("/updates.txt", [](const TSeenRequest&) { return TReply::Text("SVK:1.2|1.0\r\n"); });
        THttpClient http;
        http.TlsEnabled = true;
        http.CAFile = certs.CAFile;
        EXPECT_EQ(http.Get(server.Url("/updates.txt")), QStringLiteral("SVK:1.2|1.0\r\n"));
        EXPECT_EQ(http.Get(server.Url("/updates.txt", true)), QStringLiteral("SVK:1.2|1.0\r\n"));

        // no_proxy does not bypass a proxy that was set.
        http.ProxyParams.ProxyServer = QStringLiteral("127.0.0.1");
        http.ProxyParams.ProxyPort = proxy.Port();
        http.ProxyParams.ProxyUsername = QStringLiteral("anna");
        http.ProxyParams.ProxyPassword = QStringLiteral("s3cr3t:x");
        http.ProxyParams.BasicAuthentication = true;
        EXPECT_EQ(http.Get(server.Url("/updates.txt")), QStringLiteral("SVK:1.2|1.0\r\n"));
        // Exactly one request reached the proxy, the one made after it was set.
        EXPECT_EQ(proxy.Requests().size(), 1);
    }
}
}  // namespace

// A download onto a full disk names the cause and the file, as the other writers do.
TEST_F(HttpClientTest, AFullDiskIsNamedAsTheCause)
{
    // A 128 KiB disk mounted inside the test folder cannot hold the 512 KiB body.
    TSmallDisk disk(Dir.File("disk"), 128 * 1024);
    ASSERT_TRUE(disk.Mounted());
    Server.Route("/big", [](const TSeenRequest&) {
        return TReply::Text(QByteArray(512 * 1024, 'b'), "application/octet-stream");
    });
    const QString target = Dir.Write("disk/setup.exe", "old program");
    try {
        Http.Get(Server.Url("/big"), target);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        // The message names the target file and appends the system's disk-full text.
        EXPECT_EQ(e.Message(), QStringLiteral("Datei \"%1\" kann nicht geschrieben werden. ").arg(target) +
                                   SysErrorMessage(OsErr::DiskFull));
    }
    EXPECT_EQ(ReadAll(target), "old program");
    // The old file survives and no partial file is left on the small disk.
    EXPECT_EQ(FolderEntries(Dir.File("disk")), QStringList{"setup.exe"});
}
