/*
 * Holds the package's shared data module, CoreDM, which CoreDMLifecycle creates when the library
 * is bound and deletes when it is unbound. The module owns the main connection, three work queries
 * on it and, when the host library allows one, a second read connection. Connection events log
 * every statement and error. Scripts and SQL texts are read into memory tables through OpenSQL and
 * Fill. Other calls fetch server values, pause and restore dataset handlers, set the edit fonts,
 * button styles and date formats, and apply the package's connection requests.
 */
#include "data/CoreDataModule.h"

#include "data/uQvExecutor.h"

#include "frame/uIApplication.h"
#include "frame/uQvUserInfo.h"
#include <QFontDatabase>

#include <utility>

// Null until CoreDMLifecycle runs at lsLibraryBound, and null again after lsLibraryUnbound.
TCoreDM* CoreDM = nullptr;

namespace {

// Separates the lines of the logged error text and of the environment dump.
const QString CrLf = QStringLiteral("\r\n");
// The error number on which ExecuteComplete closes the connection and reports it lost.
constexpr int32_t E_FAIL_NUMBER = static_cast<int32_t>(0x80004005);

bool IsHostMessage(const QString& Text)
{
    // The host answers a missing or empty script with such a text.
    return Text.contains(QStringLiteral("为空")) || Text.contains(QStringLiteral("不存在"));
}

QString TrueFalse(bool Value)
{
    return Value ? QStringLiteral("True") : QStringLiteral("False");
}

// Reads a host connection's URL, to be reused as a connection string by AttachReadConnection and
// ShareHostConnection.
QString DbConnectionUrl(IQVDbConnection* Connection)
{
    QvWide url;
    OleCheck(Connection->GetDatabaseUrl(url.out()), Connection);
    return url.toQString();
}

} // namespace

// Rebuilds the masks from the current separators. With DateSeparator '-', the date mask becomes
// "!0000-99-99;1;_". The date-time mask takes the part before its first ';' and appends "
// !90:00:00;1;_", with ':' replaced by TimeSeparator. A CurrencyString of "$" gives "$,0.00".
void TQvEditFormats::FollowOwnFormats(const TQvFormatSettings& Settings)
{
    UseOwnFormatSettings = true;
    DateEditFormat = Settings.ShortDateFormat;
    MaskedDateEditFormat = Settings.ShortDateFormat;
    MaskedDateTimeEditFormat = Settings.ShortDateFormat + QLatin1Char(' ') + Settings.LongTimeFormat;
    StandardDateEditMask = QStringLiteral("!0000/99/99;1;_").replace(QLatin1Char('/'), Settings.DateSeparator);
    StandardDateTimeEditMask = StandardDateEditMask.left(StandardDateEditMask.indexOf(QLatin1Char(';')))
                                   + QStringLiteral(" !90:00:00;1;_").replace(QLatin1Char(':'), Settings.TimeSeparator);
    DateEditMask = StandardDateEditMask;
    CurrencyFormat = Settings.CurrencyString + QStringLiteral(",0.00");
}

const QList<int>& TCoreDM::StandardIcons()
{
    // Built once. LoadImages passes this same list to fill both image lists.
    static const QList<int> icons = {1116, 1100, 1101, 1102, 1105, 1106, 1115, 1113, 1107, 1139, 1109, 1110,
                                     1112, 1013, 1118, 1117, 1128, 1129, 1131, 1130, 1119, 1103, 1122, 1123,
                                     1125, 1126, 1132, 1137, 1104, 1127, 1140, 1156, 1157, 1158, 1159, 1160};
    return icons;
}

// The three work queries are tied to m_connection. The font comes from the system message font
// only when one is found, and the read connection is attached last.
TCoreDM::TCoreDM()
    : m_queDataSet1(&m_connection, false), m_queDataSet2(&m_connection, false), m_queCommand(&m_connection, false)
{
    m_connection.OnWillExecute = [this](TQvConnection&, const QString& Text) { WillExecute(Text); };
    m_connection.OnExecuteComplete = [this](TQvConnection& Connection, const TQvExecuteError* Error) {
        ExecuteComplete(Connection, Error);
    };
    if (const std::optional<QFont> font = SystemMessageFont())
        ApplyFonts(false, QString(), *font, 0, 0);
    AttachReadConnection();
}

