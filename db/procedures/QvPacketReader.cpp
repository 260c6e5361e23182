/*
 * Parses the XML packets that clients send into rows of attribute values, and converts those
 * values with checks. Packet::read walks the document once with QXmlStreamReader, tracking the
 * element path and enforcing limits on size, depth, element count and attribute count. It collects
 * each third-level Ie element under its table name, plus at most one second-level OperInfo. Each
 * PacketRow keeps the subject and a row name, so every typed accessor (text, integer, amount,
 * date, bill prefix, bill digits) can refuse with a DbError that says where the bad value came
 * from. The optional and fallback variants test presence first and then apply the same checks as
 * the required ones.
 */
#include "procedures/QvPacketReader.h"

#include "limits/QvBillLimits.h"

#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>
#include <algorithm>

namespace qvdb {

namespace {

// Only ASCII 0–9; QChar::isDigit would also accept digits of other scripts.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The value shown inside a refusal: short enough for a message box.
QString shown(const QString& value)
{
    // Values longer than 40 characters are cut to 40, followed by an ellipsis.
    constexpr qsizetype Shown = 40;
    return value.size() <= Shown ? value : value.left(Shown) + QStringLiteral("…");
}

} // namespace

namespace {

// Whole-number text: the digits with their sign, or nothing.
std::optional<QString> wholeNumberText(const QString& raw)
{
    // After trimming, accepts an optional sign, 1 to 30 digits and an optional point followed only
    // by zeros: "12", "-7", "12.000" and "12." match; "12.5" and "1e3" do not.
    static const QRegularExpression whole(QStringLiteral("^([+-]?\\d{1,30})(?:\\.0*)?$"));
    const QRegularExpressionMatch match = whole.match(raw.trimmed());
    return match.hasMatch() ? std::optional(match.captured(1)) : std::nullopt;
}

} // namespace

// Thirty digits pass the pattern but do not fit a qint64; toLongLong then fails and the result is
// empty, as it is for text that is not a whole number.
std::optional<qint64> packetInteger(const QString& raw)
{
    const std::optional<QString> digits = wholeNumberText(raw);
    bool ok = false;
    const qint64 value = digits ? digits->toLongLong(&ok) : 0;
    return ok ? std::optional(value) : std::nullopt;
}

// --- row ---------------------------------------------------------------------

PacketRow::PacketRow(QString subject, QString name, QHash<QString, QString> attributes)
    : m_subject(std::move(subject)), m_name(std::move(name)), m_attributes(std::move(attributes))
{
}

void PacketRow::refuse(const QString& field, const QString& problem) const
{
    throw DbError(QStringLiteral("%1数据包%2的[%3]%4").arg(m_subject, m_name, field, problem));
}

QString PacketRow::value(const QString& field) const
{
    const auto found = m_attributes.constFind(field);
    // A missing attribute refuses; an attribute that is present but empty is returned as the empty
    // string.
    if (found == m_attributes.constEnd())
        throw DbError(QStringLiteral("%1数据包%2缺少[%3]").arg(m_subject, m_name, field));
    return *found;
}

QString PacketRow::text(const QString& field, qsizetype maxLength) const
{
    // The length bound applies after trimming, so surrounding spaces do not count.
    const QString text = value(field).trimmed();
    if (text.size() > maxLength)
        refuse(field, QStringLiteral("不能超过%1个字符").arg(maxLength));
    return text;
}

std::optional<QString> PacketRow::optionalText(const QString& field, qsizetype maxLength) const
{
    return has(field) ? std::optional(text(field, maxLength)) : std::nullopt;
}

qint64 PacketRow::integer(const QString& field, qint64 min, qint64 max) const
{
    const QString raw = value(field);
    // Two stages with two messages: text that is not whole is refused first, then a whole number
    // too large for qint64 or outside min..max gets the range message.
    if (!wholeNumberText(raw))
        refuse(field, QStringLiteral("值[%1]不是整数").arg(shown(raw)));
    const std::optional<qint64> number = packetInteger(raw);
    if (!number || *number < min || *number > max)
        refuse(field, QStringLiteral("值[%1]超出范围[%2～%3]").arg(shown(raw)).arg(min).arg(max));
    return *number;
}

std::optional<qint64> PacketRow::optionalInteger(const QString& field, qint64 min, qint64 max) const
{
    return has(field) ? std::optional(integer(field, min, max)) : std::nullopt;
}

int PacketRow::int32(const QString& field, int min, int max) const
{
    return static_cast<int>(integer(field, min, max));
}

int PacketRow::int32Or(const QString& field, int fallback, int min, int max) const
{
    return has(field) ? int32(field, min, max) : fallback;
}

// Absent gives the fallback; when present, the value must be a whole number in the allowed list,
// so {0, 1} refuses 2.
int PacketRow::choice(const QString& field, std::initializer_list<int> allowed, int fallback) const
{
    if (!has(field))
        return fallback;
    const int chosen = int32(field);
    if (std::find(allowed.begin(), allowed.end(), chosen) == allowed.end())
        refuse(field, QStringLiteral("值[%1]无效").arg(chosen));
    return chosen;
}

bool PacketRow::boolean(const QString& field, bool fallback) const
{
    if (!has(field))
        return fallback;
    // Compared after trimming and lowering, so "TRUE", "1", "false" and "0" are accepted and "yes"
    // is refused.
    const QString raw = value(field).trimmed().toLower();
    if (raw == QLatin1String("true") || raw == QLatin1String("1"))
        return true;
    if (raw == QLatin1String("false") || raw == QLatin1String("0"))
        return false;
    refuse(field, QStringLiteral("值[%1]不是逻辑值").arg(shown(raw)));
}

Currency PacketRow::amount(const QString& field, Currency min, Currency max) const
{
    // At most 15 integer digits and 4 decimals, checked before Currency::parse; "1." and "-0.5"
    // pass, while ".5" fails because at least one integer digit is required.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?\\d{1,15}(?:\\.\\d{0,4})?$"));
    const QString raw = value(field).trimmed();
    if (!decimal.match(raw).hasMatch())
        refuse(field, QStringLiteral("值[%1]不是最多4位小数的金额").arg(shown(raw)));
    const std::optional<Currency> parsed = Currency::parse(raw.toStdString());
    if (!parsed)
        refuse(field, QStringLiteral("值[%1]不是金额").arg(shown(raw)));
    // The bounds are compared as Currency and shown with four decimals in the message.
    if (*parsed < min || *parsed > max)
        refuse(field, QStringLiteral("值[%1]超出范围[%2～%3]")
                          .arg(shown(raw), QString::fromStdString(min.toString(4)), QString::fromStdString(max.toString(4))));
    return *parsed;
}

std::optional<Currency> PacketRow::optionalAmount(const QString& field, Currency min, Currency max) const
{
    return has(field) ? std::optional(amount(field, min, max)) : std::nullopt;
}

QDateTime PacketRow::dateTime(const QString& field) const
{
    // Accepts yyyy-MM-dd alone, or followed by a space or T and HH:mm:ss, with optional
    // milliseconds after a colon or a dot.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})(?:[ T](\\d{2}:\\d{2}:\\d{2})(?:[:.](\\d{3}))?)?$"));
    const QString raw = value(field).trimmed();
    const QRegularExpressionMatch match = pattern.match(raw);
    QDateTime moment;
    if (match.hasMatch()) {
        const QDate day = QDate::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd"));
        // A missing time means midnight, and missing milliseconds become .000; QDate and QTime
        // then reject values the pattern lets through, such as month 13 or hour 25.
        const QTime time = match.captured(2).isEmpty()
                               ? QTime(0, 0)
                               : QTime::fromString(match.captured(2) + u'.' + (match.captured(3).isEmpty() ? QStringLiteral("000")
                                                                                                        : match.captured(3)),
                                                   QStringLiteral("HH:mm:ss.zzz"));
        if (day.isValid() && time.isValid())
            moment = QDateTime(day, time);
    }
    if (!moment.isValid())
        refuse(field, QStringLiteral("值[%1]不是有效的日期").arg(shown(raw)));
    return moment;
}

QDate PacketRow::date(const QString& field) const
{
    // The time part, if any, is dropped.
    return dateTime(field).date();
}

QString PacketRow::billPrefix(const QString& field) const
{
    // An empty prefix is accepted; after trimming, only the length and any whitespace or
    // non-printable character are refused.
    const QString prefix = value(field).trimmed();
    if (prefix.size() > qvlimits::MaxBillPrefixLength)
        refuse(field, QStringLiteral("票据前缀不能超过%1个字符").arg(qvlimits::MaxBillPrefixLength));
    if (std::any_of(prefix.cbegin(), prefix.cend(), [](QChar c) { return c.isSpace() || !c.isPrint(); }))
        refuse(field, QStringLiteral("票据前缀[%1]含有空白或控制字符").arg(shown(prefix)));
    return prefix;
}

QString PacketRow::billDigits(const QString& field, qsizetype prefixLength) const
{
    const QString digits = value(field).trimmed();
    // The digits must be non-empty and ASCII only.
    if (digits.isEmpty() || !std::all_of(digits.cbegin(), digits.cend(), isDigit))
        refuse(field, QStringLiteral("票据号码[%1]必须是数字").arg(shown(digits)));
    // The full width counts the prefix and every digit, leading zeros included.
    if (prefixLength + digits.size() > qvlimits::MaxBillNumberLength)
        refuse(field, QStringLiteral("票据长度不能超过%1位.").arg(qvlimits::MaxBillNumberLength));
    // Leading zeros do not count towards the value limit: "000123" has 3 significant digits.
    const qsizetype leadingZeros = std::find_if(digits.cbegin(), digits.cend(), [](QChar c) { return c != u'0'; }) - digits.cbegin();
    const qsizetype significant = digits.size() - leadingZeros;
    if (significant > qvlimits::MaxBillNumberDigits)
        refuse(field, QStringLiteral("票据号码[%1]超出可管理的范围").arg(shown(digits)));
    return digits;
}

// --- packet ------------------------------------------------------------------

Packet Packet::read(const QString& xml, const QString& subject, const PacketLimits& limits)
{
    // Packet-level refusals carry the subject but no row name, unlike PacketRow's.
    const auto refuse = [&](const QString& problem) { throw DbError(subject + QStringLiteral("数据包") + problem); };
    // Empty or whitespace-only text is refused before parsing, and the size is counted in
    // characters.
    if (xml.trimmed().isEmpty())
        refuse(QStringLiteral("为空"));
    if (xml.size() > limits.maxDocumentLength)
        refuse(QStringLiteral("过大：%1个字符，最多%2个").arg(xml.size()).arg(limits.maxDocumentLength));

    Packet packet;
    packet.m_subject = subject;
    QXmlStreamReader reader(xml);
    QStringList path;
    int elements = 0;
    QHash<QString, int> rowCounts;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        // Document type definitions and entity references are refused outright rather than
        // skipped.
        case QXmlStreamReader::DTD:
            refuse(QStringLiteral("不能含有文档类型定义"));
        case QXmlStreamReader::EntityReference:
            refuse(QStringLiteral("不能含有实体引用"));
        case QXmlStreamReader::StartElement: {
            // path holds the element names from Root down; its size is the current depth.
            path << reader.name().toString();
            if (++elements > limits.maxElements)
                refuse(QStringLiteral("的元素超过%1个").arg(limits.maxElements));
            if (path.size() > limits.maxDepth)
                refuse(QStringLiteral("的嵌套超过%1层").arg(limits.maxDepth));
            // Only the outermost element is checked against Root.
            if (path.size() == 1 && path.first() != QLatin1String("Root"))
                refuse(QStringLiteral("的根元素应为Root，实为[%1]").arg(shown(path.first())));
            const QXmlStreamAttributes attributes = reader.attributes();
            if (attributes.size() > limits.maxAttributes)
                refuse(QStringLiteral("的元素[%1]属性超过%2个").arg(shown(path.last())).arg(limits.maxAttributes));
            QHash<QString, QString> values;
            for (const QXmlStreamAttribute& a : attributes) {
                if (a.value().size() > limits.maxValueLength)
                    refuse(QStringLiteral("的属性[%1]超过%2个字符").arg(shown(a.name().toString())).arg(limits.maxValueLength));
                values.insert(a.name().toString(), a.value().toString());
            }
            // Only Ie elements at exactly depth three become rows, grouped under their parent's
            // name; other elements are only counted and checked.
            if (path.size() == 3 && path.last() == QLatin1String("Ie")) {
                const QString table = path.at(1);
                // Positions count from 1 within each table, and RecordID is added to the row name
                // when it is present.
                const int position = ++rowCounts[table];
                const QString recordId = values.value(QStringLiteral("RecordID"));
                const QString name = recordId.isEmpty()
                                         ? QStringLiteral("第%1行").arg(position)
                                         : QStringLiteral("第%1行(RecordID=%2)").arg(position).arg(shown(recordId));
                packet.m_rows[table].append(PacketRow(subject, name, values));
            } else if (path.size() == 2 && path.last() == QLatin1String("OperInfo")) {
                // A second OperInfo is refused rather than replacing the first.
                if (packet.m_hasOperInfo)
                    refuse(QStringLiteral("含有多个OperInfo"));
                packet.m_hasOperInfo = true;
                packet.m_operInfo = PacketRow(subject, QStringLiteral("OperInfo"), values);
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            // Leaving an element pops its name, so the depth follows the document.
            path.removeLast();
            break;
        case QXmlStreamReader::Characters:
            // Text content is never stored, but its length is still bounded.
            if (reader.text().size() > limits.maxValueLength)
                refuse(QStringLiteral("的文本超过%1个字符").arg(limits.maxValueLength));
            break;
        default:
            break;
        }
    }
    // Malformed XML ends the loop with the reader's error, line and column; the rows collected so
    // far are discarded with the throw.
    if (reader.hasError())
        refuse(QStringLiteral("格式错误：%1(行%2，列%3)")
                   .arg(reader.errorString())
                   .arg(reader.lineNumber())
                   .arg(reader.columnNumber()));
    // When no OperInfo was sent, an empty row named OperInfo is kept, so has() is false for every
    // field and value() refuses.
    if (!packet.m_hasOperInfo)
        packet.m_operInfo = PacketRow(subject, QStringLiteral("OperInfo"), {});
    return packet;
}

PacketRow Packet::onlyRow(const QString& table) const
{
    const QList<PacketRow> found = rows(table);
    // Zero rows and several rows are both refused, with the count found.
    if (found.size() != 1)
        throw DbError(QStringLiteral("%1数据包应含一条%1(/Root/%2/Ie)，实有%3条").arg(m_subject, table).arg(found.size()));
    return found.first();
}

} // namespace qvdb
