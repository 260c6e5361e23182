// TCommonUtil (global CommonUtil): string splitting and the amount in words.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Gives the text form of an amount in a style.
using TAmountTextProvider = std::function<QString(double Value, int Style)>;

class TCommonUtil {
public:
    // The pieces of Text between the separators; a Text ending with the
    // separator gives a last empty piece, an empty Text no piece at all.
    QStringList Split(const QString& Text, char Separator) const;

    // The amount in words: the installed provider's text when it is switched
    // on, otherwise the host library's (style 2 is the remittance editor's).
    QString AmountText(int Style, double Value) const;

    void SetAmountTextProvider(TAmountTextProvider Provider) { m_provider = std::move(Provider); }
    void SetUseAmountTextProvider(bool Value) { m_useProvider = Value; }

private:
    TAmountTextProvider m_provider;
    bool m_useProvider = false;
};

// Exists while the library is loaded.
extern TCommonUtil* CommonUtil;

void CreateCommonUtil();
void FreeCommonUtil();
