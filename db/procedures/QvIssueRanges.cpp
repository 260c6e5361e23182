#include "procedures/QvIssueRanges.h"

#include "connection/QvBoundQuery.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QXmlStreamReader>
#include <algorithm>
#include <limits>
#include <optional>

namespace qvdb {

namespace {

constexpr int MaxPrefixLength = 10;
constexpr int MaxNumberLength = 20;
// Every writer of issue ranges on PostgreSQL queues on this lock (the
// overlap trigger takes it too), so two overlapping ranges cannot both pass.
constexpr qint64 RangeWritersLock = 73101;

using Attributes = QHash<QString, QString>;

[[noreturn]] void refuse(const QString& message)
{
    throw DbError(message);
}

QString attribute(const Attributes& row, const QString& name)
{
    return row.value(name);
}

QString requiredAttribute(const Attributes& row, const QString& name)
{
    if (!row.contains(name))
        refuse(QStringLiteral("领用记录数据包缺少[%1]").arg(name));
    return row.value(name);
}

// Integers as the packet writes them: "12", "-1" or a typed value such as "12.0".
std::optional<qint64> integerOf(QString text)
{
    static const QRegularExpression wholeFraction(QStringLiteral("^(-?\\d+)\\.0*$"));
    text = text.trimmed();
    if (const QRegularExpressionMatch match = wholeFraction.match(text); match.hasMatch())
        text = match.captured(1);
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

int requiredInteger(const Attributes& row, const QString& name)
{
    const QString text = requiredAttribute(row, name);
    const std::optional<qint64> value = integerOf(text);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        refuse(QStringLiteral("领用记录数据包中[%1]的值[%2]不是整数").arg(name, text));
    return static_cast<int>(*value);
}

int optionalInteger(const Attributes& row, const QString& name, int fallback)
{
    return row.contains(name) ? requiredInteger(row, name) : fallback;
}

int choice(const Attributes& row, const QString& name, const QString& meaning)
{
    const int value = optionalInteger(row, name, 0);
    if (value != 0 && value != 1)
        refuse(QStringLiteral("%1[%2]无效").arg(meaning).arg(value));
    return value;
}

QDate registrationDate(const Attributes& row)
{
    const QString text = requiredAttribute(row, QStringLiteral("FAA12"));
    const QDate date = QDate::fromString(text.trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        refuse(QStringLiteral("登记时间[%1]无效").arg(text));
    return date;
}

QString applyPlaces(const Attributes& row)
{
    static const QRegularExpression states(QStringLiteral("^[01]{5}$"));
    const QString places = requiredAttribute(row, QStringLiteral("FAA28"));
    if (!states.match(places).hasMatch())
        refuse(QStringLiteral("应用场合[%1]无效").arg(places));
    return places;
}

// An optional text no longer than its column; null when absent.
QVariant boundedText(const Attributes& row, const QString& name, int maxLength, const QString& meaning)
{
    if (!row.contains(name))
        return QVariant(QMetaType::fromType<QString>());
    const QString text = row.value(name).trimmed();
    if (text.size() > maxLength)
        refuse(QStringLiteral("%1不能超过%2个字符").arg(meaning).arg(maxLength));
    return text;
}

QVariant nullInt()
{
    return QVariant(QMetaType::fromType<int>());
}

qint64 digitsValue(const QString& digits, const QString& number)
{
    const bool onlyDigits = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digits.isEmpty() || !onlyDigits)
        refuse(QStringLiteral("票据号码[%1]在前缀之后必须是数字").arg(number));
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    if (!ok)
        refuse(QStringLiteral("票据号码[%1]超出可管理的范围").arg(number));
    return value;
}

QString summaryText(const QString& first, const QString& last, qint64 quantity)
{
    return QStringLiteral("开始号码：%1;结束号码：%2;票据总数：%3").arg(first, last).arg(quantity);
}

} // namespace

// --- packet ------------------------------------------------------------------

IssueRangePacket readIssueRangePacket(const QString& xml)
{
    QXmlStreamReader reader(xml);
    IssueRangePacket packet;
    QStringList path;
    int rows = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            refuse(QStringLiteral("领用记录数据包不能含有文档类型定义"));
        case QXmlStreamReader::EntityReference:
            refuse(QStringLiteral("领用记录数据包不能含有实体引用"));
        case QXmlStreamReader::StartElement: {
            path << reader.name().toString();
            if (path.size() == 1 && path.first() != QLatin1String("Root"))
                refuse(QStringLiteral("领用记录数据包的根元素应为Root，实为[%1]").arg(path.first()));
            Attributes* target = nullptr;
            if (path == QStringList{QStringLiteral("Root"), QStringLiteral("FAA"), QStringLiteral("Ie")}) {
                ++rows;
                target = &packet.row;
            } else if (path == QStringList{QStringLiteral("Root"), QStringLiteral("OperInfo")}) {
                target = &packet.operInfo;
            }
            if (target) {
                for (const QXmlStreamAttribute& a : reader.attributes())
                    target->insert(a.name().toString(), a.value().toString());
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            path.removeLast();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        refuse(QStringLiteral("领用记录数据包格式错误：%1(行%2，列%3)")
                   .arg(reader.errorString())
                   .arg(reader.lineNumber())
                   .arg(reader.columnNumber()));
    if (rows != 1)
        refuse(QStringLiteral("领用记录数据包应含一条领用记录(/Root/FAA/Ie)，实有%1条").arg(rows));
    return packet;
}

// --- store -------------------------------------------------------------------

struct IssueRangeStore::Span {
    QString prefix;
    QString firstDigits;
    QString lastDigits;
    qint64 first = 0;
    qint64 last = 0;

    QString firstNumber() const { return prefix + firstDigits; }
    QString lastNumber() const { return prefix + lastDigits; }
    int length() const { return static_cast<int>(prefix.size() + firstDigits.size()); }
    qint64 quantity() const { return last - first + 1; }

    // Checks the numbers a range is issued with: prefix + digits of one width.
    static Span of(const QString& prefix, const QString& firstNumber, const QString& lastNumber)
    {
        if (prefix.size() > MaxPrefixLength)
            refuse(QStringLiteral("票据前缀不能超过%1个字符").arg(MaxPrefixLength));
        for (const QString& number : {firstNumber, lastNumber}) {
            if (!number.startsWith(prefix))
                refuse(QStringLiteral("票据号码[%1]与前缀[%2]不符").arg(number, prefix));
        }
        Span span;
        span.prefix = prefix;
        span.firstDigits = firstNumber.mid(prefix.size());
        span.lastDigits = lastNumber.mid(prefix.size());
        span.first = digitsValue(span.firstDigits, firstNumber);
        span.last = digitsValue(span.lastDigits, lastNumber);
        span.check();
        return span;
    }

    void check() const
    {
        if (firstDigits.size() != lastDigits.size())
            refuse(QStringLiteral("起始号码长度要与终止号码长度一致."));
        if (length() > MaxNumberLength)
            refuse(QStringLiteral("票据长度不能超过%1位.").arg(MaxNumberLength));
        if (first > last)
            refuse(QStringLiteral("开始号码不能大于终止号码！"));
        if (quantity() > std::numeric_limits<int>::max())
            refuse(QStringLiteral("一次领用的票据不能超过%1张").arg(std::numeric_limits<int>::max()));
    }
};

struct IssueRangeStore::Stored {
    int id = 0;
    int kind = 0;
    Span span;
    QString current;    // FAA15, empty while no bill was used
    int state = 0;      // FAA16: 0 in use, 1 used up, 2 taken back
    int stockId = 0;    // FAH01, 0 when not taken from a stock-in record
};

int IssueRangeStore::save(const IssueRangePacket& packet)
{
    const int rangeId = optionalInteger(packet.row, QStringLiteral("FAA01"), -1);
    return rangeId <= 0 ? insert(packet) : modify(rangeId, packet);
}

int IssueRangeStore::insert(const IssueRangePacket& packet)
{
    const Attributes& row = packet.row;
    const int kind = requiredInteger(row, QStringLiteral("AAK01"));
    requireKind(kind);
    const Span span = Span::of(requiredAttribute(row, QStringLiteral("FAA05")).trimmed(),
                               requiredAttribute(row, QStringLiteral("FAA06")).trimmed(),
                               requiredAttribute(row, QStringLiteral("FAA07")).trimmed());
    const int receiver = requiredInteger(row, QStringLiteral("BCE01"));
    const QString receiverName = employeeName(receiver);

    QVariant registrarId = nullInt();
    const std::optional<qint64> sender = integerOf(packet.operInfo.value(QStringLiteral("EmpId")));
    if (sender && runBound(m_db, QStringLiteral("SELECT BCE01 FROM BCE1 WHERE BCE01 = ?"), {*sender}).next())
        registrarId = *sender;
    QVariant registrar = boundedText(row, QStringLiteral("BCE03B"), 40, QStringLiteral("登记人"));
    if (registrar.isNull() && packet.operInfo.contains(QStringLiteral("EmpName")))
        registrar = packet.operInfo.value(QStringLiteral("EmpName")).left(40);

    lockRangeWriters();
    refuseOverlap(kind, span, 0);
    const int stockId = optionalInteger(row, QStringLiteral("FAH01"), 0);
    if (stockId > 0)
        takeFromStock(stockId, kind, span.quantity());

    QSqlQuery inserted = runBound(
        m_db,
        QStringLiteral("INSERT INTO FAA1 (AAK01, FAA05, FAA06, FAA07, FAA08, FAA09, FAA10, FAA11, FAA12, FAA16, FAA17, FAA18,"
                       " FAA23, FAA25, FAA28, FAA29, BCE01, BCE03A, BCE01B, BCE03B, FAH01)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING FAA01"),
        {kind, span.prefix, span.firstNumber(), span.lastNumber(), span.first, span.last, span.length(),
         choice(row, QStringLiteral("FAA11"), QStringLiteral("使用方式")), registrationDate(row), span.quantity(),
         boundedText(row, QStringLiteral("FAA18"), 20, QStringLiteral("批次")),
         boundedText(row, QStringLiteral("FAA23"), 400, QStringLiteral("详细情况")),
         choice(row, QStringLiteral("FAA25"), QStringLiteral("性质")), applyPlaces(row),
         boundedText(row, QStringLiteral("FAA29"), 30, QStringLiteral("发票代码")), receiver, receiverName,
         registrarId, registrar, stockId > 0 ? QVariant(stockId) : nullInt()});
    if (!inserted.next())
        refuse(QStringLiteral("领用记录未能保存"));
    return inserted.value(0).toInt();
}

int IssueRangeStore::modify(int rangeId, const IssueRangePacket& packet)
{
    const Attributes& row = packet.row;
    const Stored stored = lockStored(rangeId);
    const bool kindChanged = row.contains(QStringLiteral("AAK01")) && requiredInteger(row, QStringLiteral("AAK01")) != stored.kind;
    const bool prefixChanged = row.contains(QStringLiteral("FAA05")) && row.value(QStringLiteral("FAA05")).trimmed() != stored.span.prefix;
    const bool startChanged = row.contains(QStringLiteral("FAA06"))
                              && row.value(QStringLiteral("FAA06")).trimmed() != stored.span.firstNumber();
    if (kindChanged || prefixChanged || startChanged)
        refuse(QStringLiteral("领用记录[%1～%2]的票据种类、前缀和开始号码不能修改")
                   .arg(stored.span.firstNumber(), stored.span.lastNumber()));

    const int receiver = requiredInteger(row, QStringLiteral("BCE01"));
    const QString receiverName = employeeName(receiver);
    runBound(m_db,
             QStringLiteral("UPDATE FAA1 SET BCE01 = ?, BCE03A = ?, FAA11 = ?, FAA12 = ?, FAA18 = ?, FAA25 = ?, FAA28 = ?,"
                            " FAA29 = ? WHERE FAA01 = ?"),
             {receiver, receiverName, choice(row, QStringLiteral("FAA11"), QStringLiteral("使用方式")),
              registrationDate(row), boundedText(row, QStringLiteral("FAA18"), 20, QStringLiteral("批次")),
              choice(row, QStringLiteral("FAA25"), QStringLiteral("性质")), applyPlaces(row),
              boundedText(row, QStringLiteral("FAA29"), 30, QStringLiteral("发票代码")), rangeId});

    const QString newEnd = attribute(row, QStringLiteral("FAA09A")).trimmed();
    if (!newEnd.isEmpty() && newEnd != stored.span.lastDigits)
        changeEnd(stored, newEnd);
    return rangeId;
}

// A changed end keeps every used number inside the range, never reaches into
// another range and moves the difference between the range and its stock.
void IssueRangeStore::changeEnd(const Stored& stored, const QString& lastDigits)
{
    if (stored.state == 2)
        refuse(QStringLiteral("领用记录[%1～%2]已回收，不能修改终止号码")
                   .arg(stored.span.firstNumber(), stored.span.lastNumber()));
    Span span = stored.span;
    span.lastDigits = lastDigits;
    span.last = digitsValue(lastDigits, span.lastNumber());
    span.check();

    QString highestUsed = stored.current;
    QSqlQuery consumed = runBound(m_db, QStringLiteral("SELECT MAX(FAB03) FROM FAB1 WHERE FAA01 = ? AND FAB04 IN (1, 4, 6)"),
                                  {stored.id});
    if (consumed.next() && consumed.value(0).toString() > highestUsed)
        highestUsed = consumed.value(0).toString();
    if (!highestUsed.isEmpty() && span.lastNumber() < highestUsed)
        refuse(QStringLiteral("终止号码[%1]不能小于已经使用的号码[%2]").arg(span.lastNumber(), highestUsed));

    lockRangeWriters();
    refuseOverlap(stored.kind, span, stored.id);
    const qint64 added = span.quantity() - stored.span.quantity();
    if (stored.stockId > 0 && added > 0)
        takeFromStock(stored.stockId, stored.kind, added);
    else if (stored.stockId > 0 && added < 0)
        returnToStock(stored.stockId, -added);
    runBound(m_db, QStringLiteral("UPDATE FAA1 SET FAA07 = ?, FAA09 = ?, FAA23 = ? WHERE FAA01 = ?"),
             {span.lastNumber(), span.last, summaryText(span.firstNumber(), span.lastNumber(), span.quantity()), stored.id});
    reconcile(stored.id);
}

void IssueRangeStore::remove(int rangeId)
{
    const Stored stored = lockStored(rangeId);
    const bool used = !stored.current.isEmpty()
                      || runBound(m_db, QStringLiteral("SELECT 1 FROM FAB1 WHERE FAA01 = ? LIMIT 1"), {rangeId}).next();
    if (used)
        refuse(QStringLiteral("领用记录[%1～%2]已经使用，不能删除")
                   .arg(stored.span.firstNumber(), stored.span.lastNumber()));
    runBound(m_db, QStringLiteral("DELETE FROM FAA1 WHERE FAA01 = ?"), {rangeId});
    if (stored.stockId > 0)
        returnToStock(stored.stockId, stored.span.quantity());
}

// Uses are counted only inside the range's own span; numbers of one width
// compare as text the way they compare as numbers.
int IssueRangeStore::reconcile(int rangeId)
{
    const Stored stored = lockStored(rangeId);
    if (stored.state == 2) {
        runBound(m_db, QStringLiteral("UPDATE FAA1 SET FAA17 = 0 WHERE FAA01 = ?"), {rangeId});
        return 0;
    }
    const QVariantList span = {rangeId, stored.span.firstNumber(), stored.span.lastNumber()};
    QSqlQuery uses = runBound(m_db,
                              QStringLiteral("SELECT COUNT(*), MAX(CASE WHEN FAB04 IN (1, 4) THEN FAB03 END) FROM FAB1"
                                             " WHERE FAA01 = ? AND FAB04 IN (1, 4, 6) AND FAB03 >= ? AND FAB03 <= ?"),
                              span);
    uses.next();
    const qint64 consumed = uses.value(0).toLongLong();
    const QString lastDrawn = uses.value(1).toString();
    const QString current = lastDrawn > stored.current ? lastDrawn : stored.current;
    const int remaining = static_cast<int>(std::max<qint64>(0, stored.span.quantity() - consumed));
    runBound(m_db, QStringLiteral("UPDATE FAA1 SET FAA17 = ?, FAA15 = ?, FAA16 = ? WHERE FAA01 = ?"),
             {remaining, current.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(current),
              remaining == 0 ? 1 : 0, rangeId});
    return remaining;
}

IssueRangeStore::Stored IssueRangeStore::lockStored(int rangeId)
{
    const QString lock = m_db.backend() == Backend::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString();
    QSqlQuery row = runBound(m_db,
                             QStringLiteral("SELECT AAK01, FAA05, FAA06, FAA07, FAA15, FAA16, FAH01 FROM FAA1 WHERE FAA01 = ?")
                                 + lock,
                             {rangeId});
    if (!row.next())
        refuse(QStringLiteral("领用记录[%1]不存在").arg(rangeId));
    Stored stored;
    stored.id = rangeId;
    stored.kind = row.value(0).toInt();
    stored.span.prefix = row.value(1).toString();
    stored.span.firstDigits = row.value(2).toString().mid(stored.span.prefix.size());
    stored.span.lastDigits = row.value(3).toString().mid(stored.span.prefix.size());
    stored.span.first = stored.span.firstDigits.toLongLong();
    stored.span.last = stored.span.lastDigits.toLongLong();
    stored.current = row.value(4).toString();
    stored.state = row.value(5).toInt();
    stored.stockId = row.value(6).toInt();
    return stored;
}

void IssueRangeStore::lockRangeWriters()
{
    if (m_db.backend() == Backend::PostgreSQL)
        runBound(m_db, QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {RangeWritersLock});
}

void IssueRangeStore::requireKind(int kind)
{
    if (!runBound(m_db, QStringLiteral("SELECT AAK01 FROM AAK1 WHERE AAK01 = ?"), {kind}).next())
        refuse(QStringLiteral("票据种类[%1]不存在").arg(kind));
}

QString IssueRangeStore::employeeName(int employeeId)
{
    QSqlQuery employee = runBound(m_db, QStringLiteral("SELECT BCE03 FROM BCE1 WHERE BCE01 = ?"), {employeeId});
    if (!employee.next())
        refuse(QStringLiteral("领用人[%1]不存在").arg(employeeId));
    return employee.value(0).toString();
}

void IssueRangeStore::refuseOverlap(int kind, const Span& span, int exceptRangeId)
{
    QSqlQuery other = runBound(m_db,
                               QStringLiteral("SELECT FAA06, FAA07, BCE03A FROM FAA1 WHERE AAK01 = ? AND FAA05 = ? AND FAA10 = ?"
                                              " AND FAA08 <= ? AND FAA09 >= ? AND FAA01 <> ? ORDER BY FAA08 LIMIT 1"),
                               {kind, span.prefix, span.length(), span.last, span.first, exceptRangeId});
    if (other.next())
        refuse(QStringLiteral("票据号码范围[%1～%2]与%3已领用的范围[%4～%5]重叠")
                   .arg(span.firstNumber(), span.lastNumber(), other.value(2).toString(), other.value(0).toString(),
                        other.value(1).toString()));
}

void IssueRangeStore::takeFromStock(int stockId, int kind, qint64 quantity)
{
    const QString lock = m_db.backend() == Backend::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString();
    QSqlQuery stock = runBound(m_db, QStringLiteral("SELECT AAK01, FAH14, FAH06 FROM FAH1 WHERE FAH01 = ?") + lock, {stockId});
    if (!stock.next())
        refuse(QStringLiteral("入库批次[%1]不存在").arg(stockId));
    if (stock.value(0).toInt() != kind)
        refuse(QStringLiteral("入库批次[%1]不是该票据种类的入库记录").arg(stock.value(2).toString()));
    if (stock.value(1).toLongLong() < quantity)
        refuse(QStringLiteral("入库批次[%1]库存不足：剩余%2张，需要%3张")
                   .arg(stock.value(2).toString())
                   .arg(stock.value(1).toLongLong())
                   .arg(quantity));
    runBound(m_db, QStringLiteral("UPDATE FAH1 SET FAH14 = FAH14 - ? WHERE FAH01 = ?"), {quantity, stockId});
}

void IssueRangeStore::returnToStock(int stockId, qint64 quantity)
{
    runBound(m_db,
             QStringLiteral("UPDATE FAH1 SET FAH14 = CASE WHEN FAH14 + ? > FAH12 THEN FAH12 ELSE FAH14 + ? END WHERE FAH01 = ?"),
             {quantity, quantity, stockId});
}

} // namespace qvdb
