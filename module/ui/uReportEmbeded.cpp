/*
 * Builds a report's parameter grid from the report's XML configuration, which comes from the host
 * when the host has one, else from the Report_Objects row. Each "Ie" element under /Root/Params
 * becomes one editor row: its Style picks the editor kind, its items and how its default is
 * applied. Its Privilege decides whether the row can be edited or seen. Button rows open a lookup,
 * a file dialog or the card reader, and each of these writes the row's Key and displayed text.
 * GetParams and LookupConfig then read rows back through ValueText. The query-edit right is cached
 * per privileges object and shared by all grids. The second grid class also keeps the data-source
 * SQL from /Root/DTS.
 */
#include "ui/uReportEmbeded.h"

#include "ui/uCoreDlg.h"
#include "ui/uQvLookupEdit.h"

#include "data/CoreDataModule.h"
#include "data/uQvExecutor.h"
#include "frame/uIApplication.h"
#include "frame/uQvUserInfo.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString LineBreak = QStringLiteral("\r\n");
const QString DatePattern = QStringLiteral("yyyy-MM-dd");
const QString DateTimePattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// ------------------------------------------------------------ the host's XML objects

QString Attribute(TQVXMLNode* Node, const QString& Name)
{
    QvWide value;
    OleCheck(Node->GetAttribute(QvWide(Name).in(), value.out()), Node);
    return value.toQString();
}

QvPtr<TQVXMLNode> Select(TQVXMLDocument* Document, const QString& Path)
{
    QvPtr<TQVXMLNode> node;
    OleCheck(Document->SelectNode(QvWide(Path).in(), node.out()), Document);
    return node;
}

QString NodeName(TQVXMLNode* Node)
{
    QvWide name;
    OleCheck(Node->GetNodeName(name.out()), Node);
    return name.toQString();
}

QString NodeText(TQVXMLNode* Node)
{
    QvWide text;
    OleCheck(Node->GetText(text.out()), Node);
    return text.toQString();
}

QString NodeXml(TQVXMLNode* Node)
{
    QvWide text;
    OleCheck(Node->GetXML(text.out()), Node);
    return text.toQString();
}

QList<QvPtr<TQVXMLNode>> Children(TQVXMLNode* Node)
{
    int32_t count = 0;
    OleCheck(Node->GetChildCount(&count), Node);
    QList<QvPtr<TQVXMLNode>> children;
    for (int32_t i = 0; i < count; ++i) {
        QvPtr<TQVXMLNode> child;
        OleCheck(Node->GetChild(i, child.out()), Node);
        children << child;
    }
    return children;
}

// What a parameter element holds besides its attributes: its own text (the
// list items) and its "Config" child — the search-window configuration,
// written either as elements (then taken as they are written) or as text.
struct TParamTexts {
    QString Items;
    QString Config;
    QString KeyField;
    QString DispField;
    QString Flag;
};

TParamTexts ReadParamTexts(const QString& ItemXml)
{
    TParamTexts texts;
    QXmlStreamReader xml(ItemXml);
    QString inner;
    QXmlStreamWriter writer(&inner);
    QString configText;
    bool configElements = false;
    bool inConfig = false;
    int depth = 0;
    // Depth 1 is the parameter element itself, so its direct text becomes Items. Depth 2 is its
    // children, where only a Config child starts capturing.
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            // Only the first Config that yields text is taken, because Config stays null until
            // then; an empty Config leaves it null, so a later Config is read instead.
            if (depth == 2 && !inConfig && xml.name() == QLatin1String("Config") && texts.Config.isNull()) {
                inConfig = true;
                const QXmlStreamAttributes attributes = xml.attributes();
                texts.KeyField = attributes.value(QLatin1String("KeyField")).toString();
                texts.DispField = attributes.value(QLatin1String("DispField")).toString();
                texts.Flag = attributes.value(QLatin1String("Flag")).toString();
            } else if (inConfig) {
                // Any element inside Config switches it to element form. Config then becomes the
                // writer's copy of the whole content, not just its direct text. Example: <Config
                // KeyField="k">SELECT 1</Config> gives "SELECT 1"; <Config><Sql>x</Sql></Config>
                // gives "<Sql>x</Sql>".
                configElements = true;
                writer.writeCurrentToken(xml);
            }
            break;
        case QXmlStreamReader::EndElement:
            // Config's own end tag is never written, so the copy holds only its content.
            if (inConfig && depth == 2) {
                inConfig = false;
                texts.Config = configElements ? inner : configText;
            } else if (inConfig) {
                writer.writeCurrentToken(xml);
            }
            // Decremented after the test, so the test still sees Config's own depth of 2.
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (depth == 1)
                texts.Items += xml.text();
            else if (inConfig) {
                if (depth == 2)
                    configText += xml.text();
                writer.writeCurrentToken(xml);
            }
            break;
        default:
            if (inConfig)
                writer.writeCurrentToken(xml);
            break;
        }
    }
    return texts;
}

