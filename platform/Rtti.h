#pragma once
// Run-time type information as far as the system needs it: the table of classes with
// their parameterless constructor ("Create"), looked up by class name.

#include "platform/Classes.h"

#include <QMetaType>
#include <QString>

#include <functional>
#include <memory>

using TObjectFactory = std::function<std::unique_ptr<TObject>()>;

// Makes a class known under its name (names ignore case); a later registration of the
// same name replaces the earlier one. An empty factory records a class without a
// parameterless constructor.
void RegisterRttiClass(const QString& className, TObjectFactory create);

template <class T>
void RegisterRttiClass(const QString& className)
{
    RegisterRttiClass(className, [] { return std::unique_ptr<TObject>(std::make_unique<T>()); });
}

// The parameterless constructor of a class; nullptr when the class is unknown or has none.
const TObjectFactory* FindRttiConstructor(const QString& className);

Q_DECLARE_METATYPE(TObject*)
