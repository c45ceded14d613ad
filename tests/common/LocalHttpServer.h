#pragma once
// A small HTTP server and an HTTP proxy on 127.0.0.1 for tests of the system's HTTP
// clients, each on a free port with its own background threads, and test certificates
// made with the openssl command line.
//
// The server speaks plain HTTP and, when it has a certificate, HTTPS on the same port: a
// connection that starts with a TLS handshake gets TLS. Every answer closes its
// connection. The proxy forwards plain requests and tunnels CONNECT, and can demand basic
// authentication.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

// A request as the server (or the proxy) received it.
struct TSeenRequest {
    QByteArray Method;
    QByteArray Target;  // as sent: a path, an absolute address (proxy) or host:port (CONNECT)
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    bool Tls = false;
    // The value of the first header of that name (ignoring case); empty when none.
    QByteArray Header(const QByteArray& name) const;
};

// What a route answers.
struct TReply {
    int Status = 200;
    QByteArray Reason = "OK";
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    bool SendLength = true;  // without it the body ends where the connection closes
    int StallMs = 0;         // waits this long before answering (time-outs)
    // After Body: Stream(0), Stream(1), ... each sent StreamIntervalMs apart, until a piece
    // is empty or the client hangs up (endless, huge or trickling bodies).
    std::function<QByteArray(int index)> Stream;
    int StreamIntervalMs = 0;

    static TReply Text(const QByteArray& body, const QByteArray& contentType = "text/plain; charset=utf-8");
    static TReply Redirect(int status, const QByteArray& location);
    static TReply Error(int status, const QByteArray& reason, const QByteArray& body = {});
};

using TRoute = std::function<TReply(const TSeenRequest&)>;

class TLocalHttpServer {
public:
    // Plain HTTP only; with certificate and key (PEM files) also HTTPS.
    explicit TLocalHttpServer(const QString& certFile = {}, const QString& keyFile = {});
    ~TLocalHttpServer();
    TLocalHttpServer(const TLocalHttpServer&) = delete;
    TLocalHttpServer& operator=(const TLocalHttpServer&) = delete;

    quint16 Port() const;
    // "127.0.0.1:<port>".
    QString Host() const;
    // "http://127.0.0.1:<port>" + Path, or https.
    QString Url(const QString& path, bool https = false) const;
    // Answers requests whose path (the target before any "?") is Path; other paths get 404.
    void Route(const QByteArray& path, TRoute route);
    // The requests received so far, in order.
    QList<TSeenRequest> Requests() const;

    struct TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
};

class TLocalHttpProxy {
public:
    // With a user name every request must carry "Proxy-Authorization: Basic ..." for
    // User:Password, else the answer is 407.
    explicit TLocalHttpProxy(const QByteArray& user = {}, const QByteArray& password = {});
    ~TLocalHttpProxy();
    TLocalHttpProxy(const TLocalHttpProxy&) = delete;
    TLocalHttpProxy& operator=(const TLocalHttpProxy&) = delete;

    quint16 Port() const;
    // The request heads the proxy received (requests and CONNECTs), in order.
    QList<TSeenRequest> Requests() const;

    struct TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
};

// Certificates for TLS tests, made once per test program in a temporary folder: a test
// authority, a server certificate for 127.0.0.1 signed by it, a certificate for another
// name signed by it, and a second authority that signed nothing the servers use.
struct TTestCertificates {
    QString CAFile;
    QString ServerCert, ServerKey;
    QString WrongNameCert, WrongNameKey;
    QString OtherCAFile;

    static const TTestCertificates& Get();
};
