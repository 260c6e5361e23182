// The bill stock commands the module's entry registers at their places.
#pragma once

class TCasePackage;

// 4 票据管理, 23 票据使用记录, 37 票据入库管理.
void RegisterBillCommands(TCasePackage& Package);
