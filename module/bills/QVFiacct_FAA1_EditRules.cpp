/*
 * Implements the issue editor's rules as static functions over plain strings, with no widgets.
 * Validate runs its checks in a fixed order and returns the first problem, together with the
 * control to focus. LeaveEnd, the memo line builders and AppendFields turn the start and end texts
 * into padded fields, three memo detail lines and the row fields posted for a new range.
 * CompareNumbers compares digit texts by value at any length. Count and the stored start value go
 * through NumberValue, which reads any text that is not a plain digit string as 0.
 */
#include "bills/QVFiacct_FAA1_EditRules.h"

#include <algorithm>

namespace {

// True only for a non-empty text made of the ASCII digits 0-9; signs, spaces and other characters
// are refused.
bool IsNumber(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), TFAA1EditRules::IsDigitKey);
}

// Digit texts compare by value whatever their length, without a size limit.
int CompareNumbers(const QString& a, const QString& b)
{
    // Strips leading zeros so that length decides first: "0042" and "42" both become "42". A text
    // that is not a number, and an all-zero text, both become empty.
    const auto significant = [](const QString& digits) {
        if (!IsNumber(digits))
            return QString();
        const qsizetype first = std::find_if(digits.cbegin(), digits.cend(), [](QChar c) { return c != u'0'; }) - digits.cbegin();
        return digits.mid(first);
    };
    const QString x = significant(a);
    const QString y = significant(b);
    // A longer significant text is larger; at equal length, character order matches numeric order.
    // Example: "120" against "99" gives 1 by length, and "120" against "119" gives 1 by
    // characters.
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

// Gives 0 when toLongLong fails, for example past the qint64 range, or when the text holds
// anything but digits.
qint64 NumberValue(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok && IsNumber(text) ? value : 0;
}

} // namespace

// Check order: kind, prefix, receiver, both numbers filled, equal number lengths, prefix plus
// number within MaxNumberLength, at least one apply place, count within MaxRangeCount. The first
// failing check is returned; std::nullopt means all passed.
std::optional<TIssueProblem> TFAA1EditRules::Validate(const TIssueInput& input)
{
    const QString prefix = input.prefix.trimmed();
    const QString start = input.start.trimmed();
    const QString end = input.end.trimmed();
    if (input.kindText.trimmed().isEmpty())
        return TIssueProblem{TIssueField::Kind, QStringLiteral("请选择票据种类.")};
    if (prefix.isEmpty())
        return TIssueProblem{TIssueField::Prefix, QStringLiteral("请输入票据前缀.")};
    if (input.receiverText.trimmed().isEmpty())
        return TIssueProblem{TIssueField::Receiver, QStringLiteral("请选择领票人.")};
    if (start.isEmpty() || end.isEmpty())
        return TIssueProblem{TIssueField::Start, QStringLiteral("票据范围输入不完整.")};
    if (start.size() != end.size())
        return TIssueProblem{TIssueField::Start, QStringLiteral("起始号码长度要与终止号码长度一致.")};
    // The limit applies to the whole bill number, so a longer prefix leaves fewer digits;
    // StartMaxLength applies the same subtraction while the user types.
    if (start.size() + prefix.size() > MaxNumberLength)
        return TIssueProblem{TIssueField::Start, QStringLiteral("票据长度不能超过20位.")};
    // The apply places are a flag string in which all zeros means no place is chosen; only this
    // exact text counts as empty.
    if (input.applyPlaces == QLatin1String("00000"))
        return TIssueProblem{TIssueField::ApplyPlaces, QStringLiteral("应用场合不能为空.")};
    // Checked before the large-range question, which a range the server
    // refuses anyway should not ask.
    if (Count(start, end) > MaxRangeCount)
        return TIssueProblem{TIssueField::End, QStringLiteral("一次领用的票据不能超过%1张").arg(MaxRangeCount)};
    return std::nullopt;
}

QString TFAA1EditRules::LargeRangeQuestion()
{
    return QStringLiteral("当前批次领用票据数量大于1000000,可能会影响系统性能，是否继续保存？");
}

// Sets the kind's own position to 1: kind 3 gives "00100". A kind of 0, a negative kind or a kind
// above 5 keeps "00000", which Validate refuses.
QString TFAA1EditRules::DefaultApplyPlaces(int kindId)
{
    QString places = QStringLiteral("00000");
    if (kindId >= 1 && kindId <= places.size())
        places[kindId - 1] = u'1';
    return places;
}

int TFAA1EditRules::StartMaxLength(const QString& prefix)
{
    return MaxNumberLength - static_cast<int>(prefix.size());
}

// The count includes both ends: start "0001" and end "0100" give 100 - 1 + 1 = 100. An end below
// the start gives zero or a negative count.
qint64 TFAA1EditRules::Count(const QString& start, const QString& end)
{
    return NumberValue(end.trimmed()) - NumberValue(start.trimmed()) + 1;
}

