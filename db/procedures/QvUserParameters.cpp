/*
 * Stores a UserParameter as a single upserted row in UserParameters.
 */
#include "procedures/QvUserParameters.h"

#include "connection/QvBoundQuery.h"

#include <QDateTime>

namespace qvdb {

namespace {

// The text columns hold '' for "no text": a null text (a parameter bound as
// NULL) is stored as empty instead of being refused.
QString textOrEmpty(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }

} // namespace

void saveUserParameter(Connection& connection, const UserParameter& parameter)
{
    // A blank or whitespace-only description is replaced by the parameter's name.
    const QString description = parameter.description.trimmed().isEmpty() ? parameter.name : parameter.description;
    // On a conflict over product, program, number, privilege and user, the row's name, value,
    // description, default and ModifiedAt are overwritten, so saving again replaces the stored row
    // rather than adding a second one; ModifiedAt is the local clock's time.
    runBound(connection,
             QStringLiteral("INSERT INTO UserParameters (ProductID, ProgramID, ParamNo, UserID, Privilege,"
                            " PName, PValue, PDescrip, PDefaultValue, ModifiedAt)"
                            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                            " ON CONFLICT (ProductID, ProgramID, ParamNo, Privilege, UserID) DO UPDATE SET"
                            " PName = excluded.PName, PValue = excluded.PValue, PDescrip = excluded.PDescrip,"
                            " PDefaultValue = excluded.PDefaultValue, ModifiedAt = excluded.ModifiedAt"),
             {parameter.productId, parameter.programId, parameter.paramNo, parameter.userId, parameter.privilege,
              parameter.name, textOrEmpty(parameter.value), textOrEmpty(description), textOrEmpty(parameter.defaultValue),
              QDateTime::currentDateTime()});
}

} // namespace qvdb