// The link is cleared only while it still points to this module, so a link set to another object
// stays in place.
TCoreDM::~TCoreDM()
{
    // Suspended datasets keep their cleared handlers.
    qDeleteAll(m_savedEvents);
    if (TCoreDMLink* link = CoreDMLink(); link == this)
        SetCoreDMLink(nullptr);
}

void TCoreDM::AttachReadConnection()
{
    // Any failed condition leaves m_readConnection null: no library, a version below 3.0 (2.5, for
    // example), no Library3, or no secondary connection.
    if (!QvApplication || !QvApplication->LibraryConnected())
        return;
    IQVLibrary2* library = QvApplication->Library();
    double version = 0;
    OleCheck(library->GetVersion(&version), library);
    IQVLibrary3* library3 = QvApplication->Library3();
    if (version < 3.0 || !library3)
        return;
    QvPtr<IQVDbConnection> secondary;
    OleCheck(library3->GetSecondaryConnection(secondary.out()), library3);
    if (!secondary)
        return;
    m_readConnection = std::make_unique<TQvConnection>();
    m_readConnection->SetConnectionString(DbConnectionUrl(secondary.get()));
}

void TCoreDM::SetWorkQueryTimeouts()
{
    // Copies the main timeout to the work queries and the read connection; SetConnection calls
    // this after the timeout changes.
    for (TQvQuery* query : {&m_queDataSet1, &m_queDataSet2, &m_queCommand})
        query->SetCommandTimeout(m_connection.CommandTimeout());
    if (m_readConnection)
        m_readConnection->SetCommandTimeout(m_connection.CommandTimeout());
}

std::unique_ptr<TQvQuery> TCoreDM::NewQuery(bool ParamCheck) const
{
    // A fresh query on the main connection with the current timeout, owned by the caller. The
    // const_cast is needed only because this method is const.
    auto query = std::make_unique<TQvQuery>(const_cast<TQvConnection*>(&m_connection), ParamCheck);
    query->SetCommandTimeout(m_connection.CommandTimeout());
    return query;
}

// ---------------------------------------------------------------------------
// Connection events

void TCoreDM::WillExecute(const QString& CommandText)
{
    QvApplication->Log(llSql, QStringLiteral("CoreDm"), QStringLiteral("SQL执行"), CommandText);
}

void TCoreDM::ExecuteComplete(TQvConnection& Connection, const TQvExecuteError* Error)
{
    // A null error means success and nothing is logged.
    if (!Error)
        return;
    const QString text = QStringLiteral("错误ID:") + QString::number(Error->Number) + CrLf + QStringLiteral("来源:")
        + Error->Source + CrLf + QStringLiteral("描述:") + Error->Description;
    QvApplication->Log(llError, QStringLiteral("CoreDm"), QStringLiteral("SQL执行失败"), text);
    // Only a connection that is still open is closed and reported lost, and only for
    // E_FAIL_NUMBER. Other errors are just logged.
    if (Connection.Connected() && Error->Number == E_FAIL_NUMBER) {
        Connection.Close();
        QvApplication->ReportConnectionLost();
    }
}

// ---------------------------------------------------------------------------
// Reading into memory tables

void TCoreDM::OpenSQL(TMemTable& Table, const QString& SQLText, bool KeepReadOnly, bool Rebuild, bool Direct,
                      const TBeforeFillEvent& BeforeFill)
{
    // A host message in place of SQL is thrown as the exception text, and nothing is run.
    if (IsHostMessage(SQLText))
        throw Exception(SQLText);
    const std::unique_ptr<TQvQuery> query = NewQuery(false);
    query->SetSQL(SQLText);
    RunQuery(*query, true, 0, QString(), true, false, Direct);
    // The rows are taken from the query before the query is destroyed at the end of scope.
    Fill(Table, query->TakePendingRows(), KeepReadOnly, Rebuild, BeforeFill);
}

