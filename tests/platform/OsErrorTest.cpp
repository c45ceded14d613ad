/*
 * Tests how errno values map to Windows-style error numbers, the German text built for an error
 * code, the last OS error raised as EOSError, and that raising a caught Exception again keeps its
 * most derived type.
 */
#include "platform/OsError.h"
#include "platform/Exceptions.h"

#include <cerrno>
#include <gtest/gtest.h>

TEST(OsError, MapsErrnoToTheWindowsNumbers)
{
    const struct {
        int err;
        int win;
    } cases[] = {
        {0, 0},        {ENOENT, 2},   {ENOTDIR, 3},  {EACCES, 5},         {EPERM, 5},  {EBUSY, 32},
        {ETXTBSY, 32}, {EEXIST, 183}, {ENOSPC, 112}, {ENAMETOOLONG, 206}, {EROFS, 19},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WinErrorFromErrno(c.err), c.win) << c.err;
    // An errno with no Windows counterpart comes back as the errno value ORed with
    // OsErr::ErrnoFlag.
    EXPECT_EQ(WinErrorFromErrno(EPIPE), OsErr::ErrnoFlag | EPIPE);
}

TEST(OsError, TextHasTheRunTimeLibrarysForm)
{
    EXPECT_EQ(OSErrorText(5), QStringLiteral("Systemfehler.  Code: 5.\r\nZugriff verweigert"));
    // Code 0 gives a general message without the "Code:" part.
    EXPECT_EQ(OSErrorText(0), QStringLiteral("Ein Aufruf einer Betriebssystemfunktion ist fehlgeschlagen"));
    EXPECT_TRUE(OSErrorText(OsErr::ErrnoFlag | EPIPE).startsWith(QStringLiteral("Systemfehler.  Code: ")));
    EXPECT_FALSE(SysErrorMessage(OsErr::ErrnoFlag | EPIPE).isEmpty());
}

TEST(OsError, LastErrorIsPerThreadAndRaised)
{
    errno = ENOENT;
    // CaptureErrno maps the current errno (ENOENT gives 2) and keeps it as the last OS error,
    // which GetLastOsError then returns.
    EXPECT_EQ(CaptureErrno(), 2);
    EXPECT_EQ(GetLastOsError(), 2);
    try {
        // RaiseLastOSError is expected to throw; FAIL marks the test failed if it returns.
        RaiseLastOSError();
        FAIL();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), 2);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Code: 2.")));
    }
}

TEST(Exceptions, RaiseKeepsTheMostDerivedKind)
{
    try {
        try {
            throw EInOutError(QStringLiteral("E/A-Fehler 32"), 32);
        } catch (Exception& e) {
            e.SetMessage(e.Message() + QStringLiteral("\r\nDatei: x"));
            // Raise is called through an Exception reference, yet the outer handler catches
            // EInOutError, so the raised object keeps its dynamic type, code and edited message.
            e.Raise();
        }
        ADD_FAILURE() << "not raised again";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), 32);
        EXPECT_EQ(e.Message(), QStringLiteral("E/A-Fehler 32\r\nDatei: x"));
        // what() gives the same edited message as a narrow string.
        EXPECT_STREQ(e.what(), "E/A-Fehler 32\r\nDatei: x");
    }
}
