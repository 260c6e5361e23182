/*
 * Turns search definitions into bound SQL, shows the search window and hands the picked rows back
 * to the caller. DataPickerService::GetInterface gives out a DataPickerObject. The caller fills
 * Params1 and Params2 and sets numbered properties on it, then calls Execute. Execute builds a
 * PickStatement from either a configuration document (property 2) or a numbered script whose %d
 * and %s placeholders become named bound values. It runs DataPickerDialog with the PickQuery
 * callback and replaces the shared PickResultObject with the picked rows, which the caller walks
 * with First, Next and GetEof. filteredStatement and sampleStatement wrap the base SQL as a
 * subquery "q" to add a search filter or LIMIT 1.
 */
#include "DataPicker.h"

#include "DataPickerDialog.h"
#include "HostLibrary.h"

#include "calllayer/QvCallLayer.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>


namespace qvhost {

// --- statements -------------------------------------------------------------------

namespace {
// An absent or empty attribute keeps the current value, and any value other than "0" counts as
// true: SZ="2" gives true, SZ="0" gives false.
bool flag(const QXmlStreamAttributes& attributes, const char* name, bool current)
{
    const QStringView value = attributes.value(QLatin1String(name));
    return value.isEmpty() ? current : value != QLatin1String("0");
}

// Where a quoted text or a comment that starts at i ends (the index after it).
qsizetype skipQuotedOrComment(const QString& sql, qsizetype i)
{
    // Returns i unchanged when no quote or comment starts there, which is how scriptStatement
    // tells ordinary characters apart.
    const QChar c = sql[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        for (qsizetype j = i + 1; j < sql.size(); ++j) {
            if (sql[j] != c)
                continue;
            // A doubled quote is an escaped quote and does not end the text. For 'it''s' starting
            // at 0, the quote at 3 is followed by one at 4, so j skips to 5, and the closing quote
            // at 6 gives 7.
            if (j + 1 < sql.size() && sql[j + 1] == c) {
                ++j;
                continue;
            }
            return j + 1;
        }
        // An unterminated quote runs to the end of the text.
        return sql.size();
    }
    if (sql.mid(i, 2) == QLatin1String("--")) {
        const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
        // A line comment ends at its newline, which is not skipped and is then copied as an
        // ordinary character. Without a newline, the comment runs to the end.
        return end < 0 ? sql.size() : end;
    }
    if (sql.mid(i, 2) == QLatin1String("/*")) {
        const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
        return end < 0 ? sql.size() : end + 2;
    }
    return i;
}

QString quotedName(const QString& name)
{
    // Doubles any embedded double quote, so a column named a"b becomes "a""b".
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// The pattern keeps the typed letter case: the database lowers it as it
// lowers the column (SQLite and PostgreSQL's C locale lower ASCII only), so
// both sides always agree.
QString likePattern(const QString& text)
{
    // Backslash, percent and underscore get a backslash so they match literally under the ESCAPE
    // '\' clause of filteredStatement. For example, "50%" becomes "%50\%%".
    QString escaped;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString wrapped(const PickStatement& base)
{
    QString inner = base.sql.trimmed();
    // Trailing semicolons, with any spaces between them, are stripped because the statement is
    // placed inside a subquery.
    while (inner.endsWith(QLatin1Char(';')))
        inner = inner.chopped(1).trimmed();
    // The alias q is the name that the column references of filteredStatement use.
    return QStringLiteral("SELECT * FROM (\n") + inner + QStringLiteral("\n) q");
}
} // namespace

// Win and Grid attributes override the PickConfig defaults in document order, and each flag keeps
// its previous value when its attribute is absent. Field captions are keyed by the upper-cased
// field name, and entries with an empty name or caption are skipped. When several Sql elements
// appear, the last one wins.
PickConfig parsePickConfig(const QString& document)
{
    PickConfig config;
    bool sqlFound = false;
    QXmlStreamReader xml(document);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("Win")) {
            config.sizeable = flag(xml.attributes(), "SZ", config.sizeable);
        } else if (name == QLatin1String("Grid")) {
            config.header = flag(xml.attributes(), "Head", config.header);
            config.rowNumbers = flag(xml.attributes(), "RecNo", config.rowNumbers);
            config.autoWidth = flag(xml.attributes(), "AWS", config.autoWidth);
        } else if (name == QLatin1String("Field")) {
            const QString field = xml.attributes().value(QLatin1String("Name")).toString().toUpper();
            const QString caption = xml.attributes().value(QLatin1String("Caption")).toString();
            if (!field.isEmpty() && !caption.isEmpty())
                config.captions.insert(field, caption);
        } else if (name == QLatin1String("Sql")) {
            config.sql = xml.readElementText();
            sqlFound = true;
        }
    }
    // Throws HostError with E_INVALIDARG when the XML is malformed or the Sql is missing or blank.
    // The XML error text is used when there is one.
    if (xml.hasError() || !sqlFound || config.sql.trimmed().isEmpty())
        throw HostError(QStringLiteral("检索配置无效: %1").arg(xml.hasError() ? xml.errorString()
                                                                              : QStringLiteral("没有 SQL")),
                        E_INVALIDARG);
    return config;
}

// Copies the script, replacing each %d or %s outside quotes and comments with :PickArgN, bound to
// the Nth value in order; %% gives a literal %. For example, "id = %d AND n = %s" with (5, "x")
// becomes "id = :PickArg1 AND n = :PickArg2", bound to 5 and "x".
PickStatement scriptStatement(const QString& script, const QVariantList& values)
{
    PickStatement statement;
    qsizetype i = 0;
    while (i < script.size()) {
        const qsizetype skipped = skipQuotedOrComment(script, i);
        if (skipped != i) {
            statement.sql += script.mid(i, skipped - i);
            i = skipped;
            continue;
        }
        if (script[i] != QLatin1Char('%')) {
            statement.sql += script[i++];
            continue;
        }
        // A % at the very end reads the kind as a null QChar, which then falls into the
        // unsupported-placeholder error.
        const QChar kind = i + 1 < script.size() ? script[i + 1] : QChar();
        i += 2;
        if (kind == QLatin1Char('%')) {
            statement.sql += QLatin1Char('%');
            continue;
        }
        if (kind != QLatin1Char('d') && kind != QLatin1Char('s'))
            throw HostError(QStringLiteral("检索脚本的占位符[%%1]不受支持").arg(kind), E_INVALIDARG);
        // The bound name would run on into what follows ("%d0" reads as
        // ":PickArg10"), and a bound value joins no text anyway.
        if (i < script.size() && (script[i].isLetterOrNumber() || script[i] == QLatin1Char('_')))
            throw HostError(QStringLiteral("检索脚本的占位符[%%1]后紧跟[%2]，请用空格或符号分开").arg(kind).arg(script[i]),
                            E_INVALIDARG);
        // The position counts the placeholders bound so far, so surplus values are ignored while
        // too few values throw.
        const int position = static_cast<int>(statement.values.size());
        if (position >= values.size())
            throw HostError(QStringLiteral("检索脚本需要第 %1 个参数").arg(position + 1), E_INVALIDARG);
        QVariant value = values[position];
        // %d binds a 64-bit integer, and a value that does not convert to one throws.
        if (kind == QLatin1Char('d')) {
            bool ok = false;
            const qlonglong number = value.toLongLong(&ok);
            if (!ok)
                throw HostError(QStringLiteral("检索脚本的第 %1 个参数[%2]不是整数").arg(position + 1).arg(value.toString()),
                                E_INVALIDARG);
            value = number;
        } else if (!value.isNull()) {
            value = value.toString();
        }
        const QString name = QStringLiteral("PickArg%1").arg(position + 1);
        statement.sql += QLatin1Char(':') + name;
        statement.values.append({name, value});
    }
    return statement;
}

// Over-long text or text containing NUL throws, and empty text returns the wrapped base
// unfiltered. Otherwise each searchable column is matched case-insensitively with LIKE against
// %text%, and the matches are joined with OR. An empty column list yields "1 = 0", so no row
// matches.
PickStatement filteredStatement(const PickStatement& base, const QStringList& searchable, const QString& text)
{
    if (text.size() > MaxSearchTextLength)
        throw HostError(QStringLiteral("检索内容过长：最多 %1 个字符").arg(MaxSearchTextLength), E_INVALIDARG);
    if (text.contains(QChar(0)))
        throw HostError(QStringLiteral("检索内容中不能含有空字符(NUL)"), E_INVALIDARG);
    // The base values keep their names so the :PickArgN references in the inner SQL stay bound,
    // and PickText is appended after them.
    PickStatement statement{wrapped(base), base.values};
    if (text.isEmpty())
        return statement;
    QStringList conditions;
    for (const QString& column : searchable)
        conditions << QStringLiteral("lower(CAST(q.%1 AS TEXT)) LIKE lower(CAST(:PickText AS TEXT)) ESCAPE '\\'")
                          .arg(quotedName(column));
    statement.sql += QStringLiteral(" WHERE ") + (conditions.isEmpty() ? QStringLiteral("1 = 0") : conditions.join(QStringLiteral(" OR ")));
    statement.values.append({QStringLiteral("PickText"), likePattern(text)});
    return statement;
}

PickStatement sampleStatement(const PickStatement& base)
{
    return {wrapped(base) + QStringLiteral(" LIMIT 1"), base.values};
}

// --- parameter lists ----------------------------------------------------------------

namespace {
// Empty and null become a null QVariant of type nullptr_t, small integers widen to int, and VT_I8
// becomes qlonglong. Any other variant type throws E_INVALIDARG.
QVariant fromQvVariant(const QvVariant& v)
{
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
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
    case VT_BOOL:
        return v.boolVal != 0;
    case VT_BSTR:
        return QvWide::toQString(v.bstrVal);
    default:
        throw HostError(QStringLiteral("检索参数的类型[%1]不受支持").arg(v.vt), E_INVALIDARG);
    }
}
} // namespace

