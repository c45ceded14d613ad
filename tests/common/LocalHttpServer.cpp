/*
 * Runs a loopback HTTP test server and a forwarding test proxy, and makes a set of test
 * certificates once with the openssl program. Each of the two shares one TListener that accepts
 * connections on a kernel-chosen port and calls its TImpl::Serve on a thread per connection. A
 * server connection is wrapped in TConn (plain or TLS, chosen by peeking at the first byte),
 * parsed by ReadHead and ReadBody, recorded in Seen, matched to a route under the shared mutex,
 * and answered through ReplyBytes and optional streamed pieces. The proxy reads only the head,
 * checks credentials, then tunnels or rewrites the request and copies bytes both ways with Relay.
 * Handler threads hold a raw TImpl pointer, so each TImpl stops its listener before its other
 * members go.
 */
#include "tests/common/LocalHttpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {
// Read and write time-out of accepted sockets and the idle limit of Relay; setsockopt takes whole
// seconds here, so 10000 gives 10 s.
constexpr int SocketTimeoutMs = 10000;
// ReadHead gives up once more than this many bytes are buffered without the blank line that ends a
// head.
constexpr qsizetype HeadLimit = 64 * 1024;

// Accepts connections on 127.0.0.1 and runs Handler for each on a thread of its own.
// Stop (also by the destructor) ends the accepting, cuts every open connection and
// waits for the threads.
class TListener {
public:
    // Binds port 0 (addr is zeroed) so the kernel picks a free port, which getsockname reads back;
    // the accept thread starts last, after FPort and FListenFd are set.
    explicit TListener(std::function<void(int)> handler) : FHandler(std::move(handler))
    {
        std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the test program
        FListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (FListenFd < 0 || ::bind(FListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(FListenFd, 64) != 0 || ::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("test server: cannot listen on 127.0.0.1");
        FPort = ntohs(addr.sin_port);
        FAcceptThread = std::thread([this] { AcceptLoop(); });
    }
    // Stop returns at once when already stopped, so calling it before destruction joins nothing
    // twice.
    ~TListener() { Stop(); }

    quint16 Port() const { return FPort; }

    // Waits up to Ms; false when the listener is stopping.
    bool Sleep(int ms)
    {
        std::unique_lock lock(FMutex);
        // wait_for with a predicate returns the predicate's value: true when FStop was set before
        // the time ran out, so the negation reports an uninterrupted sleep.
        return !FStopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FStop; });
    }

    // Open sockets that Stop must cut (connections to upstream servers of the proxy).
    void Track(int fd)
    {
        // Taken under the same mutex as Stop's sweep, so a socket tracked before the sweep is shut
        // down by it.
        std::lock_guard lock(FMutex);
        FOpen.push_back(fd);
    }
    void Untrack(int fd)
    {
        std::lock_guard lock(FMutex);
        // Handlers untrack before closing, so Stop never shuts down a descriptor number the system
        // has already handed out again.
        std::erase(FOpen, fd);
    }

    // The order matters: set the flag so AcceptLoop drops late connections, wake sleepers, shut
    // the listening socket to make accept4 fail, join the accept thread so no new handlers appear,
    // then cut open sockets so blocked reads, writes and polls return.
    void Stop()
    {
        {
            std::lock_guard lock(FMutex);
            // A second caller returns here and leaves the joining to the first.
            if (FStop)
                return;
            FStop = true;
        }
        FStopCv.notify_all();
        ::shutdown(FListenFd, SHUT_RDWR);
        FAcceptThread.join();
        ::close(FListenFd);
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(FMutex);
            for (int fd : FOpen)
                ::shutdown(fd, SHUT_RDWR);
            // Swapped under the lock; the accept thread is already joined, so no handler is added
            // afterwards.
            threads.swap(FThreads);
        }
        // Joined without the lock, because each finishing handler calls Untrack, which locks
        // FMutex.
        for (std::thread& t : threads)
            t.join();
    }

