// What the stock-in record editor decides: its checks in their fixed order,
// the limits of its number rows and the batch that saves the record.
#pragma once

#include "limits/QvBillLimits.h"

#include <QString>

#include <optional>

// The rows a check sends the user back to.
enum class TStockInField { Kind, Name, Prefix, Start, End };

struct TStockInProblem {
    TStockInField focus;
    QString message;
};

// The row's values as texts (empty for a null field).
struct TStockInInput {
    QString kind;
    QString name;
    QString prefix;
    QString start;
    QString end;
};

class TFAH1EditRules {
public:
    static constexpr int MaxPrefixLength = qvlimits::MaxBillPrefixLength;
    // Start and end values keep every digit a bill number may have; the
    // length row at most two.
    static constexpr int MaxValueDigits = qvlimits::MaxBillNumberDigits;
    static constexpr int MaxLengthDigits = 2;

    static std::optional<TStockInProblem> Validate(const TStockInInput& input);
    // Saves the packet bound as :Xml for the record (0 or less: new) and
    // answers the record id as FAH01.
    static QString SaveBatch(int recordId);
    static QString Saved() { return QStringLiteral("保存成功."); }
};
