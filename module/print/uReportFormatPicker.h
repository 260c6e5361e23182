// A window's report of one code: the drop-down list of the code's print
// formats, the format chosen in it (the report id) and the job that prints,
// previews or designs the report with that format.
//
//   TReportFormatPicker m_report{QStringLiteral("HIS.S.0000100")};
//   AddPrintDropDown(toolBar, m_actions["Act_Print"], printMenu);
//   m_report.AddToToolBar(toolBar, this);          // "报表格式" and its list
//   m_report.Fill();                                // the default format chosen
//   m_report.Run(TReportFormatPicker::pmPreview, {{QStringLiteral("FAD01"), QString::number(id)}});
//
// A dialog whose list lives elsewhere (an editor row, a menu) attaches it
// instead of adding one: m_report.Attach(combo).
#pragma once

#include <QMetaObject>
#include <QString>

#include <initializer_list>
#include <utility>

class QAction;
class QComboBox;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

class TReportFormatPicker {
public:
    // What a job does with the chosen format.
    enum TPrintMode { pmPrint = 0, pmPreview = 1, pmDesign = 2 };
    static inline const QString Caption = QStringLiteral("报表格式");

    explicit TReportFormatPicker(QString Code);
    ~TReportFormatPicker();
    TReportFormatPicker(const TReportFormatPicker&) = delete;
    TReportFormatPicker& operator=(const TReportFormatPicker&) = delete;

    // The list whose choice is the report id: a choice with an id (not
    // null) becomes it, a null one leaves the last id.
    void Attach(QComboBox* List);
    // A new list "cmb_Report" named "报表格式", attached, behind a label
    // "报表格式" on the toolbar.
    QComboBox* AddToToolBar(QToolBar* Bar, QWidget* Parent);

    // Fills the list with the code's formats and chooses the default one.
    // Without a default nothing shows chosen and the report id stays, so the
    // list never shows a format other than the one printed, and choosing
    // any format takes it.
    void Fill();

    // One job with the chosen format: the print package begun (the user
    // checked for design), the variables set, the report loaded by code,
    // then printed without preview, previewed with printing allowed, or
    // opened for design.  Nothing happens when the package cannot start a
    // job (the user has been told why, or may not design).
    void Run(TPrintMode Mode, std::initializer_list<std::pair<QString, QString>> Variables) const;

    const QString& Code() const { return m_code; }
    QComboBox* List() const { return m_list; }
    int ReportId() const { return m_reportId; }

private:
    QString m_code;
    QComboBox* m_list = nullptr;
    QMetaObject::Connection m_changed;
    int m_reportId = 0;
};

// The toolbar's print button: a click runs Print, its arrow pops DropDown up.
QToolButton* AddPrintDropDown(QToolBar* Bar, QAction* Print, QMenu* DropDown);
