/*
 * Writes the rows of a memory table into a host XML document as a packet, and adds an
 * operator-info element. DataSetToXML and DataSetFieldsToXML each build a field list and pass it
 * to ExportRows. A name the table lacks becomes a null entry in that list. ExportRows creates the
 * parent node and walks the table, from the first row or the current one, adding one child per row
 * with RecordID and each field's packet value. PacketValue turns a field into a TTypedValue, a
 * variant whose text reuses one wide-string buffer across every attribute of the export.
 * AppendOperInfo reads values from the user, the host library and the user info, and sets them as
 * typed attributes on an OperInfo child of the document element.
 */
#include "data/uDataSetXML.h"

#include "data/uMemTable.h"

#include "frame/uIApplication.h"
#include "frame/uQvUserInfo.h"

#include <QvQt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Follows the HRESULT rule: a negative result is a failure, while zero and positive codes such as
// S_FALSE count as success.
bool Failed(HRESULT Result)
{
    return Result < 0;
}

// A variant for one typed attribute.  Its text lives in one wide-string
// buffer that is reused from value to value: a packet sets a million
// attributes, and a fresh host string for each would cost more than
// writing the value.
class TTypedValue {
public:
    TTypedValue() { QvVariantInit(&m_value); }
    // Frees only the buffer; m_value is never cleared because it only borrows m_text.
    ~TTypedValue() { QvFreeWide(m_text); }
    TTypedValue(const TTypedValue&) = delete;
    TTypedValue& operator=(const TTypedValue&) = delete;

    const QvVariant* get() const { return &m_value; }
    // The text an element holds in element mode.
    QString Text() const
    {
        // Renders whichever type the last Set call stored; any other variant type, such as the
        // empty initial one, gives an empty string.
        switch (m_value.vt) {
        case VT_I8:
            return QString::number(m_value.llVal);
        case VT_R8:
            // 15 significant digits, so 0.1 prints as "0.1" rather than its full binary expansion.
            return QString::number(m_value.dblVal, 'g', 15);
        case VT_CY:
            return CurrToStr(Currency::fromRaw(m_value.cyVal));
        case VT_BOOL:
            return m_value.boolVal ? QStringLiteral("true") : QStringLiteral("false");
        case VT_BSTR:
            return QvWide::toQString(m_value.bstrVal);
        default:
            return QString();
        }
    }
    void SetInt(int64_t Value)
    {
        m_value.vt = VT_I8;
        m_value.llVal = Value;
    }
    void SetDouble(double Value)
    {
        m_value.vt = VT_R8;
        m_value.dblVal = Value;
    }
    void SetCurrency(Currency Value)
    {
        m_value.vt = VT_CY;
        m_value.cyVal = Value.raw();
    }
    void SetBool(bool Value)
    {
        m_value.vt = VT_BOOL;
        m_value.boolVal = Value ? QvTrue : QvFalse;
    }
    void SetText(QStringView Text)
    {
        // Copies the UTF-16 units straight into the reused buffer; TextBuffer has already written
        // the length prefix and the terminator, so the value is complete after the copy.
        std::copy(Text.utf16(), Text.utf16() + Text.size(), TextBuffer(static_cast<uint32_t>(Text.size())));
    }
    // Room for a text of exactly Length characters, set as the value.
    char16_t* TextBuffer(uint32_t Length)
    {
        // The buffer grows only when a longer text arrives and is never shrunk; the first
        // allocation holds at least 64 characters, so short values after a long one reuse the same
        // memory.
        if (!m_text || Length > m_capacity) {
            QvFreeWide(m_text);
            // Reset before allocating, so a failed allocation leaves a null pointer for the
            // destructor instead of one already freed.
            m_text = nullptr;
            m_capacity = 0;
            m_text = QvAllocWide(nullptr, std::max<uint32_t>(Length, 64));
            if (!m_text)
                throw std::bad_alloc();
            m_capacity = std::max<uint32_t>(Length, 64);
        }
        // The four bytes before a wide string hold its byte length, as in a BSTR: a 23-character
        // date gets 46. Rewriting it for each value lets one allocation serve every text up to its
        // capacity.
        const uint32_t bytes = Length * 2;
        std::memcpy(reinterpret_cast<unsigned char*>(m_text) - 4, &bytes, 4);
        // Terminates at Length, so a short text written over a longer earlier one ends correctly.
        m_text[Length] = u'\0';
        m_value.vt = VT_BSTR;
        // The variant only borrows m_text: the next Set call overwrites it, so a value must be
        // used before the next one is set.
        m_value.bstrVal = m_text;
        return m_text;
    }

private:
    QvVariant m_value;  // never owns: a text points into m_text
    WideString m_text = nullptr;
    uint32_t m_capacity = 0;
};

