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
    for (unsigned bit = 1; bit <= mbClose; bit <<= 1)
        if (request.Buttons & bit)
            return MsgDlgButtonResult(TMsgDlgBtn(bit));
    return mrOk;
}
