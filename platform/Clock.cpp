#include "platform/Clock.h"

#include <QElapsedTimer>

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

qint64 TickCountMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

void SetNowFunction(std::function<QDateTime()> now)
{
    NowFunction() = std::move(now);
}