// Writes Value as Digits decimal digits at Out.
char16_t* PutDigits(char16_t* Out, int Value, int Digits)
{
    // Fills from the right, so Value 7 with Digits 3 gives "007"; digits beyond Digits are dropped
    // from the left.
    for (int i = Digits - 1; i >= 0; --i) {
        Out[i] = static_cast<char16_t>(u'0' + Value % 10);
        Value /= 10;
    }
    return Out + Digits;
}

// "yyyy-mm-dd hh:mm:ss:zzz", milliseconds after a colon.
void SetPacketDateTime(const QDateTime& Value, TTypedValue& Text)
{
    const QDate date = Value.date();
    const QTime time = Value.time();
    // PutDigits writes exactly four year digits and no sign, so years outside 0..9999 go through
    // snprintf, which writes the sign and every digit at the cost of a temporary string.
    if (date.year() < 0 || date.year() > 9999) {
        char text[48];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d:%03d", date.year(), date.month(), date.day(),
                      time.hour(), time.minute(), time.second(), time.msec());
        Text.SetText(QString::fromLatin1(text));
        return;
    }
    // Fixed layout of exactly 23 characters: 4+1+2+1+2+1+2+1+2+1+2+1+3.
    char16_t* out = Text.TextBuffer(23);
    out = PutDigits(out, date.year(), 4);
    *out++ = u'-';
    out = PutDigits(out, date.month(), 2);
    *out++ = u'-';
    out = PutDigits(out, date.day(), 2);
    *out++ = u' ';
    out = PutDigits(out, time.hour(), 2);
    *out++ = u':';
    out = PutDigits(out, time.minute(), 2);
    *out++ = u':';
    out = PutDigits(out, time.second(), 2);
    *out++ = u':';
    PutDigits(out, time.msec(), 3);
}

// The value of a field in packet form: false when it is left out.
bool PacketValue(const TField& Field, TTypedValue& Value)
{
    // A null gives false, so the caller writes no attribute or element at all rather than an empty
    // one.
    if (Field.IsNull())
        return false;
    switch (Field.DataType()) {
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: {
        // A value without a text form is left out like a null.
        const QDateTime value = Field.AsDateTime();
        if (!value.isValid())
            return false;
        SetPacketDateTime(value, Value);
        return true;
    }
    case TFieldType::ftCurrency:
        Value.SetCurrency(Field.AsCurrency());
        return true;
    case TFieldType::ftBlob:
        // Blobs become uppercase hex, two characters per byte: bytes 0x0A 0xFF give "0AFF".
        Value.SetText(QString::fromLatin1(Field.AsBytes().toHex()).toUpper());
        return true;
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
        // Both integer types travel as 64-bit integers.
        Value.SetInt(Field.AsLargeInt());
        return true;
    case TFieldType::ftFloat:
        Value.SetDouble(Field.AsFloat());
        return true;
    case TFieldType::ftBoolean:
        Value.SetBool(Field.AsBoolean());
        return true;
    case TFieldType::ftString:
    case TFieldType::ftMemo:
        Value.SetText(Field.AsString());
        return true;
    }
    // Field types the switch does not list are left out like nulls.
    return false;
}

// Reads the host's last error text for the node, which is appended to the exception message.
QString NodeError(TQVXMLNode* Node)
{
    QvWide text;
    Node->GetLastError(text.out());
    return text.toQString();
}

QString DocumentError(TQVXMLDocument* Doc)
{
    QvWide text;
    Doc->GetLastError(text.out());
    return text.toQString();
}

