#pragma once
// Two data-access routines: a single value read by a query, and the test for a
// violated unique key.

#include <QString>

#include <exception>

class TIBCQuery;

// Closes Query, runs Sql and returns the field "RESULT" of the first row as a
// floating-point number (dates as the platform's date-time number); the query is
// closed afterwards, also when an error propagates.
double QueryResultAsFloat(TIBCQuery& Query, const QString& Sql);

// True when E is a Firebird client error with the code of a violated primary or
// unique key (335544665).
bool IsUniqueKeyViolation(const std::exception& E);
