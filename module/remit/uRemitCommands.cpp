#include "remit/uRemitCommands.h"

#include "frame/uCaseCore.h"
#include "remit/UQVRate_EmpPerson_Capture.h"

void RegisterRemitCommands(TCasePackage& Package)
{
    Package.RegisterCommand(33, &TFrmQVRate_EmpPerson_Caption::staticMetaObject, QStringLiteral("收费员缴款"), true, QString());
}