// OleCheck handles a failing result; a call that succeeds but returns no child still raises the
// failure exception, carrying the parent's error text.
QvPtr<TQVXMLNode> AddChild(TQVXMLNode* Parent, const QvWide& Name)
{
    QvPtr<TQVXMLNode> child;
    OleCheck(Parent->AddChild(Name.in(), child.out()), Parent);
    if (!child)
        throw Exception(QStringLiteral("XML节点赋值失败.") + NodeError(Parent));
    return child;
}

void ExportRows(TMemTable& Table, TQVXMLDocument* Doc, const QString& Path, const std::vector<const TField*>& Fields,
                const QString& RowName, bool AsAttributes, int MaxRows, bool StepPast, bool VisibleOnly)
{
    // The table must be open; otherwise nothing is written.
    if (!Table.Active())
        throw Exception(QStringLiteral("源数据集未打开."));
    QvPtr<TQVXMLNode> parent;
    // ForceNode creates the element at Path when it is missing; a null document, a failing result
    // and a missing node all raise the same exception.
    if (!Doc || Failed(Doc->ForceNode(QvWide(Path).in(), parent.out())) || !parent)
        throw Exception(QStringLiteral("创建XML数据集节点失败."));

    // Taken before any move, so a full export can put the cursor back where the caller had it.
    const TBookmark bookmark = Table.GetBookmark();
    // MaxRows 0 rewinds to the first row. A positive MaxRows continues from the current row, so
    // repeated calls with StepPast export successive batches.
    if (MaxRows == 0)
        Table.First();
    // Names cross to the host as its own strings, made once.
    const QvWide recordId(QStringLiteral("RecordID"));
    // Names are converted once per export instead of once per row. A missing field gets an empty
    // name at the same index, so names[i] stays aligned with Fields[i].
    const QvWide rowName(RowName);
    std::vector<QvWide> names;
    names.reserve(Fields.size());
    for (const TField* field : Fields)
        names.emplace_back(field ? field->FieldName() : QString());
    // One value serves every cell of every row; each Set call replaces the previous content.
    TTypedValue value;
    int counter = 0;
    while (!Table.Eof()) {
        // RecordID numbers rows from 1 within this call, not by table position: a batch starting
        // mid-table still starts at 1.
        ++counter;
        const QvPtr<TQVXMLNode> row = AddChild(parent.get(), rowName);
        // In attribute mode RecordID is a typed integer attribute; in element mode it is a child
        // element holding the decimal text.
        if (AsAttributes) {
            value.SetInt(counter);
            if (Failed(row->SetTypedAttribute(recordId.in(), value.get())))
                throw Exception(QStringLiteral("XML节点赋值失败.") + NodeError(row.get()));
        } else {
            OleCheck(AddChild(row.get(), recordId)->SetText(QvWide(QString::number(counter)).in()), row.get());
        }
        for (size_t i = 0; i < Fields.size(); ++i) {
            const TField* field = Fields[i];
            // Nothing is written for a missing field, a hidden field when VisibleOnly is set, or a
            // value PacketValue leaves out (nulls, invalid dates).
            if (!field || (VisibleOnly && !field->Visible()) || !PacketValue(*field, value))
                continue;
            if (AsAttributes) {
                if (Failed(row->SetTypedAttribute(names[i].in(), value.get())))
                    throw Exception(QStringLiteral("XML节点赋值失败.") + NodeError(row.get()));
            } else {
                const QvPtr<TQVXMLNode> element = AddChild(row.get(), names[i]);
                // Element mode writes Text(), the string form of the typed value, so doubles and
                // currency follow the forms in TTypedValue::Text.
                if (Failed(element->SetText(QvWide(value.Text()).in())))
                    throw Exception(QStringLiteral("XML节点赋值失败.") + DocumentError(Doc));
            }
        }
        // With MaxRows 3 the loop stops after the third row. StepPast moves the cursor on to the
        // fourth so the next call begins there; without it the cursor stays on the third.
        if (MaxRows != 0 && counter >= MaxRows) {
            if (StepPast)
                Table.Next();
            break;
        }
        Table.Next();
    }
    // Only a full export restores the cursor; a batch leaves it where the loop stopped. A bookmark
    // that is no longer valid is skipped.
    if (MaxRows == 0 && Table.BookmarkValid(bookmark)) {
        try {
            Table.GotoBookmark(bookmark);
        } catch (const std::exception&) {
            // The export is written; where the cursor ends is secondary.
        }
    }
}

} // namespace

