/*
 * Registers the bill management form at command 4 and the stock-in management form at command 37.
 */
#include "bills/uBillCommands.h"

#include "bills/QVFiacct_FAA1.h"
#include "bills/UQVFiacct_FAH1.h"
#include "frame/uCaseCore.h"

void RegisterBillCommands(TCasePackage& Package)
{
    Package.RegisterCommand(4, &TFrmQVFiacct_FAA1::staticMetaObject, QStringLiteral("票据管理"), true, QString());
    Package.RegisterCommand(37, &TfrmQVFiacct_FAH1::staticMetaObject, QStringLiteral("票据入库管理"), true, QString());
}