void TCoreDM::Fill(TMemTable& Table, std::unique_ptr<TQvRowReader> Rows, bool KeepReadOnly, bool Rebuild,
                   const TBeforeFillEvent& BeforeFill)
{
    // Rebuild clears the table's fields. When there are no rows, the table stays closed with no
    // fields. Otherwise it takes the result's field definitions, and BeforeFill runs only when
    // KeepReadOnly is false.
    if (Rebuild) {
        Table.Close();
        Table.ClearFields();
        if (!Rows)
            return;
        // Query fields are writable: KeepReadOnly has nothing to keep.
        Table.SetFieldDefs(Rows->FieldDefs());
        if (BeforeFill && !KeepReadOnly)
            BeforeFill(Table);
        Table.Open();
        Rows->AppendTo(Table);
        return;
    }
    // Without Rebuild, rows are appended to the table's existing structure, opening it first if
    // needed. No rows leaves the table as it was.
    if (!Rows)
        return;
    if (!Table.Active())
        Table.Open();
    Rows->AppendTo(Table);
}

void TCoreDM::OpenSQLTogether(const std::vector<TTableRead>& Reads)
{
    QStringList texts;
    bool allForReadSide = true;
    for (const TTableRead& read : Reads) {
        // A host message aborts the batch before anything runs, though texts before it have
        // already been logged.
        if (IsHostMessage(read.SQLText))
            throw Exception(read.SQLText);
        texts.append(read.SQLText);
        // The read connection is used only when every text carries "--UseSlave" and the list is
        // not empty. Two reads with only one tagged go to the main connection.
        allForReadSide = allForReadSide && read.SQLText.contains(QStringLiteral("--UseSlave"));
        LogStatementText(read.SQLText, 0, QString());
    }
    TQvConnection* connection = allForReadSide && !Reads.empty() ? ReadConnection() : Connection();
    std::vector<qvdb::ResultSet> results = connection->ExecuteTogether(texts);
    for (size_t i = 0; i < Reads.size(); ++i) {
        std::unique_ptr<TQvRowReader> rows;
        // Results match the reads by index. A result without columns gives no rows, so that table
        // is left closed with no fields.
        if (results[i].hasColumns())
            rows = std::make_unique<TQvRowReader>(std::move(results[i]));
        Fill(Reads[i].Table, std::move(rows), false, true, nullptr);
    }
}

void TCoreDM::OpenScript(TMemTable& Table, int ScriptNo, bool KeepReadOnly, bool Rebuild, bool Direct,
                         const TBeforeFillEvent& BeforeFill)
{
    OpenSQL(Table, GetScript(ScriptNo), KeepReadOnly, Rebuild, Direct, BeforeFill);
}

void TCoreDM::OpenScriptFmt(TMemTable& Table, const TVarRecs& Args, int ScriptNo, bool KeepReadOnly, bool Rebuild,
                            bool Direct, const TBeforeFillEvent& BeforeFill)
{
    // The arguments are formatted into the script text; the stock-in editor passes its record id
    // this way.
    OpenSQL(Table, Format(GetScript(ScriptNo), Args), KeepReadOnly, Rebuild, Direct, BeforeFill);
}

QString TCoreDM::GetScript(int ScriptNo) const
{
    return QvApplication->GetScript(ScriptNo);
}

