#pragma once
// Command-line switches of the whole system: a parameter may start with one mark "-" or
// "/" that is dropped before comparing (only the first character is looked at, so "--x"
// keeps one "-"). A switch is a parameter equal to its name; a value parameter is the
// name, "=" and the value. Names compare ignoring case. Parameter 0, the program, is
// never examined. The routines read the program's command line (CommandLineParams).

#include <QString>

// True when any parameter is the switch Name.
bool HasCmdSwitch(const QString& Name);
// True when any parameter is a value parameter of Name.
bool HasCmdValue(const QString& Name);
// The value of the first value parameter of Name: everything after its first "=", without
// one enclosing pair of double or single quotes; Default when there is none.
QString GetCmdSwitchValue(const QString& Name, const QString& Default);
