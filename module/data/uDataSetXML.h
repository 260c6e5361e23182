// Dataset XML packets: the rows of a memory table written into a document of
// the host library (one element per row, one attribute per non-null field)
// plus the element that tells who saved them and from which workstation.
// The database procedures read these packets, so names and value forms are
// a wire contract.
#pragma once

#include <QvInterfaces.h>

#include <QString>
#include <QStringList>

class TMemTable;

// Writes the rows of Table under the element at Path (created when
// missing), each as an element RowName carrying RecordID and its fields.
// MaxRows 0 writes every row from the first and puts the cursor back;
// otherwise MaxRows rows from the current one (moving one row past the last
// when StepPast).
void DataSetToXML(TMemTable& Table, TQVXMLDocument* Doc, const QString& Path, const QString& RowName = QStringLiteral("Ie"),
                  bool AsAttributes = true, int MaxRows = 0, bool StepPast = true, bool VisibleOnly = false);
// The same for the named fields only, in that order; a name the table lacks
// is skipped.
void DataSetFieldsToXML(TMemTable& Table, TQVXMLDocument* Doc, const QString& Path, const QStringList& Fields,
                        const QString& RowName = QStringLiteral("Ie"), bool AsAttributes = true, int MaxRows = 0,
                        bool StepPast = true, bool VisibleOnly = false);
// Adds OperInfo (user, workstation, employee, department, file version and,
// for a proxy login, the proxy) under the document element.
void AppendOperInfo(TQVXMLDocument* Doc);
