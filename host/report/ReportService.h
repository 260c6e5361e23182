// The report engine as the module reaches it: the named service "Qv.Print"
// (an extension whose GetInterface hands out engine objects, a new one for
// Flag 1) and the engine object (IQVPrint / IQVPrint2).
#pragma once

#include "HostService.h"
#include "QvComObject.h"
#include "QvReserved.h"
#include "report/ReportEngine.h"

namespace qvhost {
class HostApplication;
class HostLibrary;
}

namespace qvreport {

class ReportEngineObject : public qvhost::ComObject<IQVPrint2> {
public:
    static constexpr double Version = 2.0;

    explicit ReportEngineObject(std::shared_ptr<const ReportServices> services);

    ReportEngine& engine() { return m_engine; }

    // IQVInterface
    HRESULT QV_STDCALL GetVersion(double* Version) override;
    HRESULT QV_STDCALL GetName(WideString* Name) override;
    HRESULT QV_STDCALL GetLastError(WideString* Text) override;
    // IQVPrint
    QV_RESERVED(6)
    QV_RESERVED(7)
    HRESULT QV_STDCALL GetErrorText(WideString* Text) override;
    QV_RESERVED(9)
    HRESULT QV_STDCALL Design(int32_t FormatId, WordBool* Ok) override;
    HRESULT QV_STDCALL Print(int32_t FormatId, WordBool Flag1, WordBool Flag2, WordBool* Ok) override;
    HRESULT QV_STDCALL Preview(int32_t FormatId, WordBool Flag, WordBool* Ok) override;
    QV_RESERVED(13)
    HRESULT QV_STDCALL AddRecordset(IQVStream* Recordset, int32_t Index, const char16_t* Name) override;
    HRESULT QV_STDCALL AddStreamDataSet(IQVStream* Stream, int32_t Index, int32_t Kind, const char16_t* Name) override;
    QV_RESERVED(16)
    HRESULT QV_STDCALL LoadReportByCode(const char16_t* Code, const char16_t* Variables, const char16_t* Extra) override;
    HRESULT QV_STDCALL Command(const char16_t* Text, int32_t* Answer) override;
    QV_RESERVED(19)
    HRESULT QV_STDCALL Reset() override;
    // IQVPrint2
    HRESULT QV_STDCALL GetPageCount(int32_t* Count) override;

private:
    ~ReportEngineObject() override = default;
    ReportEngine m_engine;
};

class ReportService : public qvhost::HostService {
public:
    static inline const QString Name = QStringLiteral("Qv.Print");

    explicit ReportService(std::shared_ptr<const ReportServices> services);

    HRESULT QV_STDCALL GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result) override;

private:
    ~ReportService() override = default;
    std::shared_ptr<const ReportServices> m_services;
    QvPtr<ReportEngineObject> m_shared;
};

// The services of the running host: formats on the library's database,
// queries on its read-only connection, the design right from the privilege
// service ("Act_DesignReport"), the logged-in user, the host's amount in
// words and its log.
std::shared_ptr<ReportServices> hostReportServices(qvhost::HostApplication* host, qvhost::HostLibrary* library);

// The action whose grant lets a user design reports.
inline const QString DesignRight = QStringLiteral("Act_DesignReport");

} // namespace qvreport
