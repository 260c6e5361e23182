/*
 * Implements the database objects a plug-in sees. A connection description reports whether its Qt
 * SQL connection is open. A lookup table collects SQL and named parameters, runs them through its
 * LookupQuery on Open, and walks the rows with a cursor. Field objects read one column of the
 * table's current row. runReadOnlyQuery, the query path for lookup tables, rejects anything but a
 * single SELECT or WITH statement before handing the bound values to the call layer. SetSQL drops
 * earlier parameters and data, so calls go SetSQL, then SetParameter, then Open.
 */
#include "DbObjects.h"

#include "QvDateTime.h"

#include "QvCurrency.h"
#include "calllayer/QvCallLayer.h"

#include <QRegularExpression>
#include <QSqlDatabase>

namespace qvhost {

// --- connection ----------------------------------------------------------------

DbConnectionObject::DbConnectionObject(const QString& url, const QString& connectionName)
    : ComObject({IID_IUnknown, IID_IQVDbConnection}), m_url(url), m_connectionName(connectionName)
{
}

HRESULT DbConnectionObject::GetDatabaseUrl(WideString* Url)
{
    return guarded([&] { QvSetOut(required(Url, "Url"), m_url); });
}

HRESULT DbConnectionObject::GetConnectionName(WideString* Name)
{
    return guarded([&] { QvSetOut(required(Name, "Name"), m_connectionName); });
}

HRESULT DbConnectionObject::GetIsOpen(WordBool* Open)
{
    return guarded([&] {
        // A name Qt does not know reports closed without a lookup. The false argument keeps the
        // check from opening the connection.
        const bool open = QSqlDatabase::contains(m_connectionName)
                          && QSqlDatabase::database(m_connectionName, false).isOpen();
        *required(Open, "Open") = open ? QvTrue : QvFalse;
    });
}

// --- data access ----------------------------------------------------------------

namespace {

// One statement that only reads: starts with SELECT or WITH (after white
// space and comments, as the numbered scripts begin) and has no second
// statement after a ";" (string literals and comments skipped).
void checkReadOnly(const QString& sql)
{
    static const QRegularExpression start(QStringLiteral("^(\\s|--[^\\n]*(\\n|$)|/\\*.*?\\*/)*(select|with)\\b"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (!start.match(sql).hasMatch())
        throw HostError(QStringLiteral("查询表只能执行 SELECT 语句"), E_INVALIDARG);
    // After the first ";", only white space may follow outside literals and comments. So "select
    // 1;" and "select 1; -- end" pass, but "select 1; delete from t" throws.
    bool statementEnded = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            for (++i; i < sql.size(); ++i) {
                // A doubled quote inside a literal is an escaped quote. This test stops only at a
                // lone quote, and the next one steps over the pair, so 'it''s' stays one literal.
                if (sql[i] == QLatin1Char('\'') && !(i + 1 < sql.size() && sql[i + 1] == QLatin1Char('\'')))
                    break;
                if (sql[i] == QLatin1Char('\''))
                    ++i;
            }
        } else if (c == QLatin1Char('-') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('-')) {
            // The loop stops on the newline itself, and the outer ++i moves past it.
            while (i < sql.size() && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? sql.size() : end + 1;
        } else if (c == QLatin1Char(';')) {
            statementEnded = true;
        } else if (statementEnded && !c.isSpace()) {
            throw HostError(QStringLiteral("查询表只能执行一条语句"), E_INVALIDARG);
        }
    }
}

} // namespace

LookupRows runReadOnlyQuery(qvdb::CallLayer& calls, const QString& sql, const LookupParams& params)
{
    // The read-only check throws HostError directly, outside the try, so its message is not
    // wrapped like a database failure.
    checkReadOnly(sql);
    LookupRows data;
    try {
        QList<qvdb::BoundParam> bound;
        for (const auto& [name, value] : params)
            bound.append({name, value});
        qvdb::ResultSet result = calls.run(sql, bound, true);
        data.columns = result.columns();
        while (result.next()) {
            QVariantList row;
            row.reserve(result.columnCount());
            for (int i = 0; i < result.columnCount(); ++i)
                row << result.value(i);
            data.rows << row;
        }
    } catch (const qvdb::DbError& e) {
        // Database errors become HostError carrying the database's own message after the prefix.
        throw HostError(QStringLiteral("查询失败: %1").arg(e.message()));
    }
    return data;
}

// --- lookup table --------------------------------------------------------------

LookupTableObject::LookupTableObject(LookupQuery query)
    : ComObject({IID_IUnknown, IID_IQVLookupTable}), m_query(std::move(query))
{
}

void LookupTableObject::requireOpen() const
{
    if (!m_open)
        throw HostError(QStringLiteral("查询表没有打开"), E_UNEXPECTED);
}

QVariant LookupTableObject::value(int column) const
{
    requireOpen();
    // The cursor may sit at rows.size() after Next passes the last row, so reading there throws
    // instead of indexing past the end.
    if (m_row >= m_data.rows.size())
        throw HostError(QStringLiteral("查询表没有当前记录"), E_UNEXPECTED);
    return m_data.rows[m_row].value(column);
}

HRESULT LookupTableObject::GetLastError(WideString* Text) { return lastErrorOut(Text); }

HRESULT LookupTableObject::GetRecordCount(int32_t* Count)
{
    // A closed table counts 0 rows, even though its columns may still be known.
    return guarded([&] { *required(Count, "Count") = m_open ? int32_t(m_data.rows.size()) : 0; });
}

HRESULT LookupTableObject::Next()
{
    return guarded([&] {
        requireOpen();
        // Next stops one past the last row, where GetEof becomes true. Further calls leave it
        // there.
        if (m_row < m_data.rows.size())
            ++m_row;
    });
}

HRESULT LookupTableObject::GetEof(WordBool* Eof)
{
    return guarded([&] { *required(Eof, "Eof") = (!m_open || m_row >= m_data.rows.size()) ? QvTrue : QvFalse; });
}

HRESULT LookupTableObject::First()
{
    return guarded([&] {
        requireOpen();
        m_row = 0;
    });
}

HRESULT LookupTableObject::SetSQL(const char16_t* Text)
{
    return guarded([&] {
        m_sql = QvWide::toQString(Text);
        m_params.clear();
        // New SQL closes the table and clears the parameters, so any value set before SetSQL is
        // lost.
        m_open = false;
        m_data = {};
    });
}

namespace {
QVariant boundValueOf(const QvVariant& v)
{
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
        // Empty and null both bind as a typed null, so the statement receives NULL for them.
        return QVariant(QMetaType::fromType<std::nullptr_t>());
    case VT_I2:
        return int(v.iVal);
    case VT_I4:
        return int(v.lVal);
    case VT_UI1:
        return int(v.bVal);
    case VT_I8:
        return qlonglong(v.llVal);
    case VT_R8:
        return v.dblVal;
    case VT_CY:
        return QVariant::fromValue(Currency::fromRaw(v.cyVal));
    case VT_DATE:
        return fromTDateTime(v.date);
    case VT_BOOL:
        return v.boolVal != 0;
    case VT_BSTR:
        return QvWide::toQString(v.bstrVal);
    default:
        // Any other variant type, such as arrays or interfaces, is refused with its type number in
        // the message.
        throw HostError(QStringLiteral("参数的类型[%1]不受支持").arg(v.vt), E_INVALIDARG);
    }
}
} // namespace

HRESULT LookupTableObject::SetParameter(const char16_t* Name, const QvVariant* Value)
{
    return guarded([&] {
        const QvVariant& value = *required(Value, "Value");
        const QString name = QvWide::toQString(Name);
        // Names come without the colon: "Id" binds the ":Id" placeholder.
        if (name.isEmpty() || name.startsWith(QLatin1Char(':')))
            throw HostError(QStringLiteral("参数名[%1]无效: 不带冒号的名称").arg(name), E_INVALIDARG);
        const QVariant bound = boundValueOf(value);
        // A repeated name, compared without case, replaces the earlier value in place. Setting
        // "ID" after "id" keeps one entry named "id" holding the new value.
        for (auto& [known, kept] : m_params)
            if (known.compare(name, Qt::CaseInsensitive) == 0) {
                kept = bound;
                return;
            }
        m_params.append({name, bound});
    });
}

HRESULT LookupTableObject::GetSQL(WideString* Text)
{
    return guarded([&] { QvSetOut(required(Text, "Text"), m_sql); });
}

HRESULT LookupTableObject::Open()
{
    return guarded([&] {
        m_open = false;
        // If the query throws, m_open stays false and m_data keeps its previous rows. The table
        // then reads as closed until an Open succeeds.
        m_data = m_query(m_sql, m_params);
        m_row = 0;
        m_open = true;
    });
}

HRESULT LookupTableObject::Close()
{
    return guarded([&] {
        m_open = false;
        m_data = {};
        m_row = 0;
    });
}

HRESULT LookupTableObject::GetFieldCount(int32_t* Count)
{
    // Reports the columns of the last successful Open until Close or SetSQL clears them, whether
    // or not the table is open.
    return guarded([&] { *required(Count, "Count") = int32_t(m_data.columns.size()); });
}

HRESULT LookupTableObject::GetFieldByIndex(int32_t Index, IQVLookupField** Field)
{
    return guarded([&] {
        IQVLookupField** out = required(Field, "Field");
        *out = nullptr;
        requireOpen();
        if (Index < 0 || Index >= m_data.columns.size())
            throw HostError(QStringLiteral("字段序号[%1]越界").arg(Index), E_INVALIDARG);
        *out = new LookupFieldObject(this, Index);
    });
}

HRESULT LookupTableObject::GetIsEmpty(WordBool* Empty)
{
    return guarded([&] { *required(Empty, "Empty") = (!m_open || m_data.rows.isEmpty()) ? QvTrue : QvFalse; });
}

HRESULT LookupTableObject::FieldByName(const char16_t* Name, IQVLookupField** Field)
{
    return guarded([&] {
        IQVLookupField** out = required(Field, "Field");
        *out = nullptr;
        requireOpen();
        const QString name = QvWide::toQString(Name);
        // The first column matching without case wins. With duplicate column names, the later ones
        // cannot be reached by name.
        for (int i = 0; i < m_data.columns.size(); ++i) {
            if (m_data.columns[i].compare(name, Qt::CaseInsensitive) == 0) {
                *out = new LookupFieldObject(this, i);
                return;
            }
        }
        throw HostError(QStringLiteral("字段[%1]不存在").arg(name), E_INVALIDARG);
    });
}

// --- lookup field --------------------------------------------------------------

LookupFieldObject::LookupFieldObject(LookupTableObject* table, int column)
    : ComObject({IID_IUnknown, IID_IQVLookupField}), m_table(table), m_column(column)
{
}

HRESULT LookupFieldObject::GetName(WideString* Name)
{
    return guarded([&] { QvSetOut(required(Name, "Name"), m_table->columnName(m_column)); });
}

HRESULT LookupFieldObject::GetIsNull(WordBool* IsNull)
{
    // Fields read the table's current row on every call, so the same field object follows Next. A
    // closed table, or a cursor at the end, throws.
    return guarded([&] { *required(IsNull, "IsNull") = m_table->value(m_column).isNull() ? QvTrue : QvFalse; });
}

HRESULT LookupFieldObject::GetAsString(WideString* Value)
{
    return guarded([&] { QvSetOut(required(Value, "Value"), m_table->value(m_column).toString()); });
}

HRESULT LookupFieldObject::GetAsInteger(int32_t* Value)
{
    return guarded([&] {
        const QVariant value = m_table->value(m_column);
        bool ok = value.isNull();
        // A null gives 0 with ok already true. Otherwise the text form is trimmed and parsed, so "
        // 42 " gives 42 while "4.5" or "abc" throws.
        const int32_t number = value.isNull() ? 0 : value.toString().trimmed().toInt(&ok);
        if (!ok)
            throw HostError(QStringLiteral("字段[%1]的值[%2]不是整数").arg(m_table->columnName(m_column), value.toString()));
        *required(Value, "Value") = number;
    });
}

} // namespace qvhost
