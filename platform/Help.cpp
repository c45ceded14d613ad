/*
 * Keeps the help file name in a function-local static and opens it through the shell service as a
 * local file URL.
 */
#include "platform/Help.h"

#include "platform/Shell.h"

#include <QUrl>

namespace {
QString& HelpFile()
{
    static QString file;
    return file;
}
}  // namespace

QString ApplicationHelpFile()
{
    return HelpFile();
}

void SetApplicationHelpFile(const QString& fileName)
{
    HelpFile() = fileName;
}

bool HelpShowTableOfContents()
{
    if (HelpFile().isEmpty())
        return false;
    return ShellService().OpenUrl(QUrl::fromLocalFile(HelpFile()));
}
