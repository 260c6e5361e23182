// The module's entry: the one place that knows every layer.  It starts the
// module with the lifecycle procedures of all layers in their fixed order
// and registers the commands of every business folder in the system's order.
#pragma once

#include <QvInterfaces.h>

class TCasePackage;

// Library load: the host bridge, CommonUtil and the lifecycle procedures.
void StartFiacctModule();
// Library unload.
void StopFiacctModule();

// The command list in the system's order: 4, 21, 33, 36, 37, 38, 39, 23.
// A command whose window is not built is not registered.
void RegisterModuleCommands(TCasePackage& Package);

// CreateInstance's work: the package with the module's commands.
IQVExtention* CreateFiacctPlugin(IQvApplication* Host);
