// Answers the modal dialogs and message boxes of a test, without sleeping.
//
//   qvtest::TModalAnswerer answers(host.app.get());  // host: also its message boxes
//   answers.Answer(6);                               // the next box: Yes
//   answers.Then([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
//   ... code that opens the boxes ...
//   EXPECT_EQ(answers.Pending(), 0);
//
// Answers are used in the order the dialogs appear.  A module dialog is
// answered as soon as its modal loop runs (a queued call after its Show
// event): a number closes it with done(number), a callback gets the dialog
// and drives it itself.  A host message box takes the number directly (a
// callback gets nullptr and the box answers with its default button).  A
// dialog that appears with no answer left fails the test and is rejected,
// so a forgotten answer never hangs a test.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <variant>

namespace qvhost {
class HostApplication;
}

namespace qvtest {

class TModalAnswerer : public QObject {
public:
    using Callback = std::function<void(QWidget* dialog)>;

    explicit TModalAnswerer(qvhost::HostApplication* host = nullptr);
    ~TModalAnswerer() override;

    TModalAnswerer& Answer(int result);
    TModalAnswerer& Then(Callback callback);
    int Pending() const { return static_cast<int>(m_answers.size()); }
    // "caption | text" of every message (host boxes) and the window title of
    // every dialog answered, in order.
    const QStringList& Seen() const { return m_seen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Entry = std::variant<int, Callback>;
    void AnswerDialog(QWidget* dialog);

    qvhost::HostApplication* m_host;
    std::deque<Entry> m_answers;
    QStringList m_seen;
    QList<QPointer<QWidget>> m_answering;
};

} // namespace qvtest
