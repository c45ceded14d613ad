#pragma once
// The Firebird client library, loaded at run time with dlopen, and the error class
// of the data-access layer. Everything above this unit talks to Firebird through the
// client's own object interfaces (firebird/Interface.h).

#include "platform/Exceptions.h"
#include "platform/FbShutdown.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QString>

// An error reported by Firebird: its own text and the first error code of its status
// (335544665, for example, is a violated primary or unique key).
class EIBCError : public Exception {
public:
    EIBCError(QString message, int errorCode) : Exception(std::move(message)), FErrorCode(errorCode) {}
    int ErrorCode() const { return FErrorCode; }
    [[noreturn]] void Raise() const override { throw *this; }

private:
    int FErrorCode;
};

// Firebird's code for a violated primary or unique key.
constexpr int FbUniqueKeyViolation = 335544665;

// One loaded client library. Libraries stay loaded until the process ends: Firebird's
// engine keeps threads and handlers that must not lose their code.
class TFbClient {
public:
    // The library at Path, loaded on first use; raises Exception naming the file when
    // it cannot be loaded or is no Firebird client.
    static TFbClient& Load(const QString& path);

    Firebird::IMaster* Master() const { return FMaster; }
    Firebird::IUtil* Util() const { return FUtil; }
    Firebird::IProvider* Provider() const { return FProvider; }

    // The text and first code of a Firebird status as an EIBCError; Context, when not
    // empty, is added as a further line (what was being done).
    EIBCError Error(const Firebird::IStatus* status, const QString& context = QString()) const;
    [[noreturn]] void Raise(const Firebird::FbException& error, const QString& context = QString()) const;

private:
    TFbClient() = default;
    Firebird::IMaster* FMaster = nullptr;
    Firebird::IUtil* FUtil = nullptr;
    Firebird::IProvider* FProvider = nullptr;
};

// The status of the layer's Firebird calls: an error throws FbException, as with the
// client's ThrowStatusWrapper, and each call first waits while a signal takes the engine
// down (WaitWhileEngineGoesDown).
class TFbThrowStatus : public Firebird::ThrowStatusWrapper {
public:
    using ThrowStatusWrapper::ThrowStatusWrapper;
    // Called by the client's interfaces before each call.
    static void clearException(TFbThrowStatus* status);
};

// A status object for Firebird calls that throw FbException on an error; freed with it.
class TFbStatus {
public:
    explicit TFbStatus(TFbClient& client);
    ~TFbStatus();
    TFbStatus(const TFbStatus&) = delete;
    TFbStatus& operator=(const TFbStatus&) = delete;
    TFbThrowStatus* get() const { return FWrapper; }

private:
    TFbThrowStatus* FWrapper;
};

// Releases a Firebird interface when the scope ends, unless it was closed or handed on
// (the pointer set to nullptr).
template <typename T>
struct TFbReleaseGuard {
    T*& Ref;
    ~TFbReleaseGuard()
    {
        if (Ref) {
            WaitWhileEngineGoesDown();
            Ref->release();
        }
    }
};

// "Firebird/libfbclient.so" in the program's folder: where the build and the setup put
// the client library.
QString DefaultClientLibrary();

// Firebird's character-set ids that the layer reads and writes.
enum TFbCharSet : int {
    fbcsNone = 0,
    fbcsOctets = 1,
    fbcsAscii = 2,
    fbcsUnicodeFss = 3,
    fbcsUtf8 = 4,
    fbcsIso8859_1 = 21,
    fbcsWin1252 = 53,
};

// Text in a character set of Firebird and back; NONE and unknown sets are read as
// UTF-8 (invalid bytes become replacement characters), written as UTF-8.
QString FbDecodeText(const char* data, qsizetype size, int charSet);
QByteArray FbEncodeText(const QString& text, int charSet);
// The id of a connection character set named as in "lc_ctype" ("UTF8", "ISO8859_1",
// "WIN1252", "NONE", ...); unknown names give NONE.
int FbCharSetId(const QString& name);
