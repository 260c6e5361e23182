// The filter language of memory tables: comparisons of fields with quoted
// texts, numbers or other fields (=, <>, <, >, <=, >=), "is null",
// "is not null", and/or/not and parentheses, for example
//   FAA06 = '01' and (FAA10 >= 100.5 or not FAA12 is null)
// A comparison with a null value is false.
#pragma once

#include "data/uMemTypes.h"

#include <memory>

class TMemTable;

class TFilterExpression {
public:
    virtual ~TFilterExpression() = default;
    // Raises EDatabaseError for a text that does not parse or names a field
    // the table lacks.
    static std::unique_ptr<TFilterExpression> Parse(const QString& text, const TMemTable& table);
    virtual bool Matches(const TMemTable& table, uint32_t physicalRow, bool caseInsensitive) const = 0;
};
