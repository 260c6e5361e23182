/*
 * Registers the module's two window classes under the command numbers 21 and 33, each with its
 * caption, passing the class's meta-object rather than an instance of the window.
 */
#include "remit/uRemitCommands.h"

#include "frame/uCaseCore.h"
#include "remit/UQVRate_EmpPerson_Capture.h"
#include "remit/uQVRate_Employee_Capture.h"

void RegisterRemitCommands(TCasePackage& Package)
{
    Package.RegisterCommand(21, &TFrmQVRate_Employee_Capture::staticMetaObject, QStringLiteral("收费财监控"), true, QString());
    Package.RegisterCommand(33, &TFrmQVRate_EmpPerson_Caption::staticMetaObject, QStringLiteral("收费员缴款"), true, QString());
}
