/*
 * Reads a report definition's query conditions from its XML, fills their option lists and
 * defaults, asks the user for values and hands back the query and the values as text.
 * ConditionService::Execute runs askConditions. askConditions parses the given "name=value" lines,
 * loads the definition from Report_Objects and lets ConditionDefaults fill items and defaults
 * through the ConditionServices callbacks. It then shows ConditionDialog unless ##NoDialog=1 and
 * rewrites the text as "$SQL=" with the query's GBK hex, followed by one line per condition.
 * Result codes are 1 for answered, 2 for cancelled or another command, and 3 for failed.
 */
#include "ConditionDialog.h"

#include "DataPicker.h"
#include "HostApplication.h"
#include "HostLibrary.h"

#include "calllayer/QvCallLayer.h"
#include "connection/QvBoundQuery.h"
#include "connection/QvDbConnection.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTextCodec>
#include <QVBoxLayout>
#include <QXmlStreamReader>

namespace qvhost {

namespace {

const QString LineBreak = QStringLiteral("\r\n");
const QString DatePattern = QStringLiteral("yyyy-MM-dd");
const QString DateTimePattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// These are the style numbers of a condition's Style attribute, and their order matters:
// readReportDefinition accepts only Text through Card, and readItems tells fixed lists from query
// lists by comparing with SqlImageCombo.
enum Style : int {
    Text = 0, Lookup, Combo, ImageCombo, Date, DateTime, RadioGroup, CheckGroup,
    Spin, Calc, SqlImageCombo, SqlRadioGroup, SqlCheckGroup, File, Card,
};

// These styles hold a key/description item list. Combo also has items, but it keeps free typed
// text, so it is handled apart.
bool isList(int style)
{
    return style == ImageCombo || style == RadioGroup || style == CheckGroup || style == SqlImageCombo
           || style == SqlRadioGroup || style == SqlCheckGroup;
}

bool isCheckGroup(int style)
{
    return style == CheckGroup || style == SqlCheckGroup;
}

// Blank or non-numeric text gives 0, which loginKey turns into no default.
int toInt(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Gives two upper-case hex digits per GBK byte, and throws when no GBK codec is available.
QString hexOfGbk(const QString& text)
{
    QTextCodec* gbk = QTextCodec::codecForName("GBK");
    if (!gbk)
        throw HostError(QStringLiteral("没有 GBK 编码，无法传递查询语句"));
    return QString::fromLatin1(gbk->fromUnicode(text).toHex().toUpper());
}

// Tries date-time forms with and without milliseconds, with a space or a T, then a bare date at
// midnight; surrounding blanks are ignored. For example, "2024-03-05 14:30" matches the third
// pattern.
std::optional<QDateTime> parseDateTime(const QString& text)
{
    for (const QString& pattern : {QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), DateTimePattern, QStringLiteral("yyyy-MM-dd HH:mm"),
                                   QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"), QStringLiteral("yyyy-MM-ddTHH:mm:ss")}) {
        const QDateTime value = QDateTime::fromString(text.trimmed(), pattern);
        if (value.isValid())
            return value;
    }
    const QDate day = QDate::fromString(text.trimmed(), DatePattern);
    return day.isValid() ? std::optional(QDateTime(day, QTime(0, 0))) : std::nullopt;
}

} // namespace

// A line with no '=' or starting with '=' is skipped, a value may hold further '=' signs, and the
// first line of a name wins: "a=1\r\na=2" gives a = "1".
QMap<QString, QString> readValueLines(const QString& text)
{
    QMap<QString, QString> values;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && !values.contains(line.left(equals)))
            values.insert(line.left(equals), line.mid(equals + 1));
    }
    return values;
}

