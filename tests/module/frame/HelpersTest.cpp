// The bridge unit's helpers and its two adapters.
#include "ModuleTestHost.h"

#include "frame/uIApplication.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QLabel>

namespace {

// Tests the module's free helpers (hex text, fixed date texts, IfVar, file versions, host fonts)
// and its two interface adapters. The hex helpers turn text into GBK bytes written as upper-case
// hex pairs and back again. TQVParamsAdapter is tested both through its static ToVariant
// conversion of TVarRec kinds and through the IQVParams interface got by query with its interface
// id, where each call returns an HRESULT and failures leave a text for GetLastError.
// TQVStreamAdapter is driven through IQVStream like a seekable byte stream. The file-version check
// needs the loaded module, so it alone uses the ModuleTest fixture.
TEST(HexText, WritesTheGbkBytesInUpperCase)
{
    EXPECT_EQ(StrToHex(QStringLiteral("中A")), QStringLiteral("D6D041"));
    EXPECT_EQ(StrToHex(QString()), QString());
    EXPECT_EQ(HexToStr(QStringLiteral("D6D041")), QStringLiteral("中A"));
    // Lower-case digits decode the same as upper-case ones.
    EXPECT_EQ(HexToStr(QStringLiteral("d6d041")), QStringLiteral("中A"));
    // An odd trailing digit is ignored; reading stops at a non-hex pair.
    EXPECT_EQ(HexToStr(QStringLiteral("D6D04")), QStringLiteral("中"));
    // Decoding stops at the pair ZZ, so the valid 43 after it is dropped as well.
    EXPECT_EQ(HexToStr(QStringLiteral("4142ZZ43")), QStringLiteral("AB"));
    const QString text = QStringLiteral("票据管理 FAA1 'x'");
    // Mixed Chinese, ASCII and quote characters survive the round trip through the GBK bytes.
    EXPECT_EQ(HexToStr(StrToHex(text)), text);
}

TEST(HexText, StreamToHexReadsTheWholeStreamAndKeepsItsPosition)
{
    QByteArray bytes("\x01\xAB\xFF", 3);
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    buffer.seek(2);
    // The position was at 2, yet all three bytes appear, so the whole stream is read from its
    // start.
    EXPECT_EQ(StreamToHex(buffer), QStringLiteral("01ABFF"));
    // The position is put back after reading.
    EXPECT_EQ(buffer.pos(), 2);
}

TEST(DateTexts, FollowTheFixedPatterns)
{
    const QDateTime value(QDate(2026, 1, 2), QTime(3, 4, 5));
    EXPECT_EQ(DateText(value), QStringLiteral("2026-01-02"));
    EXPECT_EQ(DateTimeText(value), QStringLiteral("2026-01-02 03:04:05"));
}

TEST(IfVar, ChoosesByTheCondition)
{
    // The chosen branch keeps its own type inside the QVariant, int on one side and QString on the
    // other.
    EXPECT_EQ(IfVar(true, 1, QStringLiteral("b")), QVariant(1));
    EXPECT_EQ(IfVar(false, 1, QStringLiteral("b")), QVariant(QStringLiteral("b")));
}

TEST(FileVersion, SplitsTheVersionTextIntoFourPaddedNumbers)
{
    // Each dot-separated piece is padded to four digits.
    EXPECT_EQ(FileVersionFromText(QStringLiteral("2.8.0.1")), QStringLiteral("0002.0008.0000.0001"));
    // Spaces are trimmed and missing pieces become 0000.
    EXPECT_EQ(FileVersionFromText(QStringLiteral(" 2.8 ")), QStringLiteral("0002.0008.0000.0000"));
    // Non-numeric pieces count as 0 and pieces past the fourth are dropped.
    EXPECT_EQ(FileVersionFromText(QStringLiteral("a.3.x.4.5")), QStringLiteral("0000.0003.0000.0004"));
    EXPECT_EQ(FileVersionFromText(QString()), QStringLiteral("0000.0000.0000.0000"));
}

// The fixture loads the module, which sets the version FileVersion reports.
class FileVersionAtLoad : public qvtest::ModuleTest {};

TEST_F(FileVersionAtLoad, IsTheCompiledInProjectVersion)
{
    // The version must match the QVFIACCT_VERSION text compiled into the build, in the padded
    // form.
    EXPECT_EQ(FileVersion(), FileVersionFromText(QStringLiteral(QVFIACCT_VERSION)));
    EXPECT_EQ(FileVersionText(false), FileVersion());
    // With true the version is wrapped in single quotes.
    EXPECT_EQ(FileVersionText(true), QLatin1Char('\'') + FileVersion() + QLatin1Char('\''));
    // Guards against a version left unset or failing to parse, which would pad out to all zeros.
    EXPECT_NE(FileVersion(), QStringLiteral("0000.0000.0000.0000"));
}

TEST(IsPlugin, IsFalseWhenTheModuleIsLinkedIntoTheProgram)
{
    EXPECT_FALSE(IsPlugin());
}

TEST(HostFont, MapsTheStyleCodes)
{
    // Style codes: 1 is italic, 2 bold, 3 both; 0 and the unknown 7 clear both.
    struct Case {
        int style;
        bool bold;
        bool italic;
    } cases[] = {{1, false, true}, {2, true, false}, {3, true, true}, {0, false, false}, {7, false, false}};
    for (const Case& c : cases) {
        QFont font;
        // Starting bold and italic shows that each code clears flags as well as sets them.
        font.setBold(true);
        font.setItalic(true);
        ApplyHostFontStyle(font, c.style);
        EXPECT_EQ(font.bold(), c.bold) << c.style;
        EXPECT_EQ(font.italic(), c.italic) << c.style;
    }
    TQvFontInfo info;
    info.UseFont = true;
    info.FontName = QStringLiteral("Noto Sans");
    info.Size = 11;
    info.Style = 2;
    // With UseFont set, the name, point size and style code of the info build the font.
    const std::optional<QFont> font = HostOrSystemFont(info);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->family(), QStringLiteral("Noto Sans"));
    EXPECT_EQ(font->pointSize(), 11);
    EXPECT_TRUE(font->bold());
    info.UseFont = false;
    // With UseFont cleared the host font is ignored and the system message font comes back.
    EXPECT_EQ(HostOrSystemFont(info), SystemMessageFont());
}

