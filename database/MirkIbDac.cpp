/*
 * Thin helpers over the query: one reads a single numeric result and closes the query on every
 * path, the other classifies an exception by its Firebird error code.
 */
#include "database/MirkIbDac.h"

#include "platform/FbClient.h"
#include "platform/IBCQuery.h"

double QueryResultAsFloat(TIBCQuery& Query, const QString& Sql)
{
    Query.Close();
    Query.SetSQL(Sql);
    double result = 0;
    try {
        Query.Execute();
        result = Query.FieldByName(QStringLiteral("RESULT")).AsFloat();
    } catch (...) {
        Query.Close();
        throw;
    }
    Query.Close();
    return result;
}

bool IsUniqueKeyViolation(const std::exception& E)
{
    // Any other exception type gives false.
    const auto* error = dynamic_cast<const EIBCError*>(&E);
    return error && error->ErrorCode() == FbUniqueKeyViolation;
}
