// TQvVerticalGrid: a property grid.  Each row has a caption on the left and
// one or several editors on the right (always shown); category rows group
// rows under a caption and fold them away.  A row's editor is bound to a
// field of a memory table (it shows the current row and posts its edits) or
// keeps a value of its own.  Up and Down move between rows, Enter moves on.
#pragma once

#include "data/uMemTable.h"
#include "ui/uQvEditors.h"
#include "ui/uQvGridStyles.h"

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <vector>

class QVBoxLayout;
class TQvVerticalGrid;
class TQvCategoryRow;

// A row of the grid: a category or an editor row.
class TQvGridRow : public QWidget {
    Q_OBJECT
public:
    TQvGridRow(TQvVerticalGrid* grid, const QString& caption);

    TQvVerticalGrid* Grid() const { return m_grid; }
    TQvCategoryRow* ParentCategory() const { return m_parent; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    // The row's own switch; a row also hides while a category above it is
    // folded.
    bool RowVisible() const { return m_visible; }
    void SetRowVisible(bool visible);
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    virtual bool IsCategory() const { return false; }

protected:
    friend class TQvVerticalGrid;
    TQvVerticalGrid* m_grid;
    TQvCategoryRow* m_parent = nullptr;
    QString m_caption;
    bool m_visible = true;
    int m_tag = 0;
};

class TQvCategoryRow : public TQvGridRow {
    Q_OBJECT
public:
    TQvCategoryRow(TQvVerticalGrid* grid, const QString& caption);
    bool IsCategory() const override { return true; }
    bool Expanded() const { return m_expanded; }
    void SetExpanded(bool expanded);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_expanded = true;
};

// One editor of an editor row.
struct TQvRowEditorDef {
    TQvEditorProperties Properties;
    QString Caption;
    QString FieldName;  // empty: unbound, the editor keeps its own value
    int Width = 0;      // 0: an equal share of the row
};

class TQvEditorRow : public TQvGridRow {
    Q_OBJECT
public:
    TQvEditorRow(TQvVerticalGrid* grid, const std::vector<TQvRowEditorDef>& editors);

    int EditorCount() const { return static_cast<int>(m_editors.size()); }
    TQvEditor* Editor(int index = 0) const { return m_editors.at(static_cast<size_t>(index)).Editor; }
    QString EditorCaption(int index = 0) const { return m_editors.at(static_cast<size_t>(index)).Caption; }
    void SetEditorCaption(int index, const QString& caption);
    QString FieldName(int index = 0) const { return m_editors.at(static_cast<size_t>(index)).FieldName; }
    // Finds the editor showing a widget (its own or an inner one).
    int EditorIndexOf(const QWidget* widget) const;

    QVariant Value(int index = 0) const { return Editor(index)->Value(); }
    // An unbound editor takes the value; a bound one posts it to its field.
    void SetValue(const QVariant& value, int index = 0);
    bool Required() const { return m_required; }
    void SetRequired(bool required);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    void SetEditorReadOnly(int index, bool readOnly);

protected:
    void paintEvent(QPaintEvent* event) override;
    // A click on the caption focuses the row's first editor.
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct TEntry {
        TQvEditor* Editor;
        QString Caption;
        QString FieldName;
    };
    std::vector<TEntry> m_editors;
    bool m_required = false;
    bool m_readOnly = false;
};

class TQvVerticalGrid : public QScrollArea {
    Q_OBJECT
public:
    explicit TQvVerticalGrid(QWidget* parent = nullptr);
    ~TQvVerticalGrid() override;

    TQvCategoryRow* AddCategory(const QString& caption, TQvCategoryRow* parent = nullptr);
    TQvEditorRow* AddEditorRow(const QString& caption, const TQvEditorProperties& properties,
                               TQvCategoryRow* parent = nullptr, const QString& fieldName = QString());
    TQvEditorRow* AddMultiEditorRow(const std::vector<TQvRowEditorDef>& editors, TQvCategoryRow* parent = nullptr);
    // Takes a row made by the caller (a row class of its own).
    void AddRow(TQvGridRow* row, TQvCategoryRow* parent = nullptr);
    void ClearRows();
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    TQvGridRow* Row(int index) const { return m_rows.at(static_cast<size_t>(index)); }
    int IndexOfRow(const TQvGridRow* row) const;
    // A category by its caption, whatever the letter case.
    TQvCategoryRow* FindCategory(const QString& caption) const;
    // Whether a row shows: its own switch and every category above expanded.
    bool RowShown(const TQvGridRow* row) const;

    // Binds the rows that name a field to a table.
    void SetDataSet(TMemTable* table);
    TMemTable* DataSet() const { return m_table; }

    int RowHeaderWidth() const { return m_headerWidth; }
    void SetRowHeaderWidth(int width);
    // The height of a one-line row: the text height of "Wg" plus 10.
    int RowHeight() const;
    // The shared style sheet, followed while it changes.
    const TQvGridStyles& Styles() const { return TQvGridStyles::Standard(); }

    TQvEditorRow* FocusedRow() const { return m_focused; }
    void SetFocusedRow(TQvEditorRow* row, int editor = 0);
    // Moves to the next (or previous) shown editor row; false at the end.
    bool FocusNextRow(bool forward = true);
    QString LastPostError() const { return m_lastError; }
    // Ends the current edit: the focused row's editors the user changed
    // post their values, as leaving them would.
    void PostEditor();

    // Called by rows.
    void RowLayoutChanged();
    void CommitEditor(TQvEditorRow* row, int editor);

signals:
    void FocusedRowChanged(TQvEditorRow* row);
    // The user changed an editor's value (bound editors: after posting).
    void ValueChanged(TQvEditorRow* row, int editor);
    void PostFailed(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadBoundValues();
    void ApplyStyles();
    void OnFocusChanged(QWidget* old, QWidget* now);
    void WatchEditor(TQvEditor* editor);

    QWidget* m_content;
    QVBoxLayout* m_layout;
    std::vector<TQvGridRow*> m_rows;
    QPointer<TMemTable> m_table;
    QPointer<TQvEditorRow> m_focused;
    int m_headerWidth = 100;
    bool m_posting = false;
    QString m_lastError;
};