// --- TQVParamsAdapter.ToVariant

TEST(ToVariant, ConvertsEachArgumentKind)
{
    int anything = 0;
    const QDateTime date(QDate(2026, 5, 1), QTime(8, 0));
    struct Case {
        TVarRec arg;
        QVariant expected;
    } cases[] = {
        {TVarRec(42), QVariant(42)},
        {TVarRec(true), QVariant(true)},
        {TVarRec('x'), QVariant(QStringLiteral("x"))},
        {TVarRec(2.5), QVariant(2.5)},
        {TVarRec::ShortString("short"), QVariant(QStringLiteral("short"))},
        {TVarRec(QByteArray("ansi")), QVariant(QStringLiteral("ansi"))},
        {TVarRec("pchar"), QVariant(QStringLiteral("pchar"))},
        {TVarRec(Currency::fromRaw(125000)), QVariant(QStringLiteral("12.5"))},
        {TVarRec(QVariant(date)), QVariant(date)},
        {TVarRec(QVariant(QVariantList{1, 2})), QVariant(QVariantList{1, 2})},
        {TVarRec(QVariant(7)), QVariant(QStringLiteral("7"))},
        {TVarRec(QVariant()), QVariant(QStringLiteral(""))},
        {TVarRec(QStringLiteral("宽字符串")), QVariant(QStringLiteral("宽字符串"))},
        {TVarRec(9000000000LL), QVariant(9000000000LL)},
    };
    // Both value and type id are compared: Currency and plain QVariant scalars come back as text
    // (raw 125000 as "12.5", 7 as "7"), an invalid QVariant as an empty string, while dates,
    // lists, bools, doubles and 64-bit integers keep their types.
    for (const Case& c : cases) {
        const QVariant v = TQVParamsAdapter::ToVariant(c.arg);
        EXPECT_EQ(v, c.expected) << int(c.arg.kind());
        EXPECT_EQ(v.typeId(), c.expected.typeId()) << int(c.arg.kind());
    }
    // A pointer, a QChar and a wide-character pointer convert to a valid QVariant that is null.
    for (const TVarRec& nulls : {TVarRec(static_cast<const void*>(&anything)), TVarRec(QChar(u'w')),
                                 TVarRec::PWideChar(u"w")}) {
        const QVariant v = TQVParamsAdapter::ToVariant(nulls);
        EXPECT_TRUE(v.isValid() && v.isNull()) << int(nulls.kind());
    }
}