void PickParamsObject::checkIndex(int32_t index) const
{
    // Valid indices run from 0 to count - 1.
    if (index < 0 || index >= m_values.size())
        throw HostError(QStringLiteral("参数序号[%1]超出范围").arg(index), E_INVALIDARG);
}

HRESULT PickParamsObject::GetLastError(WideString* Text) { return lastErrorOut(Text); }

HRESULT PickParamsObject::GetCount(int32_t* Count)
{
    return guarded([&] { *required(Count, "Count") = int32_t(m_values.size()); });
}

HRESULT PickParamsObject::SetCount(int32_t Count)
{
    return guarded([&] {
        if (Count < 0)
            throw HostError(QStringLiteral("参数个数[%1]无效").arg(Count), E_INVALIDARG);
        // Growing the list fills the new slots with nulls, and shrinking it drops the last values.
        m_values.resize(Count, QVariant(QMetaType::fromType<std::nullptr_t>()));
    });
}

HRESULT PickParamsObject::GetValue(int32_t Index, QvVariant* Value)
{
    return guarded([&] {
        QvVariant& out = *required(Value, "Value");
        checkIndex(Index);
        // The output is cleared first and then always set as text, whatever type is stored: an
        // integer 5 comes back as "5", and a null comes back as empty text.
        QvVariantClear(&out);
        out.vt = VT_BSTR;
        out.bstrVal = QvWide::alloc(m_values[Index].toString());
    });
}

