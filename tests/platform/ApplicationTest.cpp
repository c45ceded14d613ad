#include "platform/Application.h"

#include "tests/common/EndRequest.h"

#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A request made while a modal dialog runs before the main loop (an installer started
// from the update assistant at login): the dialog's loop ends, a dialog opened later
// returns at once, and the main loop ends as soon as it starts.
TEST(Application, ARequestBeforeTheMainLoopEndsItAtOnce)
{
    ASSERT_FALSE(ApplicationTerminated());
    QDialog assistant;
    QTimer::singleShot(0, &assistant, [] { ApplicationTerminate(); });
    assistant.exec();
    EXPECT_TRUE(ApplicationTerminated());

    QDialog later;
    bool shown = false;
    QTimer::singleShot(0, &later, [&shown] { shown = true; });
    later.exec();
    EXPECT_FALSE(shown) << "a dialog opened after the request runs no loop";

    ApplicationTerminate();  // a second request changes nothing
    EXPECT_TRUE(MainLoopEndsAtOnce());
    EXPECT_FALSE(ApplicationTerminated());
}

TEST(Application, ARequestFromTheRunningMainLoopEndsIt)
{
    QTimer::singleShot(0, [] { ApplicationTerminate(); });
    EXPECT_TRUE(MainLoopEndsAtOnce());
}

}  // namespace
