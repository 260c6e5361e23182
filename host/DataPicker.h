// The common search window service "IQVDataPicker": a plug-in fills the two
// parameter lists and the numbered properties, then Execute shows a search
// dialog over a numbered script (or the SQL of a configuration document),
// filtered by the typed text; the picked rows are read through GetResult.
#pragma once

#include "DbObjects.h"
#include "HostService.h"
#include "QvComObject.h"

#include <QHash>
#include <QMap>
#include <QVariantList>

#include <functional>

namespace qvhost {

// A statement with ":name" placeholders and the values bound to them.
struct PickStatement {
    QString sql;
    QList<QPair<QString, QVariant>> values;
};

// Runs a read statement of the search window; throws HostError on failure.
using PickQuery = std::function<LookupRows(const PickStatement& statement)>;

// The text of a numbered script (empty when there is none).
using PickScripts = std::function<QString(int32_t number)>;

// What the configuration document (property 2) asks for.
struct PickConfig {
    QString sql;
    bool sizeable = true;     // Win SZ
    bool header = true;       // Grid Head
    bool rowNumbers = true;   // Grid RecNo
    bool autoWidth = true;    // Grid AWS
    // Column captions by field code (upper case): <Field Name="…" Caption="…"/>
    // inside Grid.  A field without one takes the host's field dictionary.
    QHash<QString, QString> captions;
};

// Reads a configuration document "<Configs><Win SZ=…/><Grid Head=… RecNo=…
// AWS=…><Sql>…</Sql></Grid></Configs>"; throws HostError when it is not one.
PickConfig parsePickConfig(const QString& document);

// A numbered script whose "%d" and "%s" placeholders take the values in
// order as bound values ("%%" is a percent sign); text inside quotes and
// comments is left alone.  Throws HostError when values are missing, a
// "%d" value is no integer, another placeholder is used or a letter, digit
// or "_" follows a placeholder (it would lengthen the bound name).
PickStatement scriptStatement(const QString& script, const QVariantList& values);

// Longest typed text a search looks for (SQLite refuses long LIKE patterns).
constexpr int MaxSearchTextLength = 200;

// The rows of a search: the statement wrapped so that, when text is not
// empty, only rows whose searchable columns contain it (case-insensitive)
// are left.  The text is a bound value; the columns are trusted names.
// Throws HostError (E_INVALIDARG) for a text longer than
// MaxSearchTextLength or holding a NUL character.
PickStatement filteredStatement(const PickStatement& base, const QStringList& searchable, const QString& text);

// The first row of a statement, to learn its columns.
PickStatement sampleStatement(const PickStatement& base);

// A parameter list (IQVParams) whose values the search binds.
class PickParamsObject : public ComObject<IQVParams> {
public:
    PickParamsObject() : ComObject({IID_IUnknown, IID_IQVParams}) {}
    const QVariantList& values() const { return m_values; }

    HRESULT QV_STDCALL GetLastError(WideString* Text) override;
    HRESULT QV_STDCALL GetCount(int32_t* Count) override;
    HRESULT QV_STDCALL SetCount(int32_t Count) override;
    HRESULT QV_STDCALL GetValue(int32_t Index, QvVariant* Value) override;
    HRESULT QV_STDCALL SetValue(int32_t Index, const QvVariant* Value) override;
    // Not offered: the search binds values, it never writes them into text.
    HRESULT QV_STDCALL FormatText(WideString* Text, WordBool* Ok) override;

private:
    ~PickParamsObject() override = default;
    void checkIndex(int32_t index) const;
    QVariantList m_values;
};

// The picked rows.
class PickResultObject : public ComObject<IQVPickResult> {
public:
    explicit PickResultObject(LookupRows rows = {});
    const LookupRows& rows() const { return m_rows; }

    HRESULT QV_STDCALL GetRecordCount(int32_t* Count) override;
    HRESULT QV_STDCALL First() override;
    HRESULT QV_STDCALL Next() override;
    HRESULT QV_STDCALL GetEof(WordBool* Eof) override;
    HRESULT QV_STDCALL GetFieldText(const char16_t* Name, WideString* Value) override;
    HRESULT QV_STDCALL GetFieldInteger(const char16_t* Name, int32_t* Value) override;
    HRESULT QV_STDCALL GetFieldIsNull(const char16_t* Name, WordBool* IsNull) override;

private:
    ~PickResultObject() override = default;
    QVariant field(const char16_t* name) const;
    LookupRows m_rows;
    qsizetype m_row = 0;
};

class DataPickerObject : public ComObject<IQVDataPicker> {
public:
    static constexpr int32_t MultiSelect = 0x10000;
    static constexpr int32_t LocateKey = 2;

    DataPickerObject(PickQuery query, PickScripts scripts);

    QString property(int32_t number) const { return m_properties.value(number); }
    const QVariantList& params1() const { return m_params1->values(); }
    const QVariantList& params2() const { return m_params2->values(); }

    HRESULT QV_STDCALL GetVersion(double* Version) override;
    HRESULT QV_STDCALL GetName(WideString* Name) override;
    HRESULT QV_STDCALL GetLastError(WideString* Text) override;
    HRESULT QV_STDCALL GetResult(IQVPickResult** Result) override;
    HRESULT QV_STDCALL GetParams1(IQVParams** Params) override;
    HRESULT QV_STDCALL GetParams2(IQVParams** Params) override;
    // 2 configuration document, 4 extra text, 6 key to locate, 7 "1" resets,
    // 8 filter text.
    HRESULT QV_STDCALL SetProperty(int32_t Number, const char16_t* Text) override;
    HRESULT QV_STDCALL Execute(QvHandle Owner, int32_t ScriptNo, int32_t Mode, const char16_t* Text,
                               WordBool* Picked) override;

private:
    ~DataPickerObject() override = default;
    PickConfig searchOf(int32_t scriptNo, PickStatement& statement) const;

    PickQuery m_query;
    PickScripts m_scripts;
    QMap<int32_t, QString> m_properties;
    QvPtr<PickParamsObject> m_params1;
    QvPtr<PickParamsObject> m_params2;
    QvPtr<PickResultObject> m_result;
};

// The provider registered under "IQVDataPicker": flag 1 gives a fresh
// search window object, flag 0 the shared one.
class DataPickerService : public HostService {
public:
    static inline const QString Name = QStringLiteral("IQVDataPicker");

    DataPickerService(PickQuery query, PickScripts scripts);

    HRESULT QV_STDCALL GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result) override;

private:
    ~DataPickerService() override = default;
    PickQuery m_query;
    PickScripts m_scripts;
    QvPtr<DataPickerObject> m_shared;
};

class HostLibrary;

// The scripts of a search window: the search definition "search/<n>.sql" of
// the scripts folder when there is one, else the library's numbered script.
PickScripts libraryPickScripts(HostLibrary& library, const QString& scriptsDir);

// Runs search statements through the database call layer on the library's
// database connection.
PickQuery libraryPickQuery(HostLibrary& library);

} // namespace qvhost
