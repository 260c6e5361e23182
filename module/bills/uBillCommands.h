// The bill stock commands the module's entry registers at their places.
#pragma once

class TCasePackage;

// 4 票据管理 (and the later bill windows' commands as they are built).
void RegisterBillCommands(TCasePackage& Package);
