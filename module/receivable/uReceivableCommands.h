// The accounts receivable commands the module's entry registers at their places.
#pragma once

class TCasePackage;

// 36 应收款管理.
void RegisterReceivableCommands(TCasePackage& Package);
