#include "platform/Rtti.h"

#include <QHash>

namespace {
QHash<QString, TObjectFactory>& Classes()
{
    static QHash<QString, TObjectFactory> classes;
    return classes;
}

// Class names compare without regard to case; they are plain ASCII identifiers.
QString Key(const QString& className)
{
    return className.toUpper();
}
}  // namespace

void RegisterRttiClass(const QString& className, TObjectFactory create)
{
    Classes().insert(Key(className), std::move(create));
}

const TObjectFactory* FindRttiConstructor(const QString& className)
{
    const auto it = Classes().constFind(Key(className));
    if (it == Classes().constEnd() || !*it)
        return nullptr;
    return &*it;
}
