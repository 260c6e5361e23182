// TPrintPackage (global PrintPackage): the module's one wrapper of the host's
// report engine "Qv.Print".  It connects on the first job, hands the engine
// report variables and named data sets, loads a report by its code, runs
// print, preview and design, reads the page count of the last job and fills
// drop-down lists of a report code's print formats.
//
//   if (!PrintPackage->BeginJob(false)) return;          // engine missing: told already
//   PrintPackage->SetVariable("FAD01", QString::number(id));
//   PrintPackage->AddDataSet(m_lines, 0, "支付方式");
//   PrintPackage->LoadReportByCode("HIS.S.0000100");
//   PrintPackage->Print(formatId, false, false);
#pragma once

#include <QvQt.h>

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>

class QObject;
class TMemTable;
class TQvQuery;

class TPrintPackage {
public:
    static inline const QString EngineName = QStringLiteral("Qv.Print");

    TPrintPackage() = default;
    TPrintPackage(const TPrintPackage&) = delete;
    TPrintPackage& operator=(const TPrintPackage&) = delete;

    // Connects (or resets the held engine) and forgets the last job's
    // variables.  CheckUser: only a user the engine lets design may go on.
    // False when no job can start; the user has been told why.
    bool BeginJob(bool CheckUser);
    // Sets Name=Value, replacing a variable of that name.
    void SetVariable(const QString& Name, const QString& Value);
    QString Variable(const QString& Name) const;
    // The variables as the engine takes them: "name=value" lines ended by CR LF.
    QString VariablesText() const;

    // A query's rows go over as its recordset; a memory table as its CSV
    // stream.  With a filter text only the rows it lets through go over, and
    // the table's own filter and current row come back unchanged.
    void AddDataSet(TQvQuery& DataSet, int32_t Index, const QString& Name);
    void AddDataSet(TMemTable& DataSet, int32_t Index, const QString& Name, const QString& Filter = QString());
    // Any other object: "不支持的数据集 …." in a host message, nothing added.
    void AddDataSet(QObject* DataSet, int32_t Index, const QString& Name, const QString& Filter = QString());

    void LoadReportByCode(const QString& Code);
    // Flag1 shows the preview first, Flag2 asks for the printer.
    bool Print(int32_t FormatId, bool Flag1, bool Flag2);
    bool Preview(int32_t FormatId, bool Flag, bool PrintEnabled);
    bool Design(int32_t FormatId, bool PrintEnabled);
    int32_t PageCount();

    // Fills a drop-down list (a QComboBox) with the print formats of Code:
    // text the format's name, data its id.  Default is the id of the format
    // marked default (the later of two), 0 when none.  Other lists are left
    // alone.
    void FillReportFormats(QObject* List, const QString& Code, int32_t& Default);

    bool Connected() const { return static_cast<bool>(m_engine); }
    IQVPrint* Engine() const { return m_engine.get(); }

private:
    void Connect();
    // The engine's text of its last failure.
    QString EngineError() const;
    // Raises the engine's error text when hr is a failure.
    void Check(HRESULT hr) const;
    int32_t Command(const QString& Text);
    void SendVariables();
    void AddStream(int32_t Slot, const QByteArray& Csv, int32_t Index, const QString& Name);

    QvPtr<IQVPrint> m_engine;
    QvPtr<IQVPrint2> m_engine2;
    QList<QPair<QString, QString>> m_variables;
};

extern TPrintPackage* PrintPackage;

// Lifecycle procedure of place 1: stage 0 creates the search-window wrapper
// DataPicker and PrintPackage, stage 1 frees both.
void PrintPackageLifecycle(uint8_t Stage);
