/*
 * Keeps an optional replacement clock in a function-local static; Now uses it when one is set, and
 * the system clock otherwise.
 */
#include "platform/Clock.h"

namespace {
std::function<QDateTime()>& NowFunction()
{
    static std::function<QDateTime()> f;
    return f;
}
}  // namespace

QDateTime Now()
{
    const auto& f = NowFunction();
    return f ? f() : QDateTime::currentDateTime();
}

void SetNowFunction(std::function<QDateTime()> now)
{
    NowFunction() = std::move(now);
}
