/*
 * Helpers behind the numbered-section storage of TMirkObjectList. They provide the base persistent
 * class with empty load and save, the naming and erasing of numbered sections, and the class-name
 * check used before creating an item by its registered name. They also raise the cast error used
 * when a created object is not of the list's item class.
 */
#include "foundation/MirkPersistent.h"

#include "foundation/MirkStrings.h"
#include "platform/Rtti.h"

void TMirkPersistent::LoadFromIni(TCustomIniFile&, const QString&) {}

void TMirkPersistent::SaveToIni(TCustomIniFile&, const QString&) {}

namespace MirkPersistentDetail {

QString NumberedSection(const QString& Prefix, int Number)
{
    return Prefix + QString::number(Number);
}

void EraseNumberedSections(TMirkIni& Ini, const QString& Prefix)
{
    QStringList sections;
    Ini.ReadSections(sections);
    for (qsizetype i = sections.size() - 1; i >= 0; --i) {
        const QString& section = sections.at(i);
        // With the prefix "Tenant", a section "tenant3" is erased, because the prefix matches
        // ignoring case and the rest is a whole number, while "Tenants" stays.
        if (StartsWithText(section, Prefix) && IsInteger(section.mid(Prefix.size())))
            Ini.EraseSection(section);
    }
}

QString PlainClassName(const TObject& Object)
{
    const QString name = Object.ClassName();
    const qsizetype separator = name.lastIndexOf(QStringLiteral("::"));
    // Only the part after the last "::" is kept, so "Ns::TTenant" becomes "TTenant".
    return separator < 0 ? name : name.mid(separator + 2);
}

const QString& RegisteredClass(const QString& ClassName)
{
    if (!FindRttiConstructor(ClassName))
        throw Exception(QStringLiteral("Call RegisterClass(") + ClassName + QStringLiteral(") first!"));
    return ClassName;
}

void RaiseInvalidCast()
{
    throw Exception(QStringLiteral("Ungültige Typumwandlung"));
}

}  // namespace MirkPersistentDetail
