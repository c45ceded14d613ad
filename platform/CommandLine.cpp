#include "platform/CommandLine.h"

#include <QCoreApplication>

namespace {
QStringList gOverride;
}

QStringList CommandLineParams()
{
    if (!gOverride.isEmpty())
        return gOverride;
    QStringList params = QCoreApplication::arguments();
    // argv[0] may be relative or a bare name; the full file name is what callers expect.
    const QString program = QCoreApplication::applicationFilePath();
    if (params.isEmpty())
        params.append(program);
    else
        params[0] = program;
    return params;
}

int ParamCount()
{
    return int(CommandLineParams().size()) - 1;
}

QString ParamStr(int index)
{
    return CommandLineParams().value(index);
}

void SetCommandLineParams(const QStringList& params)
{
    gOverride = params;
}
