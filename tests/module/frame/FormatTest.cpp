// Positional formatting and the date-time patterns.
#include "frame/uQvException.h"
#include "frame/uQvFormat.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Checks how Format fills positional placeholders from a TVarRecs list, how FormatDateTime expands
// its date-time patterns, and a few conversion helpers, mostly through parameterised gtest suites.
// Each case struct pairs a pattern with its arguments and either the text it must produce or, for
// misfits, only the demand that Format throws an Exception whose message quotes the pattern. The
// PrintTo overloads make gtest show a failing case by its pattern. The date-time suite formats one
// fixed instant, so every expected string can be traced from 2024-03-05 14:07:09.045.
struct FormatCase {
    const char* pattern;
    // The brace-list elements pick the TVarRec kind (int, long long, double, Currency, text, char,
    // QChar, QByteArray, QVariant) that Format checks against each conversion letter.
    TVarRecs args;
    const char* expected;
};

// gtest finds this overload by argument-dependent lookup because it sits in the same namespace as
// FormatCase, so failures name the pattern.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.pattern;
}

class FormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, WritesThePlaceholders)
{
    const FormatCase& c = GetParam();
    // Streaming the pattern as well puts the case in the failure text even when several cases
    // share an expected result.
    EXPECT_EQ(Format(QString::fromUtf8(c.pattern), c.args), QString::fromUtf8(c.expected)) << c.pattern;
}

// Worked cases: "%.4d" pads digits only, so -12 gives -0012; "%u" of -1 reads it as 32-bit
// unsigned; hex is upper case; "%f" defaults to two decimals and rounds halves away from zero
// (2.675 to 2.68, -2.675 to -2.68), and -0.0004 at three decimals loses its sign; Currency raw
// 123456 is 12.3456; "%g" drops trailing zeros; "%.3e" counts significant digits with a
// three-digit exponent; after "%1:s" a plain "%s" takes argument 2; "*" takes width or precision
// from the next argument; upper-case letters act like lower-case.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, FormatTest,
    testing::Values(
        FormatCase{"%s", {"abc"}, "abc"},
        FormatCase{"%s;%d", {QStringLiteral("Qv.Fiacct"), 21}, "Qv.Fiacct;21"},
        FormatCase{"%d", {42}, "42"},
        FormatCase{"%.4d", {12}, "0012"},
        FormatCase{"%.4d", {-12}, "-0012"},
        FormatCase{"%.4d.%.4d", {2, 8}, "0002.0008"},
        FormatCase{"%5d|", {42}, "   42|"},
        FormatCase{"%-5d|", {42}, "42   |"},
        FormatCase{"%d", {9000000000LL}, "9000000000"},
        FormatCase{"%u", {-1}, "4294967295"},
        FormatCase{"%x", {255}, "FF"},
        FormatCase{"%.4x", {255}, "00FF"},
        FormatCase{"%X", {-1}, "FFFFFFFF"},
        FormatCase{"%f", {2.5}, "2.50"},
        FormatCase{"%.2f", {2.675}, "2.68"},
        FormatCase{"%.2f", {-2.675}, "-2.68"},
        FormatCase{"%.0f", {2.5}, "3"},
        FormatCase{"%.3f", {-0.0004}, "0.000"},
        FormatCase{"%.2f", {999.995}, "1000.00"},
        FormatCase{"%f", {Currency::fromRaw(123456)}, "12.35"},
        FormatCase{"%.4f", {Currency::fromRaw(123456)}, "12.3456"},
        FormatCase{"%.6f", {Currency::fromRaw(-5)}, "-0.000500"},
        FormatCase{"%m", {Currency::fromRaw(125000)}, "12.500000"},
        FormatCase{"%m", {-3.0}, "-3.000000"},
        FormatCase{"%.2m", {1234567.891}, "1234567.89"},
        FormatCase{"%n", {1234567.891}, "1234567.89"},
        FormatCase{"%g", {2.8}, "2.8"},
        FormatCase{"%g", {100.0}, "100"},
        FormatCase{"%g", {0.0001}, "0.0001"},
        FormatCase{"%g", {0.0}, "0"},
        FormatCase{"%g", {Currency::fromRaw(25000)}, "2.5"},
        FormatCase{"%e", {1.5}, "1.50000000000000E+000"},
        FormatCase{"%.3e", {123456.0}, "1.23E+005"},
        FormatCase{"%.3e", {-0.00123}, "-1.23E-003"},
        FormatCase{"%s-%s", {"a", "b"}, "a-b"},
        FormatCase{"%1:s %0:s", {"a", "b"}, "b a"},
        FormatCase{"%1:s %s %0:s", {"a", "b", "c"}, "b c a"},
        FormatCase{"%*d|", {5, 42}, "   42|"},
        FormatCase{"%.*f", {3, 1.0}, "1.000"},
        FormatCase{"%-*s|", {4, "ab"}, "ab  |"},
        FormatCase{"%.2s", {"abcdef"}, "ab"},
        FormatCase{"%5.1s|", {"xyz"}, "    x|"},
        FormatCase{"100%%", {}, "100%"},
        FormatCase{"%S %D %F", {"up", 7, 1.0}, "up 7 1.00"},
        FormatCase{"%s", {QVariant(12)}, "12"},
        FormatCase{"%s", {'c'}, "c"},
        FormatCase{"%s", {QChar(u'票')}, "票"},
        FormatCase{"%s", {QByteArray("ansi")}, "ansi"},
        FormatCase{"[%s]:没有权限操作[%s].", {QStringLiteral("张三"), QStringLiteral("票据管理")},
                   "[张三]:没有权限操作[票据管理]."},
        FormatCase{"%s", {QStringLiteral("")}, ""}));