HRESULT PickParamsObject::SetValue(int32_t Index, const QvVariant* Value)
{
    return guarded([&] {
        const QvVariant& in = *required(Value, "Value");
        checkIndex(Index);
        m_values[Index] = fromQvVariant(in);
    });
}

HRESULT PickParamsObject::FormatText(WideString*, WordBool*)
{
    return guarded([] { throw HostError(QStringLiteral("检索参数只作为绑定值使用"), E_NOTIMPL); });
}

// --- picked rows --------------------------------------------------------------------

namespace {
// Names match without regard to letter case; the first match wins, and -1 means the column does
// not exist.
qsizetype columnIndex(const QStringList& columns, const QString& name)
{
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
} // namespace

PickResultObject::PickResultObject(LookupRows rows)
    : ComObject({IID_IUnknown, IID_IQVPickResult}), m_rows(std::move(rows))
{
}

// Throws for an unknown column, or when the cursor is at or past the row count, which includes a
// result with no rows.
QVariant PickResultObject::field(const char16_t* name) const
{
    const QString wanted = QvWide::toQString(name);
    const qsizetype column = columnIndex(m_rows.columns, wanted);
    if (column < 0)
        throw HostError(QStringLiteral("字段名[%1]不存在.").arg(wanted), E_INVALIDARG);
    if (m_row >= m_rows.rows.size())
        throw HostError(QStringLiteral("没有选中的记录"), E_UNEXPECTED);
    return m_rows.rows[m_row].value(column);
}

HRESULT PickResultObject::GetRecordCount(int32_t* Count)
{
    return guarded([&] { *required(Count, "Count") = int32_t(m_rows.rows.size()); });
}

HRESULT PickResultObject::First()
{
    return guarded([&] { m_row = 0; });
}

HRESULT PickResultObject::Next()
{
    return guarded([&] {
        // The cursor never moves beyond the row count, which is the position that GetEof reports
        // as the end.
        if (m_row < m_rows.rows.size())
            ++m_row;
    });
}

HRESULT PickResultObject::GetEof(WordBool* Eof)
{
    return guarded([&] { *required(Eof, "Eof") = m_row >= m_rows.rows.size() ? QvTrue : QvFalse; });
}

HRESULT PickResultObject::GetFieldText(const char16_t* Name, WideString* Value)
{
    return guarded([&] {
        WideString* out = required(Value, "Value");
        const QVariant value = field(Name);
        // A null field yields empty text.
        QvSetOut(out, value.isNull() ? QString() : value.toString());
    });
}

HRESULT PickResultObject::GetFieldInteger(const char16_t* Name, int32_t* Value)
{
    return guarded([&] {
        int32_t* out = required(Value, "Value");
        const QVariant value = field(Name);
        // A null field reads as 0, and a non-null value that does not convert to an int throws.
        bool ok = value.isNull();
        const int32_t number = ok ? 0 : value.toInt(&ok);
        if (!ok)
            throw HostError(QStringLiteral("字段[%1]的值[%2]不是整数").arg(QvWide::toQString(Name), value.toString()),
                            E_INVALIDARG);
        *out = number;
    });
}

HRESULT PickResultObject::GetFieldIsNull(const char16_t* Name, WordBool* IsNull)
{
    return guarded([&] { *required(IsNull, "IsNull") = field(Name).isNull() ? QvTrue : QvFalse; });
}

// --- the search window ----------------------------------------------------------------

DataPickerObject::DataPickerObject(PickQuery query, PickScripts scripts)
    : ComObject({IID_IUnknown, IID_IQVInterface, IID_IQVDataPicker}), m_query(std::move(query)),
      m_scripts(std::move(scripts)), m_params1(makeObject<PickParamsObject>()),
      m_params2(makeObject<PickParamsObject>()), m_result(makeObject<PickResultObject>())
{
}

HRESULT DataPickerObject::GetVersion(double* Version)
{
    return guarded([&] { *required(Version, "Version") = 1.0; });
}

HRESULT DataPickerObject::GetName(WideString* Name)
{
    return guarded([&] { QvSetOut(required(Name, "Name"), DataPickerService::Name); });
}

HRESULT DataPickerObject::GetLastError(WideString* Text) { return lastErrorOut(Text); }

HRESULT DataPickerObject::GetResult(IQVPickResult** Result)
{
    return guarded([&] {
        IQVPickResult** out = required(Result, "Result");
        m_result->AddRef();
        *out = m_result.get();
    });
}

HRESULT DataPickerObject::GetParams1(IQVParams** Params)
{
    return guarded([&] {
        IQVParams** out = required(Params, "Params");
        m_params1->AddRef();
        *out = m_params1.get();
    });
}

HRESULT DataPickerObject::GetParams2(IQVParams** Params)
{
    return guarded([&] {
        IQVParams** out = required(Params, "Params");
        m_params2->AddRef();
        *out = m_params2.get();
    });
}

HRESULT DataPickerObject::SetProperty(int32_t Number, const char16_t* Text)
{
    return guarded([&] {
        const QString text = QvWide::toQString(Text);
        // Setting property 7 to "1" clears all properties and the result before storing property
        // 7, so only property 7 remains afterwards.
        if (Number == 7 && text == QLatin1String("1")) {
            m_properties.clear();
            m_result = makeObject<PickResultObject>();
        }
        m_properties.insert(Number, text);
    });
}

// A non-empty property 2 is a configuration document whose Sql is used with no bound values.
// Otherwise the numbered script is used with the default PickConfig.
PickConfig DataPickerObject::searchOf(int32_t scriptNo, PickStatement& statement) const
{
    const QString document = property(2);
    if (!document.isEmpty()) {
        PickConfig config = parsePickConfig(document);
        statement.sql = config.sql;
        return config;
    }
    const QString script = m_scripts(scriptNo);
    if (script.trimmed().isEmpty())
        throw HostError(QStringLiteral("脚本[%1]不存在").arg(scriptNo), E_INVALIDARG);
    // Params1's values come first, then Params2's. With two values in Params1, the third
    // placeholder takes Params2's first value.
    statement = scriptStatement(script, m_params1->values() + m_params2->values());
    return PickConfig{};
}

HRESULT DataPickerObject::Execute(QvHandle Owner, int32_t ScriptNo, int32_t Mode, const char16_t* Text,
                                  WordBool* Picked)
{
    return guarded([&] {
        WordBool& picked = *required(Picked, "Picked");
        picked = QvFalse;
        // The result is replaced before anything can fail, so a failed or cancelled Execute leaves
        // an empty result rather than the previous pick.
        m_result = makeObject<PickResultObject>();
        PickStatement statement;
        const PickConfig config = searchOf(ScriptNo, statement);
        // Only the low 16 bits select the mode, and MultiSelect is tested as a separate bit. In
        // locate mode, property 6 is passed to the dialog.
        const bool locate = (Mode & 0xFFFF) == LocateKey;
        // Owner is taken as a widget handle, and the dialog is parented to that widget's top-level
        // window.
        auto* owner = reinterpret_cast<QWidget*>(Owner);
        DataPickerDialog dialog(m_query, statement, config, (Mode & MultiSelect) != 0, QvWide::toQString(Text),
                                locate ? property(6) : QString(), owner ? owner->window() : nullptr);
        // A cancelled dialog returns with Picked still false.
        if (dialog.exec() != QDialog::Accepted)
            return;
        m_result = makeObject<PickResultObject>(dialog.picked());
        picked = QvTrue;
    });
}

// --- the provider -----------------------------------------------------------------------

DataPickerService::DataPickerService(PickQuery query, PickScripts scripts)
    : HostService(Name), m_query(std::move(query)), m_scripts(std::move(scripts))
{
}

// The Name must match DataPickerService::Name, ignoring letter case. The outputs are cleared
// first, so a failure leaves a null interface and 0. Flag 1 creates a fresh picker. Any other flag
// returns the single picker created on first request, whose parameters, properties and result
// persist between callers.
HRESULT DataPickerService::GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result)
{
    return guarded([&] {
        IUnknown** out = required(Intf, "Intf");
        int32_t& given = *required(Result, "Result");
        *out = nullptr;
        given = 0;
        if (QvWide::toQString(Name).compare(DataPickerService::Name, Qt::CaseInsensitive) != 0)
            throw HostError(QStringLiteral("接口[%1]不存在").arg(QvWide::toQString(Name)), E_NOINTERFACE);
        QvPtr<DataPickerObject> picker;
        if (Flag == 1) {
            picker = makeObject<DataPickerObject>(m_query, m_scripts);
        } else {
            if (!m_shared)
                m_shared = makeObject<DataPickerObject>(m_query, m_scripts);
            picker = m_shared;
        }
        *out = static_cast<IQVDataPicker*>(picker.detach());
        given = 1;
    });
}

