// The cashier remittance commands the module's entry registers at their
// places.
#pragma once

class TCasePackage;

// 21 收费财监控 and 33 收费员缴款.
void RegisterRemitCommands(TCasePackage& Package);