ReportDefinition readReportDefinition(const QString& config)
{
    ReportDefinition definition;
    QXmlStreamReader xml(config);
    QStringList path;
    ReportCondition* condition = nullptr;
    bool firstSource = true;
    bool inSource = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            throw HostError(QStringLiteral("报表定义不允许 DTD 或实体引用"), E_INVALIDARG);
        case QXmlStreamReader::StartElement: {
            path << xml.name().toString();
            const QXmlStreamAttributes attributes = xml.attributes();
            if (path.size() == 1 && path[0] != QLatin1String("Root"))
                throw HostError(QStringLiteral("报表定义的根元素不是 Root"), E_INVALIDARG);
            if (path.size() == 3 && path[1] == QLatin1String("Params") && path[2] == QLatin1String("Ie")) {
                const QString name = attributes.value(QLatin1String("Name")).toString();
                // The pointer is reset first, so a nameless Ie adds no text to the previous
                // condition. Because the only append follows this reset, the pointer never
                // outlives a reallocation of the list.
                condition = nullptr;
                if (!name.isEmpty()) {
                    ReportCondition added;
                    added.name = name;
                    const QString alias = attributes.value(QLatin1String("Alias")).toString();
                    added.caption = alias.isEmpty() ? name : alias;
                    bool ok = false;
                    added.style = attributes.value(QLatin1String("Style")).toInt(&ok);
                    // A missing, non-numeric or out-of-range style falls back to Text.
                    if (!ok || added.style < Text || added.style > Card)
                        added.style = Text;
                    added.defaultValue = attributes.value(QLatin1String("DefaultValue")).toString();
                    added.required = attributes.value(QLatin1String("NotNull")) == QLatin1String("1");
                    // Privilege 3 hides the condition from the dialog and 1 shows it disabled; any
                    // other value leaves it editable.
                    const int privilege = attributes.value(QLatin1String("Privilege")).toInt();
                    added.hidden = privilege == 3;
                    added.readOnly = privilege == 1;
                    definition.conditions << added;
                    condition = &definition.conditions.last();
                }
            }
            // This is recomputed at every start tag and cleared at every end tag, so only the Sql
            // text before any child element is collected.
            inSource = firstSource && path.size() == 4 && path[1] == QLatin1String("DTS") && path[3] == QLatin1String("Sql");
            break;
        }
        case QXmlStreamReader::Characters:
            // Item text is taken only directly inside the Ie (depth 3), in whatever pieces the
            // reader delivers.
            if (condition && path.size() == 3)
                condition->itemsText += xml.text();
            else if (inSource)
                definition.sql += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            if (path.size() == 3 && path[1] == QLatin1String("Params"))
                condition = nullptr;
            // The end of the first element under DTS closes the first source, so the Sql of later
            // sources is ignored.
            if (path.size() == 3 && path[1] == QLatin1String("DTS"))
                firstSource = false;
            inSource = false;
            path.removeLast();
            break;
        default: break;
        }
    }
    // Malformed or truncated XML ends the loop with hasError set; the message carries the line
    // number.
    if (xml.hasError())
        throw HostError(QStringLiteral("报表定义无法读取（第 %1 行）：%2").arg(xml.lineNumber()).arg(xml.errorString()),
                        E_INVALIDARG);
    return definition;
}

// The callbacks capture host and library by reference, so the returned services must not outlive
// them. UserId and UserCode come from the host's login options, and every other key goes to the
// library.
ConditionServices libraryConditionServices(HostApplication& host, HostLibrary& library)
{
    ConditionServices services;
    services.database = [&library] { return library.readDatabase(); };
    services.script = [&library](int number) { return library.script(number); };
    services.loginValue = [&host, &library](const QString& key) {
        if (key == QLatin1String("UserId"))
            return QString::number(host.options().user.id);
        if (key == QLatin1String("UserCode"))
            return host.options().user.code;
        return library.loginValue(key);
    };
    services.systemInfo = [&library] {
        QString answer;
        // Gives an empty answer when the command fails, which withSystemInfo treats as nothing to
        // prepend.
        return library.runCommand(QStringLiteral(".QuerySystemInfo"), &answer) ? answer : QString();
    };
    return services;
}

// ---------------------------------------------------------------- defaults

QString ConditionDefaults::withSystemInfo(const QString& sql) const
{
    // Only a query using "@$" variables gets the system information declarations, on a line of
    // their own in front. Without the callback, or with an empty answer, the query is unchanged.
    if (!sql.contains(QLatin1String("@$")) || !m_services.systemInfo)
        return sql;
    const QString declarations = m_services.systemInfo();
    return declarations.isEmpty() ? sql : declarations + LineBreak + sql;
}

