// The report designer, for a site's IT person: the bands as strips on a
// design surface, the data fields and variables to drag in, a property panel,
// undo and redo, a live preview of the first pages with the current data, and
// saving over the current format or as a new one.
#pragma once

#include "report/DataSet.h"
#include "report/ReportFormatStore.h"
#include "report/ReportLayout.h"
#include "report/ReportPrinting.h"
#include "report/ReportValue.h"

#include <QDialog>
#include <QMap>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QSpinBox;
class QTreeWidget;

namespace qvreport {

class DesignCanvas;
class DesignModel;
class PropertyPanel;
class ReportDocument;

struct DesignerContext {
    QString reportCode;
    std::optional<ReportFormat> format;   // the format being edited; none: a new one
    ReportLayout layout;
    QMap<int, DataSetPtr> indexedDataSets;
    QMap<QString, QString> variables;
    std::function<QString(Currency)> amountInWords;
    // Runs the layout's queries for the preview (may throw ReportError).
    std::function<QList<DataSetPtr>(const ReportLayout&, const QMap<QString, QString>&)> runQueries;
    ReportFormatStore* store = nullptr;
    int userId = 0;
    bool printEnabled = true;
    PrintHooks hooks;
};

class DesignerWindow : public QDialog {
    Q_OBJECT
public:
    explicit DesignerWindow(DesignerContext context, QWidget* parent = nullptr);
    ~DesignerWindow() override;

    DesignModel* model() const { return m_model; }
    DesignCanvas* canvas() const { return m_canvas; }
    PropertyPanel* properties() const { return m_properties; }
    QTreeWidget* fields() const { return m_fields; }
    QAction* action(const QString& name) const;

    // The format saved last (id 0 while nothing was saved).
    int savedFormatId() const { return m_savedId; }
    const std::optional<ReportFormat>& format() const { return m_context.format; }
    bool isModified() const;
    // A document of the current layout with the current data; null and the
    // error text when it cannot be rendered.
    std::shared_ptr<ReportDocument> document(QString* error);
    // The live preview as shown (tests and screenshots).
    QImage livePreview() const;

    bool save();
    bool saveAs();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void buildActions();
    void buildFieldTree();
    void refreshQueries();
    void refreshPreview();
    void updateTitle();
    void addObject(ObjectKind kind);
    void addBand(BandKind kind);
    void addGroup();
    void addData(bool detail);
    void deleteSelection();
    void editText();
    void editQueries();
    void openPreview();
    bool confirmClose();
    void showError(const QString& text);

    DesignerContext m_context;
    DesignModel* m_model = nullptr;
    DesignCanvas* m_canvas = nullptr;
    PropertyPanel* m_properties = nullptr;
    QTreeWidget* m_fields = nullptr;
    QLabel* m_preview = nullptr;
    QSpinBox* m_previewPage = nullptr;
    QLabel* m_status = nullptr;
    QMap<QString, QAction*> m_actions;
    QList<DataSetPtr> m_queryData;
    QString m_queryError;
    int m_savedId = 0;
    bool m_previewPending = false;
};

} // namespace qvreport
