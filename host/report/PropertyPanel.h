// The property panel of the designer: the properties of the selected
// object, band or (nothing selected) of the report, each edit one undoable
// change of the model.
#pragma once

#include "report/DesignModel.h"

#include <QWidget>

#include <functional>

class QFormLayout;
class QLabel;

namespace qvreport {

class PropertyPanel : public QWidget {
    Q_OBJECT
public:
    explicit PropertyPanel(DesignModel* model, QWidget* parent = nullptr);

    // The data sets offered for data bands.
    void setDataSetNames(const QStringList& names);
    // The editor of a property by its caption (tests), null when not shown.
    QWidget* editor(const QString& caption) const;

signals:
    void editQueriesRequested();

private:
    void rebuild();
    void reload();
    void addRow(const QString& caption, QWidget* editor, std::function<void()> load);
    void buildReport();
    void buildBand(const Band& band);
    void buildObject(const ReportObject& object);

    void editObject(const QString& what, const std::function<void(ReportObject&)>& edit);
    void editBand(const QString& what, const std::function<void(Band&)>& edit);
    void editLayout(const QString& what, const std::function<void(ReportLayout&)>& edit);

    // Editor rows of one property kind.
    void lengthRow(const QString& caption, std::function<double()> get, std::function<void(double)> set, double minimum = -5000);
    void textRow(const QString& caption, std::function<QString()> get, std::function<void(const QString&)> set);
    void checkRow(const QString& caption, std::function<bool()> get, std::function<void(bool)> set);
    void choiceRow(const QString& caption, const QStringList& choices, std::function<int()> get, std::function<void(int)> set);
    void colorRow(const QString& caption, bool optional, std::function<std::optional<Rgba>()> get,
                  std::function<void(std::optional<Rgba>)> set);

    DesignModel* m_model;
    QStringList m_dataSetNames;
    QLabel* m_title = nullptr;
    QWidget* m_body = nullptr;
    QFormLayout* m_form = nullptr;
    QList<std::function<void()>> m_loaders;
    QHash<QString, QWidget*> m_editors;
    DesignSelection m_shown;
    bool m_built = false;
};

} // namespace qvreport
