/*
 * Replaces the message-box service while alive and logs each request. Queued answers are used
 * first, then DefaultAnswer, and otherwise the test fails.
 */
#include "tests/common/ScriptedMessageBoxes.h"

#include <gtest/gtest.h>

TScriptedMessageBoxes::TScriptedMessageBoxes() : FPrevious(&MessageBoxService())
{
    SetMessageBoxService(this);
}

TScriptedMessageBoxes::~TScriptedMessageBoxes()
{
    SetMessageBoxService(FPrevious);
}

TScriptedMessageBoxes& TScriptedMessageBoxes::Answer(int result)
{
    FAnswers.append(result);
    return *this;
}

int TScriptedMessageBoxes::Show(const TMessageRequest& request)
{
    Shown.append(request);
    if (!FAnswers.isEmpty())
        return FAnswers.takeFirst();
    if (DefaultAnswer != mrNone)
        return DefaultAnswer;
    ADD_FAILURE() << "unexpected message box: " << request.Text.toStdString();
    // The lowest button bit that is set decides the answer; with no bit set up to mbClose the box
    // gets mrOk.
    for (unsigned bit = 1; bit <= mbClose; bit <<= 1)
        if (request.Buttons & bit)
            return MsgDlgButtonResult(TMsgDlgBtn(bit));
    return mrOk;
}
