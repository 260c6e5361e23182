// The binary contract: slot positions, record layouts, identifiers, strings,
// variants and money.
#include "QvCurrency.h"
#include "QvInterfaces.h"
#include "QvQt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The method-table slot of a virtual method, read from its pointer-to-member
// as the x86-64 C++ ABI encodes it (1 + byte offset into the table).
template <class Method>
std::size_t slotOf(Method method)
{
    // A pointer to a virtual member is two words under the x86-64 C++ ABI: the first holds 1 plus
    // the method's byte offset in the table, the second the this-adjustment. The assertion stops
    // the build on a target whose member pointers have another size, instead of reading the wrong
    // bytes.
    static_assert(sizeof(Method) == 2 * sizeof(void*));
    uintptr_t words[2];
    std::memcpy(words, &method, sizeof words);
    // The ABI adds 1 only for virtual members, so the remainder 1 tells a table offset from a
    // function address. Example: slot 3 on a 64-bit target is stored as 1 + 24 = 25; 25 % 8 is 1,
    // and (25 - 1) / 8 gives 3.
    EXPECT_EQ(words[0] % sizeof(void*), 1u) << "not a virtual method";
    return (words[0] - 1) / sizeof(void*);
}

// The method's name is stringized into the failure message, so a shifted table reports which
// method moved.
#define EXPECT_SLOT(method, slot) EXPECT_EQ(slotOf(&method), std::size_t(slot)) << #method

// Slots 0 to 2 belong to IUnknown, 3 to 5 to IQVInterface and 6 to 9 to IQVExtention. Each
// interface continues its base's single table, so inserting or reordering a method in a base
// shifts every slot after it and fails here.
TEST(AbiSlots, BaseInterfacesAndExtension)
{
    EXPECT_SLOT(IUnknown::QueryInterface, 0);
    EXPECT_SLOT(IUnknown::AddRef, 1);
    EXPECT_SLOT(IUnknown::Release, 2);
    EXPECT_SLOT(IQVInterface::GetVersion, 3);
    EXPECT_SLOT(IQVInterface::GetName, 4);
    EXPECT_SLOT(IQVInterface::GetLastError, 5);
    EXPECT_SLOT(IQVExtention::GetModuleHandle, 6);
    EXPECT_SLOT(IQVExtention::GetInitialized, 7);
    EXPECT_SLOT(IQVExtention::Execute, 8);
    EXPECT_SLOT(IQVExtention::GetInterface, 9);
}

TEST(AbiSlots, HostApplication)
{
    // The host application's own methods start at 6, right after IQVInterface's six. Only some
    // slots are pinned; the pinned neighbours fix the positions between them.
    EXPECT_SLOT(IQvApplication::GetSystemInfo, 6);
    EXPECT_SLOT(IQvApplication::GetConfigInfo, 7);
    EXPECT_SLOT(IQvApplication::GetUserInfo, 8);
    EXPECT_SLOT(IQvApplication::GetPathInfo, 9);
    EXPECT_SLOT(IQvApplication::GetFontInfo, 10);
    EXPECT_SLOT(IQvApplication::GetModule, 13);
    EXPECT_SLOT(IQvApplication::GetExtention, 14);
    EXPECT_SLOT(IQvApplication::GetLibrary, 17);
    EXPECT_SLOT(IQvApplication::NotifyForm, 20);
    EXPECT_SLOT(IQvApplication::NotifyStatus, 21);
    EXPECT_SLOT(IQvApplication::MessageBox, 22);
    // Pinning the last reserved slot catches a method inserted anywhere before it, because that
    // would push this slot to 24.
    EXPECT_SLOT(IQvApplication::Reserved23, 23);  // IQVInterface + 18
}