void TCoreDM::ExecSQL(TQvQuery* Query, const QString& SQLText, bool IsExec)
{
    // With no query given, a temporary query runs the text without opening a result.
    if (!Query) {
        const std::unique_ptr<TQvQuery> query = NewQuery(false);
        query->SetSQL(SQLText);
        RunQuery(*query, false, 0, QString(), true, true);
        return;
    }
    Query->Close();
    Query->SetSQL(QString());
    TQvConnection* previous = Query->Connection();
    const bool noRecords = Query->ExecuteNoRecords();
    // Only a query on one of this module's connections is switched, to the read connection for
    // "--UseSlave" text or else to the main one. Its connection and ExecuteNoRecords are restored
    // on success and on failure.
    if (OwnsConnection(previous))
        Query->AttachConnection(SQLText.contains(QStringLiteral("--UseSlave")) ? ReadConnection() : Connection());
    try {
        Query->SetSQL(SQLText);
        LogStatement(*Query, 0, QString());
        if (IsExec) {
            Query->SetExecuteNoRecords(true);
            Query->ExecSQL();
        } else {
            Query->Open();
        }
    } catch (...) {
        Query->SetExecuteNoRecords(noRecords);
        Query->AttachConnection(previous);
        throw;
    }
    Query->SetExecuteNoRecords(noRecords);
    Query->AttachConnection(previous);
}

// ---------------------------------------------------------------------------
// Server values

QDateTime TCoreDM::GetServerTime()
{
    const std::unique_ptr<TQvQuery> query = NewQuery(true);
    query->SetSQL(QStringLiteral("SELECT getdate()"));
    RunQuery(*query, true, 0, QStringLiteral("获取服务器时间"), true, true);
    TMemTable& rows = query->DataSet();
    // A result with no field or no row throws. Otherwise the first field of the first row is
    // returned.
    if (rows.FieldCount() == 0 || rows.IsEmpty())
        throw EDatabaseError(QStringLiteral("获取服务器时间失败."));
    rows.First();
    return rows.Fields(0).AsDateTime();
}

QString TCoreDM::GetNextBillNo(int BillId)
{
    const std::unique_ptr<TQvQuery> query = NewQuery(true);
    query->SetSQL(QStringLiteral(
        "Exec QVRate_NextBill_Data :BillId out , :Bill out , :BCE01 , :HostId, :@BillApplyPlace out  "));
    query->ParamByName(QStringLiteral("BillId")).SetValue(BillId);
    query->ParamByName(QStringLiteral("BCE01")).SetValue(QVUserInfo::EmpId());
    query->ParamByName(QStringLiteral("HostId")).SetValue(QVUserInfo::HostId());
    RunQuery(*query, false, 0, QStringLiteral("获取下一个可用的票据号"), true, true);
    // The next bill number comes back in the Bill output parameter.
    return query->ParamByName(QStringLiteral("Bill")).AsString();
}

void TCoreDM::OpenUserParameters(TMemTable& Table, int ProductID, int ProgramID, int Kind)
{
    const QString text = QvApplication->GetScriptFmt(1052, {QVUserInfo::UserId(), ProductID, ProgramID, Kind});
    // Read into a rebuilt table, with KeepReadOnly true, so BeforeFill never applies here.
    OpenSQL(Table, text, true, true, false);
}

void TCoreDM::SaveUserParameter(int ProductID, int ProgramID, int ParamNo, const QString& Name, const QString& Value,
                                const QString& Descrip, int UserID, int Privilege, const QString& DefaultValue)
{
    const std::unique_ptr<TQvQuery> query = NewQuery(true);
    query->SetSQL(QStringLiteral("Exec SavedOneUserParameters :ProductID, :ProgramID, :ParamNo, :UserID, :PName, "
                                 ":PValue, :PDescrip, :Privilege, :PDefaultValue"));
    // The owner id depends on Privilege: 2 uses the host id, 3 uses the UserID argument, and
    // anything else uses the current user. Privilege 3 with UserID 17 stores 17.
    int owner = QVUserInfo::UserId();
    if (Privilege == 2)
        owner = QVUserInfo::HostId();
    else if (Privilege == 3)
        owner = UserID;
    query->ParamByName(QStringLiteral("ProductID")).SetValue(ProductID);
    query->ParamByName(QStringLiteral("ProgramID")).SetValue(ProgramID);
    query->ParamByName(QStringLiteral("ParamNo")).SetValue(ParamNo);
    query->ParamByName(QStringLiteral("UserID")).SetValue(owner);
    query->ParamByName(QStringLiteral("PName")).SetValue(Name);
    query->ParamByName(QStringLiteral("PValue")).SetValue(Value);
    // A blank description is replaced by the name.
    query->ParamByName(QStringLiteral("PDescrip")).SetValue(Descrip.trimmed().isEmpty() ? Name : Descrip);
    query->ParamByName(QStringLiteral("Privilege")).SetValue(Privilege);
    query->ParamByName(QStringLiteral("PDefaultValue")).SetValue(DefaultValue);
    RunQuery(*query, false, 0, QString(), true, true);
}