private:
    void AcceptLoop()
    {
        for (;;) {
            // Blocks until a client connects or the shutdown in Stop makes the call fail.
            const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
            // The lock makes the FStop check and the registration of fd and its thread one step
            // with respect to Stop.
            std::lock_guard lock(FMutex);
            if (FStop) {
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            // A failed accept while running is retried.
            if (fd < 0)
                continue;
            const timeval tv{SocketTimeoutMs / 1000, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            // Registered before its thread starts, so Stop can cut it even during the handler's
            // first read.
            FOpen.push_back(fd);
            // The thread owns fd: after the handler returns it untracks, then closes it.
            FThreads.emplace_back([this, fd] {
                FHandler(fd);
                Untrack(fd);
                ::close(fd);
            });
        }
    }

    std::function<void(int)> FHandler;
    int FListenFd = -1;
    quint16 FPort = 0;
    std::thread FAcceptThread;
    std::mutex FMutex;
    std::condition_variable FStopCv;
    bool FStop = false;
    // One thread per accepted connection, kept until Stop joins them.
    std::vector<std::thread> FThreads;
    // Sockets Stop shuts down: accepted connections plus upstream sockets passed to Track.
    std::vector<int> FOpen;
};

// One accepted connection, plain or TLS.
struct TConn {
    int Fd = -1;
    // Non-null means TLS; Read and Write choose the call on it.
    SSL* Ssl = nullptr;

    // Frees only the TLS state; the socket is closed by the listener's thread after Serve returns.
    ~TConn()
    {
        if (Ssl) {
            SSL_shutdown(Ssl);
            SSL_free(Ssl);
        }
    }
    qsizetype Read(char* buffer, qsizetype size)
    {
        // Positive byte count, 0 on an orderly close, negative on error or time-out; callers treat
        // anything not positive as the end.
        return Ssl ? SSL_read(Ssl, buffer, int(size)) : ::recv(Fd, buffer, size_t(size), 0);
    }
    bool Write(const QByteArray& data)
    {
        // Loops because send and SSL_write may take fewer bytes than asked; 100 bytes may go as 60
        // then 40.
        qsizetype done = 0;
        while (done < data.size()) {
            const qsizetype n = Ssl ? SSL_write(Ssl, data.constData() + done, int(data.size() - done))
                                    : ::send(Fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
};

// Reads a request head; Rest receives the bytes after it. False on a closed or bad connection.
bool ReadHead(TConn& conn, TSeenRequest& request, QByteArray& rest)
{
    QByteArray buffer;
    qsizetype end = -1;
    char chunk[4096];
    // Searches the whole buffer each round, so a blank line split across two reads is still found.
    while ((end = buffer.indexOf("\r\n\r\n")) < 0) {
        const qsizetype n = conn.Read(chunk, sizeof chunk);
        // The limit is checked before appending, so the buffer can exceed HeadLimit by up to one
        // chunk.
        if (n <= 0 || buffer.size() > HeadLimit)
            return false;
        buffer.append(chunk, n);
    }
    // Bytes read past the head, usually the start of the body, go to the caller so nothing is
    // lost.
    rest = buffer.mid(end + 4);
    // Splits on LF only; each line keeps its CR, which trimmed removes below.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // Needs method, target and version: "GET /a HTTP/1.1" gives three parts; the version is not
    // stored.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() < 3)
        return false;
    request.Method = first[0];
    request.Target = first[1];
    // Lines without a colon, or starting with one, are dropped; repeated names are all kept in
    // order.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.Headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    return true;
}

bool ReadBody(TConn& conn, TSeenRequest& request, QByteArray& rest)
{
    // A missing or unparsable length gives 0 and an empty body; a body sent without Content-Length
    // is not read.
    const qsizetype length = request.Header("Content-Length").toLongLong();
    // The interim answer goes only when a body is expected and the client asked to wait; such a
    // client would otherwise stall until its own time-out.
    if (length > 0 && request.Header("Expect").toLower() == "100-continue" &&
        !conn.Write("HTTP/1.1 100 Continue\r\n\r\n"))
        return false;
    char chunk[16384];
    while (rest.size() < length) {
        const qsizetype n = conn.Read(chunk, sizeof chunk);
        if (n <= 0)
            return false;
        rest.append(chunk, n);
    }
    // Bytes past the length are dropped; every reply closes the connection anyway.
    request.Body = rest.left(length);
    return true;
}

QByteArray ReplyBytes(const TReply& reply, bool head)
{
    // With head true the headers still announce the length of the body that is left out.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.Status) + ' ' + reply.Reason + "\r\n";
    for (const auto& [name, value] : reply.Headers)
        out += name + ": " + value + "\r\n";
    if (reply.SendLength)
        out += "Content-Length: " + QByteArray::number(reply.Body.size()) + "\r\n";
    // Always closes, so without SendLength the client finds the body's end at the close.
    out += "Connection: close\r\n\r\n";
    if (!head)
        out += reply.Body;
    return out;
}

int ConnectLocal(const QByteArray& hostPort)
{
    const qsizetype colon = hostPort.lastIndexOf(':');
    QByteArray host = hostPort.left(colon);
    if (host == "localhost")
        host = "127.0.0.1";
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(hostPort.mid(colon + 1).toUInt()));
    // colon -1 (no port) or 0 (no host) gives -1.
    if (colon <= 0 || ::inet_pton(AF_INET, host.constData(), &addr.sin_addr) != 1)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A failed socket call returns -1 as is; a failed connect closes the socket first.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Copies bytes both ways until one side closes or nothing moves for a while.
void Relay(int a, int b)
{
    char chunk[16384];
    for (;;) {
        // Rebuilt each round because poll writes its results into revents.
        pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        // A quiet spell of SocketTimeoutMs or a poll error ends the relay.
        if (::poll(fds, 2, SocketTimeoutMs) <= 0)
            return;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR also go to recv, which then returns 0 or an error and ends the
            // relay.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // A close on either side ends both directions.
            const ssize_t n = ::recv(fds[i].fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return;
            const int to = i == 0 ? b : a;
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::send(to, chunk + done, size_t(n - done), MSG_NOSIGNAL);
                if (w <= 0)
                    return;
                done += w;
            }
        }
    }
}
}  // namespace

QByteArray TSeenRequest::Header(const QByteArray& name) const
{
    for (const auto& [key, value] : Headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

TReply TReply::Text(const QByteArray& body, const QByteArray& contentType)
{
    TReply reply;
    reply.Body = body;
    reply.Headers.append({QByteArray("Content-Type"), contentType});
    return reply;
}

TReply TReply::Redirect(int status, const QByteArray& location)
{
    TReply reply;
    reply.Status = status;
    reply.Reason = "Moved";
    reply.Headers.append({QByteArray("Location"), location});
    reply.Body = "moved";
    return reply;
}

TReply TReply::Error(int status, const QByteArray& reason, const QByteArray& body)
{
    TReply reply;
    reply.Status = status;
    reply.Reason = reason;
    reply.Body = body;
    return reply;
}

// ---- Server ---------------------------------------------------------------------------

struct TLocalHttpServer::TImpl {
    // Null for a plain-only server; a TLS handshake is then read as if it were HTTP.
    SSL_CTX* Ctx = nullptr;
    mutable std::mutex Mutex;
    // Pairs in registration order; the loop in Serve keeps the last match, so a later route for a
    // path wins.
    QList<QPair<QByteArray, TRoute>> Routes;
    // Every parsed request in arrival order, including those answered with 404.
    QList<TSeenRequest> Seen;
    std::unique_ptr<TListener> Listener;  // last, so its threads end before the rest goes

    ~TImpl()
    {
        if (Listener)
            Listener->Stop();  // connection threads use Listener until they are joined
        // After Stop no thread uses Ctx; SSL_CTX_free does nothing for null.
        SSL_CTX_free(Ctx);
    }

    void Serve(int fd)
    {
        TConn conn;
        conn.Fd = fd;
        unsigned char first = 0;
        // MSG_PEEK leaves the byte for SSL_accept or ReadHead; a client that closes without
        // sending anything ends here.
        if (::recv(fd, &first, 1, MSG_PEEK) != 1)
            return;
        if (first == 0x16 && Ctx) {  // a TLS handshake record
            conn.Ssl = SSL_new(Ctx);
            SSL_set_fd(conn.Ssl, fd);
            if (SSL_accept(conn.Ssl) != 1) {
                // Empties this thread's OpenSSL error queue so the failed handshake does not show
                // up in a later OpenSSL call.
                ERR_clear_error();
                // Set to null after freeing so ~TConn does not shut down or free it again.
                SSL_free(conn.Ssl);
                conn.Ssl = nullptr;  // the client refused us or spoke nonsense
                return;
            }
        }
        TSeenRequest request;
        QByteArray rest;
        // A request whose head or body can't be read is neither recorded nor answered.
        if (!ReadHead(conn, request, rest) || !ReadBody(conn, request, rest))
            return;
        request.Tls = conn.Ssl != nullptr;
        TRoute route;
        {
            std::lock_guard lock(Mutex);
            // Recorded before the route runs, so a route that calls Requests sees its own request.
            Seen.append(request);
            // Matching ignores the query: "/a?x=1" looks up "/a".
            const qsizetype query = request.Target.indexOf('?');
            const QByteArray path = query < 0 ? request.Target : request.Target.left(query);
            for (const auto& [p, r] : Routes)
                if (p == path)
                    route = r;
        }
        // The route runs outside the lock, so a slow route does not hold up other connections and
        // one calling Route or Requests does not deadlock.
        const TReply reply = route ? route(request) : TReply::Error(404, "Not Found", "no such page");
        // A stall cut short by Stop drops the connection without an answer.
        if (reply.StallMs > 0 && !Listener->Sleep(reply.StallMs))
            return;
        if (!conn.Write(ReplyBytes(reply, request.Method == "HEAD")) || !reply.Stream || request.Method == "HEAD")
            return;
        // Pieces are numbered from 0; the interval comes before each piece, the first included.
        for (int i = 0;; ++i) {
            if (reply.StreamIntervalMs > 0 && !Listener->Sleep(reply.StreamIntervalMs))
                return;
            const QByteArray piece = reply.Stream(i);
            // An empty piece ends the stream and the connection closes, which ends a body sent
            // without length.
            if (piece.isEmpty() || !conn.Write(piece))
                return;
        }
    }
};

// The TLS context is complete before the listener exists, so no connection sees it half made; the
// key is read as PEM.
TLocalHttpServer::TLocalHttpServer(const QString& certFile, const QString& keyFile) : FImpl(new TImpl)
{
    if (!certFile.isEmpty()) {
        FImpl->Ctx = SSL_CTX_new(TLS_server_method());
        if (!FImpl->Ctx ||
            SSL_CTX_use_certificate_chain_file(FImpl->Ctx, QFile::encodeName(certFile).constData()) != 1 ||
            SSL_CTX_use_PrivateKey_file(FImpl->Ctx, QFile::encodeName(keyFile).constData(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("test server: cannot load the certificate");
    }
    // Handler threads call Serve through this raw pointer, which is why TImpl stops the listener
    // before its members are destroyed.
    TImpl* impl = FImpl.get();
    FImpl->Listener = std::make_unique<TListener>([impl](int fd) { impl->Serve(fd); });
}

// Destroying FImpl runs TImpl's destructor, which stops and joins every thread first.
TLocalHttpServer::~TLocalHttpServer() = default;

quint16 TLocalHttpServer::Port() const
{
    return FImpl->Listener->Port();
}

QString TLocalHttpServer::Host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(Port());
}

QString TLocalHttpServer::Url(const QString& path, bool https) const
{
    // Path is appended as given, so it should start with "/".
    return (https ? QStringLiteral("https://") : QStringLiteral("http://")) + Host() + path;
}

// Routes can be added while the server runs; each request sees the routes present when it is
// matched.
void TLocalHttpServer::Route(const QByteArray& path, TRoute route)
{
    std::lock_guard lock(FImpl->Mutex);
    FImpl->Routes.append({path, std::move(route)});
}

QList<TSeenRequest> TLocalHttpServer::Requests() const
{
    std::lock_guard lock(FImpl->Mutex);
    // Returns a copy taken under the lock while connections may still be appending.
    return FImpl->Seen;
}

// ---- Proxy ----------------------------------------------------------------------------

struct TLocalHttpProxy::TImpl {
    QByteArray Expected;  // the expected Proxy-Authorization value; empty: none needed
    mutable std::mutex Mutex;
    // Heads are recorded before the credential check, so refused requests are listed too.
    QList<TSeenRequest> Seen;
    std::unique_ptr<TListener> Listener;

    // Stop first: connection threads still use the listener until Stop has joined them
    // (reset alone clears the pointer before the listener's destructor waits for them).
    ~TImpl()
    {
        if (Listener)
            Listener->Stop();
    }

    void Serve(int fd)
    {
        TConn conn;
        conn.Fd = fd;
        TSeenRequest request;
        QByteArray rest;
        // Only the head is read; body bytes already buffered stay in rest and are forwarded below.
        if (!ReadHead(conn, request, rest))
            return;
        {
            std::lock_guard lock(Mutex);
            Seen.append(request);
        }
        // Compared byte for byte with "Basic " plus the Base64 of user:password.
        if (!Expected.isEmpty() && request.Header("Proxy-Authorization") != Expected) {
            TReply reply = TReply::Error(407, "Proxy Authentication Required");
            reply.Headers.append({QByteArray("Proxy-Authenticate"), QByteArray("Basic realm=\"test proxy\"")});
            conn.Write(ReplyBytes(reply, false));
            return;
        }
        const bool tunnel = request.Method == "CONNECT";
        QByteArray hostPort = request.Target;
        QByteArray path;
        if (!tunnel) {
            if (!hostPort.startsWith("http://"))
                return;
            hostPort = hostPort.mid(7);
            const qsizetype slash = hostPort.indexOf('/');
            // No slash after the host gives the path "/".
            path = slash < 0 ? QByteArray("/") : hostPort.mid(slash);
            hostPort = slash < 0 ? hostPort : hostPort.left(slash);
        }
        // A host other than an IPv4 literal or localhost also gets 502.
        const int upstream = ConnectLocal(hostPort);
        if (upstream < 0) {
            conn.Write(ReplyBytes(TReply::Error(502, "Bad Gateway"), false));
            return;
        }
        // Tracked so Stop's shutdown wakes Relay's poll on this side.
        Listener->Track(upstream);
        QByteArray head;
        if (tunnel) {
            conn.Write("HTTP/1.1 200 Connection established\r\n\r\n");
        } else {
            // Origin form, the client's headers minus the proxy-only ones and its own Connection
            // header, then a Connection: close so the upstream closes when done and Relay ends.
            head = request.Method + ' ' + path + " HTTP/1.1\r\n";
            for (const auto& [name, value] : request.Headers) {
                const QByteArray lower = name.toLower();
                if (lower != "proxy-authorization" && lower != "proxy-connection" && lower != "connection")
                    head += name + ": " + value + "\r\n";
            }
            head += "Connection: close\r\n\r\n";
        }
        // Bytes read past the head (the start of a body, or early tunnel data) follow it so
        // nothing the client sent is lost.
        head += rest;
        // A tunnel with nothing buffered sends nothing; otherwise Relay starts only if one send
        // took the whole head.
        if (head.isEmpty() || ::send(upstream, head.constData(), size_t(head.size()), MSG_NOSIGNAL) == head.size())
            Relay(fd, upstream);
        // Untracked before close, as for accepted sockets.
        Listener->Untrack(upstream);
        ::close(upstream);
    }
};

TLocalHttpProxy::TLocalHttpProxy(const QByteArray& user, const QByteArray& password) : FImpl(new TImpl)
{
    // Without a user, Expected stays empty and every request passes; a password alone is ignored.
    if (!user.isEmpty())
        FImpl->Expected = "Basic " + (user + ':' + password).toBase64();
    TImpl* impl = FImpl.get();
    FImpl->Listener = std::make_unique<TListener>([impl](int fd) { impl->Serve(fd); });
}

TLocalHttpProxy::~TLocalHttpProxy() = default;

quint16 TLocalHttpProxy::Port() const
{
    return FImpl->Listener->Port();
}

QList<TSeenRequest> TLocalHttpProxy::Requests() const
{
    std::lock_guard lock(FImpl->Mutex);
    return FImpl->Seen;
}

// ---- Certificates ---------------------------------------------------------------------

namespace {
// Runs openssl from PATH inside Folder; not finishing within 30 s, a crash or a nonzero exit
// throws with its error output.
void RunOpenSsl(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("openssl failed: " + process.readAllStandardError().toStdString());
}

// A new authority Name in Folder: Name.crt and Name.key.
void MakeAuthority(const QString& folder, const QString& name)
{
    // Self-signed P-256 key without a passphrase, valid three days, marked as an authority that
    // may sign certificates.
    RunOpenSsl(folder,
               {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                name + ".key", "-out", name + ".crt", "-days", "3", "-subj", "/CN=" + name, "-addext",
                "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

// A server certificate Name.crt/Name.key for the subject alternative names San, signed by CA.
void MakeServerCertificate(const QString& folder, const QString& name, const QString& ca, const QByteArray& san,
                           int serial)
{
    // A new key and signing request first; the names and usages reach the certificate only through
    // the extension file passed to x509 below.
    RunOpenSsl(folder, {"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                        name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name});
    QFile ext(folder + QLatin1Char('/') + name + QStringLiteral(".ext"));
    if (!ext.open(QIODevice::WriteOnly) ||
        ext.write("subjectAltName=" + san + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n") < 0)
        throw std::runtime_error("cannot write the certificate extensions");
    ext.close();
    // Serials are given explicitly, so the two certificates from the same authority differ (2 and
    // 3).
    RunOpenSsl(folder, {"x509", "-req", "-in", name + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key", "-set_serial",
                        QString::number(serial), "-days", "3", "-out", name + ".crt", "-extfile", name + ".ext"});
}
}  // namespace

const TTestCertificates& TTestCertificates::Get()
{
    // A local static is initialised once on the first call, even with several threads; a throw
    // leaves it unset, so the next call tries again.
    static const TTestCertificates certificates = [] {
        // Static so the folder and its files outlive the call and go only when the program ends.
        static QTemporaryDir dir;
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder for certificates");
        const QString folder = dir.path();
        MakeAuthority(folder, QStringLiteral("TestCA"));
        MakeAuthority(folder, QStringLiteral("OtherCA"));
        MakeServerCertificate(folder, QStringLiteral("Server"), QStringLiteral("TestCA"), "IP:127.0.0.1,DNS:localhost",
                              2);
        MakeServerCertificate(folder, QStringLiteral("WrongName"), QStringLiteral("TestCA"), "DNS:wrong.example", 3);
        TTestCertificates c;
        c.CAFile = folder + QStringLiteral("/TestCA.crt");
        c.OtherCAFile = folder + QStringLiteral("/OtherCA.crt");
        c.ServerCert = folder + QStringLiteral("/Server.crt");
        c.ServerKey = folder + QStringLiteral("/Server.key");
        c.WrongNameCert = folder + QStringLiteral("/WrongName.crt");
        c.WrongNameKey = folder + QStringLiteral("/WrongName.key");
        return c;
    }();
    return certificates;
}
