/*
 * Each routine reads CommandLineParams afresh and walks the parameters from index 1. A parameter
 * loses one leading mark before it is compared. Value parameters are split at the name followed by
 * "=". Values have one matching pair of quotes stripped.
 */
#include "foundation/MirkCmdLine.h"

#include "foundation/MirkStrings.h"
#include "platform/CommandLine.h"

namespace {
QString WithoutMark(const QString& param)
{
    if (param.startsWith(u'-') || param.startsWith(u'/'))
        return param.mid(1);
    return param;
}

// The value of Param when it is a value parameter of Name.
bool ValueOf(const QString& param, const QString& name, QString& value)
{
    const QString text = WithoutMark(param);
    // "/Lang=de" with the name "lang" yields "de". "Lang=" still counts as a value parameter, with
    // an empty value.
    const QString head = name + u'=';
    if (!StartsWithText(text, head))
        return false;
    value = text.mid(head.size());
    return true;
}

QString Unquoted(const QString& value)
{
    // Both ends must carry the same quote character, so "a' stays unchanged. A lone quote
    // character is shorter than two and is also returned unchanged.
    if (value.size() >= 2)
        for (const QChar quote : {u'"', u'\''})
            if (value.startsWith(quote) && value.endsWith(quote))
                return value.mid(1, value.size() - 2);
    return value;
}
}  // namespace

bool HasCmdSwitch(const QString& Name)
{
    const QStringList params = CommandLineParams();
    for (qsizetype i = 1; i < params.size(); ++i)
        if (SameText(WithoutMark(params[i]), Name))
            return true;
    return false;
}

bool HasCmdValue(const QString& Name)
{
    QString value;
    const QStringList params = CommandLineParams();
    for (qsizetype i = 1; i < params.size(); ++i)
        if (ValueOf(params[i], Name, value))
            return true;
    return false;
}

QString GetCmdSwitchValue(const QString& Name, const QString& Default)
{
    QString value;
    const QStringList params = CommandLineParams();
    // The first matching parameter wins; later ones with the same name are ignored.
    for (qsizetype i = 1; i < params.size(); ++i)
        if (ValueOf(params[i], Name, value))
            return Unquoted(value);
    return Default;
}
