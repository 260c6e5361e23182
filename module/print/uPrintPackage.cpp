/*
 * Wraps the host's report engine for the module. Connect asks the host extension for a fresh
 * engine once and afterwards only resets it, and Check turns each failed engine call into an
 * exception carrying the engine's own error text when it has any. A job runs in order: BeginJob
 * connects and clears the variables, SetVariable and AddDataSet fill them and hand over CSV data,
 * LoadReportByCode sends the variables with the code, and Print, Preview or Design send them again
 * before running. FillReportFormats reads a code's formats into a combo box, and
 * PrintPackageLifecycle creates and frees the global object.
 */
#include "print/uPrintPackage.h"

#include "data/CoreDataModule.h"
#include "data/uMemTable.h"
#include "data/uMemTableCsv.h"
#include "data/uQvQuery.h"
#include "frame/uIApplication.h"
#include "ui/uCoreDlg.h"
#include "ui/uReportEmbeded.h"

#include <QComboBox>
#include <QSignalBlocker>

// Null until the library-bound stage of PrintPackageLifecycle creates it, and null again after the
// unbound stage.
TPrintPackage* PrintPackage = nullptr;

namespace {

// Ends each engine variable line and joins a message's first line to the engine's reason.
const QString LineBreak = QStringLiteral("\r\n");

// The scroll handlers of a table stay away while it is handed over.
class TScrollHandlersDetached {
public:
    // std::exchange takes both handlers and leaves the table without any, so building the CSV does
    // not fire them; the destructor puts them back even when the hand-over throws.
    explicit TScrollHandlersDetached(TMemTable& Table)
        : m_table(Table), m_before(std::exchange(Table.Events().BeforeScroll, nullptr)),
          m_after(std::exchange(Table.Events().AfterScroll, nullptr))
    {
    }
    ~TScrollHandlersDetached()
    {
        m_table.Events().BeforeScroll = std::move(m_before);
        m_table.Events().AfterScroll = std::move(m_after);
    }
    // Copying is deleted so that the saved handlers are put back only once.
    TScrollHandlersDetached(const TScrollHandlersDetached&) = delete;
    TScrollHandlersDetached& operator=(const TScrollHandlersDetached&) = delete;

private:
    TMemTable& m_table;
    TDataSetNotifyEvent m_before;
    TDataSetNotifyEvent m_after;
};

// The rows a filter text lets through, as a CSV stream; the table's own
// filter text, its switch and its current row are put back afterwards.
QByteArray FilteredCsv(TMemTable& Table, const QString& Filter)
{
    // The filter text, its switch and the current row are saved before the new filter replaces
    // them.
    const QString formerText = Table.Filter();
    const bool formerSwitch = Table.Filtered();
    const TBookmark formerRow = Table.GetBookmark();
    // Bound controls stay still while the filter moves the current row; the restore step enables
    // them again.
    Table.DisableControls();
    // The switch goes off before the old text returns, so the old text only filters again when its
    // switch was on; the saved row is gone to only if the table still holds it.
    const auto restore = [&] {
        Table.SetFiltered(false);
        Table.SetFilter(formerText);
        Table.SetFiltered(formerSwitch);
        if (Table.BookmarkValid(formerRow))
            Table.GotoBookmark(formerRow);
        Table.EnableControls();
    };
    // Receives a copy of only the rows the new filter lets through.
    TMemTable visible;
    try {
        Table.SetFilter(Filter);
        Table.SetFiltered(true);
        visible.CopyFrom(Table);
    } catch (...) {
        restore();
        throw;
    }
    // The table is restored first; the CSV is then built from the copy alone.
    restore();
    return TMemTableCsv::ToBytes(visible);
}

} // namespace

void TPrintPackage::Connect()
{
    // An engine already held is only reset; a failing reset raises through Check.
    if (m_engine) {
        Check(m_engine->Reset());
        return;
    }
    // Without the library nothing is connected and no message shown; BeginJob then returns false.
    if (!QvApplication->LibraryConnected())
        return;
    QvPtr<IQVExtention> provider;
    try {
        provider = QvApplication->GetHostExtention(EngineName);
    } catch (const Exception& e) {
        QvApplication->ShowHostMessage(QStringLiteral("打印接口Qv.Print访问失败.\r\n") + e.Message(), 0);
        return;
    }
    // A new engine of its own, so that no other caller's job mixes in.
    QvPtr<IUnknown> instance;
    int32_t given = 0;
    // Asks for a new instance of the named interface, then queries it for IQVPrint; a failed call
    // or a missing interface both leave engine null.
    const HRESULT hr = provider->GetInterface(instance.out(), 1, QvWide(EngineName).in(), &given);
    QvPtr<IQVPrint> engine = QvSucceeded(hr) ? instance.query<IQVPrint>(IID_IQVPrint) : QvPtr<IQVPrint>();
    if (!engine) {
        QvWide reason;
        // The provider's error text is read only when the call itself failed; otherwise the
        // message has no second line.
        if (QvFailed(hr))
            provider->GetLastError(reason.out());
        QvApplication->ShowHostMessage(QStringLiteral("打印接口Qv.Print访问失败.")
                                           + (reason.toQString().isEmpty() ? QString() : LineBreak + reason.toQString()),
                                       0);
        return;
    }
    // Stored only after success; m_engine2 stays null when the engine lacks the second interface,
    // and PageCount then falls back to a command.
    m_engine = engine;
    Check(m_engine->Reset());
    m_engine2 = m_engine.query<IQVPrint2>(IID_IQVPrint2);
}