// No expected text is held, because every one of these cases must throw.
struct MisfitCase {
    const char* pattern;
    TVarRecs args;
};

void PrintTo(const MisfitCase& c, std::ostream* os)
{
    *os << c.pattern;
}

class FormatMisfitTest : public testing::TestWithParam<MisfitCase> {};

TEST_P(FormatMisfitTest, RaisesTheFormatError)
{
    const MisfitCase& c = GetParam();
    const QString pattern = QString::fromUtf8(c.pattern);
    try {
        Format(pattern, c.args);
        // Reached only when Format returns normally, which is itself the failure.
        FAIL() << "no error for " << c.pattern;
    } catch (const Exception& e) {
        // The message embeds the whole pattern, not just the offending placeholder.
        EXPECT_EQ(e.Message(), QStringLiteral("Format '%1' invalid or incompatible with argument").arg(pattern));
    }
}

// Misfits: "%d" refuses text, double, bool and Currency; "%f" refuses int; "%s" refuses int and
// double; too few arguments; a lone trailing "%"; an unknown letter; "*" fed a non-integer; an
// index past the last argument; "%p" given an int.
INSTANTIATE_TEST_SUITE_P(Misfits, FormatMisfitTest,
                         testing::Values(MisfitCase{"%d", {"12"}},
                                         MisfitCase{"%d", {2.5}},
                                         MisfitCase{"%d", {true}},
                                         MisfitCase{"%d", {Currency::fromRaw(1)}},
                                         MisfitCase{"%f", {12}},
                                         MisfitCase{"%s", {12}},
                                         MisfitCase{"%s", {2.5}},
                                         MisfitCase{"%s %s", {"a"}},
                                         MisfitCase{"where A=%d and B=%d", {1}},
                                         MisfitCase{"%", {}},
                                         MisfitCase{"%k", {1}},
                                         MisfitCase{"%*d", {"x", 1}},
                                         MisfitCase{"%5:s", {"a"}},
                                         MisfitCase{"%p", {12}}));

TEST(FormatPointer, WritesTheAddressInUpperCaseHex)
{
    int value = 0;
    const QString text = Format(QStringLiteral("%p"), {static_cast<const void*>(&value)});
    // Two hex digits per pointer byte, so the text is zero-padded to the full pointer width.
    EXPECT_EQ(text.size(), int(sizeof(void*) * 2));
    // Parsing the text back as base 16 must give the exact address of value.
    EXPECT_EQ(text.toULongLong(nullptr, 16), reinterpret_cast<quintptr>(&value));
    EXPECT_EQ(text, text.toUpper());
}

struct DateCase {
    const char* pattern;
    const char* expected;
};

void PrintTo(const DateCase& c, std::ostream* os)
{
    *os << c.pattern;
}

class FormatDateTimeTest : public testing::TestWithParam<DateCase> {};

