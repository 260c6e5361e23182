// The object base: reference counts, QueryInterface over the chain, and no
// exception crossing the boundary.
#include "HostApplication.h"
#include "HostLibrary.h"
#include "QvComObject.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

using namespace qvhost;

namespace {

// An extension whose Execute throws what the command number selects.
class ThrowingExtension : public ComObject<IQVExtention> {
public:
    // The list passed to the base is the set of interfaces QueryInterface answers. alive counts
    // live instances, so a test can see the last Release destroy the object.
    ThrowingExtension() : ComObject({IID_IUnknown, IID_IQVInterface, IID_IQVExtention}) { ++alive; }
    static inline int alive = 0;

    // The methods these tests do not use answer E_NOTIMPL.
    HRESULT QV_STDCALL GetVersion(double*) override { return E_NOTIMPL; }
    HRESULT QV_STDCALL GetName(WideString*) override { return E_NOTIMPL; }
    HRESULT QV_STDCALL GetLastError(WideString* Text) override { return lastErrorOut(Text); }
    HRESULT QV_STDCALL GetModuleHandle(QvHandle*) override { return E_NOTIMPL; }
    HRESULT QV_STDCALL GetInitialized(WordBool*) override { return E_NOTIMPL; }
    // guarded runs the lambda and turns whatever it throws into a result code and a last-error
    // text. A HostError keeps its own code and text, a standard exception gives E_FAIL with its
    // message, bad_alloc gives E_FAIL with the out-of-memory text, and anything else gives
    // E_UNEXPECTED. The default branch writes through required, which yields E_POINTER when Result
    // is null.
    HRESULT QV_STDCALL Execute(int32_t Command, int32_t, WideString*, int32_t* Result) override
    {
        return guarded([&] {
            switch (Command) {
            case 1: throw HostError(QStringLiteral("中文错误"), E_INVALIDARG);
            case 2: throw std::runtime_error("standard error");
            case 3: throw std::bad_alloc();
            case 4: throw 42;
            default: *required(Result, "Result") = 1;
            }
        });
    }
    HRESULT QV_STDCALL GetInterface(IUnknown**, int32_t, const char16_t*, int32_t*) override { return E_NOTIMPL; }

private:
    // The destructor is private, so the object can only be destroyed through its reference count.
    ~ThrowingExtension() override { --alive; }
};

// Fetches the text recorded by the object's last failing call.
QString lastError(IQVInterface* object)
{
    QvWide text;
    EXPECT_EQ(object->GetLastError(text.out()), S_OK);
    return text.toQString();
}

} // namespace

