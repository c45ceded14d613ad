#pragma once
// Reading SQL text the way Firebird does: string literals ('...', q'{...}'), quoted
// identifiers ("...") and comments (-- ... and /* ... */) are passed over as a whole,
// so a terminator or ":Name" inside them means nothing.

#include <QString>
#include <QStringList>

// Length of the literal, quoted identifier or comment that begins at Pos (0-based), or 0
// when none begins there. One that is not closed raises Exception naming its kind and
// the line where it begins.
int SqlSpecialLength(const QString& sql, int pos);

// Sql with every parameter ":Name" outside literals and comments replaced by "?";
// Names receives the names in order of appearance (a name used twice appears twice).
QString SqlReplaceParams(const QString& sql, QStringList& names);

// The text from the first character that is neither white space nor part of a comment.
QString SqlSkipLeadingComments(const QString& sql);

// Whether the statement, behind leading blanks and comments, is a query (SELECT or WITH).
bool SqlIsQuery(const QString& sql);

// 1-based line of position Pos (0-based) in Sql.
int SqlLineOf(const QString& sql, int pos);
