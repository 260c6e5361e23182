/*
 * Wraps the host's search window (IQVDataPicker) for the module. Acquire gets the interface once,
 * and Reset clears the window's properties and value lists. PickEx, Pick and PickSQL set them and
 * then run Execute, which outlines the calling editor while the window is open. Result,
 * FieldByName, RecordCount, Next and Eof then read the picked rows. Apart from Acquire and the
 * result readers, each method needs a successful Acquire first, because they call the interface
 * without checking it. DataPickerLifecycle creates and frees the global instance.
 */
#include "ui/uCoreDlg.h"

#include "ui/uMsgBox.h"

#include "frame/uIApplication.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QPointer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

TQVDataPicker* DataPicker = nullptr;

namespace {
// Converts a Qt value into the host's variant. A null value becomes VT_NULL, and Int, LongLong,
// Double and Bool map to their own variant types. Any other type goes over as its string form, for
// example a QDate becomes its text. That string is allocated, so the caller must clear the
// variant.
QvVariant ToQvVariant(const QVariant& Value)
{
    QvVariant v;
    QvVariantInit(&v);
    if (Value.isNull()) {
        v.vt = VT_NULL;
        return v;
    }
    switch (Value.typeId()) {
    case QMetaType::Int:
        v.vt = VT_I4;
        v.lVal = Value.toInt();
        break;
    case QMetaType::LongLong:
        v.vt = VT_I8;
        v.llVal = Value.toLongLong();
        break;
    case QMetaType::Double:
        v.vt = VT_R8;
        v.dblVal = Value.toDouble();
        break;
    case QMetaType::Bool:
        v.vt = VT_BOOL;
        v.boolVal = Value.toBool() ? QvTrue : QvFalse;
        break;
    default:
        v.vt = VT_BSTR;
        v.bstrVal = QvWide::alloc(Value.toString());
        break;
    }
    return v;
}

// Only line edits, spin boxes, combo boxes, text editors and TQvEditor descendants get the search
// outline. For any other control, or null, TMarkedEditor does nothing.
bool HasEditorStyle(const QWidget* Control)
{
    return Control
           && (qobject_cast<const QLineEdit*>(Control) || qobject_cast<const QAbstractSpinBox*>(Control)
               || qobject_cast<const QComboBox*>(Control) || qobject_cast<const QPlainTextEdit*>(Control)
               || qobject_cast<const QTextEdit*>(Control) || Control->inherits("TQvEditor"));
}

// The editor that opened a search shows a thick border in the focus colour
// while the host's window is up.
class TMarkedEditor {
public:
    explicit TMarkedEditor(QWidget* Control) : m_control(HasEditorStyle(Control) ? Control : nullptr)
    {
        // The border is appended to the control's own style sheet, and the destructor puts the
        // saved sheet back. The QPointer skips the restore if the control was destroyed while the
        // search window was open.
        if (!m_control)
            return;
        m_styleSheet = m_control->styleSheet();
        const QColor focus = m_control->palette().color(QPalette::Highlight);
        m_control->setStyleSheet(m_styleSheet + QStringLiteral("; border: 2px solid %1;").arg(focus.name()));
    }
    ~TMarkedEditor()
    {
        if (m_control)
            m_control->setStyleSheet(m_styleSheet);
    }
    TMarkedEditor(const TMarkedEditor&) = delete;
    TMarkedEditor& operator=(const TMarkedEditor&) = delete;

private:
    QPointer<QWidget> m_control;
    QString m_styleSheet;
};
} // namespace

QString TQVPickField::AsString() const
{
    QvWide text;
    OleCheck(m_result->GetFieldText(QvWide(m_name).in(), text.out()), m_result.get());
    return text.toQString();
}

int32_t TQVPickField::AsInteger() const
{
    int32_t value = 0;
    OleCheck(m_result->GetFieldInteger(QvWide(m_name).in(), &value), m_result.get());
    return value;
}

bool TQVPickField::IsNull() const
{
    WordBool isNull = QvFalse;
    OleCheck(m_result->GetFieldIsNull(QvWide(m_name).in(), &isNull), m_result.get());
    return isNull != 0;
}

// The lookup runs only on the first call, so a failed acquisition is never retried. Each later
// call shows the error box again and answers false.
bool TQVDataPicker::Acquire()
{
    if (!m_initialized) {
        m_initialized = true;
        try {
            m_picker = m_ownInstance ? QvApplication->GetHostInterface(QStringLiteral("IQVDataPicker"), 1)
                                           .query<IQVDataPicker>(IID_IQVDataPicker)
                                     : QvApplication->GetDataPicker();
        } catch (const Exception&) {
            m_picker.reset();
        }
    }
    if (!m_picker)
        AppMsgBox(QStringLiteral("公共检索窗口启动失败."), MB_ICONERROR);
    return static_cast<bool>(m_picker);
}

void TQVDataPicker::SetProperty(int32_t Number, const QString& Text)
{
    OleCheck(m_picker->SetProperty(Number, QvWide(Text).in()), m_picker.get());
}

void TQVDataPicker::Reset()
{
    if (!Acquire())
        return;
    // Empties the filter (8), the extra text (4) and the configuration (2), sets property 7 to
    // "1", and empties both value lists. The picker keeps no settings from an earlier search.
    SetProperty(8, QString());
    SetProperty(7, QStringLiteral("1"));
    SetProperty(4, QString());
    SetProperty(2, QString());
    FillLists({}, {});
}