// --- the host's sources ---------------------------------------------------------------

PickScripts libraryPickScripts(HostLibrary& library, const QString& scriptsDir)
{
    // When scriptsDir is set and search/N.sql opens, that file, read as UTF-8, takes precedence
    // over the library's script N.
    return [&library, scriptsDir](int32_t number) {
        QFile search(QDir(scriptsDir).filePath(QStringLiteral("search/%1.sql").arg(number)));
        if (!scriptsDir.isEmpty() && search.open(QIODevice::ReadOnly))
            return QString::fromUtf8(search.readAll());
        const QString text = library.script(number);
        // The library answers a missing script with this text instead of an error.
        return text == QStringLiteral("脚本[%1]不存在").arg(number) ? QString() : text;
    };
}

PickQuery libraryPickQuery(HostLibrary& library)
{
    // Throws when there is no connection. Otherwise it binds each named value, runs the SQL and
    // collects every row as a variant list under the result's column names. A DbError is rethrown
    // as a HostError carrying its message.
    return [&library](const PickStatement& statement) {
        qvdb::Connection* connection = library.database();
        if (!connection)
            throw HostError(QStringLiteral("数据库没有连接"));
        try {
            QList<qvdb::BoundParam> params;
            for (const auto& [name, value] : statement.values)
                params.append({name, value});
            qvdb::CallLayer calls(*connection);
            qvdb::ResultSet result = calls.run(statement.sql, params, true);
            LookupRows rows;
            rows.columns = result.columns();
            while (result.next()) {
                QVariantList row;
                for (int i = 0; i < result.columnCount(); ++i)
                    row << result.value(i);
                rows.rows << row;
            }
            return rows;
        } catch (const qvdb::DbError& e) {
            throw HostError(e.message());
        }
    };
}

} // namespace qvhost