TEndLeft TFAA1EditRules::LeaveEnd(const QString& start, const QString& end)
{
    TEndLeft left{std::nullopt, start, end};
    if (CompareNumbers(end, start) < 0) {
        left.problem = TIssueProblem{TIssueField::Start, QStringLiteral("开始号码不能大于终止号码！")};
        return left;
    }
    // Pads the shorter text with leading zeros toward the other's length, at most MaxZerosPerStep
    // per call. Start "5" with end "120" gives start "005"; a gap of 12 digits adds only 9 zeros.
    // Equal lengths add nothing.
    QString& shorter = start.size() < end.size() ? left.start : left.end;
    const qsizetype missing = std::abs(start.size() - end.size());
    shorter.prepend(QString(std::min<qsizetype>(missing, MaxZerosPerStep), u'0'));
    return left;
}

QList<TUseStyle> TFAA1EditRules::UseStyles(bool sharedBillsEnabled)
{
    QList<TUseStyle> styles = {{0, QStringLiteral("个人")}};
    if (sharedBillsEnabled)
        styles.append({1, QStringLiteral("共用")});
    return styles;
}

QStringList TFAA1EditRules::PrefixChangedLines(const QString& prefix, const QString& start, const QString& end)
{
    // Replaces the whole memo with these three lines; the count line is left bare.
    return {StartLine(prefix, start), EndLine(prefix, end), QStringLiteral("票据总数：")};
}

QStringList TFAA1EditRules::NumbersChangedLines(const QStringList& memo, const QString& prefix, const QString& start,
                                                const QString& end)
{
    // Padded to three lines so that the indexes below are valid; lines after the third are kept
    // unchanged.
    QStringList lines = memo;
    while (lines.size() < 3)
        lines.append(QString());
    lines[0] = StartLine(prefix, start);
    lines[1] = EndLine(prefix, end);
    // While either number is empty, the third line keeps its old text.
    if (!start.trimmed().isEmpty() && !end.trimmed().isEmpty())
        lines[2] = CountLine(start, end);
    return lines;
}

QString TFAA1EditRules::StartLine(const QString& prefix, const QString& start)
{
    return QStringLiteral("开始号码：") + prefix + start;
}

QString TFAA1EditRules::EndLine(const QString& prefix, const QString& end)
{
    return QStringLiteral("结束号码：") + prefix + end;
}

QString TFAA1EditRules::CountLine(const QString& start, const QString& end)
{
    if (start.trimmed().isEmpty() || end.trimmed().isEmpty())
        return QStringLiteral("票据总数：");
    return QStringLiteral("票据总数：") + QString::number(Count(start, end));
}

QStringList TFAA1EditRules::DetailLines(const QString& storedDetail)
{
    // Reverses the ';' join of AppendFields. Empty pieces are dropped, so an empty detail line
    // does not come back.
    return storedDetail.split(u';', Qt::SkipEmptyParts);
}

QStringList TFAA1EditRules::UsedNumberLines(const QString& smallest, const QString& largest)
{
    // An empty smallest used number gives no lines. Otherwise a blank separator line comes first.
    if (smallest.isEmpty())
        return {};
    return {QString(), QStringLiteral("已经使用的最小号码: ") + smallest, QStringLiteral("已经使用的最大号码: ") + largest};
}

QString TFAA1EditRules::StoredDigits(const QString& number, const QString& prefix, int numberLength)
{
    // Example: number "AB000123" with prefix "AB" and length 6 gives "000123". mid stops at the
    // end of the text when the length reaches past it.
    return number.mid(prefix.size(), numberLength);
}

TIssueRowFields TFAA1EditRules::AppendFields(int receiverId, const QString& receiverText, const QString& prefix,
                                             const QString& start, const QString& end, const QStringList& memoLines)
{
    // All texts are trimmed first. Example: prefix "AB", start "0001" and end "0100" give FAA06
    // "AB0001", FAA07 "AB0100", FAA08 1, FAA09 "0100", FAA10 6 and FAA17 100.
    TIssueRowFields row;
    const QString p = prefix.trimmed();
    const QString s = start.trimmed();
    const QString e = end.trimmed();
    row.BCE01 = receiverId;
    row.BCE03A = receiverText.trimmed();
    row.FAA08 = NumberValue(s);
    row.FAA05 = p;
    row.FAA09 = e;
    row.FAA06 = p + s;
    row.FAA07 = p + e;
    QStringList summary;
    // Exactly three memo lines are stored: missing ones become empty pieces, and lines after the
    // third are not stored.
    for (int i = 0; i < 3; ++i)
        summary << memoLines.value(i).trimmed();
    row.FAA23 = summary.join(u';');
    row.FAA10 = static_cast<int>(p.size() + s.size());
    row.FAA17 = Count(s, e);
    return row;
}
