/*
 * Checks that a memory table with one integer field opens empty.
 */
#include "uMemTable.h"
#include <gtest/gtest.h>
TEST(MemTable, Builds) { TMemTable t; t.AddField("A", TFieldType::ftInteger); t.Open(); EXPECT_TRUE(t.IsEmpty()); }
