/*
 * Puts this object in place of the message-box service for as long as it lives, and answers boxes
 * from its queue.
 */
#include "tests/common/ActingMessageBoxes.h"

#include <gtest/gtest.h>

TActingMessageBoxes::TActingMessageBoxes() : FPrevious(&MessageBoxService())
{
    SetMessageBoxService(this);
}

TActingMessageBoxes::~TActingMessageBoxes()
{
    SetMessageBoxService(FPrevious);
}

int TActingMessageBoxes::Show(const TMessageRequest& request)
{
    Shown.append(request);
    if (Answers.isEmpty()) {
        ADD_FAILURE() << "unexpected box: " << request.Text.toStdString();
        return mrCancel;
    }
    // The answer leaves the queue before it runs, so a box that the answer opens itself gets the
    // next answer.
    return Answers.takeFirst()();
}
