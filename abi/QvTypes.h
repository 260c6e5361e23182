// Basic types of the binary contract between the host and its plug-ins.
//
// Everything here is plain C++ with no dependency but the C library, so that a
// host or a plug-in can be written against it alone.  See abi/README.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The calling convention of every interface method; empty on x86-64 Linux,
// where there is only one.
#define QV_STDCALL

using HRESULT = int32_t;
using WordBool = int16_t;      // 0 false, -1 true
using TDateTime = double;      // days since 1899-12-30, fraction = time of day
using QvHandle = intptr_t;     // a window handle is the QWidget* of the window

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

constexpr bool QvSucceeded(HRESULT hr) { return hr >= 0; }
constexpr bool QvFailed(HRESULT hr) { return hr < 0; }

constexpr WordBool QvTrue = -1;
constexpr WordBool QvFalse = 0;

// ---------------------------------------------------------------------------
// GUID, in the Windows layout.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

inline bool operator==(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

namespace qvabi_detail {
constexpr int hexDigit(char c)
{
    return (c >= '0' && c <= '9')   ? c - '0'
           : (c >= 'a' && c <= 'f') ? c - 'a' + 10
           : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                    : throw "not a hexadecimal digit";
}
constexpr uint32_t hexValue(const char* s, int digits)
{
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i)
        v = v * 16 + static_cast<uint32_t>(hexDigit(s[i]));
    return v;
}
} // namespace qvabi_detail

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" at compile time.
constexpr GUID QvGuid(const char (&s)[39])
{
    using qvabi_detail::hexValue;
    if (s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-' || s[37] != '}')
        throw "malformed GUID text";
    GUID g{hexValue(s + 1, 8), static_cast<uint16_t>(hexValue(s + 10, 4)),
           static_cast<uint16_t>(hexValue(s + 15, 4)), {}};
    g.Data4[0] = static_cast<uint8_t>(hexValue(s + 20, 2));
    g.Data4[1] = static_cast<uint8_t>(hexValue(s + 22, 2));
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<uint8_t>(hexValue(s + 25 + 2 * i, 2));
    return g;
}

// ---------------------------------------------------------------------------
// WideString: a BSTR-style UTF-16 string.  The pointer addresses the first
// char16_t; the 4 bytes before it hold the length in bytes; a NUL follows the
// text.  A null pointer is the empty string.  Blocks come from malloc and go
// back through free (QvFreeWide).
using WideString = char16_t*;

inline WideString QvAllocWide(const char16_t* text, uint32_t length)
{
    auto* block = static_cast<unsigned char*>(std::malloc(4 + size_t(length) * 2 + 2));
    if (!block)
        return nullptr;
    const uint32_t bytes = length * 2;
    std::memcpy(block, &bytes, 4);
    auto* chars = reinterpret_cast<char16_t*>(block + 4);
    if (length && text)
        std::memcpy(chars, text, size_t(length) * 2);
    else if (length)
        std::memset(chars, 0, size_t(length) * 2);
    chars[length] = u'\0';
    return chars;
}

inline void QvFreeWide(WideString s)
{
    if (s)
        std::free(reinterpret_cast<unsigned char*>(s) - 4);
}

// Length in characters (UTF-16 code units).
inline uint32_t QvWideLength(const char16_t* s)
{
    if (!s)
        return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(s) - 4, 4);
    return bytes / 2;
}

// Replaces *target (freeing the old text) by a new copy of text.
inline void QvAssignWide(WideString* target, const char16_t* text, uint32_t length)
{
    if (!target)
        return;
    QvFreeWide(*target);
    *target = QvAllocWide(text, length);
}

// ---------------------------------------------------------------------------
// OLE-style variant, in the 64-bit Windows layout (24 bytes).  Used where the
// contract passes typed values (typed XML attributes, parameter lists).
enum QvVarType : uint16_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_CY = 6,        // currency: int64 of 1/10000 units
    VT_DATE = 7,      // TDateTime
    VT_BSTR = 8,      // WideString, owned by the variant
    VT_BOOL = 11,     // WordBool
    VT_UI1 = 17,
    VT_I8 = 20,
    VT_ARRAY = 0x2000 // with VT_UI1: a byte array (QvSafeArray), owned by the variant
};

// One-dimensional safe array, Windows layout.
struct QvSafeArray {
    uint16_t cDims;       // 1
    uint16_t fFeatures;   // 0
    uint32_t cbElements;  // element size in bytes (1 for bytes)
    uint32_t cLocks;      // 0
    void* pvData;         // malloc'ed elements
    uint32_t cElements;   // element count
    int32_t lLbound;      // lower bound, 0
};

struct QvVariant {
    uint16_t vt;
    uint16_t wReserved1;
    uint16_t wReserved2;
    uint16_t wReserved3;
    union {
        int16_t iVal;
        int32_t lVal;
        int64_t llVal;
        double dblVal;
        int64_t cyVal;
        TDateTime date;
        WordBool boolVal;
        uint8_t bVal;
        WideString bstrVal;
        QvSafeArray* parray;
        struct {
            void* pvRecord;
            void* pRecInfo;
        } record;
    };
};
static_assert(sizeof(QvVariant) == 24, "variant has the 64-bit Windows size");

inline void QvVariantInit(QvVariant* v)
{
    std::memset(v, 0, sizeof(QvVariant));
}

inline void QvVariantClear(QvVariant* v)
{
    if (!v)
        return;
    if (v->vt == VT_BSTR)
        QvFreeWide(v->bstrVal);
    else if (v->vt == (VT_ARRAY | VT_UI1) && v->parray) {
        std::free(v->parray->pvData);
        std::free(v->parray);
    }
    QvVariantInit(v);
}

inline QvSafeArray* QvByteArrayAlloc(const void* bytes, uint32_t count)
{
    auto* a = static_cast<QvSafeArray*>(std::calloc(1, sizeof(QvSafeArray)));
    if (!a)
        return nullptr;
    a->cDims = 1;
    a->cbElements = 1;
    a->cElements = count;
    a->pvData = std::malloc(count ? count : 1);
    if (count && bytes)
        std::memcpy(a->pvData, bytes, count);
    return a;
}

// Deep copy: *dst is cleared first.
inline void QvVariantCopy(QvVariant* dst, const QvVariant* src)
{
    if (dst == src)
        return;
    QvVariantClear(dst);
    std::memcpy(dst, src, sizeof(QvVariant));
    if (src->vt == VT_BSTR)
        dst->bstrVal = src->bstrVal ? QvAllocWide(src->bstrVal, QvWideLength(src->bstrVal)) : nullptr;
    else if (src->vt == (VT_ARRAY | VT_UI1) && src->parray)
        dst->parray = QvByteArrayAlloc(src->parray->pvData, src->parray->cElements);
}
