/*
 * Builds rows for user-defined fields in a vertical grid. It reads a table's field groups and
 * fields through two numbered scripts, seeds each row's value from a JSON object of saved values
 * (or the field's default), and writes the values back as JSON. CreateUI runs BuildGroup for each
 * group, and BuildGroup creates one TcxEditorRowEx per field with an editor chosen by EditorOf.
 * Search rows open DataPicker with the field's SQL when their button is used. GetValues collects
 * the rows that carry FieldTag for one table code.
 */
#include "ui/uDefine_Fields_Obj.h"

#include "data/CoreDataModule.h"
#include "data/uMemTable.h"
#include "frame/uIApplication.h"
#include "frame/uQvException.h"
#include "frame/uQvFormat.h"
#include "ui/uCoreDlg.h"
#include "ui/uQvLookupEdit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QScopeGuard>
#include <QStringList>

namespace {

constexpr int GroupScript = 17983;
constexpr int FieldScript = 17985;
const QString DateOnlyPattern = QStringLiteral("yyyy-MM-dd");
const QString DateTimePattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Any parse error throws an Exception, whose message names the text (What) and includes the
// parser's message.
QJsonDocument ParseJson(const QString& Text, const QString& What)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(Text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw Exception(QStringLiteral("%1不是有效的JSON：%2").arg(What, error.errorString()));
    return document;
}

// The DataList entries of a definition's options.
QJsonArray Choices(const QString& Options, const QString& FieldName)
{
    // Blank options give no entries. An options text that parses but is not an object, or has no
    // DataList array, also gives an empty array, because object() and toArray() answer empty.
    if (Options.trimmed().isEmpty())
        return {};
    return ParseJson(Options, QStringLiteral("字段[%1]的选项").arg(FieldName)).object().value(QStringLiteral("DataList")).toArray();
}

QString EntryText(const QJsonObject& Entry, const char* Member)
{
    // The member is read through QVariant, so a number entry such as 3 becomes the text "3", and a
    // missing member becomes an empty string.
    return Entry.value(QLatin1String(Member)).toVariant().toString();
}

TQvEditorProperties EditorOf(TDefineFieldShow Show, const QJsonArray& Entries, const QString& DataRows,
                             const QString& DateProperty, bool CanEdit)
{
    TQvEditorProperties properties;
    bool isNumber = false;
    // DataRows must be a positive integer to count. Memo rows fall back to 2 lines and radio or
    // check groups to 1 column; for example, "5" gives 5, while "0" or "abc" gives the default.
    const int rows = DataRows.trimmed().toInt(&isNumber);
    switch (Show) {
    case TDefineFieldShow::Text:
        properties.Kind = TQvEditorKind::ekText;
        break;
    case TDefineFieldShow::Memo:
        properties.Kind = TQvEditorKind::ekMemo;
        properties.MemoLines = isNumber && rows > 0 ? rows : 2;
        break;
    case TDefineFieldShow::Date:
        // Only a DateProperty of "1", ignoring surrounding spaces, gives a date-only editor. Any
        // other value gives date and time.
        properties.Kind = DateProperty.trimmed() == QLatin1String("1") ? TQvEditorKind::ekDate : TQvEditorKind::ekDateTime;
        break;
    case TDefineFieldShow::Combo:
        properties.Kind = TQvEditorKind::ekCombo;
        for (const QJsonValue& entry : Entries)
            properties.Items << EntryText(entry.toObject(), "value");
        break;
    case TDefineFieldShow::ImageCombo:
        properties.Kind = TQvEditorKind::ekImageCombo;
        for (const QJsonValue& entry : Entries)
            properties.EditItems.push_back({EntryText(entry.toObject(), "key"), EntryText(entry.toObject(), "value")});
        break;
    case TDefineFieldShow::Search:
        properties.Kind = TQvEditorKind::ekButton;
        properties.ClickOnEnter = true;
        properties.ButtonClick.Enabled = !CanEdit;
        break;
    case TDefineFieldShow::RadioGroup:
    case TDefineFieldShow::CheckGroup:
        properties.Kind = Show == TDefineFieldShow::RadioGroup ? TQvEditorKind::ekRadioGroup : TQvEditorKind::ekCheckGroup;
        properties.Columns = isNumber && rows > 0 ? rows : 1;
        for (const QJsonValue& entry : Entries) {
            const QString caption = EntryText(entry.toObject(), "value");
            properties.EditItems.push_back({caption, caption});
        }
        break;
    }
    return properties;
}

// A JSON string literal of Text, non-ASCII kept as it is.
QString JsonString(const QString& Text)
{
    // Lets Qt do the escaping by serialising a one-element array and cutting off the brackets. For
    // example, a"b becomes ["a\"b"] and then "a\"b", quotes included.
    const QByteArray array = QJsonDocument(QJsonArray{Text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

bool IsTrueText(const QString& Text)
{
    const QString trimmed = Text.trimmed();
    // Accepts "true" in any case, or "1", ignoring spaces; "yes" or "TRUE1" answer false.
    return trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || trimmed == QLatin1String("1");
}

} // namespace

// ------------------------------------------------------------ TcxEditorRowEx

QString TcxEditorRowEx::ValueText() const
{
    // A row that takes only picks reports its last picked text, not its editor's value. Dates
    // follow the editor kind: yyyy-MM-dd for date-only editors, with the time added otherwise.
    if (TakesOnlyPicks())
        return m_picked;
    const QVariant value = Value();
    switch (FieldShow) {
    case TDefineFieldShow::Date:
        if (!value.isValid())
            return {};
        return Editor()->Properties().Kind == TQvEditorKind::ekDate ? value.toDate().toString(DateOnlyPattern)
                                                                    : value.toDateTime().toString(DateTimePattern);
    case TDefineFieldShow::CheckGroup:
        return Editor()->Text();
    default:
        return value.isValid() ? value.toString() : QString();
    }
}

void TcxEditorRowEx::SetValueText(const QString& Text)
{
    switch (FieldShow) {
    case TDefineFieldShow::Date: {
        // The full date-time pattern is tried first, then date only. A yyyy-MM-dd text therefore
        // becomes midnight of that day in a date-time editor. Text matching neither pattern clears
        // the value.
        const QDateTime at = QDateTime::fromString(Text.trimmed(), DateTimePattern);
        const QDate day = at.isValid() ? at.date() : QDate::fromString(Text.trimmed(), DateOnlyPattern);
        if (!day.isValid())
            SetValue(QVariant());
        else if (Editor()->Properties().Kind == TQvEditorKind::ekDate)
            SetValue(day);
        else
            SetValue(at.isValid() ? at : QDateTime(day, QTime(0, 0)));
        break;
    }
    case TDefineFieldShow::CheckGroup: {
        // Items are ticked by their Description. For example, "A;;C" against items A, B and C
        // gives true, false, true, because empty parts are skipped.
        const QStringList ticked = Text.split(u';', Qt::SkipEmptyParts);
        std::vector<bool> states;
        for (const TQvEditItem& item : Editor()->Properties().EditItems)
            states.push_back(ticked.contains(item.Description));
        SetValue(CheckGroupText(Editor()->Properties().CheckGroupValue, states));
        break;
    }
    default:
        SetValue(Text);
        // Only this branch records the text as the picked value; date and check-group rows leave
        // m_picked unchanged. On a search row it also starts the lookup's edit.
        m_picked = Text;
        if (auto* lookup = FieldShow == TDefineFieldShow::Search ? static_cast<TQvButtonEdit*>(Editor())->Lookup() : nullptr)
            lookup->BeginEdit();
        break;
    }
}

void TcxEditorRowEx::RestorePicked()
{
    SetValueText(m_picked);
}

// ----------------------------------------------------------- TQVDefineFields

TQVDefineFields::TQVDefineFields(TQvVerticalGrid* Grid)
    : m_grid(Grid), m_enabled(QvApplication->GetParameter(9999, 9999, 114, 1) == QLatin1String("1"))
{
}

bool TQVDefineFields::CreateUI(const QString& TableCode, const QString& Values)
{
    // When the feature is off, the call succeeds without building anything, and GetValues later
    // answers an empty string.
    if (!m_enabled)
        return true;
    QvApplication->Log(0, QStringLiteral("自定义字段"), TableCode, QStringLiteral("CreateUI"));
    m_values = Values;
    try {
        TMemTable groups;
        CoreDM->OpenScriptFmt(groups, {QuotedStr(TableCode)}, GroupScript, false, true, false);
        if (groups.IsEmpty())
            return true;
        // Repaints stay off while rows are added. The scope guard turns them back on on every
        // exit, including an exception.
        m_grid->setUpdatesEnabled(false);
        const auto resume = qScopeGuard([this] { m_grid->setUpdatesEnabled(true); });
        for (groups.First(); !groups.Eof(); groups.Next()) {
            const QString groupName = groups.FieldByName(QStringLiteral("GroupName")).AsString();
            BuildGroup(TableCode, groupName, m_grid->AddCategory(groupName));
        }
        return true;
    } catch (const std::exception& error) {
        QvApplication->Log(0, QStringLiteral("自定义字段创建失败"), TableCode, QString::fromUtf8(error.what()));
        return false;
    }
}

void TQVDefineFields::BuildGroup(const QString& TableCode, const QString& GroupName, TQvCategoryRow* Category)
{
    TMemTable fields;
    CoreDM->OpenScriptFmt(fields, {QuotedStr(TableCode), QuotedStr(GroupName)}, FieldScript, false, true, false);
    // Blank saved values mean no values. Invalid JSON throws, which stops this group's rows from
    // being built.
    const QJsonObject values =
        m_values.trimmed().isEmpty() ? QJsonObject() : ParseJson(m_values, QStringLiteral("扩展字段的值")).object();
    for (fields.First(); !fields.Eof(); fields.Next()) {
        const auto text = [&fields](const char* name) { return fields.FieldByName(QLatin1String(name)).AsString(); };
        const QString fieldName = text("FieldName");
        const int show = fields.FieldByName(QStringLiteral("FieldShow")).AsInteger();
        // Field modes must lie in 0 to 7 before the cast to TDefineFieldShow. An 8, for example,
        // raises the invalid-mode error.
        if (show < 0 || show > 7)
            throw Exception(QStringLiteral("字段[%1]的编辑方式[%2]无效").arg(fieldName).arg(show));
        const bool canEdit = IsTrueText(text("CanEdit"));
        const QJsonArray entries = Choices(text("BPO02"), fieldName);
        const auto kind = static_cast<TDefineFieldShow>(show);

        auto* row = new TcxEditorRowEx(m_grid, EditorOf(kind, entries, text("DataRows"), text("DateProperty"), canEdit),
                                       text("FieldCaption"));
        row->SearchSql = text("SearchSql");
        row->FieldName = fieldName;
        row->DefValue = text("DefValue");
        row->KeyID = text("KeyID");
        row->KeyValue = text("KeyValue");
        row->TableCode = TableCode;
        row->BPO02 = text("BPO02");
        row->CanEdit = canEdit;
        row->FieldShow = kind;
        m_grid->AddRow(row, Category);

        if (kind == TDefineFieldShow::Search) {
            auto* edit = static_cast<TQvButtonEdit*>(row->Editor());
            // The row is the connection's context object, so the search handler is disconnected
            // once the row is destroyed.
            QObject::connect(edit, &TQvButtonEdit::ButtonClick, row, [this, row](int index) { Search(row, index); });
        }

        // A saved value wins over the default, and an empty saved value counts as none. Search
        // rows also take their key from the member named after the field plus "_ID".
        const QString given = values.value(fieldName).toVariant().toString();
        if (!given.isEmpty()) {
            row->SetValueText(given);
            if (kind == TDefineFieldShow::Search)
                row->Key = values.value(fieldName + QStringLiteral("_ID")).toVariant().toString();
        } else if (!row->DefValue.isEmpty()) {
            row->SetValueText(row->DefValue);
        }
        // MustInput must read "TRUE" in any case; unlike IsTrueText, "1" does not make a row
        // required.
        row->SetRequired(text("MustInput").trimmed().compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0);
        // The tag marks the row as a defined field, which GetValues needs in order to include it.
        row->SetTag(TcxEditorRowEx::FieldTag);
    }
}

QString TQVDefineFields::SearchStatement(const QString& SearchSql, const QString& Text)
{
    // Counts the quotes before the first %s to see whether the placeholder sits inside a literal.
    // In name like '%s%', one quote is open, so O'Brien is put in as O''Brien. In id = %s, no
    // quote is open, so the text is quoted whole. With no %s, the text is quoted.
    const qsizetype at = SearchSql.indexOf(QLatin1String("%s"));
    bool insideLiteral = false;
    for (qsizetype i = 0; at >= 0 && i < at; ++i)
        if (SearchSql[i] == u'\'')
            insideLiteral = !insideLiteral;
    QString doubled = Text;
    doubled.replace(u'\'', QLatin1String("''"));
    return Format(SearchSql, {insideLiteral ? doubled : QuotedStr(Text)});
}

void TQVDefineFields::Search(TcxEditorRowEx* Row, int ButtonIndex)
{
    // Only buttons 0 and -1 start a search; other buttons are ignored.
    if (ButtonIndex != 0 && ButtonIndex != -1)
        return;
    auto* edit = static_cast<TQvButtonEdit*>(Row->Editor());
    const QString text = edit->Text().trimmed();
    QvApplication->Log(0, QStringLiteral("扩展字段检索"), QStringLiteral("SQL:"), Row->SearchSql);
    const QString sql = SearchStatement(Row->SearchSql, text);
    if (DataPicker->PickSQL(edit, 0, sql, text, false)) {
        m_grid->setFocus();
        // FieldByName throws if KeyID or KeyValue names a column the search did not return. In
        // that case the row keeps its old key and value.
        const QString key = DataPicker->FieldByName(Row->KeyID).AsString();
        const QString value = DataPicker->FieldByName(Row->KeyValue).AsString();
        Row->Key = key;
        Row->SetValueText(value);
        if (edit->Lookup())
            edit->Lookup()->SetAccepted(true);
    } else if (Row->TakesOnlyPicks()) {
        // A cancelled search puts back the last picked text on rows that take only picks, so typed
        // text is not kept. The focus leaves the row either way.
        Row->RestorePicked();
    }
    LeaveRow(Row);
}

// The focus moves on to the next row; the last row goes to the one before
// and back, so that it keeps the focus and its value is posted.
void TQVDefineFields::LeaveRow(TcxEditorRowEx* Row)
{
    // With no other row to move to, the editor's value is posted directly.
    m_grid->SetFocusedRow(Row);
    if (m_grid->FocusNextRow(true))
        return;
    if (m_grid->FocusNextRow(false))
        m_grid->FocusNextRow(true);
    else
        m_grid->PostEditor();
}

QString TQVDefineFields::GetValues(const QString& TableCode) const
{
    if (!m_enabled)
        return {};
    QStringList members;
    // Members follow the grid's row order, and only rows tagged as defined fields of this table
    // are written. For example, one text row Name holding x gives {, then     "Name": "x", then },
    // each on its own line. With no rows, the result is "{\n}\n".
    for (int i = 0; i < m_grid->RowCount(); ++i) {
        auto* row = qobject_cast<TcxEditorRowEx*>(m_grid->Row(i));
        if (!row || row->Tag() != TcxEditorRowEx::FieldTag || row->TableCode != TableCode)
            continue;
        members << QStringLiteral("    %1: %2").arg(JsonString(row->FieldName), JsonString(row->ValueText()));
        if (row->FieldShow == TDefineFieldShow::Search)
            members << QStringLiteral("    %1: %2").arg(JsonString(row->FieldName + QStringLiteral("_ID")), JsonString(row->Key));
    }
    if (members.isEmpty())
        return QStringLiteral("{\n}\n");
    return QStringLiteral("{\n") + members.join(QStringLiteral(",\n")) + QStringLiteral("\n}\n");
}
