/*
 * Serves a card reader to the host's modules: each card number from the host's callback is looked
 * up as a patient and exposed as a one-record field set. The service's GetInterface gives a new
 * IdCardObject for each request, all sharing the service's card-number callback and lookup. A
 * caller must call SetKind, then Start, then Read before GetRecordCount or GetField; Stop clears
 * the record. libraryCardLookup builds the lookup from the library's read database.
 */
#include "tools/IdCardReader.h"

#include "HostLibrary.h"

#include "connection/QvBoundQuery.h"

#include <QSqlQuery>

namespace qvhost {

CardLookup libraryCardLookup(HostLibrary& library)
{
    // The lambda holds the library by reference, so the library must outlive every lookup and
    // reader made from it.
    return [&library](const QString& cardNumber) -> std::optional<QMap<QString, QString>> {
        qvdb::Connection* database = library.readDatabase();
        if (!database)
            throw HostError(QStringLiteral("没有连接数据库，无法查找卡号对应的病人"));
        try {
            // A card matches on VAA03 or VAA15; with several matches the one with the lowest VAA01
            // wins.
            QSqlQuery patient = qvdb::runBound(*database,
                                               QStringLiteral("SELECT VAA01, VAA03, VAA05 FROM VAA1 WHERE VAA03 = ? OR VAA15 = ?"
                                                              " ORDER BY VAA01 LIMIT 1"),
                                               {cardNumber, cardNumber});
            if (!patient.next())
                return std::nullopt;
            return QMap<QString, QString>{{QStringLiteral("VAA01"), patient.value(0).toString()},
                                          {QStringLiteral("VAA03"), patient.value(1).toString()},
                                          {QStringLiteral("VAA05"), patient.value(2).toString()}};
        } catch (const qvdb::DbError& e) {
            // Database failures are rethrown as HostError with the database's message.
            throw HostError(e.message());
        }
    };
}

IdCardObject::IdCardObject(std::function<QString()> cardNumber, CardLookup lookup)
    : ComObject({IID_IUnknown, IID_IQVInterface, IID_IQVIDCard}), m_cardNumber(std::move(cardNumber)), m_lookup(std::move(lookup))
{
}

HRESULT IdCardObject::GetVersion(double* Version)
{
    return guarded([&] { *required(Version, "Version") = 1.0; });
}

HRESULT IdCardObject::GetName(WideString* Name)
{
    return guarded([&] { QvSetOut(required(Name, "Name"), IdCardService::Name); });
}

HRESULT IdCardObject::GetLastError(WideString* Text)
{
    return lastErrorOut(Text);
}

HRESULT IdCardObject::SetKind(const char16_t* Kind)
{
    return guarded([&] {
        const QString kind = QvWide::toQString(Kind);
        // Only the customer card kind is accepted, in any case; the stored kind is always the
        // canonical CustomerCard text.
        if (kind.compare(CustomerCard, Qt::CaseInsensitive) != 0)
            throw HostError(QStringLiteral("读卡器不支持卡类型[%1]，只支持 %2").arg(kind, CustomerCard), E_INVALIDARG);
        m_kind = CustomerCard;
    });
}

HRESULT IdCardObject::Start()
{
    return guarded([&] {
        if (m_kind.isEmpty())
            throw HostError(QStringLiteral("读卡前请先指定卡类型"), E_UNEXPECTED);
        m_started = true;
        // Starting again drops any record read earlier.
        m_record.reset();
    });
}

HRESULT IdCardObject::Read(int32_t, int32_t* Result)
{
    return guarded([&] {
        int32_t& result = *required(Result, "Result");
        result = 0;
        if (!m_started)
            throw HostError(QStringLiteral("读卡器没有启动"), E_UNEXPECTED);
        const QString number = m_cardNumber ? m_cardNumber().trimmed() : QString();
        m_record.reset();
        // An empty or missing card number is not an error: Result stays 0 and no record is kept.
        if (number.isEmpty())
            return;
        m_record = m_lookup(number);
        // An unknown card still gives a record holding only CardNo and Result 1, but
        // GetRecordCount answers 0 and GetField refuses it because VAA01 is absent.
        if (!m_record)
            m_record = QMap<QString, QString>{};
        m_record->insert(QStringLiteral("CardNo"), number);
        result = 1;
    });
}

HRESULT IdCardObject::GetRecordCount(int32_t* Count)
{
    return guarded([&] {
        *required(Count, "Count") = m_record && m_record->contains(QStringLiteral("VAA01")) ? 1 : 0;
    });
}

HRESULT IdCardObject::GetField(const char16_t* Name, WideString* Value)
{
    return guarded([&] {
        WideString* out = required(Value, "Value");
        const QString name = QvWide::toQString(Name).toUpper();
        if (!m_record || !m_record->contains(QStringLiteral("VAA01")))
            throw HostError(QStringLiteral("没有读到病人记录"), E_UNEXPECTED);
        // Field names are matched in upper case, so only "CARDNO" needs mapping to the mixed-case
        // key; "vaa03" finds VAA03.
        const QString key = name == QLatin1String("CARDNO") ? QStringLiteral("CardNo") : name;
        if (!m_record->contains(key))
            throw HostError(QStringLiteral("字段名[%1]不存在.").arg(QvWide::toQString(Name)), E_INVALIDARG);
        QvSetOut(out, m_record->value(key));
    });
}

HRESULT IdCardObject::Stop()
{
    return guarded([&] {
        m_started = false;
        m_record.reset();
    });
}

IdCardService::IdCardService(std::function<QString()> cardNumber, CardLookup lookup)
    : HostService(Name), m_cardNumber(std::move(cardNumber)), m_lookup(std::move(lookup))
{
}

HRESULT IdCardService::GetInterface(IUnknown** Intf, int32_t, const char16_t* Name, int32_t* Result)
{
    return guarded([&] {
        IUnknown** out = required(Intf, "Intf");
        // Both outputs are cleared first, so a failed request leaves a null interface and Result
        // 0.
        int32_t& given = *required(Result, "Result");
        *out = nullptr;
        given = 0;
        // The Flag argument is ignored; every request with a matching name, in any case, gets a
        // new reader.
        if (QvWide::toQString(Name).compare(IdCardService::Name, Qt::CaseInsensitive) != 0)
            throw HostError(QStringLiteral("接口[%1]不存在").arg(QvWide::toQString(Name)), E_NOINTERFACE);
        *out = static_cast<IQVIDCard*>(makeObject<IdCardObject>(m_cardNumber, m_lookup).detach());
        given = 1;
    });
}

} // namespace qvhost