// ------------------------------------------------------------ values

QStringList ItemLines(const QString& Text)
{
    QStringList lines;
    for (const QString& line : Text.split(u'\n')) {
        // Trimming also removes the "\r" left by "\r\n" endings; blank lines are dropped.
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    return lines;
}

// "key=description" lines; a line without "=" is its own key.
std::vector<TQvEditItem> TextItems(const QString& Text)
{
    std::vector<TQvEditItem> items;
    for (const QString& line : ItemLines(Text)) {
        const qsizetype equals = line.indexOf(u'=');
        const QString key = equals < 0 ? line : line.left(equals);
        // Example: "1=Male" gives key "1" with text "Male"; "Other" gives key and text "Other";
        // only the first "=" splits.
        items.push_back({key, equals < 0 ? line : line.mid(equals + 1)});
    }
    return items;
}

// The fields Key and Value of each row, else the first two; rows without a
// key are passed over.
std::vector<TQvEditItem> SqlItems(const QString& SQLText)
{
    TMemTable rows;
    // The Items text is run as SQL, with the host's declarations prepended when it uses "@$".
    CoreDM->OpenSQL(rows, WithSystemInfo(SQLText), true, true, false);
    std::vector<TQvEditItem> items;
    if (!rows.Active() || rows.FieldCount() == 0)
        return items;
    const TField* key = rows.FindField(QStringLiteral("Key"));
    const TField* value = rows.FindField(QStringLiteral("Value"));
    // Both named fields must exist, else the first two are used. A one-column result uses field 0
    // for both key and text, since min(1, 0) is 0.
    if (!key || !value) {
        key = &rows.Fields(0);
        value = &rows.Fields(std::min(1, rows.FieldCount() - 1));
    }
    for (rows.First(); !rows.Eof(); rows.Next())
        if (!key->AsString().isEmpty())
            items.push_back({key->AsString(), value->AsString()});
    return items;
}

// Option groups keep a long list in several columns.
int GroupColumns(int Count)
{
    // Example: 30 items give 10 columns, 12 give 6, 5 give 5, and an empty list gives 1.
    if (Count > 20)
        return Count / 3;
    if (Count > 7)
        return Count / 2;
    return std::max(Count, 1);
}

// A login value as (displayed, key), numbers 1 to 9.
std::optional<QPair<QString, QString>> LoginValue(int Number)
{
    // Any number outside 1 to 9, including the 0 of an unparsable default, gives no login value.
    switch (Number) {
    case 1: return QPair(QVUserInfo::EmpName(), QString::number(QVUserInfo::EmpId()));
    case 2: return QPair(QVUserInfo::EmpNo(), QString::number(QVUserInfo::EmpId()));
    case 3: return QPair(QVUserInfo::EmpName(), QVUserInfo::EmpNo());
    case 4: return QPair(QVUserInfo::DeptName(), QString::number(QVUserInfo::DeptId()));
    case 5: return QPair(QVUserInfo::DeptNo(), QString::number(QVUserInfo::DeptId()));
    case 6: return QPair(QVUserInfo::DeptName(), QVUserInfo::DeptNo());
    case 7: return QPair(QVUserInfo::UserName(), QString::number(QVUserInfo::UserId()));
    case 8: return QPair(QVUserInfo::UserCode(), QString::number(QVUserInfo::UserId()));
    case 9: return QPair(QVUserInfo::UserName(), QVUserInfo::UserCode());
    default: return std::nullopt;
    }
}

int ToInt(const QString& Text)
{
    bool ok = false;
    const int value = Text.trimmed().toInt(&ok);
    // Unparsable or empty text counts as 0, so a bad default reads as zero, not as an error.
    return ok ? value : 0;
}

double ToFloat(const QString& Text)
{
    bool ok = false;
    const double value = Text.trimmed().toDouble(&ok);
    return ok ? value : 0;
}

std::optional<QTime> TimeOfDay(const QString& Text)
{
    // The most precise pattern is tried first; "8:30" fails the two with seconds and matches
    // "H:mm".
    for (const QString& pattern : {QStringLiteral("H:mm:ss.zzz"), QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")}) {
        const QTime time = QTime::fromString(Text, pattern);
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

// A value going into a lookup configuration: it lands in an SQL text inside
// an XML document, so quotes are doubled and markup characters escaped.
QString ConfigValue(const QString& Value)
{
    // Quotes are doubled before escaping, so "O'Brien & Co" becomes "O''Brien &amp; Co"; the quote
    // itself is not turned into an entity.
    return QString(Value).replace(u'\'', QStringLiteral("''")).toHtmlEscaped();
}

// Whether the user may edit queries: asked once in the module's life.
struct TQueryEditRight {
    const TQVPrivileges* Asked = nullptr;
    bool Granted = false;
};
TQueryEditRight QueryEditRight;

bool MayEditQuery()
{
    // Without a privileges object the answer is false and nothing is cached.
    if (!QVPrivileges)
        return false;
    // The cached answer belongs to one privileges object; a different object, or a reset by
    // ForgetQueryEditRight, causes it to be asked again.
    if (QueryEditRight.Asked != QVPrivileges) {
        QueryEditRight.Asked = QVPrivileges;
        // CanRun first: it fetches the host's service the grant is asked of.
        QueryEditRight.Granted = QVPrivileges->CanRun(16) && QVPrivileges->Granted(QStringLiteral("act_EditQuery"), false);
    }
    return QueryEditRight.Granted;
}

} // namespace

void ForgetQueryEditRight()
{
    // Clearing Asked makes the next MayEditQuery ask the privileges object again.
    QueryEditRight = {};
}

QString WithSystemInfo(const QString& SQLText)
{
    // Only texts using "@$" get the host's system-info declarations, joined by CRLF. If the host
    // command fails, the text is returned unchanged.
    if (!SQLText.contains(QLatin1String("@$")))
        return SQLText;
    QString declarations;
    if (!QvApplication->HostCommand(QStringLiteral(".QuerySystemInfo"), declarations))
        return SQLText;
    return declarations + LineBreak + SQLText;
}

// ------------------------------------------------------------ rows

TcxEditorRow::TcxEditorRow(TQvVerticalGrid* Grid, const TQvEditorProperties& Properties, const QString& Caption)
    : TQvEditorRow(Grid, {TQvRowEditorDef{Properties, Caption, QString(), 0}})
{
}

// ------------------------------------------------------------ the grid

TcxVerticalGridEx::TcxVerticalGridEx(QWidget* Owner) : TQvVerticalGrid(Owner)
{
}

QList<TcxEditorRow*> TcxVerticalGridEx::ParamRows() const
{
    QList<TcxEditorRow*> rows;
    // Category rows and any other row types are skipped, and grid order is kept.
    for (int i = 0; i < RowCount(); ++i)
        if (auto* row = qobject_cast<TcxEditorRow*>(Row(i)))
            rows << row;
    return rows;
}

TcxEditorRow* TcxVerticalGridEx::ParamRow(const QString& Name) const
{
    // Names match regardless of case, and the first match wins.
    for (TcxEditorRow* row : ParamRows())
        if (row->Name.compare(Name, Qt::CaseInsensitive) == 0)
            return row;
    return nullptr;
}

void TcxVerticalGridEx::LoadReport(int ReportId)
{
    // Loading the report already shown does nothing. m_reportId changes only after a row is found,
    // so a failed load keeps the old id, leaves m_loaded false and leaves the rows as they were.
    if (ReportId == m_reportId)
        return;
    m_loaded = false;
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
    query->SetSQL(QStringLiteral("SELECT id, Code, Name, CategoryID, Description, Config, SetupPath, GroupName"
                                 " FROM Report_Objects where ID=:ID"));
    query->ParamByName(QStringLiteral("ID")).SetValue(ReportId);
    RunQuery(*query, true, 0, QString(), true, true);
    TMemTable& row = query->DataSet();
    if (!row.Active() || row.IsEmpty())
        return;
    const auto text = [&](const char* name) { return row.FieldByName(QLatin1String(name)).AsString(); };
    m_code = text("Code");
    m_reportId = row.FieldByName(QStringLiteral("id")).AsInteger();
    m_groupName = text("GroupName");
    m_name = text("Name");
    m_description = text("Description");
    m_setupPath = text("SetupPath");
    m_categoryId = row.FieldByName(QStringLiteral("CategoryID")).AsInteger();
    QString hostConfig;
    // A configuration supplied by the host overrides the Config column of the report row.
    if (QvApplication->GetReportConfigId(m_reportId, hostConfig))
        SetConfig(hostConfig);
    else
        SetConfig(text("Config"));
}

void TcxVerticalGridEx::SetConfig(const QString& Text)
{
    // The subclass forgets its own configuration first, so a text without a DTS section leaves it
    // nothing from the previous report.
    ForgetConfig();
    m_config = Text;
    // Any non-empty text counts as loaded, even if it then fails to parse.
    m_loaded = !Text.isEmpty();
    m_yiBao = false;
    m_noDialog = false;
    m_browMode = 0;
    m_browUrl.clear();
    m_browUser.clear();
    m_browPass.clear();
    setUpdatesEnabled(false);
    ClearRows();
    // Updates were turned off before ClearRows; the guard turns them on again on every later
    // return or exception.
    const auto updated = qScopeGuard([this] { setUpdatesEnabled(true); });
    if (Text.isEmpty())
        return;
    QvPtr<TQVXMLDocument> document = QvApplication->NewXMLDocument();
    WordBool ok = QvFalse;
    OleCheck(document->LoadXML(QvWide(Text).in(), &ok), document.get());
    // Text that is not XML leaves the grid with no rows.
    if (!ok)
        return;
    if (QvPtr<TQVXMLNode> root = Select(document.get(), QStringLiteral("/Root"))) {
        m_yiBao = Attribute(root.get(), QStringLiteral("YIBAO")) == QLatin1String("1");
        m_noDialog = Attribute(root.get(), QStringLiteral("NoDialog")) == QLatin1String("1");
    }
    if (QvPtr<TQVXMLNode> config = Select(document.get(), QStringLiteral("/Root/Config")))
        m_browMode = ToInt(Attribute(config.get(), QStringLiteral("BrowMode")));
    if (QvPtr<TQVXMLNode> browse = Select(document.get(), QStringLiteral("/Root/Config/BrowUrl"))) {
        m_browUrl = NodeText(browse.get());
        m_browUser = Attribute(browse.get(), QStringLiteral("User"));
        m_browPass = Attribute(browse.get(), QStringLiteral("Pass"));
    }
    // The hook runs after the root attributes and before the rows are built; the base grid ignores
    // it.
    ReadConfig(document.get());
    // Only children named "Ie" become rows, added in document order.
    if (QvPtr<TQVXMLNode> params = Select(document.get(), QStringLiteral("/Root/Params")))
        for (const QvPtr<TQVXMLNode>& item : Children(params.get()))
            if (NodeName(item.get()) == QLatin1String("Ie"))
                AddParameter(item.get());
}

void TcxVerticalGridEx::ReadConfig(TQVXMLDocument*)
{
}

void TcxVerticalGridEx::ForgetConfig()
{
}

void TcxVerticalGridEx::AddParameter(TQVXMLNode* Item)
{
    const QString name = Attribute(Item, QStringLiteral("Name"));
    if (name.isEmpty())
        return;
    bool styleOk = false;
    int style = Attribute(Item, QStringLiteral("Style")).toInt(&styleOk);
    // A Style that is no number or falls outside psText..psCard becomes a plain text row.
    if (!styleOk || style < TcxEditorRow::psText || style > TcxEditorRow::psCard)
        style = TcxEditorRow::psText;
    const QString alias = Attribute(Item, QStringLiteral("Alias"));
    const QString groupName = Attribute(Item, QStringLiteral("GroupName"));
    const int privilege = ToInt(Attribute(Item, QStringLiteral("Privilege")));
    const bool required = Attribute(Item, QStringLiteral("NotNull")) == QLatin1String("1");
    const QString defaultValue = Attribute(Item, QStringLiteral("DefaultValue"));
    const TParamTexts texts = ReadParamTexts(NodeXml(Item));

    TQvEditorProperties properties;
    // A required row shows a red placeholder while empty, and its caption gets "(*)".
    if (required) {
        properties.EmptyText = QStringLiteral("(*必填项)");
        properties.EmptyTextColor = Qt::red;
    }
    switch (style) {
    case TcxEditorRow::psLookup:
        properties.Kind = TQvEditorKind::ekButton;
        properties.Buttons = {{TQvButtonKind::bkDropDown, QString()}};
        properties.ButtonClick.Enabled = true;
        break;
    case TcxEditorRow::psCombo:
        properties.Kind = TQvEditorKind::ekCombo;
        properties.Items = ItemLines(texts.Items);
        break;
    case TcxEditorRow::psImageCombo:
    case TcxEditorRow::psSqlImageCombo:
        properties.Kind = TQvEditorKind::ekImageCombo;
        break;
    case TcxEditorRow::psRadioGroup:
    case TcxEditorRow::psSqlRadioGroup:
        properties.Kind = TQvEditorKind::ekRadioGroup;
        break;
    case TcxEditorRow::psCheckGroup:
    case TcxEditorRow::psSqlCheckGroup:
        properties.Kind = TQvEditorKind::ekCheckGroup;
        properties.CheckGroupValue = TQvCheckGroupValue::IndexList;
        break;
    case TcxEditorRow::psDate: properties.Kind = TQvEditorKind::ekDate; break;
    case TcxEditorRow::psDateTime: properties.Kind = TQvEditorKind::ekDateTime; break;
    case TcxEditorRow::psSpin: properties.Kind = TQvEditorKind::ekSpin; break;
    case TcxEditorRow::psCalc: properties.Kind = TQvEditorKind::ekCalc; break;
    case TcxEditorRow::psFile:
        properties.Kind = TQvEditorKind::ekButton;
        properties.ReadOnly = true;
        properties.Buttons = {{TQvButtonKind::bkEllipsis, QString()}};
        break;
    case TcxEditorRow::psCard:
        properties.Kind = TQvEditorKind::ekButton;
        properties.ReadOnly = true;
        properties.Buttons = {{TQvButtonKind::bkText, QStringLiteral("刷卡")}};
        properties.EmptyText = QStringLiteral("请刷卡检索病人");
        properties.ButtonClick.Enabled = true;
        break;
    default: properties.Kind = TQvEditorKind::ekText; break;
    }
    const bool listStyle = properties.Kind == TQvEditorKind::ekImageCombo || properties.Kind == TQvEditorKind::ekRadioGroup
                           || properties.Kind == TQvEditorKind::ekCheckGroup;
    if (listStyle) {
        // The style numbers from psSqlImageCombo upward run the element's text as SQL; lower list
        // styles read it as "key=text" lines.
        properties.EditItems = style >= TcxEditorRow::psSqlImageCombo ? SqlItems(texts.Items) : TextItems(texts.Items);
        properties.Columns = GroupColumns(static_cast<int>(properties.EditItems.size()));
    }

    const QString caption = (alias.isEmpty() ? name : alias) + (required ? QStringLiteral("(*)") : QString());
    auto* row = new TcxEditorRow(this, properties, caption);
    TQvCategoryRow* category = nullptr;
    // Rows with the same GroupName share one category, created on first use; an empty GroupName
    // places the row outside any category.
    if (!groupName.isEmpty()) {
        category = FindCategory(groupName);
        if (!category)
            category = AddCategory(groupName);
    }
    AddRow(row, category);
    row->Name = name;
    row->Style = style;
    row->Config = texts.Config;
    row->KeyField = texts.KeyField;
    row->DispField = texts.DispField;
    row->Flag = ToInt(texts.Flag);
    row->ParamRequired = required;
    row->SetRequired(required);
    // Privilege 0 is editable and 2 is editable only with the query-edit right. Any other value is
    // read-only, and 3 also hides the row.
    row->SetReadOnly(!(privilege == 0 || (privilege == 2 && MayEditQuery())));
    row->SetRowVisible(privilege != 3);

    TQvEditor* editor = row->Editor();
    switch (style) {
    case TcxEditorRow::psText: {
        // A text row only takes login defaults. "1" fixes the row to the employee's name with the
        // employee id as Key. A number above 9 still fixes the row, but it stays empty. A default
        // that is no positive number leaves the editor empty and the row open.
        const int number = ToInt(defaultValue);
        if (number > 0) {
            row->FixedValue = true;
            row->SetReadOnly(true);
        }
        if (const auto login = LoginValue(number)) {
            editor->SetValue(login->first);
            row->Key = login->second;
        }
        break;
    }
    case TcxEditorRow::psLookup:
        // A lookup row may start from a login value but stays open, and its Key is replaced by the
        // next pick.
        if (const auto login = LoginValue(ToInt(defaultValue))) {
            editor->SetValue(login->first);
            row->Key = login->second;
        }
        connect(static_cast<TQvButtonEdit*>(editor), &TQvButtonEdit::ButtonClick, this,
                [this, row](int index) { Lookup(row, index); });
        break;
    case TcxEditorRow::psDate:
    case TcxEditorRow::psDateTime:
        // The rule is evaluated against the current time; a date row keeps only the date part.
        if (const auto value = DefaultDate(defaultValue, QDateTime::currentDateTime()))
            editor->SetValue(style == TcxEditorRow::psDate ? QVariant(value->date()) : QVariant(*value));
        break;
    case TcxEditorRow::psSpin: editor->SetValue(ToInt(defaultValue)); break;
    case TcxEditorRow::psCalc: editor->SetValue(ToFloat(defaultValue)); break;
    case TcxEditorRow::psFile:
        connect(static_cast<TQvButtonEdit*>(editor), &TQvButtonEdit::ButtonClick, this, [this, row] { ChooseFile(row); });
        break;
    case TcxEditorRow::psCard:
        connect(static_cast<TQvButtonEdit*>(editor), &TQvButtonEdit::ButtonClick, this, [this, row] { ReadCard(row); });
        break;
    default:
        // Combo, list and any other styles take the default text as it is, when one is given.
        if (!defaultValue.isEmpty())
            editor->SetValue(defaultValue);
        break;
    }
}

std::optional<QDateTime> TcxVerticalGridEx::DefaultDate(const QString& Rule, const QDateTime& Now)
{
    const QString rule = Rule.trimmed();
    // The first character picks the base: 1 now, 2 and 3 the month's first and last day, 4 and 5
    // the year's, 6 and 7 today's start and end, 8 and 9 one and two days back. 0 or a non-digit
    // gives no default.
    if (rule.isEmpty() || !rule.at(0).isDigit())
        return std::nullopt;
    const QDate today = Now.date();
    const QTime endOfDay(23, 59, 59, 999);
    QDateTime base;
    switch (rule.at(0).digitValue()) {
    case 1: base = Now; break;
    case 2: base = QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)); break;
    case 3: base = QDateTime(QDate(today.year(), today.month(), today.daysInMonth()), endOfDay); break;
    case 4: base = QDateTime(QDate(today.year(), 1, 1), QTime(0, 0)); break;
    case 5: base = QDateTime(QDate(today.year(), 12, 31), endOfDay); break;
    case 6: base = QDateTime(today, QTime(0, 0)); break;
    case 7: base = QDateTime(today, QTime(23, 59, 59)); break;
    case 8: base = Now.addDays(-1); break;
    case 9: base = Now.addDays(-2); break;
    default: return std::nullopt;
    }
    // The time part starts after the digit and one separator. Example: "2 08:00" gives the first
    // of this month at 08:00; "7 00:00:00" keeps today 23:59:59, because "00:00:00" leaves the
    // base untouched.
    QString timePart = rule.mid(2).trimmed();
    if (timePart.isEmpty() || timePart == QLatin1String("00:00:00"))
        return base;
    const qsizetype bracket = timePart.indexOf(u']');
    // A prefix ending in "]" is passed, quoted, to script 72, and the first field of its result
    // replaces the base. If nothing follows the bracket, the result is midnight of that date.
    if (bracket >= 0) {
        TMemTable day;
        CoreDM->OpenScriptFmt(day, {1, QuotedStr(timePart.left(bracket + 1))}, 72, true, true, false);
        if (day.Active() && !day.IsEmpty() && day.FieldCount() > 0)
            base = day.Fields(0).AsDateTime();
        timePart = timePart.mid(bracket + 1).trimmed();
    }
    if (timePart.isEmpty())
        return QDateTime(base.date(), QTime(0, 0));
    const std::optional<QTime> time = TimeOfDay(timePart);
    // An unreadable time part is an error naming both the rule and the time text, not a silent
    // default.
    if (!time)
        throw Exception(Format(QStringLiteral("日期默认值[%s]的时间[%s]无效"), {Rule, timePart}));
    return QDateTime(base.date(), *time);
}

QString TcxVerticalGridEx::ValueText(const TcxEditorRow* Row)
{
    const QVariant value = Row->Editor()->Value();
    // Fixed and card rows report their Key, not what is displayed.
    if (Row->FixedValue || Row->Style == TcxEditorRow::psCard)
        return Row->Key;
    // A lookup row reports its Key only while some text is displayed, so blanking the text blanks
    // the value even if Key remains.
    if (Row->Style == TcxEditorRow::psLookup)
        return Row->DisplayText().isEmpty() ? QString() : Row->Key;
    if (!value.isValid())
        return QString();
    // Dates use yyyy-MM-dd, and date-times add HH:mm:ss; every other value is its plain text.
    if (Row->Style == TcxEditorRow::psDate)
        return value.toDate().toString(DatePattern);
    if (Row->Style == TcxEditorRow::psDateTime)
        return value.toDateTime().toString(DateTimePattern);
    return value.toString();
}

QString TcxVerticalGridEx::GetParams() const
{
    QStringList lines;
    const auto setLine = [&lines](const QString& name, const QString& value) {
        for (QString& line : lines) {
            // Only the part before the first "=" is compared, ignoring case, so a "#Name" line
            // never matches a row name.
            if (line.section(u'=', 0, 0).compare(name, Qt::CaseInsensitive) == 0) {
                line = name + u'=' + value;
                return;
            }
        }
        lines << name + u'=' + value;
    };
    for (const TcxEditorRow* row : ParamRows()) {
        // A date row with a value replaces any earlier line of the same name; every other row
        // appends, so duplicate names otherwise stay. Example: text row A="x" and lookup row B
        // (Key 5, shown "Ward") give "A=x", "B=5", "#B=Ward".
        const bool dated = (row->Style == TcxEditorRow::psDate || row->Style == TcxEditorRow::psDateTime) && !row->FixedValue;
        if (dated && row->Editor()->Value().isValid())
            setLine(row->Name, ValueText(row));
        else
            lines << row->Name + u'=' + ValueText(row);
        if (row->Style == TcxEditorRow::psLookup || row->Style == TcxEditorRow::psCard)
            lines << u'#' + row->Name + u'=' + row->DisplayText();
    }
    QString text;
    // Every line, the last included, ends with CRLF; with no rows the text is empty.
    for (const QString& line : lines)
        text += line + LineBreak;
    return text;
}

QString TcxVerticalGridEx::LookupConfig(const TcxEditorRow* Editing) const
{
    QString config = Editing->Config;
    for (const TcxEditorRow* row : ParamRows()) {
        QString value;
        // The row being looked up contributes what the user typed, not its Key, and only when
        // something is typed.
        if (row == Editing) {
            value = row->DisplayText();
            if (value.isEmpty())
                continue;
        } else {
            if (!row->Editor()->Value().isValid())
                continue;
            value = ValueText(row);
        }
        // Placeholders are matched in their escaped "&lt;Name&gt;" form, with the row name's case
        // as written. Placeholders of empty rows stay in the text.
        config.replace(QStringLiteral("&lt;") + row->Name + QStringLiteral("&gt;"), ConfigValue(value));
    }
    return config;
}

void TcxVerticalGridEx::Lookup(TcxEditorRow* Row, int ButtonIndex)
{
    auto* editor = static_cast<TQvButtonEdit*>(Row->Editor());
    if (!DataPicker->Acquire())
        return;
    DataPicker->Reset();
    const QString typed = editor->Text();
    DataPicker->SetProperty(2, LookupConfig(Row));
    // Several rows need the search window's several-rows bit; its mode 2
    // would locate a key instead.
    const int single = 1;
    const int several = 0x10000 | 1;
    int mode = single;
    if (Row->Flag == 2)
        mode = several;
    else if (Row->Flag != 1 && !(ButtonIndex == -1 && (Row->Flag & 1)) && (Row->Flag & 2))
        mode = several;
    if (!DataPicker->ExecuteConfigured(editor, 0, typed, mode))
        return;
    setFocus(Qt::OtherFocusReason);
    // The picker starts at its first chosen record. Keys are joined by "," and texts by ";":
    // picking keys 7 and 9 named A and B gives Key "7,9" and text "A;B".
    QString key = DataPicker->FieldByName(Row->KeyField).AsString();
    QString text = DataPicker->FieldByName(Row->DispField).AsString();
    if (DataPicker->RecordCount() > 1) {
        for (DataPicker->Next(); !DataPicker->Eof(); DataPicker->Next()) {
            key += u',' + DataPicker->FieldByName(Row->KeyField).AsString();
            text += u';' + DataPicker->FieldByName(Row->DispField).AsString();
        }
    }
    Row->Key = key;
    editor->SetValue(text);
    editor->SetModified(true);
    if (editor->Lookup())
        editor->Lookup()->SetAccepted(true);
    // Enter moves on by itself once the pick is accepted.
    if (ButtonIndex >= 0 && IndexOfRow(Row) < RowCount() - 1) {
        SetFocusedRow(Row);
        FocusNextRow();
    }
}

void TcxVerticalGridEx::ChooseFile(TcxEditorRow* Row)
{
    QFileDialog dialog(window(), QString(), QvApplication->GetPathInfo().StartFolder,
                       QStringLiteral("Excel 2003 (*.xls);;Excel 2007 (*.xlsx);;Access (*.mdb)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Cancelling leaves the row's value as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    Row->Editor()->SetValue(dialog.selectedFiles().constFirst());
    Row->Editor()->SetModified(true);
}

void TcxVerticalGridEx::ReadCard(TcxEditorRow* Row)
{
    QvPtr<IQVIDCard> card = QvApplication->GetIDCard();
    if (!card)
        throw Exception(QStringLiteral("主程序没有提供读卡接口"));
    // Set up before SetKind, so Stop runs on every exit, including failures of SetKind, Start or
    // Read.
    const auto stop = qScopeGuard([&card] { card->Stop(); });
    OleCheck(card->SetKind(QvWide(QStringLiteral("CustomerCard")).in()), card.get());
    OleCheck(card->Start(), card.get());
    int32_t read = 0;
    OleCheck(card->Read(-1, &read), card.get());
    int32_t records = 0;
    if (read == 1)
        OleCheck(card->GetRecordCount(&records), card.get());
    // Only a successful read with at least one record fills the row; otherwise the row keeps its
    // value.
    if (read != 1 || records < 1)
        return;
    const auto field = [&card](const QString& name) {
        QvWide value;
        OleCheck(card->GetField(QvWide(name).in(), value.out()), card.get());
        return value.toQString();
    };
    auto* editor = static_cast<TQvButtonEdit*>(Row->Editor());
    // The card's VAA01 becomes the Key that ValueText reports, and VAA05 the text shown.
    Row->Key = field(QStringLiteral("VAA01"));
    editor->SetValue(field(QStringLiteral("VAA05")));
    editor->SetModified(true);
    if (editor->Lookup())
        editor->Lookup()->SetAccepted(true);
}

void TcxVerticalGridEx::Clear(TcxEditorRow* Row)
{
    Row->Key.clear();
    // Key and value are both cleared, so ValueText reports empty for every style.
    Row->Editor()->SetValue(QVariant());
    Row->Editor()->SetModified(true);
}

bool TcxVerticalGridEx::eventFilter(QObject* Watched, QEvent* Event)
{
    // Only a Delete with no modifiers counts. It clears the first writable button row whose first
    // editor received it and consumes the key; every other event goes to the base grid.
    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete
        && static_cast<QKeyEvent*>(Event)->modifiers() == Qt::NoModifier) {
        for (TcxEditorRow* row : ParamRows()) {
            if (row->HasButtonEditor() && row->EditorIndexOf(qobject_cast<QWidget*>(Watched)) == 0 && !row->ReadOnly()) {
                Clear(row);
                return true;
            }
        }
    }
    return TQvVerticalGrid::eventFilter(Watched, Event);
}

// ------------------------------------------------------------ with the data source

void TcxVerticalGridEx2::ForgetConfig()
{
    // Cleared before each configuration, so a report without a DTS section has no SQL.
    m_sql.clear();
}

void TcxVerticalGridEx2::ReadConfig(TQVXMLDocument* Document)
{
    QvPtr<TQVXMLNode> sources = Select(Document, QStringLiteral("/Root/DTS"));
    if (!sources)
        return;
    // Only the first data source counts, and only its "Sql" child; a missing child leaves the SQL
    // empty.
    const QList<QvPtr<TQVXMLNode>> items = Children(sources.get());
    if (items.isEmpty())
        return;
    QvPtr<TQVXMLNode> sql;
    OleCheck(items.first()->SelectNode(QvWide(QStringLiteral("Sql")).in(), sql.out()), items.first().get());
    if (sql)
        m_sql = WithSystemInfo(NodeText(sql.get()));
}

QString TcxVerticalGridEx2::GetSQLLine() const
{
    // The SQL already carries the system-info declarations added when it was read.
    return QStringLiteral("$SQL=") + StrToHex(m_sql);
}
