/*
 * Connects the report engine to the host's interface calls: each ReportEngineObject method runs
 * its work inside guarded and forwards it to m_engine, and ReportService hands out engine objects
 * when asked for one of its interface names. A data set that arrives as a stream is read whole
 * into memory before the engine receives it. hostReportServices builds the callbacks the engine
 * uses to reach the host: both databases, the design right, the user id, amount in words and the
 * log.
 */
#include "report/ReportService.h"

#include "AmountInWords.h"
#include "HostApplication.h"
#include "HostLibrary.h"

#include <QDateTime>

namespace qvreport {

namespace {

// The whole content of a stream the module hands over.
QByteArray readStream(IQVStream* stream)
{
    // The cap is 2^30 bytes. It is checked after each append, so the buffer can pass it by less
    // than one 64 KiB chunk before the error is thrown.
    constexpr qint64 MaxBytes = qint64(1) << 30;
    if (!stream)
        throw qvhost::HostError(QStringLiteral("数据流为空"), E_POINTER);
    uint64_t position = 0;
    // Seeking to offset 0 first means the whole content is read, wherever the module left the
    // stream's position.
    if (QvFailed(stream->Seek(0, 0, &position)))
        throw qvhost::HostError(QStringLiteral("数据流无法定位到开头"));
    QByteArray bytes;
    char buffer[64 * 1024];
    while (true) {
        uint32_t done = 0;
        const HRESULT hr = stream->Read(buffer, sizeof buffer, &done);
        if (QvFailed(hr))
            throw qvhost::HostError(QStringLiteral("读取数据流失败"));
        // A read of zero bytes always ends the loop.
        if (done == 0)
            break;
        bytes.append(buffer, done);
        if (bytes.size() > MaxBytes)
            throw qvhost::HostError(QStringLiteral("数据集太大（超过 1 GB）"));
        // A short read also ends the loop when the stream reports S_FALSE. A short read with S_OK
        // goes on reading, so a stream that hands out partial chunks is still read to its end.
        if (done < sizeof buffer && hr == S_FALSE)
            break;
    }
    return bytes;
}

} // namespace

ReportEngineObject::ReportEngineObject(std::shared_ptr<const ReportServices> services)
    : ComObject({IID_IUnknown, IID_IQVInterface, IID_IQVPrint, IID_IQVPrint2}), m_engine(std::move(services))
{
}

HRESULT ReportEngineObject::GetVersion(double* Version)
{
    return guarded([&] { *qvhost::required(Version, "Version") = ReportEngineObject::Version; });
}

HRESULT ReportEngineObject::GetName(WideString* Name)
{
    return guarded([&] { QvSetOut(qvhost::required(Name, "Name"), ReportService::Name); });
}

HRESULT ReportEngineObject::GetLastError(WideString* Text)
{
    return lastErrorOut(Text);
}

HRESULT ReportEngineObject::GetErrorText(WideString* Text)
{
    return lastErrorOut(Text);
}

HRESULT ReportEngineObject::Design(int32_t FormatId, WordBool* Ok)
{
    return guarded([&] {
        WordBool& ok = *qvhost::required(Ok, "Ok");
        // The out value is cleared before the engine is called, so a call that throws leaves false
        // here rather than whatever the caller passed in.
        ok = QvFalse;
        ok = m_engine.design(FormatId) ? QvTrue : QvFalse;
    });
}

HRESULT ReportEngineObject::Print(int32_t FormatId, WordBool Flag1, WordBool Flag2, WordBool* Ok)
{
    return guarded([&] {
        WordBool& ok = *qvhost::required(Ok, "Ok");
        ok = QvFalse;
        ok = m_engine.print(FormatId, Flag1 != 0, Flag2 != 0) ? QvTrue : QvFalse;
    });
}

HRESULT ReportEngineObject::Preview(int32_t FormatId, WordBool Flag, WordBool* Ok)
{
    return guarded([&] {
        WordBool& ok = *qvhost::required(Ok, "Ok");
        ok = QvFalse;
        ok = m_engine.preview(FormatId, Flag != 0) ? QvTrue : QvFalse;
    });
}

HRESULT ReportEngineObject::AddRecordset(IQVStream* Recordset, int32_t Index, const char16_t* Name)
{
    return guarded([&] { m_engine.addDataSet(Index, QvWide::toQString(Name), readStream(Recordset)); });
}

HRESULT ReportEngineObject::AddStreamDataSet(IQVStream* Stream, int32_t Index, int32_t Kind, const char16_t* Name)
{
    return guarded([&] {
        // Only kind 1 is accepted. Any other kind is rejected with E_INVALIDARG before the stream
        // is touched.
        if (Kind != 1)
            throw qvhost::HostError(QStringLiteral("不支持的数据流格式 %1（只支持 1：CSV）").arg(Kind), E_INVALIDARG);
        m_engine.addDataSet(Index, QvWide::toQString(Name), readStream(Stream));
    });
}

HRESULT ReportEngineObject::LoadReportByCode(const char16_t* Code, const char16_t* Variables, const char16_t* Extra)
{
    return guarded([&] { m_engine.loadReportByCode(QvWide::toQString(Code), QvWide::toQString(Variables), QvWide::toQString(Extra)); });
}

HRESULT ReportEngineObject::Command(const char16_t* Text, int32_t* Answer)
{
    return guarded([&] {
        int32_t& answer = *qvhost::required(Answer, "Answer");
        // As with Ok above, the answer is zeroed first so a throwing command leaves 0.
        answer = 0;
        answer = m_engine.command(QvWide::toQString(Text));
    });
}

HRESULT ReportEngineObject::Reset()
{
    return guarded([&] {
        m_engine.reset();
        // Reset also clears the last error text, so GetLastError and GetErrorText answer empty
        // afterwards.
        setLastError(QString());
    });
}

HRESULT ReportEngineObject::GetPageCount(int32_t* Count)
{
    return guarded([&] { *qvhost::required(Count, "Count") = m_engine.pageCount(); });
}

ReportService::ReportService(std::shared_ptr<const ReportServices> services) : HostService(Name), m_services(std::move(services)) {}

HRESULT ReportService::GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result)
{
    return guarded([&] {
        IUnknown** out = qvhost::required(Intf, "Intf");
        int32_t& given = *qvhost::required(Result, "Result");
        *out = nullptr;
        given = 0;
        const QString name = QvWide::toQString(Name);
        // The name is compared without regard to case against the service name, "IQVPrint" and
        // "IQVPrint2". Any other name throws E_NOINTERFACE.
        if (name.compare(ReportService::Name, Qt::CaseInsensitive) != 0 && name.compare(QLatin1String("IQVPrint"), Qt::CaseInsensitive) != 0
            && name.compare(QLatin1String("IQVPrint2"), Qt::CaseInsensitive) != 0)
            throw qvhost::HostError(QStringLiteral("接口[%1]不存在").arg(name), E_NOINTERFACE);
        QvPtr<ReportEngineObject> engine;
        // Flag 1 gives a new engine with its own state. Any other flag returns one engine, created
        // on first request and kept in m_shared, so its data sets and loaded report are seen by
        // every caller that asks for it.
        if (Flag == 1) {
            engine = qvhost::makeObject<ReportEngineObject>(m_services);
        } else {
            if (!m_shared)
                m_shared = qvhost::makeObject<ReportEngineObject>(m_services);
            engine = m_shared;
        }
        *out = static_cast<IQVPrint2*>(engine.detach());
        given = 1;
    });
}

