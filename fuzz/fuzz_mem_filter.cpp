// The memory table's filter expressions: a text either raises
// EDatabaseError or gives an expression that evaluates on every row of a
// small table with fields of each type and null cells, and filtering the
// table by it shows exactly the rows it matches.
#include "FuzzCheck.h"

#include "data/uMemFilter.h"
#include "data/uMemTable.h"

namespace {

// One sample row in field order; a null QVariant leaves that cell unset, so the row keeps a null
// there.
struct SampleRow {
    QVariant id, kind, amount, rate, issued, used, count;
};

void fillSampleTable(TMemTable& table)
{
    table.AddField(QStringLiteral("FAA01"), TFieldType::ftInteger);
    table.AddField(QStringLiteral("FAA02"), TFieldType::ftString, 20);
    table.AddField(QStringLiteral("FAA06"), TFieldType::ftCurrency);
    table.AddField(QStringLiteral("FAA07"), TFieldType::ftFloat);
    table.AddField(QStringLiteral("FAA12"), TFieldType::ftDateTime);
    table.AddField(QStringLiteral("FAA13"), TFieldType::ftBoolean);
    table.AddField(QStringLiteral("FAA14"), TFieldType::ftLargeint);
    table.Open();
    const QVariant null;
    // Every field is null in at least one row. Amounts and dates are given as text, so SetValue's
    // conversions are exercised as well.
    const SampleRow rows[] = {
        {1, QStringLiteral("01"), QStringLiteral("100.5"), 0.25, QStringLiteral("2024-01-31 08:00:00"), true, 5},
        {2, QStringLiteral("票据"), QStringLiteral("-3"), -1.5, QStringLiteral("2023-12-01"), false, null},
        {3, QString(""), null, null, null, null, Q_INT64_C(9000000000)},
        {null, null, QStringLiteral("0"), 1e300, QStringLiteral("1899-12-30"), true, -1},
    };
    for (const SampleRow& row : rows) {
        table.Append();
        // The values follow the same order as the AddField calls, so values[field] matches field
        // index 0 to 6.
        const QVariant values[] = {row.id, row.kind, row.amount, row.rate, row.issued, row.used, row.count};
        for (int field = 0; field < table.FieldCount(); ++field)
            if (!values[field].isNull())
                table.Fields(field).SetValue(values[field]);
        table.Post();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzzText(data, size);
    TMemTable table;
    fillSampleTable(table);
    // Counted before any filter is set. This is the full total the checks below compare against.
    const int rowCount = table.RecordCount();
    std::unique_ptr<TFilterExpression> expression;
    try {
        expression = TFilterExpression::Parse(text, table);
    } catch (const EDatabaseError&) {
        return 0;
    }
    FUZZ_CHECK(expression != nullptr);
    // For each case mode, the parsed expression is first evaluated row by row. The table's own
    // filter is then set from the same text, and the visible count must equal that manual count.
    for (const bool caseInsensitive : {false, true}) {
        int matching = 0;
        for (int row = 0; row < rowCount; ++row)
            matching += expression->Matches(table, static_cast<uint32_t>(row), caseInsensitive) ? 1 : 0;
        table.SetFilterCaseInsensitive(caseInsensitive);
        table.SetFilter(text);
        table.SetFiltered(true);
        FUZZ_CHECK(table.RecordCount() == matching);
        // Turning filtering off must bring every row back, so the next pass starts from the full
        // table.
        table.SetFiltered(false);
        FUZZ_CHECK(table.RecordCount() == rowCount);
    }
    return 0;
}
