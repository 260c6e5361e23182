// What the payment table decides from the payment kinds alone, without
// widgets: the kinds' field names, which of a kind's two editors the user
// may change, the kind-11 switch read from its parameter text, the roles
// of the default, cash and "98" kinds, and the spread of a total over the
// kinds with one kind taking the remainder.
#pragma once

#include <QvCurrency.h>

#include <QString>

#include <optional>
#include <vector>

// One payment kind as the kinds script delivers it.
struct TPaymentKind {
    int Id = 0;          // BBP01
    bool IsDefault = false;  // ISDEF = 1
    QString Name;        // BBP02
    QString Code;        // AAO01
    int Tag = 0;         // BBP06
    int Setting09 = 0;   // BBP09: above 0, the number button may be used
    int Setting10 = 0;   // BBP10
    int Setting11 = 0;   // BBP11
    int Setting12 = 0;   // BBP12: 0, the number is read-only
};

struct TPaymentKindEditing {
    bool AmountEditable = false;
    bool NumberEditable = false;
};

// Who takes the remainder, who is the cash kind and who the "98" kind:
// indexes into the kinds list, -1 when none.
struct TPaymentRoles {
    int Balancing = -1;
    int Cash = -1;
    int Code98 = -1;
    QString DefaultName;
    QString CashName;
    // Without a default kind every cash kind is locked (both editors).
    std::vector<int> Locked;
};

// The spread of a total: the balancing kind's new amount, or the refusal
// when the other kinds already take more than the total.
struct TPaymentSpread {
    bool Accepted = false;
    Currency Remainder;
};

class TPaymentKindRules {
public:
    // "AAO_" + code + id: the kind's amount field; the other four fields
    // carry the suffixes below.
    static QString AmountFieldName(const TPaymentKind& Kind);
    static QString NumberFieldName(const TPaymentKind& Kind) { return AmountFieldName(Kind) + QStringLiteral("_No"); }
    static QString IdFieldName(const TPaymentKind& Kind) { return AmountFieldName(Kind) + QStringLiteral("_ID"); }
    static QString PayNoFieldName(const TPaymentKind& Kind) { return AmountFieldName(Kind) + QStringLiteral("_PayNo"); }
    static QString PayInfoFieldName(const TPaymentKind& Kind) { return AmountFieldName(Kind) + QStringLiteral("_PayInfo"); }

    // The kind-11 switch of a kind named Name from the parameter text
    // "name,x,1;name,y,0;...": the last item of that name with at least
    // three parts decides (third part = 1); the text after the last ";" is
    // not an item.  Previous when no item names the kind.
    static bool Kind11Flag(const QString& ParameterText, const QString& Name, bool Previous);

    // A kind is special when its tag is set or its code is "98", "42",
    // "04" or "11".
    static bool IsSpecial(const TPaymentKind& Kind);
    static TPaymentKindEditing Editing(const TPaymentKind& Kind, bool Kind11Flag, int CrmMode);

    // Where several kinds qualify for a role, the last one takes it.
    static TPaymentRoles Roles(const std::vector<TPaymentKind>& Kinds);

    // The remainder of Total after the amounts of every kind but the
    // balancing kind and the "98" kinds, exact to 1/10000; refused when
    // it would fall below zero.
    static TPaymentSpread Spread(const std::vector<TPaymentKind>& Kinds, const std::vector<Currency>& Amounts,
                                 int Balancing, Currency Total);
};
