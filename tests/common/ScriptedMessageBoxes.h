#pragma once
// A message-box service for tests: records every box and answers with the results
// queued by the test. A box without a queued answer fails the test and is answered
// with the first button, so a forgotten answer never blocks.

#include "platform/MessageBoxes.h"

#include <QList>

class TScriptedMessageBoxes final : public TMessageBoxService {
public:
    TScriptedMessageBoxes();            // installs itself
    ~TScriptedMessageBoxes() override;  // restores the previous service

    // Queues the answer for the next box.
    TScriptedMessageBoxes& Answer(int result);
    int Show(const TMessageRequest& request) override;

    QList<TMessageRequest> Shown;
    // When set, unanswered boxes are answered with it instead of failing the test.
    int DefaultAnswer = mrNone;

private:
    QList<int> FAnswers;
    TMessageBoxService* FPrevious;
};
