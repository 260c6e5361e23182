/*
 * Saves, cancels and audits collections against receivable lines (VDF1). save reads an XML packet
 * and checks that both the amounts on the selected lines and the payment kinds add up to the paid
 * total. It then locks the lines and writes the collection (VCI1), its line links (VCK1), the
 * settled amounts on VDF1 and the payment rows (VBL1). cancel subtracts those settled amounts
 * again and deletes the payment rows, while audit marks chosen collections approved. On PostgreSQL
 * every writer first takes one transaction-scoped advisory lock and reads rows FOR UPDATE, so
 * balances and the day's collection numbers are decided one writer at a time.
 */
#include "procedures/QvCollections.h"

#include "connection/QvBoundQuery.h"
#include "schema/QvMoney.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <map>

namespace qvdb {

namespace {

// Every writer of collections on PostgreSQL queues on this lock, so two
// collections for the same lines, and their numbers, never pass at once.
constexpr qint64 CollectionWritersLock = 73104;
// Passed to Packet::read by save and by audit respectively.
const QString Subject = QStringLiteral("收款记录");
const QString AuditSubject = QStringLiteral("收款审核");
// Payment kinds of this class are recorded with the collection but not counted toward the paid
// amount.
const QString DiscountClass = QStringLiteral("98");
// Large enough for any hospital's amounts, small enough that the sum of a
// packet's largest number of rows stays within 64 bits.
const Currency MaxAmount = Currency::fromUnits(1000000000LL);
// Caps the extension JSON before it is parsed.
constexpr qsizetype MaxAttributesLength = 64 * 1024;

[[noreturn]] void refuse(const QString& message)
{
    throw DbError(message);
}

QString shownMoney(Currency amount)
{
    return QString::fromStdString(amount.toString(4));
}

QString lockClause(const Connection& connection)
{
    return connection.backend() == Backend::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString();
}

// A statement prepared once and run for many rows.
class Prepared {
public:
    // Preparing in the constructor makes a bad statement fail once, before any row is bound; the
    // SQL is kept for error messages.
    Prepared(Connection& connection, const QString& sql) : m_query(connection.database()), m_sql(sql), m_backend(connection.backend())
    {
        if (!m_query.prepare(sql))
            throw DbError(QStringLiteral("%1\n%2").arg(m_query.lastError().text(), sql));
    }
    // Binds by position, converting each value for the backend, and returns the same query object
    // each time, so one run's result is gone after the next run.
    QSqlQuery& run(const QVariantList& values)
    {
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, toBindValue(values[i], m_backend));
        if (!m_query.exec())
            throw DbError(QStringLiteral("%1\n%2").arg(m_query.lastError().text(), m_sql));
        return m_query;
    }

private:
    QSqlQuery m_query;
    QString m_sql;
    Backend m_backend;
};

// An amount the editor wrote; an empty or absent attribute is nothing paid.
Currency amountOrZero(const PacketRow& row, const QString& field)
{
    // An absent or empty attribute gives zero without a call to amount(); any other text must be
    // an amount within ±MaxAmount.
    const std::optional<QString> text = row.optionalText(field, 40);
    if (!text || text->isEmpty())
        return {};
    return row.amount(field, -MaxAmount, MaxAmount);
}

// The definition of one extension field as the check needs it.
struct FieldDefinition {
    QString caption;
    int show = 0;
    QStringList keys;
    QStringList values;
};

// Reads the DataList array of the options JSON, appending each entry's key to keys and returning
// the values in the same order, so index i of both lists belongs to one choice. Text that is not a
// JSON object gives no choices.
QStringList splitChoices(const QString& options, QStringList* keys)
{
    QStringList values;
    if (options.trimmed().isEmpty())
        return values;
    const QJsonDocument document = QJsonDocument::fromJson(options.toUtf8());
    for (const QJsonValue& entry : document.object().value(QStringLiteral("DataList")).toArray()) {
        const QJsonObject choice = entry.toObject();
        keys->append(choice.value(QStringLiteral("key")).toVariant().toString());
        values.append(choice.value(QStringLiteral("value")).toVariant().toString());
    }
    return values;
}

bool isDateText(const QString& text)
{
    // A value passes if any one pattern reads it as a valid date-time; the date-only pattern gives
    // midnight, so plain days pass too.
    for (const QString& pattern : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
                                   QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")})
        if (QDateTime::fromString(text, pattern).isValid())
            return true;
    return false;
}

void checkFieldValue(const FieldDefinition& field, const QString& value)
{
    // Show type 1 fields take the memo limit and all others the text limit.
    const qsizetype limit = field.show == 1 ? MaxAttributeMemoLength : MaxAttributeTextLength;
    if (value.size() > limit)
        refuse(QStringLiteral("扩展字段[%1]的内容超过%2个字符").arg(field.caption).arg(limit));
    // An empty value is accepted for every show type.
    if (value.isEmpty())
        return;
    const auto notAChoice = [&](const QString& part) {
        refuse(QStringLiteral("扩展字段[%1]的值[%2]不是可选项").arg(field.caption, part.left(40)));
    };
    // Show 2 must read as a date; 3 and 6 must equal a choice's value, and 4 a choice's key. Show
    // 7 is a ';'-separated list in which every part must be a value, and other show types take any
    // text.
    switch (field.show) {
    case 2:
        if (!isDateText(value))
            refuse(QStringLiteral("扩展字段[%1]的值[%2]不是日期").arg(field.caption, value.left(40)));
        break;
    case 3:
    case 6:
        if (!field.values.contains(value))
            notAChoice(value);
        break;
    case 4:
        if (!field.keys.contains(value))
            notAChoice(value);
        break;
    case 7:
        for (const QString& part : value.split(u';'))
            if (!field.values.contains(part))
                notAChoice(part);
        break;
    default:
        break;
    }
}

// Two nullable keys of one column: both empty or the same number.
bool sameKey(const QVariant& a, const QVariant& b)
{
    // Null equals only null, and two non-null keys compare as ints, so a line without a patient
    // and a line with one never match.
    return a.isNull() == b.isNull() && (a.isNull() || a.toInt() == b.toInt());
}

} // namespace

QString checkedAttributes(Connection& connection, const QString& tableCode, const QString& json)
{
    if (json.trimmed().isEmpty())
        return QStringLiteral("");   // stored as an empty text, never NULL
    if (json.size() > MaxAttributesLength)
        refuse(QStringLiteral("扩展字段内容过大：%1个字符，最多%2个").arg(json.size()).arg(MaxAttributesLength));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    // A JSON array or scalar is refused just as a syntax error is.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        refuse(QStringLiteral("扩展字段内容不是JSON对象"));

    // Definitions are read for the given table code and keyed by FieldName.
    QHash<QString, FieldDefinition> fields;
    QSqlQuery definitions = runBound(connection,
                                     QStringLiteral("SELECT FieldName, FieldCaption, FieldShow, BPO02 FROM BPO1 WHERE TableCode = ?"),
                                     {tableCode});
    while (definitions.next()) {
        FieldDefinition field;
        field.caption = definitions.value(1).toString();
        field.show = definitions.value(2).toInt();
        field.values = splitChoices(definitions.value(3).toString(), &field.keys);
        fields.insert(definitions.value(0).toString(), field);
    }

    const QJsonObject values = document.object();
    for (auto member = values.begin(); member != values.end(); ++member) {
        const QString name = member.key();
        // Only string members are accepted, so numbers or nested objects are refused.
        if (!member.value().isString())
            refuse(QStringLiteral("扩展字段[%1]的值应为文本").arg(name.left(40)));
        const QString value = member.value().toString();
        const auto field = fields.constFind(name);
        if (field != fields.constEnd()) {
            checkFieldValue(*field, value);
            continue;
        }
        // A member with no definition of its own may be NAME_ID, the id companion of a show 5
        // field NAME, and then only the text length limit applies: DEPT_ID passes when DEPT is
        // defined with show 5.
        const QString base = name.endsWith(QLatin1String("_ID")) ? name.chopped(3) : QString();
        const auto searched = fields.constFind(base);
        if (base.isEmpty() || searched == fields.constEnd() || searched->show != 5)
            refuse(QStringLiteral("扩展字段[%1]未定义").arg(name.left(40)));
        if (value.size() > MaxAttributeTextLength)
            refuse(QStringLiteral("扩展字段[%1]的内容超过%2个字符").arg(searched->caption).arg(MaxAttributeTextLength));
    }
    // Stores the parsed document written out again in compact form, so whitespace in the input is
    // not kept.
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

int CollectionStore::save(const QString& xml, int collectionId, const QString& attributes)
{
    // A saved collection is never edited; it can only be cancelled and entered anew.
    if (collectionId > 0)
        refuse(QStringLiteral("收款记录[%1]已保存，不能修改；请取消后重新收款").arg(collectionId));
    const Packet packet = Packet::read(xml, Subject);
    const PacketRow header = packet.onlyRow(QStringLiteral("VCI"));
    const QString storedAttributes = checkedAttributes(m_db, QStringLiteral("VCI1"), attributes);

    // The paid amount is read within 0..MaxAmount and must then be strictly positive.
    const Currency paid = header.amount(QStringLiteral("VCI05"), Currency(), MaxAmount);
    if (paid <= Currency())
        refuse(QStringLiteral("付款金额必须大于0."));
    const QString unitName = header.optionalText(QStringLiteral("BAQ03"), 100).value_or(QString());
    QString payer = header.optionalText(QStringLiteral("VCI06"), 100).value_or(QString());
    // The payer falls back to the unit name, and one of the two must be given.
    if (payer.isEmpty())
        payer = unitName;
    if (payer.isEmpty())
        refuse(QStringLiteral("付款人不能为空."));
    const QString remark = header.optionalText(QStringLiteral("VCI07"), 400).value_or(QString());
    // A missing EmpId becomes 0, which employeeName refuses unless an employee 0 exists.
    const int collector = packet.operInfo().int32Or(QStringLiteral("EmpId"), 0);
    const QString collectorName = employeeName(collector, QStringLiteral("收款人"));

    // What this collection pays on each selected line, in the document's order.
    struct Line {
        int id;
        Currency put;
        QString name;
    };
    QList<Line> lines;
    // Duplicate ids are refused among all rows, selected or not, before unselected and zero-amount
    // rows are dropped.
    QSet<int> seen;
    Currency spread;
    for (const PacketRow& row : packet.rows(QStringLiteral("VBL"))) {
        const int id = row.int32(QStringLiteral("VBL01"), 1);
        if (seen.contains(id))
            row.refuse(QStringLiteral("VBL01"), QStringLiteral("应收款[%1]重复").arg(id));
        seen.insert(id);
        if (!row.boolean(QStringLiteral("selected"), false))
            continue;
        const Currency put = amountOrZero(row, QStringLiteral("VDF05"));
        if (put < Currency())
            row.refuse(QStringLiteral("VDF05"), QStringLiteral("付款金额不能为负数"));
        if (put.isZero())
            continue;
        lines.append({id, put, row.name()});
        // spread sums what goes to the lines and must equal the header's paid amount: lines of 30
        // and 70 against a paid 100 pass.
        spread += put;
    }
    if (lines.isEmpty())
        refuse(QStringLiteral("请选择应收款记录。"));
    if (spread != paid)
        refuse(QStringLiteral("分配到应收款明细的金额合计%1与付款金额%2不符").arg(shownMoney(spread), shownMoney(paid)));

    struct Payment {
        int kind;
        QString name;
        QString kindClass;
        QString number;
        Currency amount;
    };
    QList<Payment> payments;
    Currency paidInKinds;
    // Zero-amount payment rows are skipped before their kind is looked up.
    for (const PacketRow& row : packet.rows(QStringLiteral("PayMents"))) {
        Payment payment;
        payment.amount = row.amount(QStringLiteral("VBL13"), Currency(), MaxAmount);
        if (payment.amount.isZero())
            continue;
        payment.name = row.text(QStringLiteral("VBL14"), 40);
        payment.kindClass = row.text(QStringLiteral("VBL15"), 2);
        payment.number = row.optionalText(QStringLiteral("VBL16"), 60).value_or(QString());
        QSqlQuery kind = runBound(m_db, QStringLiteral("SELECT BBP01, AAO01 FROM BBP1 WHERE BBP02 = ?"), {payment.name});
        if (!kind.next())
            refuse(QStringLiteral("支付方式[%1]不存在").arg(payment.name));
        // The class sent in the packet must equal the kind's class in BBP1, so the discount test
        // below rests on the database's class.
        if (kind.value(1).toString() != payment.kindClass)
            refuse(QStringLiteral("支付方式[%1]的类别应为[%2]，数据包为[%3]").arg(payment.name, kind.value(1).toString(), payment.kindClass));
        payment.kind = kind.value(0).toInt();
        if (payment.kindClass != DiscountClass)
            paidInKinds += payment.amount;
        payments.append(payment);
    }
    // Discounts are left out of the sum: cash 100 plus a discount of 10 against a paid 100 passes.
    if (paidInKinds != paid)
        refuse(QStringLiteral("各支付方式的金额合计%1与付款金额%2不符").arg(shownMoney(paidInKinds), shownMoney(paid)));

    // The lock is taken after all packet checks and before any line is read, so the balances and
    // the day's numbering read next cannot change under this writer.
    lockCollectionWriters();
    const bool overpay = overpayAllowed(packet.operInfo());
    // VCI10 is the collection time when it is given and non-empty; otherwise the database's
    // current time is used.
    const QDateTime at = header.has(QStringLiteral("VCI10")) && !header.text(QStringLiteral("VCI10"), 30).isEmpty()
                             ? header.dateTime(QStringLiteral("VCI10"))
                             : now();

    // Lock the lines in key order (two writers never wait on each other in
    // a circle) and check each against what it still owes now.
    std::map<int, Currency> owedNow;
    QVariant debtorPatient;
    QVariant debtorUnit;
    {
        std::vector<int> ids;
        for (const Line& line : lines)
            ids.push_back(line.id);
        // Sorting the ids keeps the lock order the same for every writer.
        std::sort(ids.begin(), ids.end());
        Prepared read(m_db, QStringLiteral("SELECT VDF04, VDF05, VDF06, VAA01, BAQ01 FROM VDF1 WHERE VDF01 = ?") + lockClause(m_db));
        bool first = true;
        for (int id : ids) {
            QSqlQuery& row = read.run({id});
            if (!row.next())
                refuse(QStringLiteral("应收款[%1]不存在").arg(id));
            // What the line still owes is VDF04 less the amount VDF05 has already settled.
            const Currency owed = moneyFromDb(row.value(0), m_db.backend()) - moneyFromDb(row.value(1), m_db.backend());
            const QVariant patient = row.value(3);
            const QVariant unit = row.value(4);
            // finish() frees the result before the prepared statement runs again for the next id.
            row.finish();
            // The first line fixes the debtor, and every later line must have the same patient and
            // unit, nulls included.
            if (first) {
                debtorPatient = patient;
                debtorUnit = unit;
                first = false;
            } else if (!sameKey(patient, debtorPatient) || !sameKey(unit, debtorUnit)) {
                refuse(QStringLiteral("应收款[%1]与其他应收款不属于同一欠款人，不能一起收款").arg(id));
            }
            owedNow[id] = owed;
        }
    }
    const int headerPatient = header.int32Or(QStringLiteral("VAA01"), 0);
    const int headerUnit = header.int32Or(QStringLiteral("BAQ01"), 0);
    // A patient or unit given in the header must match the lines' debtor; 0 or an absent value in
    // the header skips that test.
    if ((headerPatient > 0 && (debtorPatient.isNull() || debtorPatient.toInt() != headerPatient))
        || (headerUnit > 0 && (debtorUnit.isNull() || debtorUnit.toInt() != headerUnit)))
        refuse(QStringLiteral("所选应收款不属于本次收款的欠款人"));

    Currency due;
    for (const Line& line : lines) {
        const Currency owed = owedNow[line.id];
        // Lines already paid off are refused even when overpaying is allowed.
        if (owed <= Currency())
            refuse(QStringLiteral("应收款[%1]已还清，不能再收款").arg(line.id));
        // Putting more than the balance on a line needs the overpay setting; due sums the balances
        // of the chosen lines, not the amounts put.
        if (line.put > owed && !overpay)
            refuse(QStringLiteral("应收款[%1]尚欠%2，本次付款%3超出了欠款").arg(line.id).arg(shownMoney(owed), shownMoney(line.put)));
        due += owed;
    }

    // VCI08 starts at 0, the only state that cancel and audit go on with.
    QSqlQuery inserted = runBound(
        m_db,
        QStringLiteral("INSERT INTO VCI1 (VCI02, VAA01, BAQ01, VCI04, VCI05, VCI06, VCI07, VCI08, VCI10, BCE01A, BCE03A, ATTRS)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?) RETURNING VCI01"),
        {newCollectionNumber(at), debtorPatient, debtorUnit, moneyToDb(due, m_db.backend()), moneyToDb(paid, m_db.backend()), payer,
         remark.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(remark), at, collector, collectorName,
         storedAttributes});
    if (!inserted.next())
        refuse(QStringLiteral("收款记录未能保存"));
    const int id = inserted.value(0).toInt();
    inserted.finish();

    Prepared link(m_db, QStringLiteral("INSERT INTO VCK1 (VCI01, VDF01, VCK04, VCK05, VCK06) VALUES (?, ?, ?, ?, ?)"));
    // VDF06 becomes 1 once old VDF05 plus this amount reaches VDF04, since the SET expressions
    // read the values from before the update.
    Prepared settle(m_db, QStringLiteral("UPDATE VDF1 SET VDF05 = VDF05 + ?, VDF06 = CASE WHEN VDF05 + ? >= VDF04 THEN 1 ELSE 0 END"
                                         " WHERE VDF01 = ?"));
    for (const Line& line : lines) {
        const Currency owed = owedNow[line.id];
        // A line is settled by at most what it owes, while the full amount put stays in VCK05:
        // owed 40 and put 50 give VCK04 40, VCK05 50 and VCK06 40.
        const Currency settled = line.put < owed ? line.put : owed;
        const QVariant settledValue = moneyToDb(settled, m_db.backend());
        link.run({id, line.id, moneyToDb(owed, m_db.backend()), moneyToDb(line.put, m_db.backend()), settledValue});
        settle.run({settledValue, settledValue, line.id});
    }

    // Payment rows carry VBL02 3, which cancel deletes by; VBL18 and VBL19 both take the
    // collection time.
    Prepared pay(m_db, QStringLiteral("INSERT INTO VBL1 (VBL02, VCI01, VAA01, BBP01, VBL13, VBL14, VBL15, VBL16, VBL18, VBL19, ACF01,"
                                      " BCE01) VALUES (3, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?)"));
    for (const Payment& payment : payments)
        pay.run({id, debtorPatient, payment.kind, moneyToDb(payment.amount, m_db.backend()), payment.name, payment.kindClass,
                 payment.number.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(payment.number), at, at, collector});
    return id;
}

void CollectionStore::cancel(int collectionId, int employeeId)
{
    // The canceller is looked up before the lock is taken, so an unknown employee fails without
    // waiting.
    const QString name = employeeName(employeeId, QStringLiteral("取消人"));
    lockCollectionWriters();
    // Reads the state under the writers' lock and with the row locked, so a concurrent audit or
    // cancel of the same collection waits.
    QSqlQuery stored = runBound(m_db, QStringLiteral("SELECT VCI02, VCI08 FROM VCI1 WHERE VCI01 = ?") + lockClause(m_db), {collectionId});
    if (!stored.next())
        refuse(QStringLiteral("收款记录[%1]不存在").arg(collectionId));
    const QString number = stored.value(0).toString();
    const int state = stored.value(1).toInt();
    stored.finish();
    // State 1 is audited and 2 cancelled; only other states go on.
    if (state == 1)
        refuse(QStringLiteral("已审核记录不允许取消."));
    if (state == 2)
        refuse(QStringLiteral("收款记录[%1]已取消.").arg(number));
    // Any payment row with a nonzero VBL17 blocks the cancel.
    if (runBound(m_db, QStringLiteral("SELECT 1 FROM VBL1 WHERE VCI01 = ? AND VBL17 IS NOT NULL AND VBL17 <> 0"), {collectionId}).next())
        refuse(QStringLiteral("收款记录[%1]的款项已缴款，不能取消.").arg(number));

    // The settled amounts (VCK06) are read fully and the query finished before the updates;
    // ordering by VDF01 keeps save's lock order.
    QSqlQuery taken = runBound(m_db, QStringLiteral("SELECT VDF01, VCK06 FROM VCK1 WHERE VCI01 = ? ORDER BY VDF01"), {collectionId});
    QList<QPair<int, Currency>> giveBack;
    while (taken.next())
        giveBack.append({taken.value(0).toInt(), moneyFromDb(taken.value(1), m_db.backend())});
    taken.finish();
    Prepared lock(m_db, QStringLiteral("SELECT VDF05 FROM VDF1 WHERE VDF01 = ?") + lockClause(m_db));
    Prepared restore(m_db, QStringLiteral("UPDATE VDF1 SET VDF05 = VDF05 - ?, VDF06 = 0 WHERE VDF01 = ?"));
    for (const auto& [line, settled] : giveBack) {
        // Each line is locked before its settled amount is subtracted, and VDF06 returns to 0
        // because the line owes again.
        lock.run({line}).finish();
        restore.run({moneyToDb(settled, m_db.backend()), line});
    }
    // The VCK1 links are kept; the collection is marked cancelled (2) with who cancelled it and
    // when.
    runBound(m_db, QStringLiteral("DELETE FROM VBL1 WHERE VCI01 = ? AND VBL02 = 3"), {collectionId});
    runBound(m_db, QStringLiteral("UPDATE VCI1 SET VCI08 = 2, VCI15 = ") + currentTimestampSql(m_db.backend())
                       + QStringLiteral(", BCE01C = ?, BCE03C = ? WHERE VCI01 = ?"),
             {employeeId, name, collectionId});
}

int CollectionStore::audit(const QString& xml)
{
    const Packet packet = Packet::read(xml, AuditSubject);
    QList<int> chosen;
    // Duplicate ids are refused only among selected rows.
    for (const PacketRow& row : packet.rows(QStringLiteral("VCI"))) {
        if (!row.boolean(QStringLiteral("selected"), false))
            continue;
        const int id = row.int32(QStringLiteral("VCI01"), 1);
        if (chosen.contains(id))
            row.refuse(QStringLiteral("VCI01"), QStringLiteral("收款记录[%1]重复").arg(id));
        chosen.append(id);
    }
    if (chosen.isEmpty())
        refuse(QStringLiteral("未选择待审核的应收款收款记录."));
    const int auditor = packet.operInfo().int32Or(QStringLiteral("EmpId"), 0);
    const QString auditorName = employeeName(auditor, QStringLiteral("审核人"));

    lockCollectionWriters();
    // Sorted ids give every audit the same lock order.
    std::sort(chosen.begin(), chosen.end());
    Prepared read(m_db, QStringLiteral("SELECT VCI02, VCI08 FROM VCI1 WHERE VCI01 = ?") + lockClause(m_db));
    Prepared approve(m_db, QStringLiteral("UPDATE VCI1 SET VCI08 = 1, BCE01B = ?, BCE03B = ?, VCI13 = ")
                               + currentTimestampSql(m_db.backend()) + QStringLiteral(" WHERE VCI01 = ?"));
    // The first missing, already audited or cancelled collection throws, so no later id in the
    // list is approved.
    for (int id : std::as_const(chosen)) {
        QSqlQuery& stored = read.run({id});
        if (!stored.next())
            refuse(QStringLiteral("收款记录[%1]不存在").arg(id));
        const QString number = stored.value(0).toString();
        const int state = stored.value(1).toInt();
        stored.finish();
        if (state == 1)
            refuse(QStringLiteral("收款记录[%1]已审核，不能重复审核.").arg(number));
        if (state == 2)
            refuse(QStringLiteral("收款记录[%1]已取消，不能审核.").arg(number));
        approve.run({auditor, auditorName, id});
    }
    // Once the loop ends, every chosen id was approved, so this is the approved count.
    return static_cast<int>(chosen.size());
}

// On other backends nothing is taken here.
void CollectionStore::lockCollectionWriters()
{
    if (m_db.backend() == Backend::PostgreSQL)
        runBound(m_db, QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {CollectionWritersLock});
}

QString CollectionStore::employeeName(int employeeId, const QString& role)
{
    // The role appears in the message, so the user sees which person was not found.
    QSqlQuery employee = runBound(m_db, QStringLiteral("SELECT BCE03 FROM BCE1 WHERE BCE01 = ?"), {employeeId});
    if (!employee.next())
        refuse(QStringLiteral("%1[%2]不存在").arg(role).arg(employeeId));
    return employee.value(0).toString();
}

// The receivable setting "还款金额允许大于应收金额" (100, 103021, 2): the
// user's own value, else the workstation's, else the system's.
bool CollectionStore::overpayAllowed(const PacketRow& operInfo)
{
    // Rank 1 is the user's own row (Privilege not 2), rank 2 the workstation's row stored under
    // the host id with Privilege 2, and rank 3 the system row; the lowest rank present wins.
    const int user = operInfo.int32Or(QStringLiteral("UserId"), 0);
    const int host = operInfo.int32Or(QStringLiteral("HostId"), 0);
    QSqlQuery value = runBound(
        m_db,
        QStringLiteral("SELECT PValue FROM ("
                       " SELECT 1 AS Rank, PValue FROM UserParameters WHERE ProductID = 100 AND ProgramID = 103021 AND ParamNo = 2"
                       " AND Privilege <> 2 AND UserID = ?"
                       " UNION ALL SELECT 2 AS Rank, PValue FROM UserParameters WHERE ProductID = 100 AND ProgramID = 103021"
                       " AND ParamNo = 2 AND Privilege = 2 AND UserID = ?"
                       " UNION ALL SELECT 3 AS Rank, PValue FROM SysParameter WHERE ProductID = 100 AND ProgramID = 103021"
                       " AND ParamNo = 2 AND Kind = 1) v ORDER BY v.Rank LIMIT 1"),
        {user, host});
    // Only a value of 1, after trimming, allows overpaying; no row at all means not allowed.
    return value.next() && value.value(0).toString().trimmed() == QLatin1String("1");
}

// "SK" + the day + "-" + a four-digit sequence of the day, unique under the lock.
QString CollectionStore::newCollectionNumber(const QDateTime& at)
{
    // The day comes from the collection time rather than today, so a back-dated collection is
    // numbered within its own day.
    const QString day = QStringLiteral("SK") + at.toString(QStringLiteral("yyyyMMdd")) + u'-';
    QSqlQuery last = runBound(m_db, QStringLiteral("SELECT MAX(VCI02) FROM VCI1 WHERE VCI02 LIKE ?"), {day + u'%'});
    int sequence = 1;
    // MAX compares text, which orders the zero-padded four-digit sequence correctly: a highest of
    // -0041 gives 0042.
    if (last.next() && !last.value(0).isNull())
        sequence = last.value(0).toString().mid(day.size()).toInt() + 1;
    return day + QString::number(sequence).rightJustified(4, u'0');
}

QDateTime CollectionStore::now()
{
    // Reads the database clock, so save's default time agrees with the timestamps written in SQL.
    QSqlQuery now = runBound(m_db, QStringLiteral("SELECT ") + currentTimestampSql(m_db.backend()), {});
    now.next();
    return now.value(0).toDateTime();
}

} // namespace qvdb
