// The cashier remittance commands the module's entry registers at their
// places.
#pragma once

class TCasePackage;

// 33 收费员缴款 (and the charge finance monitor once it is built).
void RegisterRemitCommands(TCasePackage& Package);