TEST(AbiSlots, HostLibrary)
{
    // Execute keeps IQVExtention's slot 8 in the library interface, since the library continues
    // the extension's table.
    EXPECT_SLOT(IQVLibrary2::Execute, 8);
    EXPECT_SLOT(IQVLibrary2::GetConnectionObject, 12);
    EXPECT_SLOT(IQVLibrary2::GetConnectionMode, 13);
    EXPECT_SLOT(IQVLibrary2::GetConnectionString, 14);
    EXPECT_SLOT(IQVLibrary2::GetDebug, 15);
    EXPECT_SLOT(IQVLibrary2::GetResModule, 20);
    EXPECT_SLOT(IQVLibrary2::NewLookupTable, 21);
    EXPECT_SLOT(IQVLibrary2::NewXMLDocument, 22);
    EXPECT_SLOT(IQVLibrary2::GetScript, 26);
    EXPECT_SLOT(IQVLibrary2::GetParameter, 32);
    EXPECT_SLOT(IQVLibrary2::GetResourceText, 35);
    EXPECT_SLOT(IQVLibrary2::GetLoginValue, 36);
    EXPECT_SLOT(IQVLibrary2::Log, 37);
    EXPECT_SLOT(IQVLibrary2::Reserved40, 40);  // end of the first library version (IQVExtention + 31)
    EXPECT_SLOT(IQVLibrary2::AmountToText, 46);
    EXPECT_SLOT(IQVLibrary2::HostCommand, 63);
    EXPECT_SLOT(IQVLibrary2::GetHostName, 75);
    EXPECT_SLOT(IQVLibrary2::GetHostIp, 76);
    EXPECT_SLOT(IQVLibrary2::GetHostMac, 77);
    EXPECT_SLOT(IQVLibrary2::Reserved78, 78);  // end of the second version (+ 38)
    // IQVLibrary3 continues IQVLibrary2's table, so its first checked method lands above the
    // second version's last reserved slot.
    EXPECT_SLOT(IQVLibrary3::GetSecondaryConnection, 81);
}

TEST(AbiSlots, LookupTableAndXmlObjects)
{
    EXPECT_SLOT(IQVLookupTable::SetSQL, 9);
    EXPECT_SLOT(IQVLookupTable::SetParameter, 11);
    EXPECT_SLOT(IQVLookupTable::Open, 16);
    EXPECT_SLOT(IQVLookupTable::Close, 21);
    EXPECT_SLOT(IQVLookupTable::GetIsEmpty, 37);
    EXPECT_SLOT(IQVLookupTable::FieldByName, 38);
    EXPECT_SLOT(IQVLookupField::GetAsInteger, 12);

    // The XML document's table starts directly after IUnknown's three slots, with no IQVInterface
    // methods in between.
    EXPECT_SLOT(TQVXMLDocument::GetDocumentElement, 3);
    EXPECT_SLOT(TQVXMLDocument::GetLastError, 12);
    EXPECT_SLOT(TQVXMLDocument::GetXML, 13);
    EXPECT_SLOT(TQVXMLDocument::SaveToFile, 18);
    EXPECT_SLOT(TQVXMLDocument::SelectNode, 20);
    EXPECT_SLOT(TQVXMLDocument::ForceNode, 21);
    EXPECT_SLOT(TQVXMLDocument::NewDocument, 22);
    EXPECT_SLOT(TQVXMLDocument::AddChild, 27);  // IUnknown + 25

    EXPECT_SLOT(TQVXMLNode::SetText, 13);
    EXPECT_SLOT(TQVXMLNode::GetXML, 14);
    EXPECT_SLOT(TQVXMLNode::GetLastError, 15);
    EXPECT_SLOT(TQVXMLNode::SetAttribute, 18);
    EXPECT_SLOT(TQVXMLNode::SetTypedAttribute, 31);
    EXPECT_SLOT(TQVXMLNode::Reserved32, 32);  // IUnknown + 30
}

