// The card reader "IQVIDCard", simulated: a read gives the card number the
// host is configured with (setting IDCard/CardNumber of quorvia.ini), and the
// record of the patient whose number (VAA03) or identity card number (VAA15)
// it is.  No configured number: no card on the reader.
#pragma once

#include "HostService.h"
#include "QvComObject.h"

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace qvhost {

class HostLibrary;

// The patient record of a card number; none when no patient has it.
using CardLookup = std::function<std::optional<QMap<QString, QString>>(const QString& cardNumber)>;

// Patients of the library's database by card number (VAA03 or VAA15).
CardLookup libraryCardLookup(HostLibrary& library);

class IdCardObject : public ComObject<IQVIDCard> {
public:
    static inline const QString CustomerCard = QStringLiteral("CustomerCard");

    IdCardObject(std::function<QString()> cardNumber, CardLookup lookup);

    HRESULT QV_STDCALL GetVersion(double* Version) override;
    HRESULT QV_STDCALL GetName(WideString* Name) override;
    HRESULT QV_STDCALL GetLastError(WideString* Text) override;
    HRESULT QV_STDCALL SetKind(const char16_t* Kind) override;
    HRESULT QV_STDCALL Start() override;
    // Result 1 when a card was read (its record count may be 0: an unknown
    // card), 0 when there is no card.
    HRESULT QV_STDCALL Read(int32_t Arg, int32_t* Result) override;
    HRESULT QV_STDCALL GetRecordCount(int32_t* Count) override;
    // "VAA01" patient id, "VAA03" patient number, "VAA05" name, "CardNo".
    HRESULT QV_STDCALL GetField(const char16_t* Name, WideString* Value) override;
    HRESULT QV_STDCALL Stop() override;

private:
    ~IdCardObject() override = default;

    std::function<QString()> m_cardNumber;
    CardLookup m_lookup;
    QString m_kind;
    bool m_started = false;
    std::optional<QMap<QString, QString>> m_record;
};

class IdCardService : public HostService {
public:
    static inline const QString Name = QStringLiteral("IQVIDCard");

    IdCardService(std::function<QString()> cardNumber, CardLookup lookup);
    // Every request gets a reader of its own.
    HRESULT QV_STDCALL GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result) override;

private:
    ~IdCardService() override = default;
    std::function<QString()> m_cardNumber;
    CardLookup m_lookup;
};

} // namespace qvhost
