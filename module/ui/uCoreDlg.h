// The module's wrapper of the host's common search window (IQVDataPicker):
// one global instance, DataPicker, created when the module starts and freed
// when it ends.  A window picks a person, unit or record with Pick (or
// PickEx, PickSQL) and reads the picked row's fields by name.
#pragma once

#include "frame/uQvFormat.h"

#include <QvQt.h>

#include <QString>
#include <QVariant>

#include <cstdint>

class QWidget;

// A field of the current picked row.
class TQVPickField {
public:
    TQVPickField(QvPtr<IQVPickResult> Result, QString Name) : m_result(std::move(Result)), m_name(std::move(Name)) {}
    const QString& Name() const { return m_name; }
    QString AsString() const;
    int32_t AsInteger() const;
    bool IsNull() const;

private:
    QvPtr<IQVPickResult> m_result;
    QString m_name;
};

class TQVDataPicker {
public:
    // Search modes: 0x10000 picks several rows; mode 2 locates property 6.
    static constexpr int32_t SqlMode = 0x80001;
    static constexpr int32_t SqlMultiMode = 0x90001;
    static constexpr int32_t LocateMode = 2;

    // OwnInstance: a search window of its own (flag 1); otherwise the
    // bridge's shared one.
    explicit TQVDataPicker(bool OwnInstance = true) : m_ownInstance(OwnInstance) {}

    bool Pick(QWidget* Control, int32_t ScriptNo, const QString& Text, int32_t Mode);
    bool PickEx(QWidget* Control, int32_t ScriptNo, const QString& Text, int32_t Mode, const QString& Filter,
                const TVarRecs& List1, const TVarRecs& List2, const QVariant& KeyValue, const QString& Extra);
    bool PickSQL(QWidget* Control, int32_t No, const QString& SQLText, const QString& Text, bool MultiSelect);
    // The execute of a search whose configuration (property 2) is set.
    bool ExecuteConfigured(QWidget* Control, int32_t No, const QString& Text, int32_t Mode);

    // A field of the current picked row; raises "字段名[…]不存在." for an
    // unknown name.
    TQVPickField FieldByName(const QString& Name) const;
    int RecordCount() const;
    void Next();
    bool Eof() const;
    void Reset();
    void SetProperty(int32_t Number, const QString& Text);

    // The configuration document of a search over an SQL text.
    static QString ConfigDocument(const QString& SQLText);

    // False (after telling the user) when the host has no search window.
    bool Acquire();

private:
    QvPtr<IQVPickResult> Result() const;
    bool Execute(QWidget* Control, int32_t ScriptNo, int32_t Mode, const QString& Text);
    void FillLists(const TVarRecs& List1, const TVarRecs& List2);
    static void FillList(IQVParams* List, const TVarRecs& Values);

    bool m_initialized = false;
    bool m_ownInstance;
    QvPtr<IQVDataPicker> m_picker;
};

extern TQVDataPicker* DataPicker;

// Lifecycle procedure: stage 0 creates DataPicker, stage 1 frees it.
void DataPickerLifecycle(uint8_t Stage);