TEST(AbiSlots, NamedServices)
{
    // Here GetLastError sits at 3, not at 5 as in IQVInterface: the same name has a different slot
    // in each interface, and each must be pinned separately.
    EXPECT_SLOT(IQVParams::GetLastError, 3);
    EXPECT_SLOT(IQVParams::GetCount, 4);
    EXPECT_SLOT(IQVParams::SetCount, 5);
    EXPECT_SLOT(IQVParams::GetValue, 6);
    EXPECT_SLOT(IQVParams::SetValue, 7);
    EXPECT_SLOT(IQVParams::FormatText, 8);

    EXPECT_SLOT(IQVPrivileges::CanRun, 8);
    EXPECT_SLOT(IQVPrivileges::Granted, 9);
    EXPECT_SLOT(IQVPrivileges::Defined, 10);

    // IQVPrint also places GetVersion right after IUnknown, at 3.
    EXPECT_SLOT(IQVPrint::GetVersion, 3);
    EXPECT_SLOT(IQVPrint::GetErrorText, 8);
    EXPECT_SLOT(IQVPrint::Design, 10);
    EXPECT_SLOT(IQVPrint::Print, 11);
    EXPECT_SLOT(IQVPrint::Preview, 12);
    EXPECT_SLOT(IQVPrint::AddRecordset, 14);
    EXPECT_SLOT(IQVPrint::AddStreamDataSet, 15);
    EXPECT_SLOT(IQVPrint::LoadReportByCode, 17);
    EXPECT_SLOT(IQVPrint::Command, 18);
    EXPECT_SLOT(IQVPrint::Reset, 20);
    // IQVPrint2 extends IQVPrint, so its first checked method, at 21, follows IQVPrint's Reset at
    // 20.
    EXPECT_SLOT(IQVPrint2::GetPageCount, 21);

    EXPECT_SLOT(IQVInvoice::GetLastError, 5);
    EXPECT_SLOT(IQVInvoice::GetNextBillNo, 7);
    EXPECT_SLOT(IQVInvoice::Print, 9);

    EXPECT_SLOT(IQVStream::Read, 3);
    EXPECT_SLOT(IQVStream::Write, 4);
    EXPECT_SLOT(IQVStream::Seek, 5);
    EXPECT_SLOT(IQVStream::Clone, 13);
}

// The pointer-to-member reading above must agree with a real method table:
// call every slot of a probe object through the raw table.
struct ProbeExtension final : IQVExtention {
    // Each probe method returns 100 plus the slot it should occupy, so a value read back through
    // the raw table shows which method sits in that slot.
    HRESULT QueryInterface(const GUID&, void**) override { return 100; }
    uint32_t AddRef() override { return 101; }
    uint32_t Release() override { return 102; }
    HRESULT GetVersion(double*) override { return 103; }
    HRESULT GetName(WideString*) override { return 104; }
    HRESULT GetLastError(WideString*) override { return 105; }
    HRESULT GetModuleHandle(QvHandle*) override { return 106; }
    HRESULT GetInitialized(WordBool*) override { return 107; }
    HRESULT Execute(int32_t, int32_t, WideString*, int32_t*) override { return 108; }
    HRESULT GetInterface(IUnknown**, int32_t, const char16_t*, int32_t*) override { return 109; }
};

TEST(AbiSlots, RawMethodTableOfAnObject)
{
    auto probe = std::make_unique<ProbeExtension>();
    IQVExtention* extension = probe.get();
    using Slot = int64_t (*)(void*);
    Slot* table;
    // The object's first word is its method-table pointer; copying it out gives the table as an
    // array of function pointers indexed by slot.
    std::memcpy(&table, static_cast<void*>(extension), sizeof table);
    for (int slot = 0; slot <= 9; ++slot) {
        // Every probe method ignores its arguments; the result register tells
        // which one ran.
        const auto answer = static_cast<uint32_t>(table[slot](extension));
        EXPECT_EQ(answer, 100u + static_cast<uint32_t>(slot)) << "slot " << slot;
    }
    // Ties the two checks together: the pointer-to-member reading gives 8 for Execute, and the raw
    // table's slot 8 has just answered 108.
    EXPECT_EQ(slotOf(&IQVExtention::Execute), 8u);
}

TEST(AbiRecords, SixtyFourBitLayouts)
{
    // Each expected offset is the byte position the other side of the boundary reads. A changed
    // field type, field order or packing moves it and fails here.
    EXPECT_EQ(offsetof(IQvUserInfo, LoginTime), 6u);
    EXPECT_EQ(offsetof(IQvUserInfo, UserCode), 14u);
    EXPECT_EQ(offsetof(IQvConfigInfo, WindowBorder), 8u);
    EXPECT_EQ(offsetof(IQvConfigInfo, ImeName), 14u);
    EXPECT_EQ(offsetof(IQvConfigInfo, WindowMode), 38u);
    EXPECT_EQ(offsetof(IQvConfigInfo, ButtonStyle), 42u);
    EXPECT_EQ(offsetof(IQvPathInfo, WorkFolder), 16u);
    EXPECT_EQ(offsetof(IQVFontInfo, UseFont), 8u);
    EXPECT_EQ(offsetof(IQVFontInfo, Style), 14u);
    EXPECT_EQ(offsetof(IQVMsgInfo, Flags), 12u);
    EXPECT_EQ(offsetof(IQVMsgInfo, Caption), 20u);
    EXPECT_EQ(offsetof(IQVMsgInfo, Text), 28u);
    EXPECT_EQ(offsetof(IQVFormInfo, Window), 4u);
    EXPECT_EQ(offsetof(IQVFormInfo, Caption), 20u);
    // The variant's payload starts 8 bytes in, after its type tag and reserved words, as in the
    // Windows VARIANT.
    EXPECT_EQ(offsetof(QvVariant, lVal), 8u);
}