// Fills items as (key, description) pairs from itemsText. Combo takes each non-blank line as both.
// Fixed list styles split "key=description" at the first '=', and a line with no '=' serves as
// both. Query list styles run itemsText against the database.
void ConditionDefaults::readItems(ReportCondition& condition) const
{
    condition.items.clear();
    if (condition.style == Combo) {
        for (const QString& line : condition.itemsText.split(u'\n'))
            if (!line.trimmed().isEmpty())
                condition.items << QPair(line.trimmed(), line.trimmed());
        return;
    }
    if (!isList(condition.style))
        return;
    if (condition.style < SqlImageCombo) {
        for (const QString& line : condition.itemsText.split(u'\n')) {
            const QString item = line.trimmed();
            if (item.isEmpty())
                continue;
            const qsizetype equals = item.indexOf(u'=');
            condition.items << QPair(equals < 0 ? item : item.left(equals), equals < 0 ? item : item.mid(equals + 1));
        }
        return;
    }
    qvdb::Connection* database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        throw HostError(QStringLiteral("没有连接数据库，无法读取条件[%1]的选项").arg(condition.caption));
    try {
        QList<qvdb::BoundParam> none;
        qvdb::ResultSet rows = qvdb::CallLayer(*database).run(withSystemInfo(condition.itemsText), none, true);
        // Columns named Key and Value are used when both exist. Otherwise the first column is the
        // key, and the second is the description, or the first again for a one-column result.
        int key = rows.columnIndex(QStringLiteral("Key"));
        int value = rows.columnIndex(QStringLiteral("Value"));
        if (key < 0 || value < 0) {
            key = 0;
            value = std::min(1, rows.columnCount() - 1);
        }
        // Rows with an empty key are skipped.
        while (rows.next())
            if (!rows.value(key).toString().isEmpty())
                condition.items << QPair(rows.value(key).toString(), rows.value(value).toString());
    } catch (const qvdb::DbError& e) {
        // A database error becomes a HostError that names the condition's caption.
        throw HostError(QStringLiteral("条件[%1]的选项无法读取：%2").arg(condition.caption, e.message()));
    }
}

// Default numbers pick a login value: 1–2 EmpId, 3 EmpNo, 4–5 DeptId, 6 DeptNo, 7–8 UserId, 9
// UserCode. Zero, an out-of-range number or a missing callback gives no default.
QString ConditionDefaults::loginKey(int number) const
{
    static const char* const keys[] = {"", "EmpId", "EmpId", "EmpNo", "DeptId", "DeptId", "DeptNo", "UserId", "UserId", "UserCode"};
    if (number < 1 || number > 9 || !m_services.loginValue)
        return QString();
    return m_services.loginValue(QString::fromLatin1(keys[number]));
}

