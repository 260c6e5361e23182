// The database connection object and the lookup table of the host library.
#pragma once

#include "QvComObject.h"
#include "QvReserved.h"

#include <QList>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <utility>

namespace qvdb {
class CallLayer;
} // namespace qvdb

namespace qvhost {

// A database connection the host shares with its plug-ins: the URL (never
// with a password) and the name of the Qt SQL connection it opened.
class DbConnectionObject : public ComObject<IQVDbConnection> {
public:
    DbConnectionObject(const QString& url, const QString& connectionName);

    HRESULT QV_STDCALL GetDatabaseUrl(WideString* Url) override;
    HRESULT QV_STDCALL GetConnectionName(WideString* Name) override;
    HRESULT QV_STDCALL GetIsOpen(WordBool* Open) override;

private:
    ~DbConnectionObject() override = default;
    QString m_url;
    QString m_connectionName;
};

// The rows of a read-only query.
struct LookupRows {
    QStringList columns;
    QList<QVariantList> rows;
};

// Values bound to the ":Name" placeholders of a statement, by name.
using LookupParams = QList<std::pair<QString, QVariant>>;

// Runs a read-only SQL text with its bound values; throws HostError on
// failure.
using LookupQuery = std::function<LookupRows(const QString& sql, const LookupParams& params)>;

// The lookup table's data access through the statement call layer (so the
// SQL Server forms such as "SELECT TOP 1 …" run on every backend): only a
// single SELECT (or WITH … SELECT) statement is accepted.
LookupRows runReadOnlyQuery(qvdb::CallLayer& calls, const QString& sql, const LookupParams& params = {});

class LookupTableObject : public ComObject<IQVLookupTable> {
public:
    explicit LookupTableObject(LookupQuery query);

    QVariant value(int column) const;
    QString columnName(int column) const { return m_data.columns.value(column); }

    HRESULT QV_STDCALL GetLastError(WideString* Text) override;
    HRESULT QV_STDCALL GetRecordCount(int32_t* Count) override;
    HRESULT QV_STDCALL Next() override;
    HRESULT QV_STDCALL GetEof(WordBool* Eof) override;
    HRESULT QV_STDCALL First() override;
    QV_RESERVED(8)
    HRESULT QV_STDCALL SetSQL(const char16_t* Text) override;
    HRESULT QV_STDCALL GetSQL(WideString* Text) override;
    HRESULT QV_STDCALL SetParameter(const char16_t* Name, const QvVariant* Value) override;
    QV_RESERVED(12)
    QV_RESERVED(13)
    QV_RESERVED(14)
    QV_RESERVED(15)
    HRESULT QV_STDCALL Open() override;
    QV_RESERVED(17)
    QV_RESERVED(18)
    QV_RESERVED(19)
    QV_RESERVED(20)
    HRESULT QV_STDCALL Close() override;
    QV_RESERVED(22)
    QV_RESERVED(23)
    QV_RESERVED(24)
    QV_RESERVED(25)
    QV_RESERVED(26)
    QV_RESERVED(27)
    QV_RESERVED(28)
    QV_RESERVED(29)
    QV_RESERVED(30)
    QV_RESERVED(31)
    QV_RESERVED(32)
    QV_RESERVED(33)
    QV_RESERVED(34)
    HRESULT QV_STDCALL GetFieldCount(int32_t* Count) override;
    HRESULT QV_STDCALL GetFieldByIndex(int32_t Index, IQVLookupField** Field) override;
    HRESULT QV_STDCALL GetIsEmpty(WordBool* Empty) override;
    HRESULT QV_STDCALL FieldByName(const char16_t* Name, IQVLookupField** Field) override;

private:
    ~LookupTableObject() override = default;
    void requireOpen() const;

    LookupQuery m_query;
    QString m_sql;
    LookupParams m_params;
    LookupRows m_data;
    bool m_open = false;
    qsizetype m_row = 0;
};

// A column of a lookup table; reads the table's current row.
class LookupFieldObject : public ComObject<IQVLookupField> {
public:
    LookupFieldObject(LookupTableObject* table, int column);

    HRESULT QV_STDCALL GetName(WideString* Name) override;
    HRESULT QV_STDCALL GetIsNull(WordBool* IsNull) override;
    QV_RESERVED(5)
    QV_RESERVED(6)
    QV_RESERVED(7)
    QV_RESERVED(8)
    QV_RESERVED(9)
    QV_RESERVED(10)
    HRESULT QV_STDCALL GetAsString(WideString* Value) override;
    HRESULT QV_STDCALL GetAsInteger(int32_t* Value) override;

private:
    ~LookupFieldObject() override = default;
    QvPtr<LookupTableObject> m_table;
    int m_column;
};

} // namespace qvhost