TEST(AbiGuid, TextsAndWindowsLayout)
{
    // QvGuid parses the text at compile time. The first group fills Data1, the next two fill Data2
    // and Data3, and the last two groups fill Data4 byte by byte in text order, as the tail array
    // checks.
    constexpr GUID g = QvGuid("{B9C815F5-CED8-4530-94DD-5DC48B5384FA}");
    EXPECT_EQ(g.Data1, 0xB9C815F5u);
    EXPECT_EQ(g.Data2, 0xCED8u);
    EXPECT_EQ(g.Data3, 0x4530u);
    const uint8_t tail[8] = {0x94, 0xDD, 0x5D, 0xC4, 0x8B, 0x53, 0x84, 0xFA};
    EXPECT_EQ(std::memcmp(g.Data4, tail, 8), 0);
    // The constant declared for the extension interface must equal the parsed text, so the
    // header's constants and the parser agree.
    EXPECT_TRUE(g == IID_IQVExtention);
    EXPECT_TRUE(IID_IQVLibrary2 != IID_IQVLibrary3);
    EXPECT_EQ(IID_IQVDataPicker.Data1, 0x5CA7547Au);
    EXPECT_EQ(IID_IQVPrint2.Data4[7], 0xD9u);
}

TEST(AbiWideString, LengthPrefixTerminatorAndOwnership)
{
    const QString text = QString::fromUtf8("票据管理 OK");
    // The string is laid out BSTR-style: a 4-byte byte count just before the returned pointer, the
    // UTF-16 units, then a terminator. "票据管理 OK" is 7 units, so the prefix must read 14.
    WideString s = QvWide::alloc(text);
    ASSERT_NE(s, nullptr);
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(s) - 4, 4);
    EXPECT_EQ(bytes, uint32_t(text.size() * 2));
    EXPECT_EQ(s[text.size()], u'\0');
    EXPECT_EQ(QvWide::toQString(s), text);
    QvFreeWide(s);

    // An empty text has no allocation at all, and a null string measures 0. Receivers must
    // therefore treat null as the empty string.
    EXPECT_EQ(QvWide::alloc(QString()), nullptr) << "the empty string is a null pointer";
    EXPECT_EQ(QvWideLength(nullptr), 0u);

    QvWide holder(QStringLiteral("in/out"));
    WideString* slot = holder.inout();
    // The in/out slot lets a callee store a new string in the holder, which then reads back what
    // was assigned.
    QvAssignWide(slot, u"replaced", 8);
    EXPECT_EQ(holder.toQString(), QStringLiteral("replaced"));

    // Embedded NULs survive, as the length is stored.
    const char16_t withNul[] = {u'a', u'\0', u'b'};
    // The length comes from the prefix, not from a scan to the first NUL, so all 3 units come
    // back.
    WideString n = QvAllocWide(withNul, 3);
    EXPECT_EQ(QvWide::toQString(n).size(), 3);
    QvFreeWide(n);
}

TEST(AbiVariant, DeepCopyAndClear)
{
    QvVariant a;
    QvVariantInit(&a);
    a.vt = VT_BSTR;
    a.bstrVal = QvWide::alloc(QStringLiteral("收费员"));
    QvVariant b;
    QvVariantInit(&b);
    // The copy is deep: b gets its own buffer, so clearing a (which resets it to VT_EMPTY) leaves
    // b's text readable.
    QvVariantCopy(&b, &a);
    EXPECT_NE(a.bstrVal, b.bstrVal);
    QvVariantClear(&a);
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_EQ(QvWide::toQString(b.bstrVal), QStringLiteral("收费员"));
    QvVariantClear(&b);

    const uint8_t bytes[] = {0xDE, 0xAD, 0xBE, 0xEF};
    QvVariant c;
    QvVariantInit(&c);
    // This is a byte array variant. The copy must duplicate the elements, because c is cleared
    // before d's 4 bytes are compared.
    c.vt = VT_ARRAY | VT_UI1;
    c.parray = QvByteArrayAlloc(bytes, 4);
    QvVariant d;
    QvVariantInit(&d);
    QvVariantCopy(&d, &c);
    QvVariantClear(&c);
    ASSERT_EQ(d.parray->cElements, 4u);
    EXPECT_EQ(std::memcmp(d.parray->pvData, bytes, 4), 0);
    QvVariantClear(&d);
}

