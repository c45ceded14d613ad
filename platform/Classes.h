#pragma once
// The run-time library's object basics: the root object, the persistent base class with
// its Assign, and the list index and integer overflow errors.

#include "platform/Exceptions.h"

#include <QString>

class TObject {
public:
    virtual ~TObject() = default;
    // The class name of the most derived type ("TIntegerList").
    QString ClassName() const;
};

class TPersistent : public TObject {
public:
    // Copies Source into this object. The base asks Source to assign itself to this
    // object; a class that knows neither side raises EConvertError
    // "%s kann nicht zu %s zugewiesen werden" (Source's class or "nil", this class).
    virtual void Assign(const TPersistent* source);

protected:
    virtual void AssignTo(TPersistent* dest) const;
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

// A list index outside the list: "Listenindex überschreitet das Maximum (%d)".
MIRK_EXCEPTION_CLASS(EListError, Exception)
[[noreturn]] void RaiseListIndexError(qsizetype index);

// An integer computation beyond its type's range: "Integer-Überlauf".
MIRK_EXCEPTION_CLASS(EIntOverflow, Exception)
[[noreturn]] void RaiseIntOverflow();