std::shared_ptr<ReportServices> hostReportServices(qvhost::HostApplication* host, qvhost::HostLibrary* library)
{
    auto services = std::make_shared<ReportServices>();
    // These lambdas keep the raw host and library pointers, so both must outlive the returned
    // services.
    services->database = [library] { return library->database(); };
    services->readDatabase = [library] { return library->readDatabase(); };
    // Design is allowed only when the privileges extension is found, yields the IQVPrivileges
    // interface and grants DesignRight with a nonzero value. Any failure along the way answers
    // false rather than throwing.
    services->mayDesign = [host] {
        QvWide error;
        QvPtr<IQVExtention> provider;
        if (QvFailed(host->GetExtention(QvWide(QStringLiteral("IQVPrivileges")).in(), error.out(), provider.out())) || !provider)
            return false;
        QvPtr<IUnknown> found;
        int32_t result = 0;
        if (QvFailed(provider->GetInterface(found.out(), 0, QvWide(QStringLiteral("IQVPrivileges")).in(), &result)) || !found)
            return false;
        QvPtr<IQVPrivileges> privileges = found.query<IQVPrivileges>(IID_IQVPrivileges);
        int32_t grant = 0;
        return privileges && QvSucceeded(privileges->Granted(QvWide(DesignRight).in(), &grant)) && grant != 0;
    };
    services->userId = [host] { return host->options().user.id; };
    services->amountInWords = [](Currency amount) { return qvhost::amountInWords(amount); };
    services->log = [library](const QString& title, const QString& text) {
        library->log().write({QDateTime(), 0, QStringLiteral("Quorvia"), QStringLiteral("Qv.Print"), title, text});
    };
    return services;
}

} // namespace qvreport
