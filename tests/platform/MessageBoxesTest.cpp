/*
 * Tests the message-box layer: a scripted service that records each box shown and gives back
 * queued answers, the German caption for each dialog kind, and the modal result each button maps
 * to.
 */
#include "platform/MessageBoxes.h"
#include "tests/common/ScriptedMessageBoxes.h"

#include <gtest/gtest.h>

TEST(MessageBoxes, ScriptedServiceRecordsAndAnswers)
{
    TScriptedMessageBoxes boxes;
    // Answer returns the service itself, so answers chain; the first box shown gets mrRetry.
    boxes.Answer(mrRetry).Answer(mrOk);
    EXPECT_EQ(MessageDlg(QStringLiteral("Lesefehler"), TMsgDlgType::mtError, mbCancel | mbRetry), mrRetry);
    ShowMessage(QStringLiteral("Hallo"));
    ASSERT_EQ(boxes.Shown.size(), 2);
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(boxes.Shown[0].Buttons, mbCancel | mbRetry);
    EXPECT_EQ(boxes.Shown[0].Text, QStringLiteral("Lesefehler"));
    // ShowMessage is recorded as an mtCustom box rather than one of the captioned kinds.
    EXPECT_EQ(boxes.Shown[1].Kind, TMsgDlgType::mtCustom);
}

TEST(MessageBoxes, KindCaptionsAreGerman)
{
    EXPECT_EQ(MsgDlgCaption(TMsgDlgType::mtError), QStringLiteral("Fehler"));
    EXPECT_EQ(MsgDlgCaption(TMsgDlgType::mtWarning), QStringLiteral("Warnung"));
    EXPECT_EQ(MsgDlgCaption(TMsgDlgType::mtInformation), QStringLiteral("Informationen"));
    EXPECT_EQ(MsgDlgCaption(TMsgDlgType::mtConfirmation), QStringLiteral("Bestätigen"));
}

TEST(MessageBoxes, ButtonsGiveTheirResults)
{
    const struct {
        TMsgDlgBtn button;
        TModalResult result;
    } cases[] = {
        {mbYes, mrYes},     {mbNo, mrNo},         {mbOK, mrOk},   {mbCancel, mrCancel},   {mbAbort, mrAbort},
        {mbRetry, mrRetry}, {mbIgnore, mrIgnore}, {mbAll, mrAll}, {mbNoToAll, mrNoToAll}, {mbYesToAll, mrYesToAll},
        {mbHelp, mrHelp},   {mbClose, mrClose},
    };
    // Streaming c.button into the assertion names the button whose result was wrong.
    for (const auto& c : cases)
        EXPECT_EQ(MsgDlgButtonResult(c.button), c.result) << c.button;
}
