// A simulated card-payment terminal: sign-in opens a batch, sales add to it,
// settlement closes it.  The card's balance can be set.
#pragma once

#include <QvCurrency.h>

#include <QString>

namespace qvhost {

class SimulatedCardTerminal {
public:
    struct Answer {
        bool ok = false;
        QString text;
    };

    bool isSignedIn() const { return m_signedIn; }
    int batchNumber() const { return m_batch; }
    Currency batchTotal() const { return m_total; }
    int batchCount() const { return m_count; }

    void setCardBalance(Currency balance) { m_balance = balance; }

    Answer signIn();
    Answer sale(Currency amount);
    Answer queryBalance() const;
    // Closes the batch; the next sign-in opens a new one.
    Answer settle();

private:
    static QString money(Currency amount) { return QString::fromStdString(amount.toString(2)); }

    bool m_signedIn = false;
    int m_batch = 0;
    int m_count = 0;
    Currency m_total;
    Currency m_balance = Currency::fromUnits(1000);
};

} // namespace qvhost
