// The search window's script placeholders: "%d" and "%s" outside quotes and
// comments become bound values ":PickArg1", ":PickArg2" … in order; no value
// is ever written into the statement.  The first byte says how many values
// the parameter lists hold and of which kinds.
#include "FuzzCheck.h"

#include "DataPicker.h"

#include <QRegularExpression>

namespace {

// A value of every kind the module hands in, each with a quote and a
// placeholder of its own that must not reach the statement.
QVariantList valuesFor(uint8_t shape)
{
    const QVariantList kinds = {QVariant(42), QVariant(QStringLiteral("x'%s--/*")), QVariant(QStringLiteral("7")),
                                QVariant(QMetaType::fromType<std::nullptr_t>()), QVariant(-3.5)};
    QVariantList values;
    for (int i = 0; i < (shape & 7); ++i)
        values << kinds[((shape >> 3) + i) % kinds.size()];
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QVariantList values = valuesFor(data[0]);
    const QString script = fuzzText(data + 1, size - 1);
    qvhost::PickStatement statement;
    try {
        statement = qvhost::scriptStatement(script, values);
    } catch (const qvhost::HostError&) {
        return 0;
    }
    FUZZ_CHECK(statement.values.size() <= values.size());
    for (qsizetype i = 0; i < statement.values.size(); ++i) {
        const QString name = QStringLiteral("PickArg%1").arg(i + 1);
        FUZZ_CHECK(statement.values[i].first == name);
        FUZZ_CHECK(statement.sql.contains(QLatin1Char(':') + name));
        const QVariant& bound = statement.values[i].second;
        FUZZ_CHECK(bound.isNull() || bound.typeId() == QMetaType::LongLong || bound.typeId() == QMetaType::QString);
    }
    // Every ":PickArgN" of the statement is one of the values (a script
    // that wrote one itself is its own business, but never a number beyond).
    static const QRegularExpression marker(QStringLiteral(":PickArg(\\d+)"));
    for (auto it = marker.globalMatch(statement.sql); it.hasNext();) {
        const int number = it.next().captured(1).toInt();
        FUZZ_CHECK(number >= 1);
        FUZZ_CHECK(number <= statement.values.size() || script.contains(QStringLiteral("PickArg")));
    }
    // The text values never reach the statement.
    if (!script.contains(QStringLiteral("x'%s--/*")))
        FUZZ_CHECK(!statement.sql.contains(QStringLiteral("x'%s--/*")));
    return 0;
}
