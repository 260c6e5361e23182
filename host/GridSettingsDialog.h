// The host's grid-settings dialog over a layout document: the described
// columns in a list where the user changes their order (buttons, or
// Ctrl+Up / Ctrl+Down), caption, width, visibility, grouping, cell merging
// and footer summaries, and the view switches below it.  A value the user
// leaves alone is written back as it came, so an empty flag keeps meaning
// "keep the grid's current setting".
#pragma once

#include "GridLayout.h"

#include <QDialog>
#include <QMap>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTableWidget;

namespace qvhost {

class GridSettingsDialog : public QDialog {
    Q_OBJECT
public:
    enum Column {
        NameColumn,
        CaptionColumn,
        WidthColumn,
        VisibleColumn,
        GroupColumn,
        MergeColumn,
        SumColumn,
        AverageColumn,
        MaxColumn,
        MinColumn,
        CountColumn,
        ColumnCount
    };

    explicit GridSettingsDialog(GridLayout layout, QWidget* owner = nullptr);

    // The layout as the user left it.
    GridLayout layout() const;

    QTableWidget* table() const { return m_table; }
    QPushButton* moveUpButton() const { return m_up; }
    QPushButton* moveDownButton() const { return m_down; }
    QPushButton* okButton() const { return m_ok; }
    // The check box of a root switch ("Indicator", "Footer", "AutoWidth" ...).
    QCheckBox* viewSwitch(const QString& attribute) const { return m_switches.value(attribute); }
    QComboBox* groupsShowBox() const { return m_groupsShow; }

    // Moves the current column one place up (-1) or down (1).
    void moveCurrent(int step);

private:
    void fillRow(int row, int source, const XmlAttributeList& attributes);
    void updateButtons();
    void updateMergeCells();

    GridLayout m_layout;
    QTableWidget* m_table;
    QPushButton* m_up;
    QPushButton* m_down;
    QPushButton* m_ok;
    QMap<QString, QCheckBox*> m_switches;
    QComboBox* m_groupsShow;
};

} // namespace qvhost