TEST(ComObject, ThrownErrorsBecomeFailureResultsWithTheirText)
{
    auto object = makeObject<ThrowingExtension>();
    const struct {
        int32_t command;
        HRESULT hr;
        const char* text;
    } cases[] = {
        {1, E_INVALIDARG, "中文错误"},
        {2, E_FAIL, "standard error"},
        {3, E_FAIL, "内存不足"},
        {4, E_UNEXPECTED, "未知异常"},
    };
    for (const auto& c : cases) {
        int32_t result = 0;
        EXPECT_EQ(object->Execute(c.command, 0, nullptr, &result), c.hr) << c.command;
        EXPECT_EQ(lastError(object.get()), QString::fromUtf8(c.text)) << c.command;
    }
    int32_t result = 0;
    // Any command outside 1 to 4 takes the default branch and sets the result to 1.
    EXPECT_EQ(object->Execute(0, 0, nullptr, &result), S_OK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(object->Execute(0, 0, nullptr, nullptr), E_POINTER);
}

TEST(ComObject, QueryInterfaceAnswersTheChainAndCountsReferences)
{
    // Requires that the objects from earlier tests have already been released.
    ASSERT_EQ(ThrowingExtension::alive, 0);
    {
        auto object = makeObject<ThrowingExtension>();
        EXPECT_EQ(ThrowingExtension::alive, 1);
        for (const GUID& iid : {IID_IUnknown, IID_IQVInterface, IID_IQVExtention}) {
            void* answer = nullptr;
            // Each successful answer holds a reference, which is released right after, and all
            // three interfaces answer the same pointer.
            ASSERT_EQ(object->QueryInterface(iid, &answer), S_OK);
            EXPECT_EQ(answer, static_cast<IQVExtention*>(object.get()));
            static_cast<IUnknown*>(answer)->Release();
        }
        // The out pointer is preset to a non-null value to prove that a refused query clears it.
        void* answer = reinterpret_cast<void*>(1);
        EXPECT_EQ(object->QueryInterface(IID_IQVLibrary2, &answer), E_NOINTERFACE);
        EXPECT_EQ(answer, nullptr);
        EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
        // After the queries' references are released, only the one held by object remains, so
        // AddRef gives 2 and Release gives 1.
        EXPECT_EQ(object->AddRef(), 2u);
        EXPECT_EQ(object->Release(), 1u);
    }
    // Leaving the scope drops the last reference, which runs the destructor.
    EXPECT_EQ(ThrowingExtension::alive, 0);
}

TEST(ComObject, CallerTurnsAFailureBackIntoAnErrorWithTheCalleesText)
{
    auto object = makeObject<ThrowingExtension>();
    int32_t result = 0;
    try {
        // check turns the failing result back into a HostError, taking the text from the object's
        // GetLastError.
        check(object->Execute(1, 0, nullptr, &result), object.get());
        FAIL() << "no error raised";
    } catch (const HostError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("中文错误"));
        EXPECT_EQ(e.hr(), E_INVALIDARG);
    }
}

TEST(ComObject, HostLibraryMethodThatFailsInsideReportsItsText)
{
    auto library = HostLibrary::create({QString(), QString(), QStringLiteral("-")});
    QvWide text;
    // An amount out of range throws inside the conversion.
    EXPECT_EQ(library->AmountToText(0, 1e300, text.out()), E_FAIL);
    EXPECT_EQ(lastError(library.get()), QStringLiteral("amount out of range"));
    EXPECT_EQ(library->GetScript(1, nullptr), E_POINTER);
}

// Slot positions through the raw method table.
namespace {
// Reads the object's first word as a pointer to its method table and returns entry slot. This only
// fits an object whose first member is the table pointer of the interface it was cast to.
void* slotOf(void* object, int slot) { return (*reinterpret_cast<void***>(object))[slot]; }
} // namespace

// Each method is called through its raw table entry, with the object as an explicit first
// argument, as a caller that knows only slot numbers would do it. Slot 26 reads a script, 63
// answers a host command, 3 gives the version and 46 the amount in words; the listed reserved
// slots answer E_NOTIMPL.
TEST(ComObject, HostLibrarySlotsSitWhereTheContractPutsThem)
{
    auto library = HostLibrary::create({QString(), QString(), QStringLiteral("-")});
    library->setScript(7, QStringLiteral("select 7"));
    // The cast picks the IQVLibrary3 table, so the slot numbers count within that interface.
    void* raw = static_cast<IQVLibrary3*>(library.get());

    using GetScriptFn = HRESULT (*)(void*, int32_t, WideString*);
    WideString text = nullptr;
    ASSERT_EQ(reinterpret_cast<GetScriptFn>(slotOf(raw, 26))(raw, 7, &text), S_OK);
    EXPECT_EQ(QvWide::toQString(text), QStringLiteral("select 7"));
    // Strings handed out through raw calls are the caller's to free.
    QvFreeWide(text);

    using HostCommandFn = int32_t (*)(void*, const char16_t*, WideString*);
    QvWide command(QStringLiteral(".TimeOut"));
    WideString answer = nullptr;
    EXPECT_EQ(reinterpret_cast<HostCommandFn>(slotOf(raw, 63))(raw, command.in(), &answer), 1);
    EXPECT_EQ(QvWide::toQString(answer), QStringLiteral("30"));
    QvFreeWide(answer);

    using VersionFn = HRESULT (*)(void*, double*);
    double version = 0;
    ASSERT_EQ(reinterpret_cast<VersionFn>(slotOf(raw, 3))(raw, &version), S_OK);
    EXPECT_GE(version, 3.0);

    using ReservedFn = HRESULT (*)(void*);
    for (int reserved : {10, 27, 62, 78, 79, 80})
        EXPECT_EQ(reinterpret_cast<ReservedFn>(slotOf(raw, reserved))(raw), E_NOTIMPL) << reserved;

    using AmountFn = HRESULT (*)(void*, int32_t, double, WideString*);
    ASSERT_EQ(reinterpret_cast<AmountFn>(slotOf(raw, 46))(raw, 0, 1.5, &text), S_OK);
    EXPECT_EQ(QvWide::toQString(text), QStringLiteral("壹元伍角"));
    QvFreeWide(text);
}