QString ConditionDefaults::defaultOf(const ReportCondition& condition, const QDateTime& now) const
{
    // Text and Lookup defaults name a login value, Spin is an integer and Calc the number as
    // written. Date and DateTime read the rule below, and other styles return the stored default
    // unchanged.
    switch (condition.style) {
    case Text:
    case Lookup: return loginKey(toInt(condition.defaultValue));
    case Spin: return QString::number(toInt(condition.defaultValue));
    case Calc: {
        // The number as written, so an amount keeps every digit (printed back
        // from a double it kept six); 0 when it is no number.
        const QString text = condition.defaultValue.trimmed();
        bool ok = false;
        text.toDouble(&ok);
        return ok ? text : QStringLiteral("0");
    }
    case Date:
    case DateTime: break;
    default: return condition.defaultValue;
    }
    // The rule is a digit that picks the base, then from the third character an optional "...]"
    // part for script 72 and an optional time of day. For example, "2 08:30" on 2024-03-05 gives
    // 2024-03-01 08:30:00 (or 2024-03-01 for Date).
    const QString rule = condition.defaultValue.trimmed();
    // A blank rule or one not starting with a digit gives no default; digit 0 reaches the default
    // case below.
    if (rule.isEmpty() || !rule.at(0).isDigit())
        return QString();
    const QDate today = now.date();
    const QTime endOfDay(23, 59, 59, 999);
    QDateTime base;
    // The digits mean: 1 now, 2 the first and 3 the last day of the month, 4 the first and 5 the
    // last day of the year, 6 the start and 7 the end of today, 8 and 9 now one and two days back.
    // Month and year ends carry 23:59:59.999.
    switch (rule.at(0).digitValue()) {
    case 1: base = now; break;
    case 2: base = QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)); break;
    case 3: base = QDateTime(QDate(today.year(), today.month(), today.daysInMonth()), endOfDay); break;
    case 4: base = QDateTime(QDate(today.year(), 1, 1), QTime(0, 0)); break;
    case 5: base = QDateTime(QDate(today.year(), 12, 31), endOfDay); break;
    case 6: base = QDateTime(today, QTime(0, 0)); break;
    case 7: base = QDateTime(today, QTime(23, 59, 59)); break;
    case 8: base = now.addDays(-1); break;
    case 9: base = now.addDays(-2); break;
    default: return QString();
    }
    QString time = rule.mid(2).trimmed();
    // A time of "00:00:00" keeps the base's own time, so "3 00:00:00" still ends at 23:59:59.999.
    if (!time.isEmpty() && time != QLatin1String("00:00:00")) {
        const qsizetype bracket = time.indexOf(u']');
        if (bracket >= 0) {
            qvdb::Connection* database = m_services.database ? m_services.database() : nullptr;
            if (!database)
                throw HostError(QStringLiteral("没有连接数据库，无法计算条件[%1]的日期").arg(condition.caption));
            // Script 72 gets the number 1 and the text up to and including ']' as bound values.
            // The first column of its first row replaces the base only if it parses as a date;
            // otherwise the base stays.
            const PickStatement day = scriptStatement(m_services.script(72), {1, time.left(bracket + 1)});
            QList<qvdb::BoundParam> params;
            for (const auto& [name, value] : day.values)
                params << qvdb::BoundParam{name, value, qvdb::ParamDirection::Input};
            try {
                qvdb::ResultSet rows = qvdb::CallLayer(*database).run(day.sql, params, true);
                if (rows.next())
                    if (const auto found = parseDateTime(rows.value(0).toString()))
                        base = *found;
            } catch (const qvdb::DbError& e) {
                throw HostError(e.message());
            }
            // Whatever follows ']' is the time of day; with nothing after it the time is 00:00.
            time = time.mid(bracket + 1).trimmed();
        }
        QTime at(0, 0);
        if (!time.isEmpty()) {
            at = QTime::fromString(time, QStringLiteral("H:mm:ss"));
            if (!at.isValid())
                at = QTime::fromString(time, QStringLiteral("H:mm"));
            if (!at.isValid())
                throw HostError(QStringLiteral("条件[%1]的默认时间[%2]无效").arg(condition.caption, time));
        }
        // Only the base's date survives; its time is replaced by the parsed one.
        base = QDateTime(base.date(), at);
    }
    return base.toString(condition.style == Date ? DatePattern : DateTimePattern);
}

// ---------------------------------------------------------------- the dialog