void TCoreDM::CancelTransaction()
{
    const std::unique_ptr<TQvQuery> query = NewQuery(false);
    // Rolls back only when a transaction is open, so it can be called when none is.
    query->SetSQL(QStringLiteral("IF @@TRANCOUNT>0 ROLLBACK TRAN"));
    RunQuery(*query, false, 0, QStringLiteral("取消事务"), false, false);
}

// ---------------------------------------------------------------------------
// Dataset events

void TCoreDM::SuspendEvents(TMemTable& DataSet)
{
    auto it = std::find_if(m_savedEvents.begin(), m_savedEvents.end(),
                           [&](const TDBSaveEvent* saved) { return saved->DataSet == &DataSet; });
    // Only the first suspend records the handlers. A second suspend before a restore keeps the
    // original handlers rather than the cleared ones.
    if (it == m_savedEvents.end()) {
        TDataSetEvents& events = DataSet.Events();
        m_savedEvents.append(
            new TDBSaveEvent{&DataSet, events.AfterScroll, events.BeforeScroll, events.AfterPost, events.BeforePost});
    }
    TDataSetEvents& events = DataSet.Events();
    events.AfterScroll = nullptr;
    events.BeforeScroll = nullptr;
    events.AfterPost = nullptr;
    events.BeforePost = nullptr;
}

int TCoreDM::RestoreEvents(TMemTable& DataSet, int Fire)
{
    auto it = std::find_if(m_savedEvents.begin(), m_savedEvents.end(),
                           [&](const TDBSaveEvent* saved) { return saved->DataSet == &DataSet; });
    // A table with no record answers 0 and fires nothing.
    if (it == m_savedEvents.end())
        return 0;
    std::unique_ptr<TDBSaveEvent> saved(*it);
    m_savedEvents.erase(it);
    TDataSetEvents& events = DataSet.Events();
    events.AfterScroll = saved->AfterScroll;
    events.BeforeScroll = saved->BeforeScroll;
    events.AfterPost = saved->AfterPost;
    events.BeforePost = saved->BeforePost;
    // The handlers fire in this fixed order. The delete handlers are never saved or cleared, so
    // they fire as currently set. Fire = feAfterScroll|feAfterPost, with both handlers set,
    // answers 2.
    const std::pair<int, TDataSetNotifyEvent TDataSetEvents::*> order[] = {
        {feAfterScroll, &TDataSetEvents::AfterScroll}, {feBeforeScroll, &TDataSetEvents::BeforeScroll},
        {feAfterPost, &TDataSetEvents::AfterPost},     {feBeforePost, &TDataSetEvents::BeforePost},
        {feAfterDelete, &TDataSetEvents::AfterDelete}, {feBeforeDelete, &TDataSetEvents::BeforeDelete},
    };
    int fired = 0;
    for (const auto& [bit, handler] : order) {
        if ((Fire & bit) && events.*handler) {
            (events.*handler)(DataSet);
            ++fired;
        }
    }
    return fired;
}

// ---------------------------------------------------------------------------
// Look

