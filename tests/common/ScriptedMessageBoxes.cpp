#include "tests/common/ScriptedMessageBoxes.h"

#include <gtest/gtest.h>

ScriptedMessageBoxes::ScriptedMessageBoxes() : FPrevious(&MessageBoxService())
{
    SetMessageBoxService(this);
}

ScriptedMessageBoxes::~ScriptedMessageBoxes()
{
    SetMessageBoxService(FPrevious);
}

ScriptedMessageBoxes& ScriptedMessageBoxes::Answer(int result)
{
    FAnswers.append(result);
    return *this;
}

int ScriptedMessageBoxes::Show(const TMessageRequest& request)
{
    Shown.append(request);
    if (!FAnswers.isEmpty())
        return FAnswers.takeFirst();
    if (DefaultAnswer != mrNone)
        return DefaultAnswer;
    ADD_FAILURE() << "unexpected message box: " << request.Text.toStdString();
    for (int bit = 0; bit < 12; ++bit)
        if (request.Buttons & (1u << bit)) {
            static const int results[] = {mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry,
                                          mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrHelp, mrClose};
            return results[bit];
        }
    return mrOk;
}