void TQVDataPicker::FillLists(const TVarRecs& List1, const TVarRecs& List2)
{
    QvPtr<IQVParams> list1;
    QvPtr<IQVParams> list2;
    OleCheck(m_picker->GetParams1(list1.out()), m_picker.get());
    OleCheck(m_picker->GetParams2(list2.out()), m_picker.get());
    FillList(list1.get(), List1);
    FillList(list2.get(), List2);
}

void TQVDataPicker::FillList(IQVParams* List, const TVarRecs& Values)
{
    // The count is set before the values, which go in by index starting at 0. The variant is
    // cleared before OleCheck can throw, so a string value is freed even when SetValue fails.
    OleCheck(List->SetCount(static_cast<int32_t>(Values.size())), List);
    int32_t index = 0;
    for (const TVarRec& value : Values) {
        QvVariant v = ToQvVariant(TQVParamsAdapter::ToVariant(value));
        const HRESULT hr = List->SetValue(index++, &v);
        QvVariantClear(&v);
        OleCheck(hr, List);
    }
}

bool TQVDataPicker::Execute(QWidget* Control, int32_t ScriptNo, int32_t Mode, const QString& Text)
{
    const TMarkedEditor marked(Control);
    QvWide text(Text);
    WordBool picked = QvFalse;
    OleCheck(m_picker->Execute(reinterpret_cast<QvHandle>(Control), ScriptNo, Mode, text.in(), &picked),
             m_picker.get());
    return picked != 0;
}

bool TQVDataPicker::PickEx(QWidget* Control, int32_t ScriptNo, const QString& Text, int32_t Mode,
                           const QString& Filter, const TVarRecs& List1, const TVarRecs& List2,
                           const QVariant& KeyValue, const QString& Extra)
{
    if (!Acquire())
        return false;
    // Reset runs first, so a search never sees the lists or properties of the one before. Property
    // 6 is set only in LocateMode; a null KeyValue sends an empty string.
    Reset();
    FillLists(List1, List2);
    if (Mode == LocateMode)
        SetProperty(6, KeyValue.isNull() ? QString() : KeyValue.toString());
    SetProperty(8, Filter);
    SetProperty(4, Extra);
    return Execute(Control, ScriptNo, Mode, Text);
}

bool TQVDataPicker::Pick(QWidget* Control, int32_t ScriptNo, const QString& Text, int32_t Mode)
{
    return PickEx(Control, ScriptNo, Text, Mode, QString(), {}, {}, QVariant(), QString());
}

QString TQVDataPicker::ConfigDocument(const QString& SQLText)
{
    // Only double quotes in the SQL are escaped. For example, name="x" is stored as
    // name=&quot;x&quot; inside the Sql element.
    return QStringLiteral("<Configs><Win SZ=\"1\"/><Grid Head=\"1\" RecNo=\"1\" AWS=\"1\"><Sql>")
           + QString(SQLText).replace(QLatin1Char('"'), QStringLiteral("&quot;"))
           + QStringLiteral("</Sql></Grid></Configs>");
}

bool TQVDataPicker::PickSQL(QWidget* Control, int32_t No, const QString& SQLText, const QString& Text,
                            bool MultiSelect)
{
    if (!Acquire())
        return false;
    Reset();
    SetProperty(2, ConfigDocument(SQLText));
    // A multi-select search runs in SqlMultiMode, which adds the 0x10000 flag to SqlMode.
    return ExecuteConfigured(Control, No, Text, MultiSelect ? SqlMultiMode : SqlMode);
}

bool TQVDataPicker::ExecuteConfigured(QWidget* Control, int32_t No, const QString& Text, int32_t Mode)
{
    if (!Acquire())
        return false;
    return Execute(Control, No, Mode, Text);
}

QvPtr<IQVPickResult> TQVDataPicker::Result() const
{
    QvPtr<IQVPickResult> result;
    if (m_picker)
        OleCheck(m_picker->GetResult(result.out()), m_picker.get());
    return result;
}

TQVPickField TQVDataPicker::FieldByName(const QString& Name) const
{
    QvPtr<IQVPickResult> result = Result();
    WordBool isNull = QvFalse;
    // A missing result is treated the same as an unknown field name, so both raise the same error.
    // Any other failure code goes through OleCheck.
    const HRESULT hr = result ? result->GetFieldIsNull(QvWide(Name).in(), &isNull) : E_INVALIDARG;
    if (hr == E_INVALIDARG)
        throw Exception(Format(QStringLiteral("字段名[%s]不存在."), {Name}));
    OleCheck(hr, result.get());
    return TQVPickField(result, Name);
}

int TQVDataPicker::RecordCount() const
{
    int32_t count = 0;
    if (QvPtr<IQVPickResult> result = Result())
        OleCheck(result->GetRecordCount(&count), result.get());
    return count;
}

void TQVDataPicker::Next()
{
    if (QvPtr<IQVPickResult> result = Result())
        OleCheck(result->Next(), result.get());
}

bool TQVDataPicker::Eof() const
{
    // With no result, Eof answers true and RecordCount answers 0, so a loop over the rows ends at
    // once. Next then does nothing.
    WordBool eof = QvTrue;
    if (QvPtr<IQVPickResult> result = Result())
        OleCheck(result->GetEof(&eof), result.get());
    return eof != 0;
}

void DataPickerLifecycle(uint8_t Stage)
{
    // Binding creates the instance only if none exists yet. Unbinding frees it and sets the
    // pointer back to null, so a second unbind only deletes null.
    if (Stage == lsLibraryBound && !DataPicker)
        DataPicker = new TQVDataPicker(true);
    else if (Stage == lsLibraryUnbound)
        delete std::exchange(DataPicker, nullptr);
}
