/*
 * Checks the five stock-in texts in a fixed order and builds the SQL batch that saves one record
 * through the stock-in procedure.
 */
#include "bills/UQVRate_FAH1_EditRules.h"

std::optional<TStockInProblem> TFAH1EditRules::Validate(const TStockInInput& input)
{
    const struct {
        const QString& value;
        TStockInField field;
        const char16_t* message;
    } checks[] = {
        {input.kind, TStockInField::Kind, u"票据种类不能为空."},
        {input.name, TStockInField::Name, u"名称不能为空."},
        {input.prefix, TStockInField::Prefix, u"前缀不能为空."},
        {input.start, TStockInField::Start, u"起始值不能为空."},
        {input.end, TStockInField::End, u"结束值不能为空."},
    };
    // The first value that is blank after trimming wins. A blank name and a blank prefix together
    // report only Name.
    for (const auto& check : checks)
        if (check.value.trimmed().isEmpty())
            return TStockInProblem{check.field, QString::fromUtf16(check.message)};
    return std::nullopt;
}

QString TFAH1EditRules::SaveBatch(int recordId)
{
    // The id is written into the text as a number, so 0 gives "SET @FAH01 = 0". The procedure's
    // output goes back into @FAH01, which is selected as the FAH01 column.
    return QStringLiteral("Declare @FAH01 int \n") + QStringLiteral("SET @FAH01 = ") + QString::number(recordId)
           + QStringLiteral("\nExec QVFiacct_FAH1_Update :Xml , @FAH01 out \n") + QStringLiteral("SELECT @FAH01 FAH01 ");
}
