/*
 * Keeps one global TCommonUtil, made once by CreateCommonUtil and freed by FreeCommonUtil. Its
 * amount text comes from an installed provider, or else from QvApplication.
 */
#include "frame/uCommonUtils.h"

#include "frame/uIApplication.h"

#include <utility>

TCommonUtil* CommonUtil = nullptr;

QStringList TCommonUtil::Split(const QString& Text, char Separator) const
{
    if (Text.isEmpty())
        return {};
    // Texts are UTF-16: a separator can never be half of a wider character.
    return Text.split(QLatin1Char(Separator), Qt::KeepEmptyParts);
}

QString TCommonUtil::AmountText(int Style, double Value) const
{
    // The switch alone is not enough: with no provider set, the call falls through to
    // QvApplication, and gives empty text when that is absent too.
    if (m_useProvider && m_provider)
        return m_provider(Value, Style);
    return QvApplication ? QvApplication->AmountToText(Style, Value) : QString();
}

void CreateCommonUtil()
{
    if (!CommonUtil)
        CommonUtil = new TCommonUtil;
}

void FreeCommonUtil()
{
    delete std::exchange(CommonUtil, nullptr);
}
