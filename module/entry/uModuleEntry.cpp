#include "entry/uModuleEntry.h"

#include "bills/uBillCommands.h"
#include "data/CoreDataModule.h"
#include "frame/uCaseCore.h"
#include "frame/uIApplication.h"
#include "frame/uQvLocalizer.h"
#include "frame/uQvRes.h"
#include "frame/uQvUserInfo.h"
#include "print/uHostInterfaces.h"
#include "print/uPrintPackage.h"
#include "print/uQVInvoice.h"
#include "ui/uQvAccessible.h"
#include "ui/uQvAppearance.h"

void StartFiacctModule()
{
    if (QvApplication)
        return;
    StartModule();
    // Stage 0 runs them when the host library is bound, stage 1 when it is
    // unbound, stage 2 when the host's close query was accepted.
    for (TLifecycleProc proc : {
             &PrintPackageLifecycle,         // 1 the search-window wrapper and the print package
             &LocalizerLifecycle,            // 2 the control localiser
             &PrivilegesLifecycle,           // 3 QVPrivileges
             &QVInvoiceLifecycle,            // 4 the receipt interface
             &HostInterfaceHolderLifecycle,  // 5 its cached host interfaces
             &QvResLifecycle,                // 6 QvRes
             &CoreDMLifecycle,               // 7 CoreDM
             &AppearanceLifecycle,           //   and its look on the widgets
             &AccessibilityLifecycle,        //   what screen readers see of the windows
         })
        QvApplication->RegisterLifecycleProc(proc);
}

void StopFiacctModule()
{
    StopModule();
}

void RegisterModuleCommands(TCasePackage& Package)
{
    Package.SetCommandOrder({4, 21, 33, 36, 37, 38, 39, 23});
    RegisterBillCommands(Package);
    RegisterToolCommands(Package);
}

IQVExtention* CreateFiacctPlugin(IQvApplication* Host)
{
    return CreatePlugin(Host, &RegisterModuleCommands);
}
