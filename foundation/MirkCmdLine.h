#pragma once
// Command-line switches of the whole system: a parameter may start with one mark "-" or
// "/" that is dropped before comparing (only the first character is looked at, so "--x"
// keeps one "-"). A switch is a parameter equal to its name; a value parameter is the
// name, "=" and the value. Names compare ignoring case. Parameter 0, the program, is
// never examined.
//
// Each routine reads the program's own command line, or the list given (the program
// first, as CommandLineParams() returns it).

#include <QString>
#include <QStringList>

// True when any parameter is the switch Name.
bool HasCmdSwitch(const QString& Name);
bool HasCmdSwitch(const QString& Name, const QStringList& Params);
// True when any parameter is a value parameter of Name.
bool HasCmdValue(const QString& Name);
bool HasCmdValue(const QString& Name, const QStringList& Params);
// The value of the first value parameter of Name: everything after its first "=", without
// one enclosing pair of double or single quotes; Default when there is none.
QString GetCmdSwitchValue(const QString& Name, const QString& Default);
QString GetCmdSwitchValue(const QString& Name, const QString& Default, const QStringList& Params);
