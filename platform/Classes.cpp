/*
 * Gives every object its class name from run-time type information, and gives persistent objects a
 * two-step Assign. The target hands the work to the source's AssignTo, and the base version on
 * either side ends in EConvertError.
 */
#include "platform/Classes.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

QString TObject::ClassName() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    // When demangling fails, plain is null and status is nonzero, so the raw mangled name is used;
    // freeing null does nothing.
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && plain ? plain : mangled);
    std::free(plain);
    return name;
}

void TPersistent::Assign(const TPersistent* source)
{
    if (!source)
        AssignError(nullptr);
    source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* dest) const
{
    dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* source) const
{
    const QString sourceName = source ? source->ClassName() : QStringLiteral("nil");
    throw EConvertError(QStringLiteral("%1 kann nicht zu %2 zugewiesen werden").arg(sourceName, ClassName()));
}

void RaiseListIndexError(qsizetype index)
{
    throw EListError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(index));
}

void RaiseIntOverflow()
{
    throw EIntOverflow(QStringLiteral("Integer-Überlauf"));
}
