#include "tests/common/ActingMessageBoxes.h"

#include <gtest/gtest.h>

ActingMessageBoxes::ActingMessageBoxes() : FPrevious(&MessageBoxService())
{
    SetMessageBoxService(this);
}

ActingMessageBoxes::~ActingMessageBoxes()
{
    SetMessageBoxService(FPrevious);
}

int ActingMessageBoxes::Show(const TMessageRequest& request)
{
    Shown.append(request);
    if (Answers.isEmpty()) {
        ADD_FAILURE() << "unexpected box: " << request.Text.toStdString();
        return mrCancel;
    }
    return Answers.takeFirst()();
}
