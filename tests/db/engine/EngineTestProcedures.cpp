#include "EngineTestProcedures.h"

#include "connection/QvBoundQuery.h"
#include "calllayer/QvProcedure.h"

namespace enginetest {

using qvdb::ParamDirection;
using qvdb::ProcedureContext;

void registerTestProcedures()
{
    // B := A + "!", C := C + 1
    qvdb::registerProcedure({QStringLiteral("Test_Echo"),
                             {{QStringLiteral("A"), ParamDirection::Input},
                              {QStringLiteral("B"), ParamDirection::Output},
                              {QStringLiteral("C"), ParamDirection::InputOutput}},
                             [](ProcedureContext& ctx) {
                                 ctx.setOutput(QStringLiteral("B"), ctx.input(QStringLiteral("A")).toString() + QLatin1Char('!'));
                                 ctx.setOutput(QStringLiteral("C"), ctx.input(QStringLiteral("C")).toLongLong() + 1);
                             }});
    // Inserts two rows, then fails.
    qvdb::registerProcedure({QStringLiteral("Test_InsertThenFail"),
                             {{QStringLiteral("Name"), ParamDirection::Input}},
                             [](ProcedureContext& ctx) {
                                 const QString name = ctx.input(QStringLiteral("Name")).toString();
                                 ctx.execute(QStringLiteral("INSERT INTO test_log (name) VALUES (?)"), {name});
                                 ctx.execute(QStringLiteral("INSERT INTO test_log (name) VALUES (?)"), {name + QLatin1Char('2')});
                                 throw qvdb::DbError(QStringLiteral("保存失败:%1已存在").arg(name));
                             }});
    // Stores the packet, gives the new id.
    qvdb::registerProcedure({QStringLiteral("Test_FAA1_Update"),
                             {{QStringLiteral("XML"), ParamDirection::Input},
                              {QStringLiteral("FAA01"), ParamDirection::Output}},
                             [](ProcedureContext& ctx) {
                                 const QVariant id = ctx.scalar(
                                     QStringLiteral("INSERT INTO test_log (name, note) VALUES ('FAA1', ?) RETURNING id"),
                                     {ctx.input(QStringLiteral("XML"))});
                                 ctx.setOutput(QStringLiteral("FAA01"), id);
                             }});
    // In/out id: 0 inserts a new row, otherwise updates that row.
    qvdb::registerProcedure({QStringLiteral("Test_FAH1_Update"),
                             {{QStringLiteral("Xml"), ParamDirection::Input},
                              {QStringLiteral("FAH01"), ParamDirection::InputOutput}},
                             [](ProcedureContext& ctx) {
                                 const qlonglong id = ctx.input(QStringLiteral("FAH01")).toLongLong();
                                 const QVariant xml = ctx.input(QStringLiteral("Xml"));
                                 if (id > 0) {
                                     if (ctx.execute(QStringLiteral("UPDATE test_log SET note = ? WHERE id = ?"), {xml, id}) != 1)
                                         throw qvdb::DbError(QStringLiteral("入库记录[%1]不存在").arg(id));
                                     return;
                                 }
                                 ctx.setOutput(QStringLiteral("FAH01"),
                                               ctx.scalar(QStringLiteral("INSERT INTO test_log (name, note) VALUES ('FAH1', ?) RETURNING id"), {xml}));
                             }});
    qvdb::registerProcedure({QStringLiteral("Test_NextNumber"),
                             {{QStringLiteral("Kind"), ParamDirection::Input},
                              {QStringLiteral("Number"), ParamDirection::Output}},
                             [](ProcedureContext& ctx) {
                                 const QVariant kind = ctx.input(QStringLiteral("Kind"));
                                 QSqlQuery current = ctx.selectForUpdate(
                                     QStringLiteral("SELECT last_no FROM test_counter WHERE kind = ?"), {kind});
                                 if (!current.next())
                                     throw qvdb::DbError(QStringLiteral("票据类型[%1]没有号码").arg(kind.toString()));
                                 const qlonglong number = current.value(0).toLongLong() + 1;
                                 current.finish();
                                 ctx.execute(QStringLiteral("UPDATE test_counter SET last_no = ? WHERE kind = ?"), {number, kind});
                                 ctx.setOutput(QStringLiteral("Number"), number);
                             }});
    // Walks the log and marks each row: a read interleaved with writes.
    qvdb::registerProcedure({QStringLiteral("Test_MarkAll"),
                             {{QStringLiteral("Marked"), ParamDirection::Output}},
                             [](ProcedureContext& ctx) {
                                 QSqlQuery rows = ctx.query(QStringLiteral("SELECT id FROM test_log ORDER BY id"));
                                 int marked = 0;
                                 while (rows.next())
                                     marked += ctx.execute(QStringLiteral("UPDATE test_log SET note = 'seen' WHERE id = ?"), {rows.value(0)});
                                 ctx.setOutput(QStringLiteral("Marked"), marked);
                             }});
    // A result set of Count rows (n, n * n).
    qvdb::registerProcedure({QStringLiteral("Test_Rows"),
                             {{QStringLiteral("Count"), ParamDirection::Input}},
                             [](ProcedureContext& ctx) {
                                 QList<QVariantList> rows;
                                 for (qlonglong n = 1; n <= ctx.input(QStringLiteral("Count")).toLongLong(); ++n)
                                     rows.append({n, n * n});
                                 ctx.setResult({QStringLiteral("N"), QStringLiteral("Square")}, rows);
                             }});
}

void createTestTables(qvdb::Connection& connection)
{
    const bool sqlite = connection.backend() == qvdb::Backend::SQLite;
    qvdb::runBound(connection,
                   sqlite ? QStringLiteral("CREATE TABLE test_log (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, note TEXT)")
                          : QStringLiteral("CREATE TABLE test_log (id SERIAL PRIMARY KEY, name TEXT NOT NULL, note TEXT)"),
                   {});
    qvdb::runBound(connection, QStringLiteral("CREATE TABLE test_counter (kind INTEGER PRIMARY KEY, last_no BIGINT NOT NULL)"), {});
    qvdb::runBound(connection, QStringLiteral("INSERT INTO test_counter (kind, last_no) VALUES (1, 0)"), {});
}

} // namespace enginetest
