#include "bills/uBillCommands.h"

#include "bills/QVFiacct_FAA1.h"
#include "frame/uCaseCore.h"

void RegisterBillCommands(TCasePackage& Package)
{
    Package.RegisterCommand(4, &TFrmQVFiacct_FAA1::staticMetaObject, QStringLiteral("票据管理"), true, QString());
}
