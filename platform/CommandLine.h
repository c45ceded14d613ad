#pragma once
// The program's command line as the run-time library offers it: parameter 0 is the
// program's full file name, parameters 1 to ParamCount() are the arguments in order
// (the shell has already split them at blanks and removed grouping quotes).

#include <QStringList>

// The number of arguments after the program.
int ParamCount();
// Parameter Index; empty when Index is out of range.
QString ParamStr(int index);
// All parameters, the program first.
QStringList CommandLineParams();

// Replaces the command line, the program first (tests); an empty list restores the
// program's own.
void SetCommandLineParams(const QStringList& params);