void DataSetToXML(TMemTable& Table, TQVXMLDocument* Doc, const QString& Path, const QString& RowName,
                  bool AsAttributes, int MaxRows, bool StepPast, bool VisibleOnly)
{
    // Every field of the table, in field order.
    std::vector<const TField*> fields;
    for (int i = 0; i < Table.FieldCount(); ++i)
        fields.push_back(&Table.Fields(i));
    ExportRows(Table, Doc, Path, fields, RowName, AsAttributes, MaxRows, StepPast, VisibleOnly);
}

void DataSetFieldsToXML(TMemTable& Table, TQVXMLDocument* Doc, const QString& Path, const QStringList& Fields,
                        const QString& RowName, bool AsAttributes, int MaxRows, bool StepPast, bool VisibleOnly)
{
    std::vector<const TField*> fields;
    for (const QString& name : Fields)
        fields.push_back(Table.FindField(name));
    ExportRows(Table, Doc, Path, fields, RowName, AsAttributes, MaxRows, StepPast, VisibleOnly);
}

namespace {
// Calls one text getter of the host library. With no library it returns an empty string, so the
// attribute is still written, but empty.
QString LibraryText(HRESULT (QV_STDCALL IQVLibrary2::*Method)(WideString*))
{
    IQVLibrary2* library = QvApplication->Library();
    if (!library)
        return QString();
    QvWide text;
    OleCheck((library->*Method)(text.out()), library);
    return text.toQString();
}
} // namespace

void AppendOperInfo(TQVXMLDocument* Doc)
{
    QvPtr<TQVXMLNode> root;
    // OperInfo hangs under the document element, which must already exist.
    OleCheck(Doc->GetDocumentElement(root.out()), Doc);
    if (!root)
        throw Exception(QStringLiteral("创建XML数据集节点失败."));
    const QvPtr<TQVXMLNode> info = AddChild(root.get(), QvWide(QStringLiteral("OperInfo")));
    // One value is reused: setText fills the text and sets the attribute before the next call
    // overwrites the buffer.
    TTypedValue value;
    auto setText = [&](const QString& name, const QString& text) {
        value.SetText(text);
        OleCheck(info->SetTypedAttribute(QvWide(name).in(), value.get()), info.get());
    };
    const TQvUserInfo user = QvApplication->GetUserInfo();
    // UserId is the only typed integer attribute; every other attribute is text.
    value.SetInt(user.UserId);
    OleCheck(info->SetTypedAttribute(QvWide(QStringLiteral("UserId")).in(), value.get()), info.get());
    setText(QStringLiteral("UserCode"), user.UserCode);
    setText(QStringLiteral("UserName"), user.UserName);
    setText(QStringLiteral("UserLoginDate"), DateTimeText(user.LoginTime));
    setText(QStringLiteral("HostName"), LibraryText(&IQVLibrary2::GetHostName));
    setText(QStringLiteral("HostIp"), LibraryText(&IQVLibrary2::GetHostIp));
    setText(QStringLiteral("HostMac"), LibraryText(&IQVLibrary2::GetHostMac));
    // Each value is read from QVUserInfo under the same name the attribute gets.
    for (const char* key : {"EmpId", "EmpNo", "EmpName", "DeptId", "DeptNo", "DeptName"})
        setText(QLatin1String(key), QVUserInfo::Value(QLatin1String(key)));
    setText(QStringLiteral("FileVer"), FileVersion());
    // The proxy attributes appear only when ProxyLogin is exactly "1"; otherwise they are absent,
    // not empty.
    if (QVUserInfo::Value(QStringLiteral("ProxyLogin")) == QLatin1String("1")) {
        setText(QStringLiteral("ProxyEmpNo"), QVUserInfo::Value(QStringLiteral("ProxyEmpNo")));
        setText(QStringLiteral("ProxyEmpName"), QVUserInfo::Value(QStringLiteral("ProxyEmpName")));
    }
}
