#pragma once
// A message-box service for tests whose answers may act before they answer (make a file
// readable, remove a folder, ...): records every box and runs the queued answers in
// order. A box without a queued answer fails the test and is answered with Cancel.

#include "platform/MessageBoxes.h"

#include <QList>

#include <functional>

class TActingMessageBoxes final : public TMessageBoxService {
public:
    TActingMessageBoxes();            // installs itself
    ~TActingMessageBoxes() override;  // restores the previous service

    int Show(const TMessageRequest& request) override;

    QList<std::function<int()>> Answers;
    QList<TMessageRequest> Shown;

private:
    TMessageBoxService* FPrevious;
};
