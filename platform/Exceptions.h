#pragma once
// The run-time library's exception kinds: every error of the system is an exception
// carrying a complete (German) message; some carry the operating system's error number.

#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message);
    ~Exception() override;

    const QString& Message() const { return FMessage; }
    void SetMessage(const QString& message);
    const char* what() const noexcept override { return FUtf8.constData(); }

    // Re-raises a copy of the most derived kind; catch sites that extend a message
    // and re-raise keep the original class.
    [[noreturn]] virtual void Raise() const;

private:
    QString FMessage;
    QByteArray FUtf8;
};

#define MIRK_EXCEPTION_CLASS(Name, Base)                                                                               \
    class Name : public Base {                                                                                         \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
        [[noreturn]] void Raise() const override { throw *this; }                                                      \
    };

// An operating-system failure; ErrorCode is the Windows error number (see OsError.h).
class EOSError : public Exception {
public:
    EOSError(QString message, int errorCode) : Exception(std::move(message)), FErrorCode(errorCode) {}
    int ErrorCode() const { return FErrorCode; }
    [[noreturn]] void Raise() const override { throw *this; }

private:
    int FErrorCode;
};

// The run-time library's in/out error of its text-file routines ("E/A-Fehler %d").
class EInOutError : public Exception {
public:
    EInOutError(QString message, int errorCode) : Exception(std::move(message)), FErrorCode(errorCode) {}
    int ErrorCode() const { return FErrorCode; }
    [[noreturn]] void Raise() const override { throw *this; }

private:
    int FErrorCode;
};

MIRK_EXCEPTION_CLASS(EConvertError, Exception)
MIRK_EXCEPTION_CLASS(EArgumentException, Exception)
// An integer outside the range of its target ("Fehler bei Bereichsprüfung").
MIRK_EXCEPTION_CLASS(ERangeError, Exception)
MIRK_EXCEPTION_CLASS(EStreamError, Exception)
// File streams that cannot open or create their file; the message names the file
// and ends with the operating system's text.
MIRK_EXCEPTION_CLASS(EFOpenError, EStreamError)
MIRK_EXCEPTION_CLASS(EFCreateError, EStreamError)
MIRK_EXCEPTION_CLASS(EEncodingError, Exception)
MIRK_EXCEPTION_CLASS(EAssertionFailed, Exception)

// The silent abort: ends an operation without any message to the user.
MIRK_EXCEPTION_CLASS(EAbort, Exception)
[[noreturn]] void Abort();

// Raises ERangeError with the run-time library's text "Fehler bei Bereichsprüfung".
[[noreturn]] void RaiseRangeError();

// Raises EAssertionFailed with Text when Condition is false (the framework's guarded preconditions).
void MirkAssert(bool condition, const QString& text);