// Each case gives the input text, the raw integer at four decimal places (12.5 gives 125000) and
// the text rounded to two places.
struct CurrencyCase {
    const char* text;
    int64_t raw;
    const char* two;
};

TEST(AbiCurrency, ExactParsingRoundingAndText)
{
    // These cases show the rounding rules. A fifth decimal of 5 rounds away from zero ("0.00005"
    // gives 1, "-0.005" prints "-0.01"), and a 4 rounds down. Surrounding spaces and a plus sign
    // are accepted. A value that rounds to zero prints with no minus sign ("-0.0001" gives
    // "0.00").
    const CurrencyCase cases[] = {
        {"0", 0, "0.00"},
        {"12.5", 125000, "12.50"},
        {"-0.005", -50, "-0.01"},
        {"0.00004", 0, "0.00"},
        {"0.00005", 1, "0.00"},
        {" 1234567.8901 ", 12345678901, "1234567.89"},
        {"+3", 30000, "3.00"},
        {"-0.0001", -1, "0.00"},
    };
    for (const auto& c : cases) {
        auto value = Currency::parse(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(value->raw(), c.raw) << c.text;
        EXPECT_EQ(value->toString(2), c.two) << c.text;
    }
    // Every malformed text yields no value: nothing at all, a bare sign, a bare point, two points,
    // trailing letters, an exponent, or a doubled sign.
    for (const char* bad : {"", "-", ".", "1.2.3", "12a", "1e5", "--1"})
        EXPECT_FALSE(Currency::parse(bad).has_value()) << bad;
    // Twenty integer digits exceed int64 once scaled by 10000, so parsing reports no value instead
    // of wrapping.
    EXPECT_FALSE(Currency::parse("99999999999999999999").has_value()) << "overflow";
}

TEST(AbiCurrency, ParsingAtTheEndsOfTheRange)
{
    // The limits are INT64_MAX and INT64_MIN read as four-decimal amounts. One unit past either
    // end fails. So does a fifth decimal that would round past the limit: .58075 rounds half up to
    // .5808. Formatting must give back the exact text, including INT64_MIN, whose magnitude no
    // int64 can hold.
    const struct {
        const char* text;
        std::optional<int64_t> raw;
    } cases[] = {
        {"922337203685477.5807", INT64_MAX},
        {"-922337203685477.5808", INT64_MIN},
        {"922337203685477.5808", std::nullopt},
        {"922337203685477.5877", std::nullopt},
        {"922337203685477.58075", std::nullopt},
        {"-922337203685477.5809", std::nullopt},
        {"-922337203685477.58085", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<Currency> value = Currency::parse(c.text);
        ASSERT_EQ(value.has_value(), c.raw.has_value()) << c.text;
        if (value) {
            EXPECT_EQ(value->raw(), *c.raw) << c.text;
            EXPECT_EQ(value->toString(4), c.text) << c.text;
        }
    }
}

TEST(AbiCurrency, SumsStayExactWhereDoublesDrift)
{
    // A default Currency is zero. A thousand additions of 0.1 reach raw 1000000, which is exactly
    // 100 units, while the double collects binary rounding error.
    Currency sum;
    double drifting = 0;
    for (int i = 0; i < 1000; ++i) {
        sum += *Currency::parse("0.1");
        drifting += 0.1;
    }
    EXPECT_EQ(sum, Currency::fromUnits(100));
    EXPECT_NE(drifting, 100.0);
    // 2.675 is not exact as a double, but fromDouble rounds to four places, giving 2.6750.
    // -1.23456 rounds away from zero to raw -12346.
    EXPECT_EQ(Currency::fromDouble(2.675).toString(4), "2.6750");
    EXPECT_EQ(Currency::fromDouble(-1.23456).raw(), -12346);
    EXPECT_EQ(Currency::fromUnits(7).toString(6), "7.000000");
    // A double far outside the range throws out_of_range; it does not return an empty optional the
    // way parse does.
    EXPECT_THROW(Currency::fromDouble(1e300), std::out_of_range);
}

} // namespace
