// Procedures and tables the engine tests run against.
#pragma once

#include "connection/QvDbConnection.h"

namespace enginetest {

// Registers Test_Echo, Test_InsertThenFail, Test_FAA1_Update,
// Test_FAH1_Update, Test_NextNumber, Test_MarkAll and Test_Rows.
void registerTestProcedures();

// Creates the tables the test procedures use: test_log(id, name, note),
// test_counter(kind, last_no) with kind 1 at 0.
void createTestTables(qvdb::Connection& connection);

} // namespace enginetest
