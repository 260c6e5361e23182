// The report's expression language and text templates: any text either
// raises ReportError or parses; a parsed expression evaluates over a small
// table of fields (texts, numbers, dates, blanks) with sums over its rows,
// raising nothing but ReportError, and gives the same value twice.  The
// first byte picks expression or template.
#include "FuzzCheck.h"

#include "report/Expression.h"
#include "report/TextTemplate.h"
#include "report/ValueFormat.h"

#include <QHash>

namespace {

class TableContext : public qvreport::EvalContext {
public:
    TableContext()
    {
        m_rows = {{QStringLiteral("12.5000"), QStringLiteral("门诊"), QStringLiteral("2024-01-02 08:00:00.000"), QString()},
                  {QStringLiteral("-0.0001"), QStringLiteral(""), QStringLiteral("2024-02-29"), QStringLiteral("x")},
                  {QStringLiteral("922337203685"), QStringLiteral("a,b"), QStringLiteral("bad date"), QStringLiteral("1")}};
    }

    qvreport::Value name(const qvreport::NameRef& ref) override
    {
        static const QStringList columns = {QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("n")};
        const qsizetype column = columns.indexOf(ref.name.toLower());
        if (column < 0 || (!ref.dataSet.isEmpty() && ref.dataSet != QLatin1String("s")))
            throw qvreport::ReportError(QStringLiteral("未知的字段或变量[%1]").arg(ref.display()));
        return qvreport::Value::text(m_rows[m_row][column]);
    }
    qvreport::Value aggregate(const qvreport::AggregateCall& call) override
    {
        FUZZ_CHECK(!m_inAggregate);   // the parser refuses nested aggregates
        m_inAggregate = true;
        Currency total;
        const int saved = m_row;
        for (m_row = 0; m_row < 3; ++m_row) {
            const qvreport::Value v = call.evaluateArgument(*this);
            if (const std::optional<Currency> n = v.toNumber())
                total = qvreport::addAmounts(total, *n);
        }
        m_row = saved;
        m_inAggregate = false;
        return qvreport::Value::number(total);
    }
    QString amountInWords(Currency amount) override { return QString::fromStdString(amount.toString(2)); }
    QDateTime now() override { return QDateTime(QDate(2024, 3, 5), QTime(14, 30)); }

private:
    QList<QStringList> m_rows;
    int m_row = 0;
    bool m_inAggregate = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool asTemplate = data[0] & 1;
    const QString text = fuzzText(data + 1, size - 1);
    try {
        TableContext context;
        if (asTemplate) {
            const qvreport::TextTemplate parsed = qvreport::TextTemplate::parse(text);
            const QString first = parsed.evaluate(context, QStringLiteral("#,##0.00"));
            FUZZ_CHECK(parsed.evaluate(context, QStringLiteral("#,##0.00")) == first);
        } else {
            const qvreport::Expression parsed = qvreport::Expression::parse(text);
            const qvreport::Value first = parsed.evaluate(context);
            const qvreport::Value second = parsed.evaluate(context);
            FUZZ_CHECK(first.kind() == second.kind() && first.toText() == second.toText());
            // Any text is a display format too.
            qvreport::formatValue(first, text.left(64));
        }
    } catch (const qvreport::ReportError&) {
    }
    return 0;
}
