// What the bill usage window and the invoice dialog decide: which reprints
// a use allows, the reprint mode, the format checks before a bill is
// printed again, whether a print record has anything to print, the colour
// of a use, and the invoice's amount rules (whole units, the fee items
// never above the total, equal to it when issued).
#pragma once

#include "QvCurrency.h"

#include <QString>

#include <array>
#include <optional>

// The reason codes of a bill use (FAB04).
enum TBillUseReason : int { urNormal = 1, urReturned = 2, urReprinted = 3, urReissued = 4, urTakenBack = 5 };

// How a use's row is drawn when it is not selected.
enum class TBillUseLook { Plain, Returned, TakenBack };

class TBillUseRules {
public:
    // "重打": the same number again, for a use that printed the bill.
    static bool ReprintAllowed(int reason) { return reason == urNormal || reason == urReprinted || reason == urReissued; }
    // "补打": a new number, also for a number taken back by an earlier reissue.
    static bool ReissueAllowed(int reason) { return ReprintAllowed(reason) || reason == urTakenBack; }
    // 3 "重打" checked, 4 "补打" checked, else 0.
    static int ReprintMode(bool sameNumber, bool newNumber) { return sameNumber ? 3 : newNumber ? 4 : 0; }

    // The report format chosen per bill kind 1–4 (0: none).
    using TFormats = std::array<int, 4>;
    // The refusal before printing a use of `kind` again: no use listed, or
    // no format chosen for its kind (kinds other than 1–4 pass).
    static std::optional<QString> PrintProblem(bool listed, int kind, const TFormats& formats);
    // The format of a kind 1–4, 0 for any other.
    static int FormatOf(int kind, const TFormats& formats) { return kind >= 1 && kind <= 4 ? formats[kind - 1] : 0; }
    // Only a record of something (a number or a text key) can be printed.
    static bool HasDocument(int fac04, const QString& fac04s) { return fac04 != 0 || !fac04s.isEmpty(); }
    // The title printed: the one typed, else the one the bill carried.
    static QString Title(const QString& typed, const QString& recorded)
    {
        const QString title = typed.trimmed();
        return title.isEmpty() ? recorded : title;
    }
    static TBillUseLook Look(const QString& reason)
    {
        return reason == QLatin1String("2") ? TBillUseLook::Returned
               : reason == QLatin1String("5") ? TBillUseLook::TakenBack
                                              : TBillUseLook::Plain;
    }
    static QString WaitText() { return QStringLiteral("系统正在检索数据，请稍后......"); }
};

class TMakeInvoiceRules {
public:
    // To whole units, halves away from zero.
    static Currency Whole(Currency amount);
    // A fee amount typed into a cell: entered a, the cell's value before b,
    // the invoice total c, the fee sum before d, all taken to whole units.
    // Accepted when it keeps the fee sum within the total.
    static bool FeeAccepted(Currency entered, Currency before, Currency total, Currency sumBefore);
    static QString FeeRefusal() { return QStringLiteral("票据费目金额合计不能大于发票金额。"); }
    // The refusal of "开票": no format, or fee items (when any amount is
    // given) that do not add up to the total.
    static std::optional<QString> IssueProblem(int formatId, Currency feeSum, Currency total);
    static QString NoFormat() { return QStringLiteral("请选择票据打印格式。"); }
    static QString Issued() { return QStringLiteral("开票成功！"); }
};