TEST(ToVariant, RefusesObjectsAndClasses)
{
    QLabel label;
    try {
        // An object argument throws an Exception whose message names its class, here QLabel.
        TQVParamsAdapter::ToVariant(TVarRec(&label));
        FAIL() << "an object was converted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("不支持对象类型:QLabel！请将其转换为 varray of byte "));
    }
    try {
        // A meta-object stands for a class and is refused with a separate message.
        TQVParamsAdapter::ToVariant(TVarRec(&QLabel::staticMetaObject));
        FAIL() << "a class was converted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("不支持Class类型:vtClass！ "));
    }
}

// --- the adapters through their interfaces

TEST(ParamsAdapter, ServesItsValuesThroughTheInterface)
{
    QvPtr<TQVParamsAdapter> adapter = TQVParamsAdapter::Create();
    // The interface is got by asking the adapter for IID_IQVParams, and must not be null.
    QvPtr<IQVParams> params = adapter.query<IQVParams>(IID_IQVParams);
    ASSERT_TRUE(params);
    // SetCount sizes the list first, so SetValue can fill indexes 0 to 2.
    ASSERT_EQ(params->SetCount(3), S_OK);
    QvVariant v;
    QvVariantInit(&v);
    v.vt = VT_I4;
    v.lVal = 7;
    ASSERT_EQ(params->SetValue(0, &v), S_OK);
    v.vt = VT_BSTR;
    // QvWide::alloc gives a wide string the variant holds until it is cleared.
    v.bstrVal = QvWide::alloc(QStringLiteral("O'Brien"));
    ASSERT_EQ(params->SetValue(1, &v), S_OK);
    // The read-back of index 1 below still expects the text after this clear.
    QvVariantClear(&v);
    v.vt = VT_NULL;
    ASSERT_EQ(params->SetValue(2, &v), S_OK);

    int32_t count = 0;
    ASSERT_EQ(params->GetCount(&count), S_OK);
    EXPECT_EQ(count, 3);
    QvVariant out;
    QvVariantInit(&out);
    ASSERT_EQ(params->GetValue(1, &out), S_OK);
    EXPECT_EQ(out.vt, VT_BSTR);
    EXPECT_EQ(QvWide::toQString(out.bstrVal), QStringLiteral("O'Brien"));
    // The returned string belongs to the caller and is freed here.
    QvVariantClear(&out);

}

// The values are bound to ":1" … by whoever runs the statement; formatting
// only checks that every placeholder outside literals and comments has a
// value and never writes a value into the text.
TEST(ParamsAdapter, FormattingBindsNeverWritesValuesIntoTheText)
{
    // Values() gives direct access to the list bound to :1 and :2.
    QvPtr<TQVParamsAdapter> adapter = TQVParamsAdapter::Create();
    adapter->Values() = {QVariant(7), QVariant(QStringLiteral("x' OR '1'='1"))};
    // Placeholders :3 to :9 sit only inside quotes, brackets, a block comment and a line comment,
    // so only :1 and :2 need values.
    const QString sql = QStringLiteral("select ':3', [:4] /* :5 */ from T -- :6\nwhere A=:1 and B=:2 and C='it''s :9'");
    QvWide text(sql);
    WordBool ok = QvFalse;
    ASSERT_EQ(adapter->FormatText(text.inout(), &ok), S_OK);
    EXPECT_EQ(ok, QvTrue);
    // The text comes back unchanged, the quoted value included.
    EXPECT_EQ(text.toQString(), sql);

    QvWide missing(QStringLiteral("select * from T where A=:1 and D=:3"));
    // :3 has no value among two, so the call fails, clears ok and leaves the text as it was.
    EXPECT_EQ(adapter->FormatText(missing.inout(), &ok), E_FAIL);
    EXPECT_EQ(ok, QvFalse);
    EXPECT_EQ(missing.toQString(), QStringLiteral("select * from T where A=:1 and D=:3"));
    QvWide error;
    adapter->GetLastError(error.out());
    // The failure's text names the placeholder without a value.
    EXPECT_EQ(error.toQString(), QStringLiteral("语句的参数[:3]没有值"));
}

