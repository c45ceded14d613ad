#pragma once
// The clock seam: code whose result depends on the date or time asks here, so
// tests can fix the time.

#include <QDateTime>
#include <functional>

// The local date and time (QDateTime::currentDateTime unless a test set a clock).
QDateTime Now();

// Installs a replacement for Now() (an empty function restores the real clock).
void SetNowFunction(std::function<QDateTime()> now);
