// The system's positional formatting and date-time patterns, with the
// module's fixed format settings.
//
// Format(pattern, args) follows the classic rules:
//   %[index:][-][width][.precision]type    type: d u e f g n m p s x
// "%%" writes a percent sign; "*" takes a width or precision from the
// arguments; an index moves the argument pointer.  An argument that does not
// fit its placeholder raises Exception with the text
// "Format '<pattern>' invalid or incompatible with argument".
#pragma once

#include <QvCurrency.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <initializer_list>

class QObject;
struct QMetaObject;
struct IUnknown;

// One argument of an open argument list: a tagged value.
class TVarRec {
public:
    enum Kind {
        vtInteger,
        vtBoolean,
        vtChar,
        vtExtended,
        vtString,
        vtPointer,
        vtPChar,
        vtObject,
        vtClass,
        vtWideChar,
        vtPWideChar,
        vtAnsiString,
        vtCurrency,
        vtVariant,
        vtInterface,
        vtWideString,
        vtInt64,
    };

    TVarRec(int value) : m_kind(vtInteger), m_int(value) {}
    TVarRec(long value) : m_kind(vtInt64), m_int(value) {}
    TVarRec(long long value) : m_kind(vtInt64), m_int(value) {}
    TVarRec(unsigned value) : m_kind(vtInt64), m_int(value) {}
    TVarRec(unsigned long value) : m_kind(vtInt64), m_int(static_cast<int64_t>(value)) {}
    TVarRec(bool value) : m_kind(vtBoolean), m_int(value) {}
    TVarRec(char value) : m_kind(vtChar), m_text(QString(QChar::fromLatin1(value))) {}
    TVarRec(QChar value) : m_kind(vtWideChar), m_text(QString(value)) {}
    TVarRec(double value) : m_kind(vtExtended), m_float(value) {}
    TVarRec(const char* value) : m_kind(vtPChar), m_text(QString::fromUtf8(value)) {}
    TVarRec(const QByteArray& value) : m_kind(vtAnsiString), m_text(QString::fromUtf8(value)) {}
    TVarRec(const QString& value) : m_kind(vtWideString), m_text(value) {}
    TVarRec(Currency value) : m_kind(vtCurrency), m_currency(value) {}
    TVarRec(const QVariant& value) : m_kind(vtVariant), m_variant(value) {}
    TVarRec(const void* value) : m_kind(vtPointer), m_pointer(value) {}
    TVarRec(const QObject* value) : m_kind(vtObject), m_pointer(value) {}
    TVarRec(const QMetaObject* value) : m_kind(vtClass), m_pointer(value) {}
    TVarRec(IUnknown* value) : m_kind(vtInterface), m_pointer(value) {}

    static TVarRec ShortString(const QByteArray& value);
    static TVarRec PWideChar(const char16_t* value);

    Kind kind() const { return m_kind; }
    int64_t integer() const { return m_int; }
    double extended() const { return m_float; }
    const QString& text() const { return m_text; }
    Currency currency() const { return m_currency; }
    const QVariant& variant() const { return m_variant; }
    const void* pointer() const { return m_pointer; }

    bool isIntegerKind() const { return m_kind == vtInteger || m_kind == vtInt64; }
    bool isFloatKind() const { return m_kind == vtExtended || m_kind == vtCurrency; }
    bool isStringKind() const;
    // The text of a string kind; a variant gives its string form.
    QString asText() const;

private:
    TVarRec(Kind kind, const QString& text) : m_kind(kind), m_text(text) {}

    Kind m_kind;
    int64_t m_int = 0;
    double m_float = 0;
    QString m_text;
    Currency m_currency;
    QVariant m_variant;
    const void* m_pointer = nullptr;
};

using TVarRecs = QList<TVarRec>;

// The module's format settings, fixed when the library loads.
struct TQvFormatSettings {
    QString CurrencyString;              // empty
    QChar ThousandSeparator;             // none (character 0)
    QChar DecimalSeparator = u'.';
    int CurrencyDecimals = 6;
    QChar DateSeparator = u'-';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("YYYY-MM-DD");
    QString LongDateFormat = QStringLiteral("YYYY-MM-DD HH:NN:SS");
    QString ShortTimeFormat = QStringLiteral("HH:NN");
    QString LongTimeFormat = QStringLiteral("HH:NN:SS");
};

const TQvFormatSettings& QvFormatSettings();

QString Format(const QString& Pattern, const TVarRecs& Args);
inline QString Format(const QString& Pattern, std::initializer_list<TVarRec> Args)
{
    return Format(Pattern, TVarRecs(Args));
}

// Writes Value by a date-time pattern: y yy yyyy, m mm mmm mmmm (minutes
// when following an h), d dd ddd dddd ddddd dddddd, h hh, n nn, s ss, z zzz,
// t tt, c, am/pm, a/p, ampm, "/" and ":" as the separators, quoted literals.
// Letters are case-insensitive.
QString FormatDateTime(const QString& Pattern, const QDateTime& Value);

// The text in single quotes, inner single quotes doubled.
QString QuotedStr(const QString& Text);
// The text form of a currency value without trailing zeros ("12.5", "3").
QString CurrToStr(Currency Value);

// A TDateTime (days since 1899-12-30) and back, in local time.
QDateTime DateTimeFromOle(double Value);
double DateTimeToOle(const QDateTime& Value);