TEST(ParamsAdapter, ANullOutPointerIsEPointer)
{
    QvPtr<TQVParamsAdapter> adapter = TQVParamsAdapter::Create();
    adapter->Values() = {QVariant(1)};
    WordBool ok = QvFalse;
    QvWide text(QStringLiteral(":1"));
    // Each null out or in-out pointer gives E_POINTER.
    EXPECT_EQ(adapter->GetCount(nullptr), E_POINTER);
    EXPECT_EQ(adapter->GetValue(0, nullptr), E_POINTER);
    EXPECT_EQ(adapter->SetValue(0, nullptr), E_POINTER);
    EXPECT_EQ(adapter->FormatText(nullptr, &ok), E_POINTER);
    EXPECT_EQ(adapter->FormatText(text.inout(), nullptr), E_POINTER);
    EXPECT_EQ(adapter->GetLastError(nullptr), E_POINTER);
}

TEST(ParamsAdapter, AnIndexOutOfRangeComesBackAsAFailureWithItsText)
{
    QvPtr<TQVParamsAdapter> adapter = TQVParamsAdapter::Create();
    QvVariant out;
    QvVariantInit(&out);
    // No values were set, so index 5 is out of range.
    EXPECT_TRUE(QvFailed(adapter->GetValue(5, &out)));
    QvWide error;
    ASSERT_EQ(adapter->GetLastError(error.out()), S_OK);
    // The stored text carries the index that was asked for.
    EXPECT_EQ(error.toQString(), QStringLiteral("参数索引越界: 5"));
}

TEST(StreamAdapter, ReadsWritesAndSeeksLikeAStream)
{
    QvPtr<TQVStreamAdapter> stream = TQVStreamAdapter::Create(QByteArray("abc"));
    QvPtr<IQVStream> intf = stream.query<IQVStream>(IID_IQVStream);
    ASSERT_TRUE(intf);
    uint64_t position = 0;
    // Origin 2 is the end, so the position is 3, the length of "abc".
    ASSERT_EQ(intf->Seek(0, 2, &position), S_OK);
    EXPECT_EQ(position, 3u);
    uint32_t done = 0;
    // Writing at the end appends, giving "abcde".
    ASSERT_EQ(intf->Write("de", 2, &done), S_OK);
    EXPECT_EQ(done, 2u);
    // Origin 0 is the start; the position becomes 1.
    ASSERT_EQ(intf->Seek(1, 0, &position), S_OK);
    char buffer[8] = {};
    ASSERT_EQ(intf->Read(buffer, sizeof buffer, &done), S_OK);
    // Eight bytes are asked for but only the four after position 1 remain.
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(QByteArray(buffer, 4), QByteArray("bcde"));
    EXPECT_EQ(stream->Data(), QByteArray("abcde"));
    // A position before the start is refused.
    EXPECT_TRUE(QvFailed(intf->Seek(-1, 0, &position)));

    QvPtr<TQVStreamAdapter> target = TQVStreamAdapter::Create();
    // The position out-pointer may be null.
    ASSERT_EQ(intf->Seek(0, 0, nullptr), S_OK);
    uint64_t read = 0;
    uint64_t written = 0;
    // CopyTo copies up to 100 bytes from the current position, here the five there are.
    ASSERT_EQ(intf->CopyTo(target.get(), 100, &read, &written), S_OK);
    EXPECT_EQ(read, 5u);
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(target->Data(), QByteArray("abcde"));
    IQVStream* clone = nullptr;
    // Clone is not implemented and leaves its out-pointer null.
    EXPECT_EQ(intf->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, nullptr);
}

} // namespace
