// Amounts in the standard Chinese capital form.
#include "AmountInWords.h"
#include "HostLibrary.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

using namespace qvhost;

// Each case goes through Currency::parse and then amountInWords. The table fixes rounding at the
// fen: 0.004 and -0.001 give zero with no sign, 0.005 rounds up to one fen, and -0.005 rounds to
// minus one fen. A run of zero digits between filled units shows once as 零, as in 1000.05.
TEST(AmountInWords, StandardCapitalForm)
{
    const struct {
        const char* amount;
        const char* words;
    } cases[] = {
        {"0", "零元整"},
        {"0.004", "零元整"},
        {"0.05", "伍分"},
        {"0.5", "伍角"},
        {"10.00", "壹拾元整"},
        {"123.45", "壹佰贰拾叁元肆角伍分"},
        {"1010.10", "壹仟零壹拾元壹角"},
        {"1000.05", "壹仟元零伍分"},
        {"100000.01", "壹拾万元零壹分"},
        {"100001", "壹拾万零壹元整"},
        {"1000000000.1", "壹拾亿元壹角"},
        {"100010000", "壹亿零壹万元整"},
        {"100000001", "壹亿零壹元整"},
        {"1000000000000", "壹万亿元整"},
        {"20304.5", "贰万零叁佰零肆元伍角"},
        {"-123.45", "负壹佰贰拾叁元肆角伍分"},
        {"-0.001", "零元整"},
        {"0.005", "壹分"},
        {"-0.005", "负壹分"},
    };
    for (const auto& c : cases) {
        const auto amount = Currency::parse(c.amount);
        ASSERT_TRUE(amount) << c.amount;
        EXPECT_EQ(amountInWords(*amount), QString::fromUtf8(c.words)) << c.amount;
    }
}

// Here the value arrives as a double through the library's AmountToText and is rounded to whole
// fen in a single step, as the 1.005 case shows.
TEST(AmountInWords, LibraryRoundsTheDoubleToFenOnce)
{
    auto library = HostLibrary::create({QString(), QString(), QStringLiteral("-")});
    const struct {
        double value;
        const char* words;
    } cases[] = {
        {0.1 + 0.2, "叁角"},        // 0.30000000000000004
        {1.005, "壹元零壹分"},       // rounds up once at the fen, 1.00499999… as a double
        {19.99, "壹拾玖元玖角玖分"},
    };
    for (const auto& c : cases) {
        QvWide text;
        ASSERT_EQ(library->AmountToText(2, c.value, text.out()), S_OK);
        EXPECT_EQ(text.toQString(), QString::fromUtf8(c.words)) << c.value;
    }
}