// Empty when there is no engine or its text cannot be read.
QString TPrintPackage::EngineError() const
{
    QvWide text;
    if (m_engine && QvSucceeded(m_engine->GetErrorText(text.out())))
        return text.toQString();
    return QString();
}

void TPrintPackage::Check(HRESULT hr) const
{
    if (QvSucceeded(hr))
        return;
    const QString text = EngineError();
    // When the engine has no text, the standard text of hr is used instead.
    throw EOleException(text.isEmpty() ? qv_detail::OleErrorText(hr, QString()) : text, hr);
}

// Needs a connected engine; the engine's numeric answer is returned, for example 1 from
// ".CheckUser" for a user allowed to go on.
int32_t TPrintPackage::Command(const QString& Text)
{
    int32_t answer = 0;
    Check(m_engine->Command(QvWide(Text).in(), &answer));
    return answer;
}

bool TPrintPackage::BeginJob(bool CheckUser)
{
    Connect();
    // Cleared even when connecting fails, so no variable of an earlier job reaches the next one.
    m_variables.clear();
    if (CheckUser && m_engine)
        return Command(QStringLiteral(".CheckUser")) == 1;
    return static_cast<bool>(m_engine);
}

void TPrintPackage::SetVariable(const QString& Name, const QString& Value)
{
    for (QPair<QString, QString>& variable : m_variables) {
        // Names match without case: "fad01"="2" after "FAD01"="1" replaces the value and keeps the
        // first spelling and position.
        if (variable.first.compare(Name, Qt::CaseInsensitive) == 0) {
            variable.second = Value;
            return;
        }
    }
    m_variables.append({Name, Value});
}

QString TPrintPackage::Variable(const QString& Name) const
{
    for (const QPair<QString, QString>& variable : m_variables)
        if (variable.first.compare(Name, Qt::CaseInsensitive) == 0)
            return variable.second;
    // An unknown name gives an empty string.
    return QString();
}

QString TPrintPackage::VariablesText() const
{
    QString text;
    // For FAD01=5 and X=a the text is "FAD01=5\r\nX=a\r\n"; no variables give an empty text.
    for (const QPair<QString, QString>& variable : m_variables)
        text += variable.first + u'=' + variable.second + LineBreak;
    return text;
}

void TPrintPackage::AddStream(int32_t Slot, const QByteArray& Csv, int32_t Index, const QString& Name)
{
    QvPtr<TQVStreamAdapter> stream = TQVStreamAdapter::Create(Csv);
    const QvWide name(Name);
    // Slot 14 hands the stream over as a recordset (queries), any other slot as a stream data set
    // (memory tables use 15).
    Check(Slot == 14 ? m_engine->AddRecordset(stream.get(), Index, name.in())
                     : m_engine->AddStreamDataSet(stream.get(), Index, 1, name.in()));
}

namespace {
// Whatever goes wrong while a data set is handed over is told in the
// engine's words when it has some.
template <class Body>
void WithEngineError(const TPrintPackage& Package, Body&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        QvWide text;
        IQVPrint* engine = Package.Engine();
        if (engine && QvSucceeded(engine->GetErrorText(text.out())) && !text.toQString().isEmpty())
            throw Exception(text.toQString());
        throw;
    }
}
} // namespace

void TPrintPackage::AddDataSet(TQvQuery& DataSet, int32_t Index, const QString& Name)
{
    // Unlike Connect, a missing engine here raises instead of showing a message.
    if (!m_engine)
        throw Exception(QStringLiteral("打印接口Qv.Print访问失败."));
    TMemTable& rows = DataSet.DataSet();
    const TScrollHandlersDetached detached(rows);
    WithEngineError(*this, [&] { AddStream(14, TMemTableCsv::ToBytes(rows), Index, Name); });
}

void TPrintPackage::AddDataSet(TMemTable& DataSet, int32_t Index, const QString& Name, const QString& Filter)
{
    if (!m_engine)
        throw Exception(QStringLiteral("打印接口Qv.Print访问失败."));
    const TScrollHandlersDetached detached(DataSet);
    WithEngineError(*this, [&] {
        // An empty filter hands over the whole table, without touching its filter state.
        const QByteArray csv = Filter.isEmpty() ? TMemTableCsv::ToBytes(DataSet) : FilteredCsv(DataSet, Filter);
        AddStream(15, csv, Index, Name);
    });
}

