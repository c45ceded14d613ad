/*
 * Keeps each message twice, as a QString and as UTF-8 bytes, so what() can return a pointer that
 * lives as long as the exception; SetMessage renews both.
 */
#include "platform/Exceptions.h"

Exception::Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}

Exception::~Exception() = default;

void Exception::SetMessage(const QString& message)
{
    FMessage = message;
    FUtf8 = FMessage.toUtf8();
}

void Exception::Raise() const
{
    throw *this;
}

void MirkAssert(bool condition, const QString& text)
{
    if (!condition)
        throw EAssertionFailed(text);
}

void Abort()
{
    throw EAbort(QStringLiteral("Operation abgebrochen"));
}

void RaiseRangeError()
{
    throw ERangeError(QStringLiteral("Fehler bei Bereichsprüfung"));
}
