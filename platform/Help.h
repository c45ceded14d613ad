#pragma once
// The application's help file and the help system that shows it. Linux has no viewer
// for compiled HTML help ("*.chm"), so showing the contents hands the file to the
// desktop through the shell service, which opens it with whatever program the user has
// registered for that kind of file.

#include <QString>

// The application's help file (empty: none).
QString ApplicationHelpFile();
void SetApplicationHelpFile(const QString& fileName);

// Shows the table of contents of the help file; false when there is no help file or the
// desktop could not open it.
bool HelpShowTableOfContents();
