#pragma once
// The comma text of the platform's string list, both ways: items separated by ",";
// an item holding a blank, a control character, a "," or a double quote is enclosed in
// double quotes with inner quotes doubled. On reading, blanks and control characters
// outside double quotes separate items as commas do.

#include <QString>
#include <QStringList>

// Items as comma text; a list of one empty item gives "\"\"", an empty list "".
QString StringsToCommaText(const QStringList& Items);
// The items of a comma text.
QStringList CommaTextToStrings(const QString& Text);
