// Site-defined extension fields (自定义字段): a site defines, per table code,
// groups of fields with a caption, an editor kind, a default, choices and an
// optional search (BPO1, read by scripts 17983 and 17985).  TQVDefineFields
// builds them as rows of a window's property grid, lets the user fill them,
// and hands the values back as one JSON text for the window's save
// procedure.  System parameter 114 (9999, 9999) switches the feature on.
#pragma once

#include "ui/uQvVerticalGrid.h"

#include <QString>

// Editor kinds of a field definition (FieldShow).
enum class TDefineFieldShow {
    Text = 0,
    Memo = 1,
    Date = 2,
    Combo = 3,
    ImageCombo = 4,
    Search = 5,
    RadioGroup = 6,
    CheckGroup = 7,
};

// The row of one extension field: its definition beside the editor.
class TcxEditorRowEx : public TQvEditorRow {
    Q_OBJECT
public:
    static constexpr int FieldTag = 88888;

    TcxEditorRowEx(TQvVerticalGrid* Grid, const TQvEditorProperties& Properties, const QString& Caption)
        : TQvEditorRow(Grid, {{Properties, Caption, QString(), 0}})
    {
    }

    QString SearchSql;
    QString FieldName;
    QString DefValue;
    QString KeyID;
    QString KeyValue;
    QString Key;         // the key of the current value (search fields)
    QString TableCode;
    QString BPO02;
    bool CanEdit = true;
    TDefineFieldShow FieldShow = TDefineFieldShow::Text;

    // The value as the values document holds it: dates as "yyyy-MM-dd" or
    // "yyyy-MM-dd HH:mm:ss", a check group as its ticked captions joined
    // by ";", an image combo as the chosen key.
    QString ValueText() const;
    void SetValueText(const QString& Text);
    // A search field without free typing holds only what a pick (or the
    // values document, or the default) gave it; typed text is not its value.
    bool TakesOnlyPicks() const { return FieldShow == TDefineFieldShow::Search && !CanEdit; }
    // Shows the value the field holds again, over text typed without a pick.
    void RestorePicked();

private:
    QString m_picked;
};

class TQVDefineFields {
public:
    // Keeps the grid; Enabled from system parameter 114.
    explicit TQVDefineFields(TQvVerticalGrid* Grid);

    bool Enabled() const { return m_enabled; }
    // Adds the groups and fields of TableCode to the grid, showing Values (a
    // values document; may be empty) or the defaults.  True when built or
    // disabled; false (logged) when a script or a definition failed.
    bool CreateUI(const QString& TableCode, const QString& Values);
    // The values of TableCode's fields as a JSON object in row order,
    // indented, non-ASCII written as it is; empty when disabled.
    QString GetValues(const QString& TableCode) const;

    // A search field's SQL with the typed text in place of its "%s": inside
    // a quoted literal the text's quotes are doubled, elsewhere the text
    // becomes a quoted literal itself, so what is typed never becomes SQL.
    static QString SearchStatement(const QString& SearchSql, const QString& Text);

private:
    void BuildGroup(const QString& TableCode, const QString& GroupName, TQvCategoryRow* Category);
    void Search(TcxEditorRowEx* Row, int ButtonIndex);
    void LeaveRow(TcxEditorRowEx* Row);

    TQvVerticalGrid* m_grid;
    bool m_enabled = false;
    QString m_values;
};
