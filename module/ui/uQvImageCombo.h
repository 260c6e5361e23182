// Fills a drop-down editor from the rows of a statement.
#pragma once

#include <QString>

class QObject;

// Props must be a QComboBox: text = DescField, data = ValueField of each row.
void FillImageCombo(QObject* Props, const QString& SQLText, const QString& ValueField, const QString& DescField);
// The same; Default := ValueField of the last row whose FlagField is "1".
void FillImageCombo(QObject* Props, const QString& SQLText, const QString& ValueField, const QString& DescField,
                    const QString& FlagField, QString& Default);