void TCoreDM::LoadImages(TImageList& ImageList) const
{
    // Without QvRes, a default-constructed TQvRes fills the list.
    if (QvRes) {
        QvRes->FillImageList(ImageList, StandardIcons(), 0);
        return;
    }
    TQvRes none;
    none.FillImageList(ImageList, StandardIcons(), 0);
}

void TCoreDM::ApplyFonts(bool UseFont, const QString& FontName, const QFont& SystemFont, int Style, int Size)
{
    QFont font = SystemFont;
    // When UseFont is false, the system font is used. When it is true, the named font is used, its
    // size is applied only if above 0, and then the style is applied.
    if (UseFont) {
        font = QFont(FontName);
        if (Size > 0)
            font.setPointSize(Size);
        ApplyHostFontStyle(font, Style);
    }
    m_editStyles.Normal = font;
    m_editStyles.Disabled = font;
    m_editStyles.Focused = font;
    m_editStyles.Hot = font;
    m_editStyles.Hint = font;
    QFont caption = font;
    caption.setBold(true);
    // The hint caption is the same font in bold, capped at 16 points, so a 20-point font gives a
    // 16-point caption.
    if (caption.pointSize() > 16)
        caption.setPointSize(16);
    m_editStyles.HintCaption = caption;
    if (m_appearance)
        m_appearance->EditFontChanged(font);
}

void TCoreDM::ApplyButtonStyle(int Code)
{
    if (m_appearance)
        m_appearance->ReapplyHostAppearance();
    // Codes 0 to 3 set the style. Any other code returns after the appearance is reapplied, with
    // no style change and no notification.
    switch (Code) {
    case 0:
        m_editStyles.ButtonStyle = TEditButtonStyle::Flat;
        break;
    case 1:
        m_editStyles.ButtonStyle = TEditButtonStyle::Office11;
        break;
    case 2:
        m_editStyles.ButtonStyle = TEditButtonStyle::Default;
        break;
    case 3:
        m_editStyles.ButtonStyle = TEditButtonStyle::UltraFlat;
        break;
    default:
        return;
    }
    if (m_appearance)
        m_appearance->ButtonStyleChanged(m_editStyles.ButtonStyle);
}

QString TCoreDM::EnvironmentDump(const QString& Title) const
{
    const TQvFormatSettings& settings = QvFormatSettings();
    const TQvEditFormats& formats = m_editFormats;
    QStringList lines;
    lines << Title
          << QStringLiteral("[FormatSettings]")
          << QStringLiteral("CurrencyString:") + settings.CurrencyString
          << QStringLiteral("CurrencyDecimals:") + QString::number(settings.CurrencyDecimals)
          << QStringLiteral("DateSeparator:") + settings.DateSeparator
          << QStringLiteral("TimeSeparator:") + settings.TimeSeparator
          << QStringLiteral("LongDateFormat:") + settings.LongDateFormat
          << QStringLiteral("ShortDateFormat") + settings.ShortDateFormat
          << QStringLiteral("LongTimeFormat:") + settings.LongTimeFormat
          << QStringLiteral("ShortTimeFormat:") + settings.ShortTimeFormat
          << QString()
          << QStringLiteral("[EditFormats]")
          << QStringLiteral("AssignedCurrencyFormat:") + TrueFalse(formats.AssignedCurrencyFormat)
          << QStringLiteral("AssignedRegExprDateEditMask:") + TrueFalse(formats.AssignedRegExprDateEditMask)
          << QStringLiteral("AssignedRegExprDateTimeEditMask:") + TrueFalse(formats.AssignedRegExprDateTimeEditMask)
          << QStringLiteral("AssignedStandardDateEditMask:") + TrueFalse(formats.AssignedStandardDateEditMask)
          << QStringLiteral("AssignedStandardDateTimeEditMask:") + TrueFalse(formats.AssignedStandardDateTimeEditMask)
          << QStringLiteral("AssignedStartOfWeek:") + TrueFalse(formats.AssignedStartOfWeek)
          << QStringLiteral("CurrencyFormat:") + formats.CurrencyFormat
          << QStringLiteral("DateEditFormat:") + formats.DateEditFormat
          << QStringLiteral("DateEditMask:") + formats.DateEditMask
          << QStringLiteral("MaskedDateEditFormat:") + formats.MaskedDateEditFormat
          << QStringLiteral("MaskedDateTimeEditFormat:") + formats.MaskedDateTimeEditFormat
          << QStringLiteral("RegExprDateEditMask:") + formats.RegExprDateEditMask
          << QStringLiteral("RegExprDateTimeEditMask:") + formats.RegExprDateTimeEditMask
          << QStringLiteral("StandardDateEditMask:") + formats.StandardDateEditMask
          << QStringLiteral("StandardDateTimeEditMask:") + formats.StandardDateTimeEditMask
          << QStringLiteral("UseOwnFormatSettings:") + TrueFalse(formats.UseOwnFormatSettings);
    // Lines are joined with CRLF, and an empty line separates the two sections.
    return lines.join(CrLf);
}