ConditionDialog::ConditionDialog(const ReportDefinition& definition, const QMap<QString, QString>& values, QWidget* parent)
    : QDialog(parent), m_definition(definition), m_given(values)
{
    setWindowTitle(QStringLiteral("查询条件 - %1").arg(definition.name));
    setObjectName(QStringLiteral("ConditionDialog"));
    auto* form = new QFormLayout;
    // Hidden conditions get no editor, so valueOf returns their given value unchanged.
    for (const ReportCondition& condition : m_definition.conditions) {
        if (condition.hidden)
            continue;
        const QString value = values.value(condition.name);
        QWidget* editor = nullptr;
        if (isCheckGroup(condition.style)) {
            editor = new QWidget;
            auto* row = new QHBoxLayout(editor);
            row->setContentsMargins(0, 0, 0, 0);
            // A check group value is ';' followed by comma-separated item indexes, so ";0,2" ticks
            // the first and third boxes. The leading ';' is optional on input.
            QStringList ticked = value.mid(value.startsWith(u';') ? 1 : 0).split(u',', Qt::SkipEmptyParts);
            for (int i = 0; i < condition.items.size(); ++i) {
                auto* box = new QCheckBox(condition.items[i].second);
                box->setChecked(ticked.contains(QString::number(i)));
                row->addWidget(box);
            }
        } else if (isList(condition.style) || condition.style == Combo) {
            auto* combo = new QComboBox;
            combo->setEditable(condition.style == Combo);
            for (const auto& [key, description] : condition.items)
                combo->addItem(description, key);
            // A list selects the item whose key equals the value; no match gives index -1, an
            // empty selection. The editable Combo then shows the value as typed, even when no item
            // matches.
            const int index = combo->findData(value);
            combo->setCurrentIndex(index);
            if (condition.style == Combo)
                combo->setEditText(value);
            editor = combo;
        } else if (condition.style == Spin) {
            auto* spin = new QSpinBox;
            spin->setRange(-2147483647, 2147483647);
            spin->setValue(toInt(value));
            editor = spin;
        } else {
            auto* line = new QLineEdit(value);
            if (condition.style == Calc)
                line->setValidator(new QDoubleValidator(line));
            if (condition.style == Date)
                line->setPlaceholderText(DatePattern);
            if (condition.style == DateTime)
                line->setPlaceholderText(DateTimePattern);
            editor = line;
        }
        editor->setObjectName(condition.name);
        editor->setEnabled(!condition.readOnly);
        // Editors are keyed by condition name, and valueOf and accept look them up there.
        m_editors.insert(condition.name, editor);
        form->addRow(condition.caption + (condition.required ? QStringLiteral("(*)") : QString()) + u':', editor);
    }
    // The label is named so that accept can find it again.
    auto* error = new QLabel;
    error->setObjectName(QStringLiteral("error"));
    error->setStyleSheet(QStringLiteral("color: red"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ConditionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ConditionDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(error);
    layout->addWidget(buttons);
}

QString ConditionDialog::valueOf(const ReportCondition& condition) const
{
    // Reads each editor back in the text forms the constructor accepts: ";i,j" for check groups,
    // the typed text for Combo, the item key for other lists, the spin number, or the trimmed line
    // text.
    QWidget* editor = m_editors.value(condition.name);
    if (!editor)
        return m_given.value(condition.name);
    if (isCheckGroup(condition.style)) {
        QStringList ticked;
        const QList<QCheckBox*> boxes = editor->findChildren<QCheckBox*>();
        // Position i in the box list stands for item i, as the constructor added one box per item
        // in order.
        for (int i = 0; i < boxes.size(); ++i)
            if (boxes[i]->isChecked())
                ticked << QString::number(i);
        // Nothing ticked gives ";", which accept treats as empty for a required condition.
        return u';' + ticked.join(u',');
    }
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        return condition.style == Combo ? combo->currentText() : combo->currentData().toString();
    if (auto* spin = qobject_cast<QSpinBox*>(editor))
        return QString::number(spin->value());
    // Every remaining style got a QLineEdit in the constructor, so the cast holds.
    return static_cast<QLineEdit*>(editor)->text().trimmed();
}

QMap<QString, QString> ConditionDialog::values() const
{
    QMap<QString, QString> result;
    // Hidden conditions are included, with their given values.
    for (const ReportCondition& condition : m_definition.conditions)
        result.insert(condition.name, valueOf(condition));
    return result;
}

void ConditionDialog::accept()
{
    auto* error = findChild<QLabel*>(QStringLiteral("error"));
    // Checks editors in definition order and stops at the first fault: a required condition left
    // empty or with nothing ticked, or a date that parseDateTime refuses. The message goes to the
    // error label, focus goes to that editor, and the dialog stays open.
    for (const ReportCondition& condition : m_definition.conditions) {
        QWidget* editor = m_editors.value(condition.name);
        if (!editor)
            continue;
        const QString value = valueOf(condition);
        QString fault;
        if (condition.required && (value.isEmpty() || value == QLatin1String(";")))
            fault = QStringLiteral("请输入%1。").arg(condition.caption);
        else if ((condition.style == Date || condition.style == DateTime) && !value.isEmpty() && !parseDateTime(value))
            fault = QStringLiteral("%1不是有效的日期（%2）。").arg(condition.caption, condition.style == Date ? DatePattern : DateTimePattern);
        if (!fault.isEmpty()) {
            error->setText(fault);
            editor->setFocus();
            return;
        }
    }
    QDialog::accept();
}

// ---------------------------------------------------------------- the service

ConditionService::ConditionService(ConditionServices services) : HostService(Name), m_services(std::move(services)) {}

ReportDefinition ConditionService::definition(int32_t id) const
{
    // Loads the row by id through a bound parameter and parses its Config, taking id, code and
    // name from the row. A missing row or an empty query is E_INVALIDARG; other database errors
    // pass on as HostError.
    qvdb::Connection* database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        throw HostError(QStringLiteral("没有连接数据库，无法读取报表定义"));
    try {
        QSqlQuery row = qvdb::runBound(*database, QStringLiteral("SELECT id, Code, Name, Config FROM Report_Objects WHERE id = ?"), {id});
        if (!row.next())
            throw HostError(QStringLiteral("报表定义[%1]不存在").arg(id), E_INVALIDARG);
        ReportDefinition found = readReportDefinition(row.value(3).toString());
        found.id = id;
        found.code = row.value(1).toString();
        found.name = row.value(2).toString();
        if (found.sql.trimmed().isEmpty())
            throw HostError(QStringLiteral("报表定义[%1]没有查询语句").arg(found.code), E_INVALIDARG);
        return found;
    } catch (const qvdb::DbError& e) {
        throw HostError(e.message());
    }
}

int32_t ConditionService::askConditions(int32_t definitionId, QString& text)
{
    // On entry text holds the given "name=value" lines; it holds the answer on exit only when 1 is
    // returned. A given value overrides the default, and with ##NoDialog=1 no items are read and
    // no dialog shows.
    const QMap<QString, QString> given = readValueLines(text);
    const bool noDialog = given.value(QStringLiteral("##NoDialog")) == QLatin1String("1");
    ReportDefinition found = definition(definitionId);
    const ConditionDefaults defaults(m_services);
    const QDateTime now = QDateTime::currentDateTime();
    QMap<QString, QString> values;
    for (ReportCondition& condition : found.conditions) {
        if (!noDialog)
            defaults.readItems(condition);
        // defaultOf can throw, for example on a bad time or a failing script 72, and Execute turns
        // that into result 3.
        values.insert(condition.name, given.contains(condition.name) ? given.value(condition.name) : defaults.defaultOf(condition, now));
    }
    if (!noDialog) {
        ConditionDialog dialog(found, values, QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted)
            return 2;
        values = dialog.values();
    }
    // The answer is "$SQL=" with the hex query, then "\r\nname=value" for every condition, hidden
    // ones included.
    QString answer = QStringLiteral("$SQL=") + hexOfGbk(defaults.withSystemInfo(found.sql));
    for (const ReportCondition& condition : found.conditions)
        answer += LineBreak + condition.name + u'=' + values.value(condition.name);
    text = answer;
    return 1;
}

HRESULT ConditionService::Execute(int32_t Command, int32_t Param, WideString* Text, int32_t* Result)
{
    return guarded([&] {
        int32_t& result = *required(Result, "Result");
        // Result starts at 2, so any other command answers 2.
        result = 2;
        if (Command != DialogCommand)
            return;
        QString text = Text ? QvWide::toQString(*Text) : QString();
        try {
            result = askConditions(Param, text);
        } catch (const std::exception& e) {
            setLastError(QString::fromUtf8(e.what()));
            result = 3;
            return;
        }
        // Only on success is the caller's string freed and replaced; otherwise it is left as
        // given.
        if (result == 1 && Text) {
            QvFreeWide(*Text);
            *Text = QvWide::alloc(text);
        }
    });
}

HRESULT ConditionService::GetInterface(IUnknown** Intf, int32_t, const char16_t* Name, int32_t* Result)
{
    return guarded([&] {
        // Only the service's own name, compared case-insensitively, yields the interface: AddRef,
        // then this as IQVExtention with Result 1. Any other name throws E_NOINTERFACE with *Intf
        // null and Result 0.
        IUnknown** out = required(Intf, "Intf");
        int32_t& given = *required(Result, "Result");
        *out = nullptr;
        given = 0;
        if (QvWide::toQString(Name).compare(ConditionService::Name, Qt::CaseInsensitive) != 0)
            throw HostError(QStringLiteral("模块[%1]没有接口[%2]").arg(ConditionService::Name, QvWide::toQString(Name)), E_NOINTERFACE);
        AddRef();
        *out = static_cast<IQVExtention*>(this);
        given = 1;
    });
}

} // namespace qvhost