// Runs the same check on the application object (slot 4 its name, 21 a status notice, the reserved
// slots E_NOTIMPL) and on an XML document and node. Slot 21 returns a node for a path, 31 sets a
// typed attribute and 14 returns the node's XML text.
TEST(ComObject, ApplicationAndXmlSlotsSitWhereTheContractPutsThem)
{
    auto host = HostApplication::create();
    void* app = static_cast<IQvApplication*>(host.get());
    using NameFn = HRESULT (*)(void*, WideString*);
    WideString text = nullptr;
    ASSERT_EQ(reinterpret_cast<NameFn>(slotOf(app, 4))(app, &text), S_OK);
    EXPECT_EQ(QvWide::toQString(text), QStringLiteral("Quorvia"));
    QvFreeWide(text);

    using StatusFn = HRESULT (*)(void*, int32_t, const char16_t*, int32_t);
    QvWide wait(QStringLiteral("请稍候"));
    ASSERT_EQ(reinterpret_cast<StatusFn>(slotOf(app, 21))(app, 0, wait.in(), 1), S_OK);
    ASSERT_EQ(host->statusNotices().size(), 1);
    EXPECT_EQ(host->statusNotices()[0].text, QStringLiteral("请稍候"));

    using ReservedFn = HRESULT (*)(void*);
    for (int reserved : {11, 12, 15, 16, 18, 19, 23})
        EXPECT_EQ(reinterpret_cast<ReservedFn>(slotOf(app, reserved))(app), E_NOTIMPL) << reserved;

    auto library = HostLibrary::create({QString(), QString(), QStringLiteral("-")});
    QvPtr<TQVXMLDocument> doc;
    ASSERT_EQ(library->NewXMLDocument(doc.out()), S_OK);
    void* rawDoc = doc.get();
    using PathFn = HRESULT (*)(void*, const char16_t*, TQVXMLNode**);
    TQVXMLNode* node = nullptr;
    ASSERT_EQ(reinterpret_cast<PathFn>(slotOf(rawDoc, 21))(rawDoc, QvWide(QStringLiteral("/Root/Ie")).in(), &node), S_OK);
    ASSERT_TRUE(node);
    using TypedFn = HRESULT (*)(void*, const char16_t*, const QvVariant*);
    QvVariant value;
    QvVariantInit(&value);
    value.vt = VT_BOOL;
    value.boolVal = QvTrue;
    ASSERT_EQ(reinterpret_cast<TypedFn>(slotOf(node, 31))(node, QvWide(QStringLiteral("Ok")).in(), &value), S_OK);
    ASSERT_EQ(reinterpret_cast<NameFn>(slotOf(node, 14))(node, &text), S_OK);
    EXPECT_EQ(QvWide::toQString(text), QStringLiteral("<Ie Ok=\"true\"/>"));
    QvFreeWide(text);
    // The node came out of a raw call holding a reference, which is released here.
    node->Release();
}
