// The report parameter grid: a property grid that loads a report definition
// of the table Report_Objects and turns each of its parameters into an
// editor row (text, lookup through the search window, lists, dates, option
// groups, numbers, a file chooser, a card reader) with its default.  The
// window hands GetSQLLine and GetParams to the query runner.
//
//   auto* grid = new TcxVerticalGridEx2;
//   grid->LoadReport(QvApplication->LookupId("Invoice_Use_Info"));
//   box->setTitle(grid->ReportName());
//   Report_Query::Open(grid->GetSQLLine() + "\r\n" + grid->GetParams(), &m_uses);
#pragma once

#include "ui/uQvVerticalGrid.h"

#include <QvQt.h>

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// A parameter's editor row.
class TcxEditorRow : public TQvEditorRow {
    Q_OBJECT
public:
    // The editor styles of a parameter.
    enum TStyle : int {
        psText = 0, psLookup, psCombo, psImageCombo, psDate, psDateTime, psRadioGroup, psCheckGroup,
        psSpin, psCalc, psSqlImageCombo, psSqlRadioGroup, psSqlCheckGroup, psFile, psCard,
    };

    TcxEditorRow(TQvVerticalGrid* Grid, const TQvEditorProperties& Properties, const QString& Caption);

    QString Config;      // the search-window configuration of a lookup row
    QString Name;
    QString Key;         // the key behind the displayed value
    int Style = psText;
    QString KeyField;
    QString DispField;
    bool ParamRequired = false;
    int Flag = 0;
    bool FixedValue = false;  // the row's value is its key (a login value)

    // What the row shows.
    QString DisplayText() const { return Editor()->Text(); }
    // Lookup, file and card rows: a button editor.
    bool HasButtonEditor() const { return Style == psLookup || Style == psFile || Style == psCard; }
};

class TcxVerticalGridEx : public TQvVerticalGrid {
    Q_OBJECT
public:
    explicit TcxVerticalGridEx(QWidget* Owner = nullptr);

    // Loads the definition with that id, unless it is the one loaded.
    void LoadReport(int ReportId);
    // Rebuilds every row from a definition text.
    void SetConfig(const QString& Text);
    // "name=value" lines of every parameter row, each ended by CR LF.
    QString GetParams() const;

    int ReportId() const { return m_reportId; }
    bool Loaded() const { return m_loaded; }
    QString ReportCode() const { return m_code; }
    QString ReportName() const { return m_name; }
    QString Description() const { return m_description; }
    QString SetupPath() const { return m_setupPath; }
    QString GroupName() const { return m_groupName; }
    int CategoryID() const { return m_categoryId; }
    QString ConfigText() const { return m_config; }
    bool YiBao() const { return m_yiBao; }
    bool NoDialog() const { return m_noDialog; }
    int BrowMode() const { return m_browMode; }
    QString BrowUrl() const { return m_browUrl; }
    QString BrowUser() const { return m_browUser; }
    QString BrowPass() const { return m_browPass; }

    QList<TcxEditorRow*> ParamRows() const;
    TcxEditorRow* ParamRow(const QString& Name) const;

    // The lookup configuration with the other rows' values in place of
    // "&lt;name&gt;" (Editing: the row being edited, its typed text).
    QString LookupConfig(const TcxEditorRow* Editing) const;

    // The default of a date row by its rule ("digit[ [name]][time]") at Now;
    // none for the digit 0 or no digit.  A "[name]" is read by script 72.
    static std::optional<QDateTime> DefaultDate(const QString& Rule, const QDateTime& Now);

protected:
    // Reads what a subclass takes from the loaded definition.
    virtual void ReadConfig(TQVXMLDocument* Document);
    // Forgets it before another definition (or none) is set.
    virtual void ForgetConfig();
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void AddParameter(TQVXMLNode* Item);
    void Lookup(TcxEditorRow* Row, int ButtonIndex);
    void ChooseFile(TcxEditorRow* Row);
    void ReadCard(TcxEditorRow* Row);
    void Clear(TcxEditorRow* Row);
    // The row's value as its line of GetParams and its place in a lookup.
    static QString ValueText(const TcxEditorRow* Row);

    int m_reportId = 0;
    bool m_loaded = false;
    QString m_code;
    QString m_name;
    QString m_description;
    QString m_setupPath;
    QString m_groupName;
    int m_categoryId = 0;
    QString m_config;
    bool m_yiBao = false;
    bool m_noDialog = false;
    int m_browMode = 0;
    QString m_browUrl;
    QString m_browUser;
    QString m_browPass;
};

// Adds the definition's data source: the SQL of its first "/Root/DTS" item.
class TcxVerticalGridEx2 : public TcxVerticalGridEx {
    Q_OBJECT
public:
    explicit TcxVerticalGridEx2(QWidget* Owner = nullptr) : TcxVerticalGridEx(Owner) {}

    QString SQL() const { return m_sql; }
    // "$SQL=" and the SQL as hexadecimal digits of its GBK text.
    QString GetSQLLine() const;

protected:
    void ReadConfig(TQVXMLDocument* Document) override;
    void ForgetConfig() override;

private:
    QString m_sql;
};

// Forgets whether the user may edit queries (asked once in the module's
// life); the module's clean-up calls it.
void ForgetQueryEditRight();

// The host's declarations of the login values, put in front of a statement
// that uses one ("@$…").
QString WithSystemInfo(const QString& SQLText);