void TCoreDM::DumpEnvironment()
{
    const QString source = QStringLiteral("CoreDm");
    QvApplication->Log(llInformation, source, QStringLiteral("系统环境变量"),
                       EnvironmentDump(QStringLiteral("(系统)系统环境变量")));
    // Logged before and after FollowOwnFormats, so the second dump shows the formats this call
    // forced.
    m_editFormats.FollowOwnFormats(QvFormatSettings());
    QvApplication->Log(llInformation, source, QStringLiteral("系统环境变量"),
                       EnvironmentDump(QStringLiteral("(修正后)系统环境变量")));
}

// ---------------------------------------------------------------------------
// The package's requests

void TCoreDM::ShareHostConnection(IQVDbConnection* Connection)
{
    // The host's connection: its statements are the host's to log.
    m_connection.OnWillExecute = nullptr;
    // With a null connection the handlers are still cleared, but the connection string stays
    // unchanged.
    m_connection.OnExecuteComplete = nullptr;
    if (Connection)
        m_connection.SetConnectionString(DbConnectionUrl(Connection));
}

void TCoreDM::SetConnection(const QString& ConnectionString, int CommandTimeout)
{
    m_connection.SetConnectionString(ConnectionString);
    // The new timeout is also passed to the work queries and the read connection.
    m_connection.SetCommandTimeout(CommandTimeout);
    SetWorkQueryTimeouts();
}

void TCoreDM::ApplyEditFont(const TQvFontInfo& Font)
{
    // Falls back to a default QFont when no system message font is found.
    ApplyFonts(Font.UseFont, Font.FontName, SystemMessageFont().value_or(QFont()), Font.Style, Font.Size);
}

void TCoreDM::ReopenConnection()
{
    m_connection.Close();
    m_connection.Open();
}

void TCoreDM::DetachConnection()
{
    // The work queries are closed before the connections they use.
    for (TQvQuery* query : {&m_queDataSet1, &m_queDataSet2, &m_queCommand})
        query->Close();
    m_connection.Close();
    if (m_readConnection)
        m_readConnection->Close();
}

void CoreDMLifecycle(uint8_t Stage)
{
    // Creates the module only when none exists yet, so repeated bound stages keep the first one.
    if (Stage == lsLibraryBound && !CoreDM) {
        CoreDM = new TCoreDM;
        // A stand-in the package was given before keeps its place.
        if (!CoreDMLink())
            SetCoreDMLink(CoreDM);
        // Images are loaded only into empty lists; both lists are filled when the 16-pixel list is
        // empty.
        if (CoreDM->ImgList_16().Count() == 0) {
            CoreDM->LoadImages(CoreDM->ImgList_16());
            CoreDM->LoadImages(CoreDM->ImgList_24());
        }
    } else if (Stage == lsLibraryUnbound && CoreDM) {
        // The global is nulled before the destructor runs.
        delete std::exchange(CoreDM, nullptr);
    }
}
