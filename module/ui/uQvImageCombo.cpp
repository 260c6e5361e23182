/*
 * Runs a statement on a fresh query from the core data module and refills a QComboBox with one
 * entry per row: the description field as text and the value field as item data. The short
 * overload forwards with an empty flag field and discards the default.
 */
#include "ui/uQvImageCombo.h"

#include "data/CoreDataModule.h"
#include "data/uQvExecutor.h"
#include "frame/uQvException.h"

#include <QComboBox>
#include <QSignalBlocker>

void FillImageCombo(QObject* Props, const QString& SQLText, const QString& ValueField, const QString& DescField)
{
    QString ignored;
    FillImageCombo(Props, SQLText, ValueField, DescField, QString(), ignored);
}

void FillImageCombo(QObject* Props, const QString& SQLText, const QString& ValueField, const QString& DescField,
                    const QString& FlagField, QString& Default)
{
    auto* combo = qobject_cast<QComboBox*>(Props);
    if (!combo)
        throw Exception(QStringLiteral("无效的下拉列表."));
    // The unique_ptr frees the query when the function returns, including on an exception.
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(false);
    query->SetSQL(SQLText);
    RunQuery(*query, true, 0, QString(), true, true);
    TMemTable& rows = query->DataSet();
    Default.clear();
    // FindField gives null for a missing flag field, so no default is set, whereas the value and
    // description fields are looked up with FieldByName.
    const TField* flag = FlagField.isEmpty() ? nullptr : rows.FindField(FlagField);
    // The combo's signals stay blocked while it is cleared and filled, including on the early
    // return, so listeners do not see the intermediate selection changes.
    const QSignalBlocker updating(combo);
    combo->clear();
    if (!rows.Active())
        return;
    const TField& value = rows.FieldByName(ValueField);
    const TField& description = rows.FieldByName(DescField);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        combo->addItem(description.AsString(), value.AsString());
        if (flag && flag->AsString() == QLatin1String("1"))
            Default = value.AsString();
    }
}
