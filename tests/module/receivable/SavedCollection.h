// A collection saved the way the collection editor saves it, straight
// through its procedure: a unit's payment of `paid` on one open line, in
// cash, by `employee` at `at`.  The windows' tests start from it.
#pragma once

#include "calllayer/QvCallLayer.h"
#include "connection/QvDbConnection.h"

#include <QDateTime>
#include <QString>

namespace qvtest {

// Answers the new collection's id.
inline int SaveUnitCollection(qvdb::Connection& db, int line, const QString& paid, int employee, const QDateTime& at)
{
    const QString xml =
        QStringLiteral("<Root><VCI><Ie RecordID=\"1\" BAQ03=\"东方机械厂\" VCI05=\"%1\" VCI06=\"东方机械厂\" VCI10=\"%2\"/></VCI>"
                       "<VBL><Ie RecordID=\"1\" VBL01=\"%3\" selected=\"1\" VDF05=\"%1\"/></VBL>"
                       "<PayMents><Ie VBL13=\"%1\" VBL14=\"现金\" VBL15=\"01\"/></PayMents>"
                       "<OperInfo UserId=\"7\" EmpId=\"%4\"/></Root>")
            .arg(paid, at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")))
            .arg(line)
            .arg(employee);
    QList<qvdb::BoundParam> params = {{QStringLiteral("XML"), xml},
                                      {QStringLiteral("VCI01"), 0, qvdb::ParamDirection::InputOutput},
                                      {QStringLiteral("ATTRS"), QString()}};
    qvdb::CallLayer(db).run(QStringLiteral("Exec QVRate_VCI1_Update :XML , :VCI01 out , :ATTRS"), params, false);
    return params[1].value.toInt();
}

} // namespace qvtest