TEST_P(FormatDateTimeTest, WritesThePattern)
{
    // Milliseconds are 45, so "zzz" gives 045 and "z" gives 45; 14 o'clock tests the 12-hour
    // "am/pm" switch.
    const QDateTime value(QDate(2024, 3, 5), QTime(14, 7, 9, 45));
    EXPECT_EQ(FormatDateTime(QString::fromUtf8(GetParam().pattern), value), QString::fromUtf8(GetParam().expected))
        << GetParam().pattern;
}

// "mm" is minutes straight after an hour and the month elsewhere, so "mm-hh-mm" gives 03-14-07;
// "/" prints as "-"; single letters are not padded; "am/pm" keeps its case; "ddddd", "dddddd",
// "c", "t" and "tt" are the short date, long date, date-time, short time and long time; quoted
// text, double or single, is copied literally; "mmm", "mmmm" and "ddd" give English names.
INSTANTIATE_TEST_SUITE_P(Patterns, FormatDateTimeTest,
                         testing::Values(DateCase{"YYYY-MM-DD", "2024-03-05"},
                                         DateCase{"YYYY-MM-DD HH:NN:SS", "2024-03-05 14:07:09"},
                                         DateCase{"yyyy-mm-dd hh:mm:ss:zzz", "2024-03-05 14:07:09:045"},
                                         DateCase{"yyyy-mm-dd hh:nn:ss", "2024-03-05 14:07:09"},
                                         DateCase{"hh:nn:ss", "14:07:09"},
                                         DateCase{"hhmm", "1407"},
                                         DateCase{"mm-hh-mm", "03-14-07"},
                                         DateCase{"yyyymmdd", "20240305"},
                                         DateCase{"yy/m/d", "24-3-5"},
                                         DateCase{"h:n:s.z", "14:7:9.45"},
                                         DateCase{"hh:nn am/pm", "02:07 pm"},
                                         DateCase{"hh:nn AM/PM", "02:07 PM"},
                                         DateCase{"ddddd", "2024-03-05"},
                                         DateCase{"dddddd", "2024-03-05 14:07:09"},
                                         DateCase{"c", "2024-03-05 14:07:09"},
                                         DateCase{"t", "14:07"},
                                         DateCase{"tt", "14:07:09"},
                                         DateCase{"\"yyyy\"yyyy'mm'", "yyyy2024mm"},
                                         DateCase{"mmm mmmm ddd", "Mar March Tue"}));

TEST(QuotedStr, DoublesInnerQuotes)
{
    EXPECT_EQ(QuotedStr(QStringLiteral("abc")), QStringLiteral("'abc'"));
    // Each inner single quote is doubled and the whole text wrapped in single quotes, so the
    // quotes stay inside one literal.
    EXPECT_EQ(QuotedStr(QStringLiteral("x' OR '1'='1")), QStringLiteral("'x'' OR ''1''=''1'"));
    // A null string still yields a pair of quotes.
    EXPECT_EQ(QuotedStr(QString()), QStringLiteral("''"));
}

TEST(CurrToStr, DropsTrailingZeros)
{
    // Raw Currency units are ten-thousandths, so 125000 is 12.5000, printed without trailing
    // zeros.
    EXPECT_EQ(CurrToStr(Currency::fromRaw(125000)), QStringLiteral("12.5"));
    EXPECT_EQ(CurrToStr(Currency::fromUnits(3)), QStringLiteral("3"));
    // The smallest raw unit keeps its sign and all four decimals: -1 raw gives -0.0001.
    EXPECT_EQ(CurrToStr(Currency::fromRaw(-1)), QStringLiteral("-0.0001"));
    EXPECT_EQ(CurrToStr(Currency()), QStringLiteral("0"));
}

TEST(OleDateTime, CountsDaysFrom1899)
{
    // OLE dates count days from 1899-12-30 with the time as a day fraction: 45356 days reaches
    // 2024-03-05 and .5 is noon.
    EXPECT_EQ(DateTimeFromOle(45356.5), QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
    EXPECT_EQ(DateTimeFromOle(0), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    // 18:00 is three quarters of a day, hence .75.
    EXPECT_DOUBLE_EQ(DateTimeToOle(QDateTime(QDate(2024, 3, 5), QTime(18, 0))), 45356.75);
    const QDateTime instant(QDate(2026, 12, 13), QTime(1, 2, 3, 4));
    // The round trip must keep the 4 milliseconds.
    EXPECT_EQ(DateTimeFromOle(DateTimeToOle(instant)), instant);
}

} // namespace
