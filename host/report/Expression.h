// The report's small expression language: never code, only values.
//
//   literals      12  3.5  'text'  "text"  true  false  null
//   names         VBL13   支付.VBL13   {a name with spaces}.{other}
//   operators     + - * /  (exact amounts; + joins texts when a side is no number)
//                 &  (joins texts)   = == <> != < > <= >=   and or not (&& || !)
//   functions     sum count avg min max (expression[, 'group'|'report'|'page'])
//                 iif(c, a, b)  isnull(a, b)  capital(x) (amount in Chinese capitals)
//                 format(v, 'pattern')  upper lower trim len left right substr replace
//                 round(x[, n])  abs  int  str  num  date  today()  now()  year month day
//
// Names are resolved by the caller's EvalContext (fields, variables,
// built-ins such as Page and TotalPages).  Parsing is bounded: at most
// MaxLength characters and MaxDepth nested parts.
#pragma once

#include "report/ReportValue.h"

#include <QList>
#include <QString>

#include <memory>

namespace qvreport {

class EvalContext;

// Where a name was found, kept by the context between evaluations.  `owner`
// tells which context filled it; another context resolves again.
struct NameBinding {
    const void* owner = nullptr;
    int slot = -1;
    int column = -1;
    int kind = 0;
};

// A name as written: an optional data set and the name itself.
struct NameRef {
    QString dataSet;
    QString name;
    mutable NameBinding binding;

    QString display() const { return dataSet.isEmpty() ? name : dataSet + u'.' + name; }
};

enum class AggregateKind { Sum, Count, Avg, Min, Max };
enum class AggregateScope { Group, Report, Page };

class ExpressionNode;

// One aggregate in an expression: what it adds up and over which rows.
class AggregateCall {
public:
    AggregateKind kind = AggregateKind::Sum;
    AggregateScope scope = AggregateScope::Group;
    // Null for count().
    std::shared_ptr<const ExpressionNode> argument;
    // The names read by the argument, in order of appearance.
    QList<const NameRef*> names;
    // Where the context found the rows last time (see NameBinding).
    mutable NameBinding binding;

    Value evaluateArgument(EvalContext& context) const;
    QString kindName() const;
};

class EvalContext {
public:
    virtual ~EvalContext() = default;
    // The value of a field, variable or built-in; throws ReportError when
    // the name is unknown.
    virtual Value name(const NameRef& ref) = 0;
    virtual Value aggregate(const AggregateCall& call) = 0;
    virtual QString amountInWords(Currency amount) = 0;
    virtual QDateTime now() = 0;
};

class Expression {
public:
    static constexpr int MaxLength = 4096;
    static constexpr int MaxDepth = 64;

    Expression() = default;
    // Throws ReportError naming the position of the fault.
    static Expression parse(const QString& text);

    bool isEmpty() const { return !m_root; }
    const QString& text() const { return m_text; }
    // Throws ReportError (unknown names, values that are no numbers, …).
    Value evaluate(EvalContext& context) const;
    // Every name the expression reads, aggregates' arguments included.
    QList<const NameRef*> names() const;

private:
    std::shared_ptr<const ExpressionNode> m_root;
    QString m_text;
};

} // namespace qvreport
