#pragma once
// The platform's plain notification: an event handler that receives its sender.

#include <functional>

class QObject;

using TNotifyEvent = std::function<void(QObject* Sender)>;
