/*
 * Tests a named, auto-resetting event shared by name: its state on creation, how Set, Wait and
 * Reset behave, that the state is gone once no object holds the name, and that another process can
 * set it. The cross-process test starts this same executable again with a gtest filter that runs
 * only NamedEventChild.SetEvent. It passes the event name and the parent's temporary folder to the
 * child through the environment.
 */
#include "platform/NamedEvent.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>

#include <cstdlib>

static QString UniqueName()
{
    // A fresh UUID on each call keeps tests from sharing an event with each other or with earlier
    // runs.
    return QStringLiteral("Global\\NamedEventTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TEST(NamedEvent, SetWaitAndAutoReset)
{
    const QString name = UniqueName();
    TNamedEvent first(name);
    ASSERT_TRUE(first.IsValid());
    EXPECT_FALSE(first.Existed());
    EXPECT_FALSE(first.Wait(0));  // created unset

    TNamedEvent second(name);
    EXPECT_TRUE(second.Existed());
    first.Set();
    // Sets don't add up: after two Sets only one Wait succeeds, as the next two checks show.
    first.Set();  // setting twice still wakes one wait
    EXPECT_TRUE(second.Wait(0));
    // The successful wait through second cleared the event for every holder, so first sees it
    // unset.
    EXPECT_FALSE(first.Wait(0));
    EXPECT_FALSE(second.Wait(20));

    first.Set();
    // Reset clears a pending Set before anyone waits for it.
    first.Reset();
    EXPECT_FALSE(second.Wait(0));

    TNamedEvent other(UniqueName());
    first.Set();
    EXPECT_FALSE(other.Wait(0));  // another name is another event
}

TEST(NamedEvent, ANewEventForgetsAStateNobodyHolds)
{
    const QString name = UniqueName();
    {
        TNamedEvent gone(name);
        gone.Set();
    }
    // The only holder was destroyed, so the name is free again and this object creates a new,
    // unset event.
    TNamedEvent fresh(name);
    EXPECT_FALSE(fresh.Existed());
    EXPECT_FALSE(fresh.Wait(0));
}

// Run by SetInAnotherProcess in a child process of this program.
TEST(NamedEventChild, SetEvent)
{
    const QByteArray name = qgetenv("NAMED_EVENT_TEST_NAME");
    // Run directly, without the environment its parent gives it, this test does nothing.
    if (name.isEmpty())
        GTEST_SKIP() << "only as the child of NamedEvent.SetInAnotherProcess";
    // The test main gave this process a folder of its own; use the parent's.
    setenv("TMPDIR", qgetenv("NAMED_EVENT_TEST_TMPDIR").constData(), 1);
    TNamedEvent event(QString::fromUtf8(name));
    // The parent keeps the event open, so the child must find the existing event rather than
    // create one.
    ASSERT_TRUE(event.Existed());
    event.Set();
}

TEST(NamedEvent, SetInAnotherProcess)
{
    const QString name = UniqueName();
    TNamedEvent event(name);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NAMED_EVENT_TEST_NAME"), name);
    env.insert(QStringLiteral("NAMED_EVENT_TEST_TMPDIR"), qEnvironmentVariable("TMPDIR"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=NamedEventChild.SetEvent")});
    // Waits up to 30 seconds for the child; if it exits nonzero, its output goes into the failure
    // message.
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    // The child's Set is still pending after the child exits, because this process still holds the
    // event.
    EXPECT_TRUE(event.Wait(0));
}
