/*
 * Registers the receivables window in the package as command 36, with its caption.
 */
#include "receivable/uReceivableCommands.h"

#include "frame/uCaseCore.h"
#include "receivable/QVRate_VCI.h"

void RegisterReceivableCommands(TCasePackage& Package)
{
    Package.RegisterCommand(36, &TfrmQVRate_VCI::staticMetaObject, QStringLiteral("应收款管理"), true, QString());
}