void TPrintPackage::AddDataSet(QObject* DataSet, int32_t Index, const QString& Name, const QString& Filter)
{
    if (auto* table = qobject_cast<TMemTable*>(DataSet)) {
        AddDataSet(*table, Index, Name, Filter);
        return;
    }
    // A non-table object is named by its object name, else its class name, and a null one by an
    // empty name; nothing is thrown.
    const QString name = DataSet ? (DataSet->objectName().isEmpty() ? QString::fromLatin1(DataSet->metaObject()->className())
                                                                    : DataSet->objectName())
                                 : QString();
    QvApplication->ShowHostMessage(Format(QStringLiteral("不支持的数据集 %s."), {name}), 16);
}

void TPrintPackage::LoadReportByCode(const QString& Code)
{
    // The current variables go over with the code.
    if (!m_engine)
        throw Exception(QStringLiteral("打印接口Qv.Print访问失败."));
    // The extra text stays empty: nothing in the module fills it.
    Check(m_engine->LoadReportByCode(QvWide(Code).in(), QvWide(VariablesText()).in(), QvWide(QString()).in()));
}

void TPrintPackage::SendVariables()
{
    if (!m_engine)
        throw Exception(QStringLiteral("打印接口Qv.Print访问失败."));
    // All variables go in one command, "SetVars " followed by every line.
    Command(QStringLiteral("SetVars ") + VariablesText());
}

bool TPrintPackage::Print(int32_t FormatId, bool Flag1, bool Flag2)
{
    // The variables are sent again, so ones set after loading the report count too.
    SendVariables();
    WordBool ok = QvFalse;
    Check(m_engine->Print(FormatId, Flag1 ? QvTrue : QvFalse, Flag2 ? QvTrue : QvFalse, &ok));
    return ok != 0;
}

bool TPrintPackage::Preview(int32_t FormatId, bool Flag, bool PrintEnabled)
{
    SendVariables();
    // Sends ".EnabledPrint 1" or ".EnabledPrint 0".
    Command(Format(QStringLiteral(".EnabledPrint %d"), {PrintEnabled ? 1 : 0}));
    WordBool ok = QvFalse;
    Check(m_engine->Preview(FormatId, Flag ? QvTrue : QvFalse, &ok));
    return ok != 0;
}

bool TPrintPackage::Design(int32_t FormatId, bool PrintEnabled)
{
    SendVariables();
    Command(Format(QStringLiteral(".EnabledPrint %d"), {PrintEnabled ? 1 : 0}));
    WordBool ok = QvFalse;
    Check(m_engine->Design(FormatId, &ok));
    // A false answer raises the engine's error text instead of returning false, so a returned
    // value is always true.
    if (!ok)
        throw Exception(EngineError());
    return true;
}

int32_t TPrintPackage::PageCount()
{
    if (!m_engine)
        return 0;
    double version = 0;
    Check(m_engine->GetVersion(&version));
    // Only an engine reporting a version above 1 and giving the second interface is asked
    // directly; others answer the ".PageCount" command.
    if (version > 1 && m_engine2) {
        int32_t count = 0;
        Check(m_engine2->GetPageCount(&count));
        return count;
    }
    return Command(QStringLiteral(".PageCount"));
}

void TPrintPackage::FillReportFormats(QObject* List, const QString& Code, int32_t& Default)
{
    // Default is reset first, so it stays 0 when the list is no combo box or the query yields
    // nothing.
    Default = 0;
    auto* combo = qobject_cast<QComboBox*>(List);
    if (!combo)
        return;
    // Signals stay blocked while filling, so clearing and adding report no choice changes.
    const QSignalBlocker updating(combo);
    combo->clear();
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(false);
    query->SetSQL(QvApplication->GetScriptFmt(1485, {QuotedStr(Code)}));
    query->OpenDirect();
    TMemTable& rows = query->DataSet();
    if (!rows.Active())
        return;
    const TField& id = rows.FieldByName(QStringLiteral("id"));
    const TField& name = rows.FieldByName(QStringLiteral("Name"));
    const TField& isDefault = rows.FieldByName(QStringLiteral("xDefault"));
    // Every row adds an item; when several rows have xDefault 1, the last one's id stays in
    // Default.
    for (rows.First(); !rows.Eof(); rows.Next()) {
        combo->addItem(name.AsString(), id.AsInteger());
        if (isDefault.AsInteger() == 1)
            Default = id.AsInteger();
    }
}

void PrintPackageLifecycle(uint8_t Stage)
{
    // DataPicker's procedure runs first at every stage.
    DataPickerLifecycle(Stage);
    // Created only when none exists yet, so a repeated bound stage keeps the same object.
    if (Stage == lsLibraryBound && !PrintPackage)
        PrintPackage = new TPrintPackage;
    else if (Stage == lsLibraryUnbound) {
        // The pointer is nulled as the object is deleted, so later callers see no package.
        delete std::exchange(PrintPackage, nullptr);
        ForgetQueryEditRight();
    }
}
